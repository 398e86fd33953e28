// Polynomial-hash parameters recovered from samples: every named hash, a table of random
// parameter sets (every form, widths, even and odd factors, words), stored values, and what the
// samples leave open.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SampleFiles.h"
#include "model/ModelText.h"
#include "reverse/PolyHashReverse.h"

namespace {

using model::PolyHashForm;
using model::PolyHashParameters;
using reverse::PolyHashCandidate;
using reverse::PolyHashReverseResult;
using reverse::Sample;

// The hash word by word as PolyHash.h defines it, a last partial word read with zeros to its end.
uint64_t ValueOf(const PolyHashParameters& params, std::vector<uint8_t> bytes) {
  const model::PolyHash hash(params);
  const auto k = static_cast<size_t>(params.words.bytes);
  bytes.resize((bytes.size() + k - 1) / k * k);
  uint64_t h = hash.Initial();
  for (size_t i = 0; i < bytes.size(); i += k) h = hash.Mix(h, hash.Word(bytes.data() + i));
  return hash.Value(h);
}

Files MakeSamples(const PolyHashParameters& params, const std::vector<size_t>& lengths, uint32_t seed) {
  return MakeSampleFiles(lengths, seed, [&](const std::vector<uint8_t>& file) { return ValueOf(params, file); });
}

std::string Text(const PolyHashParameters& params) {
  return model::FormatPolyHashModel(params, model::ModelForm::Spanscan);
}

// What adding k to init does to a message's hash: k times its weight (PolyHashReverse.h).
uint64_t Weight(const PolyHashParameters& p, std::vector<uint8_t> bytes) {
  const model::PolyHash hash(p);
  const auto k = static_cast<size_t>(p.words.bytes);
  bytes.resize((bytes.size() + k - 1) / k * k);
  uint64_t w = 1;
  for (size_t i = 0; i < bytes.size(); i += k) {
    w *= p.factor;
    const uint64_t top = uint64_t{1} << (8 * k - 1);
    if (p.form != PolyHashForm::MultiplyAdd && p.words.bSigned && k < 8 && (hash.Word(bytes.data() + i) & top))
      w = 0 - w;
  }
  return w;
}

// Every candidate gives every sample's value, and so it does with its free bits of init changed.
void ExpectAllFit(const PolyHashReverseResult& result, const Files& files) {
  for (const PolyHashCandidate& c : result.candidates) {
    ASSERT_LE(c.nInherent, c.nFreeInitBits) << Text(c.params);
    std::vector<PolyHashParameters> variants{c.params};
    if (c.nFreeInitBits > 0) {
      PolyHashParameters v = c.params;
      const uint64_t k = uint64_t{1} << (c.params.width - c.nFreeInitBits);
      v.init = (v.init + k) & v.Mask();
      v.addout = (v.addout - k * Weight(c.params, files.bytes[0])) & v.Mask();
      variants.push_back(v);
    }
    for (const PolyHashParameters& v : variants)
      for (size_t i = 0; i < files.samples.size(); ++i)
        ASSERT_EQ(ValueOf(v, files.bytes[i]), files.samples[i].qwValue) << Text(v);
  }
}

// The candidate that hashes as want does on fresh messages of the lengths given, if any.
const PolyHashCandidate* FindEquivalent(const PolyHashReverseResult& result, const PolyHashParameters& want,
                                        const std::vector<size_t>& lengths) {
  std::mt19937 random(99);
  std::vector<std::vector<uint8_t>> fresh;
  for (const size_t n : lengths) fresh.push_back(RandomBytes(n, random));
  for (const PolyHashCandidate& c : result.candidates) {
    const PolyHashParameters& p = c.params;
    if (p.width != want.width || p.form != want.form || p.factor != want.factor || p.words.bytes != want.words.bytes)
      continue;
    bool same = true;
    for (const std::vector<uint8_t>& m : fresh) same &= ValueOf(p, m) == ValueOf(want, m);
    if (same) return &c;
  }
  return nullptr;
}

TEST(PolyHashReverse, EveryNamedHashIsNamed) {
  const std::vector<std::vector<size_t>> lengthSets = {
      {301, 1001, 4003}, {500, 500, 777}, {640, 640, 640, 640}, {100, 333}};
  for (const PolyHashParameters& known : model::PolyHashCatalogue()) {
    for (const std::vector<size_t>& lengths : lengthSets) {
      const Files files = MakeSamples(known, lengths, static_cast<uint32_t>(known.check));
      const PolyHashReverseResult result = reverse::ReversePolyHash(files.samples);
      ExpectAllFit(result, files);
      bool named = false;
      for (const PolyHashCandidate& c : result.candidates) named |= c.params == known;
      EXPECT_TRUE(named) << known.name << " from " << lengths.size() << " samples of " << lengths[0] << " bytes";
      // Two samples of different lengths leave the factor free, yet a named hash that fits is listed.
      EXPECT_EQ(result.bFactorFree, lengths.size() == 2) << known.name;
    }
  }
}

TEST(PolyHashReverse, RandomParameterSets) {
  struct Case {
    int width;
    PolyHashForm form;
    int wordBytes;
    bool big, sign, evenFactor;
  };
  using enum PolyHashForm;
  const Case cases[] = {
      {8, MultiplyAdd, 1, false, false, false},  {13, MultiplyAdd, 2, true, true, false},
      {32, MultiplyAdd, 1, false, true, true},   {40, MultiplyAdd, 4, false, true, false},
      {64, MultiplyAdd, 8, true, false, false},  {64, MultiplyAdd, 1, false, false, true},
      {16, MultiplyXor, 1, false, false, false}, {29, MultiplyXor, 2, false, true, false},
      {48, MultiplyXor, 4, true, false, false},  {64, MultiplyXor, 8, false, false, false},
      {24, XorMultiply, 1, false, true, false},  {32, XorMultiply, 2, true, false, false},
      {57, XorMultiply, 4, false, true, false},  {64, XorMultiply, 1, false, false, false},
  };
  std::mt19937_64 random(13);
  for (const Case& k : cases) {
    PolyHashParameters want;
    want.width = k.width;
    want.form = k.form;
    want.words = {k.wordBytes, k.big, false, k.sign};
    want.factor = random() & want.Mask();
    want.factor = k.evenFactor ? want.factor & ~uint64_t{1} : want.factor | 1;
    want.init = random() & want.Mask();
    want.addout = random() & want.Mask();
    ASSERT_EQ(model::CheckPolyHashParameters(want), std::nullopt);
    // Four samples, one with a partial last word: more conditions than bits at each level.
    const size_t w = static_cast<size_t>(k.wordBytes);
    const std::vector<size_t> lengths{64 * w, 201 * w + w / 2, 333 * w, 700 * w};
    const Files files = MakeSamples(want, lengths, static_cast<uint32_t>(random()));
    reverse::PolyHashReverseOptions options;
    options.width = k.width;
    const PolyHashReverseResult result = reverse::ReversePolyHash(files.samples, options);
    ExpectAllFit(result, files);
    const PolyHashCandidate* found = FindEquivalent(result, want, lengths);
    ASSERT_NE(found, nullptr) << Text(want);
    EXPECT_EQ(found->params.words.bSigned, k.sign && k.width > 8 * k.wordBytes) << Text(want);
  }
}

TEST(PolyHashReverse, WidthsFromTheValues) {
  // Without a width, given values of 32 bits are read as widths up to 32; a 13-bit hash's values
  // as 13 to 16 bits.
  const PolyHashParameters& djb2 = *model::FindPolyHashModel("djb2");
  const Files files = MakeSamples(djb2, {100, 200, 300, 400}, 3);
  const PolyHashReverseResult result = reverse::ReversePolyHash(files.samples);
  ASSERT_FALSE(result.candidates.empty());
  for (const PolyHashCandidate& c : result.candidates) EXPECT_LE(c.params.width, 32) << Text(c.params);
  PolyHashParameters narrow{"", 13, PolyHashForm::MultiplyAdd, 0x3F1, 7, 0, {}};
  const Files small = MakeSamples(narrow, {100, 200, 300, 400}, 4);
  const PolyHashReverseResult some = reverse::ReversePolyHash(small.samples);
  EXPECT_NE(FindEquivalent(some, narrow, {50, 77}), nullptr);
  for (const PolyHashCandidate& c : some.candidates) EXPECT_LE(c.params.width, 16) << Text(c.params);
}

TEST(PolyHashReverse, StoredValues) {
  // djb2 stored little-endian after each file, FNV-1a/32 big-endian at offset 8 of each.
  const PolyHashParameters& djb2 = *model::FindPolyHashModel("djb2");
  const PolyHashParameters& fnv = *model::FindPolyHashModel("FNV-1a/32");
  std::mt19937 random(17);
  std::vector<std::vector<uint8_t>> atEnd, atOffset;
  for (const size_t n : {90, 200, 333, 401}) {
    std::vector<uint8_t> file = RandomBytes(n, random);
    const uint64_t value = ValueOf(djb2, file);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    atEnd.push_back(std::move(file));
    std::vector<uint8_t> record = RandomBytes(n, random);
    std::vector<uint8_t> message = record;
    message.erase(message.begin() + 8, message.begin() + 12);
    const uint64_t hash = ValueOf(fnv, message);
    for (int i = 0; i < 4; ++i) record[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(hash >> (24 - 8 * i));
    atOffset.push_back(std::move(record));
  }
  std::vector<Sample> end, offset;
  for (size_t i = 0; i < atEnd.size(); ++i) {
    end.push_back({atEnd[i], Sample::Stored::kAtEnd, 0, 0, false});
    offset.push_back({atOffset[i], Sample::Stored::kAtOffset, 0, 8, true});
  }
  const auto named = [](const PolyHashReverseResult& r, const std::string& name, bool outBig) {
    for (const PolyHashCandidate& c : r.candidates)
      if (c.params.name == name) return c.params.words.bOutBigEndian == outBig;
    return false;
  };
  EXPECT_TRUE(named(reverse::ReversePolyHash(end), "djb2", false));
  EXPECT_TRUE(named(reverse::ReversePolyHash(offset), "FNV-1a/32", true));
}

TEST(PolyHashReverse, OpenAnswersAreSaid) {
  // Samples of one length leave init to addout: djb2 comes back named, with every bit of init
  // free, and a sample of a new length would settle it.
  const PolyHashParameters& djb2 = *model::FindPolyHashModel("djb2");
  const Files same = MakeSamples(djb2, {256, 256, 256}, 5);
  reverse::PolyHashReverseOptions options;
  options.width = 32;
  options.wordBytes = 1;
  const PolyHashReverseResult open = reverse::ReversePolyHash(same.samples, options);
  ExpectAllFit(open, same);
  const PolyHashCandidate* found = FindEquivalent(open, djb2, {256});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->params.name, "djb2");
  EXPECT_EQ(found->nFreeInitBits, 32);
  EXPECT_EQ(found->nInherent, 5);  // 33 - 1 = 2^5
  EXPECT_NE(open.nextSample & reverse::kNewLength, 0u);

  // One sample: every factor fits; a named hash that fits is still listed.
  const PolyHashReverseResult one = reverse::ReversePolyHash(std::span(same.samples).first(1), options);
  EXPECT_TRUE(one.bFactorFree);
  EXPECT_NE(FindEquivalent(one, djb2, {256}), nullptr);

  // All-zero messages tell an FNV factor's bits apart hardly at all: the search gives up.
  PolyHashParameters fnv = *model::FindPolyHashModel("FNV-1/32");
  std::vector<std::vector<uint8_t>> zeros = {std::vector<uint8_t>(40), std::vector<uint8_t>(50),
                                             std::vector<uint8_t>(60)};
  std::vector<Sample> flat;
  for (const std::vector<uint8_t>& z : zeros) flat.push_back({z, Sample::Stored::kGiven, ValueOf(fnv, z)});
  options.maxOpen = 16;
  const PolyHashReverseResult given = reverse::ReversePolyHash(flat, options);
  EXPECT_TRUE(given.bTruncated);

  // A value too wide for the width rules it out.
  Files wide = MakeSamples(djb2, {40, 50, 60}, 6);
  wide.samples[0].qwValue |= uint64_t{1} << 40;
  EXPECT_TRUE(reverse::ReversePolyHash(wide.samples, options).candidates.empty());
  // So do bits past 64, at width 64 too.
  Files past = MakeSamples(*model::FindPolyHashModel("FNV-1a/64"), {40, 50, 60}, 7);
  reverse::PolyHashReverseOptions at64;
  at64.width = 64;
  EXPECT_FALSE(reverse::ReversePolyHash(past.samples, at64).candidates.empty());
  past.samples[0].qwValueHigh = 1;
  EXPECT_TRUE(reverse::ReversePolyHash(past.samples, at64).candidates.empty());
}

}  // namespace
