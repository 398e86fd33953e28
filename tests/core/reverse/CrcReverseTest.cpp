// CRC parameters recovered from samples: every catalogue model and random ones of every width,
// samples of one length and of several, stored values, and what the samples leave open.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ByteOrder.h"
#include "SampleFiles.h"
#include "model/CrcBitwise.h"
#include "model/CrcCatalogue.h"
#include "reverse/CrcReverse.h"

namespace {

using model::CrcParameters;
using reverse::CrcCandidate;
using reverse::CrcReverseResult;
using reverse::Sample;

// Random files of the given lengths, each with its checksum as a given value.
Files MakeSamples(const CrcParameters& params, const std::vector<size_t>& lengths, uint32_t seed) {
  return MakeSampleFiles(
      lengths, seed, [&](const std::vector<uint8_t>& file) { return BitwiseCrc(params, file.data(), file.size()); });
}

bool SameCrc(const CrcParameters& a, const CrcParameters& b) {
  return a.width == b.width && a.poly == b.poly && a.refin == b.refin && a.refout == b.refout;
}

// Whether init and xorout of want are the candidate's plus a sum of its free directions.
bool Spans(const CrcCandidate& c, uint64_t init, uint64_t xorout) {
  std::vector<std::pair<uint64_t, uint64_t>> rows;
  for (const auto& d : c.freeDirections) rows.push_back({d.init, d.xorout});
  uint64_t di = init ^ c.params.init, dx = xorout ^ c.params.xorout;
  // Elimination on init's bits (the directions are independent there).
  for (size_t k = 0; k < rows.size(); ++k) {
    const uint64_t pivot = rows[k].first & (0 - rows[k].first);
    for (size_t j = k + 1; j < rows.size(); ++j)
      if (rows[j].first & pivot) rows[j].first ^= rows[k].first, rows[j].second ^= rows[k].second;
    if (di & pivot) di ^= rows[k].first, dx ^= rows[k].second;
  }
  return di == 0 && dx == 0;
}

// Every candidate gives every sample's checksum, with its free directions too (checked bit by bit).
void ExpectAllFit(const CrcReverseResult& result, const Files& files) {
  for (const CrcCandidate& c : result.candidates) {
    std::vector<CrcParameters> variants{c.params};
    for (const auto& d : c.freeDirections) {
      CrcParameters v = c.params;
      v.init ^= d.init;
      v.xorout ^= d.xorout;
      variants.push_back(v);
    }
    for (const CrcParameters& v : variants) {
      for (size_t i = 0; i < files.samples.size(); ++i) {
        ASSERT_EQ(BitwiseCrc(v, files.bytes[i].data(), files.bytes[i].size()), files.samples[i].qwValue)
            << "width=" << v.width << " poly=" << std::hex << v.poly << " init=" << v.init << " refin=" << v.refin
            << " refout=" << v.refout << " xorout=" << v.xorout;
      }
    }
  }
}

const CrcCandidate* FindTrue(const CrcReverseResult& result, const CrcParameters& want) {
  for (const CrcCandidate& c : result.candidates)
    if (SameCrc(c.params, want) && Spans(c, want.init, want.xorout)) return &c;
  return nullptr;
}

// How the samples' lengths are laid out, and what a run over them must show.
struct Layout {
  const char* name;
  std::vector<size_t> lengths;
  bool bFound;       // the true model is among the candidates
  bool bDetermined;  // init and xorout fixed but for the poly's inherent directions
};

const Layout kLayouts[] = {
    {"two of one length", {40, 40}, true, false},          {"three of one length", {40, 40, 40}, true, false},
    {"four of one length", {33, 33, 33, 33}, true, false}, {"two lengths", {40, 57}, false, false},
    {"three lengths", {17, 40, 73}, true, true},           {"four lengths", {17, 40, 73, 101}, true, true},
    {"two lengths twice", {24, 61, 24, 61}, true, true},
};

TEST(CrcReverse, EveryCatalogueModelIsRecovered) {
  for (const CrcParameters& model : model::CrcCatalogue()) {
    for (const Layout& layout : kLayouts) {
      const Files files = MakeSamples(model, layout.lengths, static_cast<uint32_t>(model.check));
      reverse::CrcReverseOptions options;
      options.width = model.width;
      const CrcReverseResult result = reverse::ReverseCrc(files.samples, options);
      ExpectAllFit(result, files);
      const CrcCandidate* found = FindTrue(result, model);
      ASSERT_EQ(found != nullptr, layout.bFound) << model.name << ", " << layout.name;
      if (!found) {
        EXPECT_TRUE(result.bPolyFree) << model.name << ", " << layout.name;
        continue;
      }
      EXPECT_NE(std::find(found->catalogue.begin(), found->catalogue.end(), &model), found->catalogue.end())
          << model.name << ", " << layout.name;
      if (layout.bDetermined) {
        EXPECT_EQ(static_cast<int>(found->freeDirections.size()), found->nInherent)
            << model.name << ", " << layout.name;
      } else {
        EXPECT_NE(result.nextSample & reverse::kNewLength, 0u) << model.name << ", " << layout.name;
      }
    }
  }
}

TEST(CrcReverse, RandomModelsOfEveryWidthAreRecovered) {
  std::mt19937_64 random(25);
  for (int width = 1; width <= 64; ++width) {
    CrcParameters params;
    params.width = width;
    const uint64_t mask = params.Mask();
    params.poly = random() & mask;
    if (width % 3 != 0) params.poly |= 1;  // a third of them with x dividing P as well
    params.init = random() & mask;
    params.xorout = random() & mask;
    params.refin = (random() & 1) != 0;
    params.refout = (random() & 1) != 0;
    const Files files = MakeSamples(params, {19, 44, 70, 96, 121}, static_cast<uint32_t>(width));
    reverse::CrcReverseOptions options;
    options.width = width;
    const CrcReverseResult result = reverse::ReverseCrc(files.samples, options);
    ExpectAllFit(result, files);
    const CrcCandidate* found = FindTrue(result, params);
    ASSERT_NE(found, nullptr) << "width " << width << " poly " << std::hex << params.poly;
    if (params.poly & 1) {
      EXPECT_EQ(static_cast<int>(found->freeDirections.size()), found->nInherent) << width;
    }
  }
}

TEST(CrcReverse, StoredValuesAreReadForEachWidth) {
  const struct {
    const char* model;
    Sample::Stored stored;
    bool bigEndian;
  } cases[] = {
      {"CRC-32/ISO-HDLC", Sample::Stored::kAtEnd, false},
      {"CRC-32/BZIP2", Sample::Stored::kAtEnd, true},
      {"CRC-16/XMODEM", Sample::Stored::kAtOffset, true},
      {"CRC-64/XZ", Sample::Stored::kAtOffset, false},
  };
  for (const auto& c : cases) {
    const CrcParameters& model = *model::FindCrcModel(c.model);
    std::mt19937 random(3);
    std::vector<std::vector<uint8_t>> files;
    std::vector<Sample> samples;
    for (const size_t n : {30, 47, 75, 90}) {
      std::vector<uint8_t> message(n);
      for (uint8_t& b : message) b = static_cast<uint8_t>(random());
      const uint64_t crc = BitwiseCrc(model, message.data(), message.size());
      std::vector<uint8_t> value(static_cast<size_t>(model.Bytes()));
      for (size_t k = 0; k < value.size(); ++k) {
        const size_t shift = c.bigEndian ? value.size() - 1 - k : k;
        value[k] = static_cast<uint8_t>(crc >> (8 * shift));
      }
      // At an offset: 6 bytes of the message, the value, then the rest.
      const size_t at = c.stored == Sample::Stored::kAtEnd ? message.size() : 6;
      message.insert(message.begin() + static_cast<ptrdiff_t>(at), value.begin(), value.end());
      files.push_back(std::move(message));
      Sample sample;
      sample.stored = c.stored;
      sample.qwOffset = at;
      sample.bBigEndian = c.bigEndian;
      samples.push_back(sample);
    }
    for (size_t k = 0; k < files.size(); ++k) samples[k].bytes = files[k];
    const CrcReverseResult result = reverse::ReverseCrc(samples);
    bool found = false;
    for (const CrcCandidate& candidate : result.candidates) found |= candidate.params.name == model.name;
    EXPECT_TRUE(found) << c.model;
  }
}

TEST(CrcReverse, OpenAnswersSayWhatWouldSettleThem) {
  const CrcParameters& crc32 = *model::FindCrcModel("CRC-32");
  const struct {
    const char* name;
    std::vector<size_t> lengths;
    bool bPolyFree;
    uint32_t nextSample;
  } cases[] = {
      {"one sample", {50}, true, reverse::kSameLength},
      {"two lengths", {50, 80}, true, reverse::kSameLength | reverse::kNewLength},
      {"one length", {50, 50, 50}, false, reverse::kNewLength},
      {"four lengths", {50, 61, 80, 97}, false, reverse::kNoSampleHelps},
  };
  for (const auto& c : cases) {
    const Files files = MakeSamples(crc32, c.lengths, 8);
    reverse::CrcReverseOptions options;
    options.width = 32;
    const CrcReverseResult result = reverse::ReverseCrc(files.samples, options);
    EXPECT_EQ(result.bPolyFree, c.bPolyFree) << c.name;
    EXPECT_EQ(result.nextSample, c.nextSample) << c.name;
    if (!c.bPolyFree) {
      ASSERT_EQ(result.candidates.size(), 1u) << c.name;
    }
  }
  // A file repeated with its checksum says nothing; with another checksum nothing fits.
  Files files = MakeSamples(crc32, {50, 50}, 9);
  files.bytes[1] = files.bytes[0];
  files.samples[1].bytes = files.bytes[1];
  files.samples[1].qwValue = files.samples[0].qwValue;
  reverse::CrcReverseOptions options;
  options.width = 32;
  EXPECT_TRUE(reverse::ReverseCrc(files.samples, options).bPolyFree);
  files.samples[1].qwValue ^= 1;
  const CrcReverseResult none = reverse::ReverseCrc(files.samples, options);
  EXPECT_TRUE(none.candidates.empty());
  EXPECT_FALSE(none.bPolyFree);
}

TEST(CrcReverse, EveryWidthAndAnyThreadCountGiveOneAnswer) {
  const CrcParameters& model = *model::FindCrcModel("CRC-16/MODBUS");
  const Files files = MakeSamples(model, {20, 33, 47, 64}, 10);
  reverse::CrcReverseOptions one;
  one.threads = 1;
  const CrcReverseResult serial = reverse::ReverseCrc(files.samples, one);
  reverse::CrcReverseOptions many;
  many.threads = 7;
  const CrcReverseResult parallel = reverse::ReverseCrc(files.samples, many);
  ExpectAllFit(serial, files);
  ASSERT_EQ(serial.candidates.size(), parallel.candidates.size());
  for (size_t i = 0; i < serial.candidates.size(); ++i) {
    EXPECT_TRUE(SameCrc(serial.candidates[i].params, parallel.candidates[i].params));
    EXPECT_EQ(serial.candidates[i].params.init, parallel.candidates[i].params.init);
  }
  EXPECT_NE(FindTrue(serial, model), nullptr);
  for (size_t i = 1; i < serial.candidates.size(); ++i)
    EXPECT_LE(serial.candidates[i - 1].params.width, serial.candidates[i].params.width);
  // Wider widths fit with the poly times x^k (and here times x + 1 at width 17): asked for odd
  // polys alone, those times x go.
  reverse::CrcReverseOptions odd;
  odd.bOddPolysOnly = true;
  const CrcReverseResult oddOnly = reverse::ReverseCrc(files.samples, odd);
  ExpectAllFit(oddOnly, files);
  EXPECT_NE(FindTrue(oddOnly, model), nullptr);
  EXPECT_LT(oddOnly.candidates.size(), serial.candidates.size());
  for (const CrcCandidate& c : oddOnly.candidates) EXPECT_EQ(c.params.poly & 1, 1u);
}

}  // namespace
