// Span values from prefix states against each span hashed alone, for every family, word size and phase.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "model/CrcCatalogue.h"
#include "model/CrcWords.h"
#include "model/SpanValues.h"

namespace {

using model::SpanRef;
using model::Wide;

// Checks that the span-value functions give, for many spans over one buffer, what a separate pass
// over each span's bytes gives. Each case pairs two closures over one shared hash object: one
// takes the whole buffer with a list of spans, the other a pointer and a length. Cases() builds
// them for CRCs, sums, Fletcher and polynomial hashes, and the test runs them all on the same
// random bytes. The word size travels with the case because spans must hold whole words, though
// they may start at any byte.
struct FamilyCase {
  std::string name;
  size_t word;
  std::function<std::vector<Wide>(std::span<const uint8_t>, std::span<const SpanRef>)> values;
  std::function<Wide(const uint8_t*, size_t)> alone;  // the plain pass over the span's bytes
};

// The closures hold the object through a shared_ptr, so it outlives this call and copies of the
// case share it. The function pointer's type ties the span function to the same Crc class.
template <class Crc, class Params>
FamilyCase CrcCase(const Params& params,
                   std::vector<Wide> (*values)(const Crc&, std::span<const uint8_t>, std::span<const SpanRef>)) {
  auto crc = std::make_shared<Crc>(params);
  return {params.name + " words " + std::to_string(params.words.bytes) + (params.words.bInBigEndian ? " big" : ""),
          static_cast<size_t>(params.words.bytes),
          [=](std::span<const uint8_t> bytes, std::span<const SpanRef> spans) { return values(*crc, bytes, spans); },
          [=](const uint8_t* p, size_t n) {
            // Reads words as the object's own parameters say, so both sides take the bytes in the
            // same order.
            return Wide{crc->Value(model::UpdateCrcWords(*crc, crc->Parameters().words, crc->Initial(), p, n))};
          }};
}

std::vector<FamilyCase> Cases() {
  std::vector<FamilyCase> cases;
  for (const char* name : {"CRC-32", "CRC-16/XMODEM", "CRC-5/USB", "CRC-64/XZ", "CRC-24/OPENPGP"}) {
    for (const model::WordOptions& words :
         {model::WordOptions{1, false, false, false}, model::WordOptions{4, true, false, false},
          model::WordOptions{2, false, false, false}}) {
      // Works on a copy, so that setting the words leaves the catalogue's entry as it is. Five
      // models with three word layouts give 15 cases.
      model::CrcParameters params = *model::FindCrcModel(name);
      params.words = words;
      cases.push_back(CrcCase<model::ModelCrc>(params, model::CrcSpanValues));
    }
  }
  model::WideCrcParameters wide = *model::FindWideCrcModel("CRC-82/DARC");
  cases.push_back(CrcCase<model::WideCrc>(wide, model::WideCrcSpanValues));
  // The second wide case turns both reflections off and reads 8-byte words; the first keeps the
  // catalogue's settings.
  wide.refin = wide.refout = false;
  wide.words = {8, false, false, false};
  cases.push_back(CrcCase<model::WideCrc>(wide, model::WideCrcSpanValues));
  const model::ModSumParameters sums[] = {
      {16, 2, true, 0, true, 0x1234},
      {32, 4, false, 0xFFFFFFFB, false, 7, true},
      {8, 1, false, 0, false},
  };
  for (const model::ModSumParameters& params : sums) {
    auto sum = std::make_shared<model::ModSum>(params);
    cases.push_back({"modsum " + std::to_string(params.accumulatorBits), static_cast<size_t>(params.elementBytes),
                     [=](auto bytes, auto spans) { return model::ModSumSpanValues(*sum, bytes, spans); },
                     [=](const uint8_t* p, size_t n) { return Wide{sum->Value(sum->Sum(p, n))}; }});
  }
  model::ModSumParameters ones{16, 2, true, 0, true};
  // Set by name on a set of its own; the zero run in the test's buffer is there for this case.
  ones.bOnesComplement = true;
  auto onesSum = std::make_shared<model::ModSum>(ones);
  cases.push_back({"modsum one's complement", 2,
                   [=](auto bytes, auto spans) { return model::ModSumSpanValues(*onesSum, bytes, spans); },
                   [=](const uint8_t* p, size_t n) { return Wide{onesSum->Value(onesSum->Sum(p, n))}; }});
  for (const model::FletcherParameters& params : model::FletcherCatalogue()) {
    model::FletcherParameters changed = params;
    // Signed reading is turned on just for words wider than a byte; the addout changes for each
    // entry.
    changed.words.bSigned = params.words.bytes > 1;
    changed.addout = 0x1;
    for (const model::FletcherParameters& p : {params, changed}) {
      auto fletcher = std::make_shared<model::Fletcher>(p);
      cases.push_back({p.name, static_cast<size_t>(p.words.bytes),
                       [=](auto bytes, auto spans) { return model::FletcherSpanValues(*fletcher, bytes, spans); },
                       [=](const uint8_t* q, size_t n) {
                         return Wide{fletcher->Value(fletcher->Update(fletcher->Initial(), q, n))};
                       }});
    }
  }
  for (const model::PolyHashParameters& params : model::PolyHashCatalogue()) {
    model::PolyHashParameters words = params;
    // The second variant of each hash replaces its word layout with 4-byte words.
    words.words = {4, true, false, true};
    for (const model::PolyHashParameters& p : {params, words}) {
      auto hash = std::make_shared<model::PolyHash>(p);
      cases.push_back(
          {p.name, static_cast<size_t>(p.words.bytes),
           [=](auto bytes, auto spans) { return model::PolyHashSpanValues(*hash, bytes, spans); },
           [=](const uint8_t* q, size_t n) { return Wide{hash->Value(hash->Update(hash->Initial(), q, n))}; }});
    }
  }
  return cases;
}

TEST(SpanValues, AgreeWithEachSpanHashedAlone) {
  // The fixed seed gives the same bytes and spans on each run, so a failure can be repeated.
  std::mt19937 random(3);
  std::vector<uint8_t> bytes(3000);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  // A run of zeros: one's complement must tell its spans (0) from sums that wrap to all ones.
  std::fill(bytes.begin() + 1000, bytes.begin() + 1200, 0);
  for (const FamilyCase& c : Cases()) {
    // Ends are inclusive. With 4-byte words the first span is 1000..1007, inside the zeros, and
    // the second is 0..2999, the buffer cut to whole words.
    std::vector<SpanRef> spans = {{1000, 1000 + 2 * c.word - 1}, {0, bytes.size() / c.word * c.word - 1}};
    for (int i = 0; i < 300; ++i) {
      const size_t first = random() % (bytes.size() - c.word);
      // first is at most size - word - 1, so at least one word is left and the modulus is not 0.
      // With 8-byte words, first 2991 leaves 9 bytes, hence one word, ending at 2998.
      const size_t words = 1 + random() % ((bytes.size() - first) / c.word);
      spans.push_back({first, first + words * c.word - 1});
    }
    spans.push_back(spans[5]);  // a span twice
    const std::vector<Wide> values = c.values(bytes, spans);
    // Values are matched to spans by index below, so a wrong count has to stop the test here.
    ASSERT_EQ(values.size(), spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      const Wide alone = c.alone(bytes.data() + spans[i].first, spans[i].last + 1 - spans[i].first);
      ASSERT_TRUE(values[i] == alone) << c.name << " span " << spans[i].first << ".." << spans[i].last;
    }
  }
}

}  // namespace
