// Fletcher parameters recovered from samples: every catalogue entry, a table of random parameter
// sets (widths, moduli the samples must find, words, swap, signed words), stored values, and what
// the samples leave open.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "SampleFiles.h"
#include "model/ModelText.h"
#include "reverse/FletcherReverse.h"

namespace {

using model::FletcherParameters;
using reverse::FletcherCandidate;
using reverse::FletcherReverseResult;
using reverse::Sample;

// The value with a last partial word read with zeros to its end.
uint64_t ValueOf(const FletcherParameters& params, std::vector<uint8_t> bytes) {
  const model::Fletcher fletcher(params);
  const auto k = static_cast<size_t>(params.words.bytes);
  bytes.resize((bytes.size() + k - 1) / k * k);
  return fletcher.Value(fletcher.Update(fletcher.Initial(), bytes.data(), bytes.size()));
}

// Random files of the given lengths, each with its value given.
Files MakeSamples(const FletcherParameters& params, const std::vector<size_t>& lengths, uint32_t seed) {
  return MakeSampleFiles(lengths, seed, [&](const std::vector<uint8_t>& file) { return ValueOf(params, file); });
}

std::string Text(const FletcherParameters& params) {
  return model::FormatFletcherModel(params, model::ModelForm::Spanscan);
}

// Every candidate gives every sample's value, and so does it with initA moved by its step.
void ExpectAllFit(const FletcherReverseResult& result, const Files& files) {
  for (const FletcherCandidate& c : result.candidates) {
    std::vector<FletcherParameters> variants{c.params};
    if (c.qwInitAStep != 0 && files.bytes.size() > 0) {
      // initA + step, addout's A half - step, initB - n step: the words of the first sample.
      const model::Residues mod(c.params.Modulus());
      const int aShift = c.params.bSwap ? c.params.HalfBits() : 0;
      const uint64_t halfMask = (uint64_t{1} << c.params.HalfBits()) - 1;
      const size_t k = static_cast<size_t>(c.params.words.bytes);
      const uint64_t n = (files.bytes[0].size() + k - 1) / k;
      FletcherParameters v = c.params;
      const uint64_t step = c.qwInitAStep % c.params.Modulus();
      v.initA = mod.Add(v.initA, step);
      const uint64_t a = mod.Sub((v.addout >> aShift) & halfMask, step);
      v.addout = (v.addout & ~(halfMask << aShift)) | a << aShift;
      v.initB = mod.Sub(v.initB, mod.Mul(mod.Reduce(n), step));
      variants.push_back(v);
    }
    for (const FletcherParameters& v : variants)
      for (size_t i = 0; i < files.samples.size(); ++i)
        ASSERT_EQ(ValueOf(v, files.bytes[i]), files.samples[i].qwValue) << Text(v);
  }
}

// The candidate that computes as want does on fresh messages of the lengths given, if any.
const FletcherCandidate* FindEquivalent(const FletcherReverseResult& result, const FletcherParameters& want,
                                        const std::vector<size_t>& lengths) {
  std::mt19937 random(99);
  std::vector<std::vector<uint8_t>> fresh;
  for (const size_t n : lengths) fresh.push_back(RandomBytes(n, random));
  for (const FletcherCandidate& c : result.candidates) {
    const FletcherParameters& p = c.params;
    if (p.width != want.width || p.Modulus() != want.Modulus() || p.bSwap != want.bSwap ||
        p.words.bytes != want.words.bytes)
      continue;
    bool same = true;
    for (const std::vector<uint8_t>& m : fresh) same &= ValueOf(p, m) == ValueOf(want, m);
    if (same) return &c;
  }
  return nullptr;
}

TEST(FletcherReverse, EveryCatalogueEntryIsNamed) {
  const std::vector<std::vector<size_t>> lengthSets = {
      {301, 1001, 4003}, {500, 500, 777}, {640, 640, 640, 640}, {100, 333}};
  for (const FletcherParameters& known : model::FletcherCatalogue()) {
    for (const std::vector<size_t>& lengths : lengthSets) {
      const Files files = MakeSamples(known, lengths, static_cast<uint32_t>(known.check));
      const FletcherReverseResult result = reverse::ReverseFletcher(files.samples);
      ExpectAllFit(result, files);
      bool named = false;
      for (const FletcherCandidate& c : result.candidates) named |= c.params == known;
      EXPECT_TRUE(named) << known.name << " from " << lengths.size() << " samples of " << lengths[0] << " bytes";
    }
  }
}

TEST(FletcherReverse, RandomParameterSets) {
  struct Case {
    int width;
    uint64_t modulus;
    int wordBytes;
    bool big, swap, sign;
    bool bFoundFromThree;  // a modulus only three samples find
  };
  const Case cases[] = {
      {16, 0, 1, false, false, false, false},
      {16, 0xFF, 2, true, true, false, false},
      {32, 0xFFFF, 4, true, false, true, false},
      {32, 65521, 2, false, true, true, false},
      {32, 0, 8, true, false, false, false},
      {64, 0xFFFFFFFF, 8, false, true, true, false},
      {64, 4294967291u, 4, false, false, false, false},
      {24, 0xFFF, 1, false, false, true, false},
      {20, 1000, 1, false, false, false, true},
      {32, 60013, 2, true, false, false, true},
      {48, 16000057, 4, false, true, true, true},
      {62, 0x7FFFFFFF, 8, true, false, true, false},
  };
  std::mt19937_64 random(7);
  for (const Case& k : cases) {
    FletcherParameters want;
    want.width = k.width;
    want.modulus = k.modulus;
    want.words = {k.wordBytes, k.big, false, k.sign};
    want.bSwap = k.swap;
    const uint64_t m = want.Modulus();
    want.initA = random() % m;
    want.initB = random() % m;
    want.addout = (random() % m) << want.HalfBits() | random() % m;
    ASSERT_EQ(model::CheckFletcherParameters(want), std::nullopt);
    // Word counts 301, 1,002 (bytes) or 1,003 (a partial last word), 4,004: differences prime to
    // each other, which settle initA whatever the modulus.
    const size_t w = static_cast<size_t>(k.wordBytes);
    const std::vector<size_t> lengths{301 * w, 1002 * w + w / 2, 4004 * w};
    const Files files = MakeSamples(want, lengths, static_cast<uint32_t>(random()));
    const FletcherReverseResult result = reverse::ReverseFletcher(files.samples);
    ExpectAllFit(result, files);
    const FletcherCandidate* found = FindEquivalent(result, want, {17 * w, 256 * w, 999 * w});
    ASSERT_NE(found, nullptr) << Text(want);
    EXPECT_EQ(found->qwInitAStep, 0u) << Text(want);
    if (k.bFoundFromThree) {
      // From two samples only the usual moduli are tried, and that is said.
      const Files two{files.bytes, {files.samples[0], files.samples[1]}};
      const FletcherReverseResult fewer = reverse::ReverseFletcher(two.samples);
      EXPECT_TRUE(fewer.bModulusFree);
      EXPECT_EQ(FindEquivalent(fewer, want, {17 * w}), nullptr) << Text(want);
    }
  }
}

TEST(FletcherReverse, SamplesOfSeveralBlocks) {
  // Past 2^15 words of 4 and 8 bytes the kernel's sums come in blocks, joined modulo each M.
  for (const int bytes : {4, 8}) {
    FletcherParameters want{"", 2 * 8 * bytes <= 64 ? 8 * bytes : 64, 0, 3, 5, 0, false, {bytes, true, false, true}};
    if (want.width == 64) want.modulus = 0xFFFFFFFF;
    const size_t words = size_t{1} << 15;
    const size_t b = static_cast<size_t>(bytes);
    const Files files = MakeSamples(want, {(words + 7) * b, (2 * words + 100) * b, 50 * b}, 5);
    reverse::FletcherReverseOptions options;
    options.width = want.width;
    options.wordBytes = bytes;
    const FletcherReverseResult result = reverse::ReverseFletcher(files.samples, options);
    ExpectAllFit(result, files);
    EXPECT_NE(FindEquivalent(result, want, {1000 * b}), nullptr) << Text(want);
  }
}

TEST(FletcherReverse, StoredValues) {
  // Adler-32 stored big-endian after each file, and Fletcher-16 at offset 4 of each.
  const FletcherParameters& adler = *model::FindFletcherModel("Adler-32");
  const FletcherParameters& f16 = *model::FindFletcherModel("Fletcher-16");
  std::mt19937 random(11);
  std::vector<std::vector<uint8_t>> atEnd, atOffset;
  for (const size_t n : {90, 200, 333}) {
    std::vector<uint8_t> file = RandomBytes(n, random);
    const uint64_t value = ValueOf(adler, file);
    for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    atEnd.push_back(std::move(file));
    std::vector<uint8_t> record = RandomBytes(n, random);
    std::vector<uint8_t> message = record;
    message.erase(message.begin() + 4, message.begin() + 6);
    const uint64_t sum = ValueOf(f16, message);
    record[4] = static_cast<uint8_t>(sum);
    record[5] = static_cast<uint8_t>(sum >> 8);
    atOffset.push_back(std::move(record));
  }
  std::vector<Sample> end, offset;
  for (size_t i = 0; i < atEnd.size(); ++i) {
    end.push_back({atEnd[i], Sample::Stored::kAtEnd, 0, 0, true});
    offset.push_back({atOffset[i], Sample::Stored::kAtOffset, 0, 4, false});
  }
  const auto named = [](const FletcherReverseResult& r, const std::string& name, bool outBig) {
    for (const FletcherCandidate& c : r.candidates)
      if (c.params.name == name) return c.params.words.bOutBigEndian == outBig;
    return false;
  };
  EXPECT_TRUE(named(reverse::ReverseFletcher(end), "Adler-32", true));
  EXPECT_TRUE(named(reverse::ReverseFletcher(offset), "Fletcher-16", false));
}

TEST(FletcherReverse, OpenAnswersAreSaid) {
  const FletcherParameters& f32 = *model::FindFletcherModel("Fletcher-32");
  // One sample: any choice fits; the catalogue entries that give its value are listed.
  const Files one = MakeSamples(f32, {1000}, 1);
  const FletcherReverseResult single = reverse::ReverseFletcher(one.samples);
  EXPECT_TRUE(single.bAnyFits);
  ASSERT_EQ(single.candidates.size(), 1u);
  EXPECT_EQ(single.candidates[0].params, f32);
  EXPECT_NE(single.nextSample & reverse::kNewLength, 0u);

  // Samples of one length leave initA free: a set with initA 5 and no addout comes back as the
  // one with addout's A half 0 (initA = cA), the step 1; a new length settles it.
  FletcherParameters p = f32;
  p.name.clear();
  p.modulus = 65521;
  p.initA = 5;
  p.initB = 9;
  p.check = 0;
  const Files same = MakeSamples(p, {600, 600, 600}, 2);
  reverse::FletcherReverseOptions options;
  options.width = 32;
  options.wordBytes = 2;
  const FletcherReverseResult open = reverse::ReverseFletcher(same.samples, options);
  ExpectAllFit(open, same);
  const FletcherCandidate* found = FindEquivalent(open, p, {600});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->qwInitAStep, 1u);
  EXPECT_EQ(found->params.initA, 5u);
  EXPECT_EQ(found->params.addout, 0u);
  EXPECT_NE(open.nextSample & reverse::kNewLength, 0u);

  // Word counts 300 and 302 modulo 2^16: initA only modulo 2^15.
  p.modulus = 0;
  const Files even = MakeSamples(p, {600, 604}, 3);
  const FletcherReverseResult half = reverse::ReverseFletcher(even.samples, options);
  ExpectAllFit(half, even);
  found = FindEquivalent(half, p, {600, 604});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->qwInitAStep, 0x8000u);

  // A value too wide for the width rules it out.
  Files wide = MakeSamples(f32, {40, 50}, 4);
  wide.samples[0].qwValue |= uint64_t{1} << 40;
  EXPECT_TRUE(reverse::ReverseFletcher(wide.samples, options).candidates.empty());
  // So do bits past 64, at width 64 too.
  Files past = MakeSamples(*model::FindFletcherModel("Fletcher-64"), {40, 52, 64}, 5);
  reverse::FletcherReverseOptions at64;
  at64.width = 64;
  EXPECT_FALSE(reverse::ReverseFletcher(past.samples, at64).candidates.empty());
  past.samples[0].qwValueHigh = 1;
  EXPECT_TRUE(reverse::ReverseFletcher(past.samples, at64).candidates.empty());
}

}  // namespace
