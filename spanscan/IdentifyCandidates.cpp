// The checksums identify tries and the commands that run them again.
#include "IdentifyCandidates.h"

#include <cmath>

#include "HexFormat.h"
#include "model/CrcCatalogue.h"
#include "model/WideCrc.h"

namespace {

std::string Hex(uint64_t value) {
  std::string text;
  AppendHex64(text, value, 1);
  return text;
}

std::string Order(bool bigEndian) { return bigEndian ? "big" : "little"; }

// Each accumulator takes only elements that fit in it, so 8 bits gives 2 models, 16 gives 6 and 32
// gives 10, before the 16-bit modulo FFFF forms added at the end.
void AddModSums(int minWidth, std::vector<IdentifyModel>& models) {
  for (const int accumulator : {8, 16, 32}) {
    if (accumulator < minWidth) continue;
    for (const int element : {1, 2, 4}) {
      if (8 * element > accumulator) continue;
      for (const bool big : {false, true}) {
        // A byte has no order: the stored value's is the storage's.
        if (element == 1 && big) continue;
        for (const bool negate : {false, true}) {
          model::ModSumParameters sum{accumulator, element, big, 0, negate};
          std::string command =
              "modsum --accumulator " + std::to_string(accumulator) + " --element " + std::to_string(element);
          // One-byte elements name no order, in step with the loop above, which tries them once.
          if (element > 1) command += " --endian " + Order(big);
          if (negate) command += " --negate";
          // The zero-sum way needs the stored value to be exactly one element: a negated 16-bit
          // sum over 2-byte elements cancels itself, while a 32-bit one over 2-byte elements would
          // be split in two.
          IdentifyModel model{{sum}, command, negate && 8 * element == accumulator};
          model.qwMixedLength = 2 * static_cast<uint64_t>(element);
          // Adding a zero element leaves a sum as it was, at either end and negated or not.
          model.bZerosBeforeCount = model.bZerosAfterCount = false;
          models.push_back(model);
        }
      }
    }
  }
  if (16 < minWidth) return;
  for (const bool negate : {false, true}) {
    model::ModSumParameters sum{16, 2, true, 0, negate};
    sum.bOnesComplement = true;
    std::string command = "modsum --accumulator 16 --element 2 --endian big --ones-complement";
    if (negate) command += " --negate";
    // bZeroSum stays false here: the header model below covers the sum that holds its own value.
    IdentifyModel model{{sum}, command};
    model.qwMixedLength = 4;
    model.bZerosBeforeCount = model.bZerosAfterCount = false;
    models.push_back(model);
  }
  // A header that holds its RFC 1071 checksum sums to 0 modulo FFFF: one's complement's FFFF is that residue
  // wherever the span holds more than zeros (which are left out), and the search takes the residue as it is.
  IdentifyModel header{{model::ModSumParameters{16, 2, true, 0xFFFF, true}},
                       "modsum --accumulator 16 --element 2 --endian big --modulus FFFF --negate",
                       true,
                       true,
                       4};
  header.bZerosBeforeCount = header.bZerosAfterCount = false;
  models.push_back(header);
}

}  // namespace

std::vector<IdentifyModel> IdentifyModels(int minWidth, bool quadratic) {
  std::vector<IdentifyModel> models;
  // Generic because the two CRC catalogues hold different parameter types.
  auto addCrc = [&](const auto& p) {
    if (p.width < minWidth) return;
    IdentifyModel crc{{p}, "crc -m " + p.name};
    // A register that starts at 0 stays 0 through leading zeros; trailing zeros still change a
    // nonzero register, so bZerosAfterCount keeps its default.
    crc.bZerosBeforeCount = p.init != 0;
    models.push_back(crc);
  };
  for (const model::CrcParameters& p : model::CrcCatalogue()) addCrc(p);
  for (const model::WideCrcParameters& p : model::WideCrcCatalogue()) addCrc(p);
  AddModSums(minWidth, models);
  for (const model::FletcherParameters& p : model::FletcherCatalogue()) {
    if (p.width < minWidth) continue;
    IdentifyModel fletcher{{p}, "fletcher -m " + p.name};
    fletcher.qwMixedLength = 2 * static_cast<uint64_t>(p.words.bytes);
    // While the first sum is 0, zero words add nothing to the second either, whatever that one
    // starts from.
    fletcher.bZerosBeforeCount = p.initA != 0;
    models.push_back(fletcher);
  }
  for (const model::PolyHashParameters& p : model::PolyHashCatalogue()) {
    if (p.width < minWidth) continue;
    if (!quadratic && model::PolyHash(p).Search() == model::PolyHashSearch::Quadratic) continue;
    IdentifyModel hash{{p}, "polyhash -m " + p.name};
    // The least number of words k at which the first word's factor f^(k-1) times a word passes 2^width.
    const double wordValues = std::ldexp(1.0, 8 * p.words.bytes) - 1;
    uint64_t words = 1;
    // One-byte words with factor 33 and width 32: 255 * 33^4 is about 3.0e8, below 2^32, and 255 *
    // 33^5 is about 1.0e10, so words ends at 6. A factor of 1 or less would never get there, hence
    // the guard; doubles keep the powers from wrapping.
    while (p.factor > 1 && wordValues * std::pow(static_cast<double>(p.factor), static_cast<double>(words - 1)) <
                               std::ldexp(1.0, p.width)) {
      ++words;
    }
    hash.qwMixedLength = words * static_cast<uint64_t>(p.words.bytes);
    // Multiply-add from 0 maps a zero word to 0 again; the other forms are taken to change with
    // it.
    hash.bZerosBeforeCount = p.init != 0 || p.form != model::PolyHashForm::MultiplyAdd;
    models.push_back(hash);
  }
  return models;
}

// valueOffset matters for End alone, whose place depends on the file's length; At carries its own
// offset.
std::string StorageOptions(const IdentifyStorage& storage, uint64_t valueOffset) {
  switch (storage.where) {
    case IdentifyStored::After: return "--stored after:" + Order(storage.bBigEndian);
    case IdentifyStored::End: return "--stored at:" + Hex(valueOffset) + ":" + Order(storage.bBigEndian);
    case IdentifyStored::At: return "--stored at:" + Hex(storage.qwOffset) + ":" + Order(storage.bBigEndian);
    case IdentifyStored::Inside: break;
  }
  return "-t 0 -s";
}

// End is named without an offset, so files of different lengths share one name.
std::string StorageName(const IdentifyStorage& storage) {
  switch (storage.where) {
    case IdentifyStored::After: return "after:" + Order(storage.bBigEndian);
    case IdentifyStored::End: return "end:" + Order(storage.bBigEndian);
    case IdentifyStored::At: return "at:" + Hex(storage.qwOffset) + ":" + Order(storage.bBigEndian);
    case IdentifyStored::Inside: break;
  }
  return "inside";
}
