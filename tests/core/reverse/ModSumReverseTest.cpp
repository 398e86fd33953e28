// Modular-sum parameters recovered from samples: a table of accumulators, elements, byte orders,
// moduli (one's complement among them) and initial values; stored values; open answers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "SampleFiles.h"
#include "reverse/ModSumReverse.h"

namespace {

using model::ModSumParameters;
using reverse::ModSumCandidate;
using reverse::Sample;

__extension__ typedef unsigned __int128 Wide;

// init plus the elements in full, reduced once at the end, negated when asked.
uint64_t Reference(const ModSumParameters& params, uint64_t init, const std::vector<uint8_t>& bytes) {
  const Wide modulus = params.modulus != 0 ? params.modulus : Wide{1} << params.accumulatorBits;
  Wide sum = init;
  const size_t e = static_cast<size_t>(params.elementBytes);
  for (size_t i = 0; i + e <= bytes.size(); i += e) {
    uint64_t element = 0;
    for (size_t k = 0; k < e; ++k) element |= uint64_t{bytes[i + k]} << 8 * (params.bBigEndian ? e - 1 - k : k);
    sum += element;
  }
  sum %= modulus;
  if (params.bNegate) sum = (modulus - sum) % modulus;
  return static_cast<uint64_t>(sum);
}

Files MakeSamples(const ModSumParameters& params, uint64_t init, const std::vector<size_t>& lengths, uint32_t seed) {
  return MakeSampleFiles(lengths, seed,
                         [&](const std::vector<uint8_t>& file) { return Reference(params, init, file); });
}

bool Same(const ModSumParameters& a, const ModSumParameters& b) {
  return a.accumulatorBits == b.accumulatorBits && a.elementBytes == b.elementBytes &&
         (a.bBigEndian == b.bBigEndian || a.elementBytes == 1) && a.modulus == b.modulus && a.bNegate == b.bNegate;
}

void ExpectAllFit(const std::vector<ModSumCandidate>& candidates, const Files& files) {
  for (const ModSumCandidate& c : candidates) {
    for (size_t i = 0; i < files.bytes.size(); ++i) {
      ASSERT_EQ(Reference(c.params, c.qwInit, files.bytes[i]), files.samples[i].qwValue)
          << c.params.accumulatorBits << "-bit sum of " << c.params.elementBytes << "-byte elements modulo "
          << c.params.modulus;
    }
  }
}

TEST(ModSumReverse, EveryKindOfSumIsRecovered) {
  std::mt19937_64 random(31);
  for (const int bits : {8, 16, 32, 64}) {
    const uint64_t ones = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    // 2^bits, the one's complement modulus, and a prime below 2^bits (Adler's 65521 at 16 bits).
    const uint64_t prime = bits == 8 ? 251 : bits == 16 ? 65521 : bits == 32 ? 4294967291u : ~uint64_t{0} - 58;
    for (const uint64_t modulus : {uint64_t{0}, ones, prime}) {
      for (const int element : {1, 2, 4, 8}) {
        for (const bool big : {false, true}) {
          for (const bool negate : {false, true}) {
            const ModSumParameters params{bits, element, big, modulus, negate};
            const uint64_t init = (random() & ones) % (modulus != 0 ? modulus : ones);
            const Files files = MakeSamples(params, init, {37, 64, 81, 100, 129}, static_cast<uint32_t>(random()));
            const reverse::ModSumReverseResult result = reverse::ReverseModSum(files.samples);
            ExpectAllFit(result.candidates, files);
            // Short sums of narrow elements may never reach the modulus: then any modulus fits,
            // and that is what must be said (2^bits fits with its own init).
            ModSumParameters unreduced = params;
            unreduced.modulus = 0;
            bool found = false, free = false;
            for (const ModSumCandidate& c : result.candidates) {
              found |= Same(c.params, params) && c.qwInit == init;
              free |= result.bModulusFree && Same(c.params, unreduced);
            }
            EXPECT_TRUE(found || (modulus != 0 && free))
                << bits << "-bit sum of " << element << "-byte elements modulo " << modulus
                << (big ? ", big-endian" : "") << (negate ? ", negated" : "");
          }
        }
      }
    }
  }
}

TEST(ModSumReverse, InternetChecksumOfStoredHeaders) {
  // RFC 1071: the one's-complement sum of big-endian 16-bit words, negated, stored big-endian at
  // offset 10 of a 20-byte IPv4 header.
  const ModSumParameters internet{16, 2, true, 0xFFFF, true};
  std::mt19937 random(5);
  std::vector<std::vector<uint8_t>> headers;
  for (int k = 0; k < 4; ++k) {
    std::vector<uint8_t> header(20);
    for (uint8_t& b : header) b = static_cast<uint8_t>(random());
    header[10] = header[11] = 0;
    const uint64_t sum = Reference(internet, 0, header);
    header[10] = static_cast<uint8_t>(sum >> 8);
    header[11] = static_cast<uint8_t>(sum);
    headers.push_back(std::move(header));
  }
  std::vector<Sample> samples;
  for (const std::vector<uint8_t>& header : headers) {
    Sample sample;
    sample.bytes = header;
    sample.stored = Sample::Stored::kAtOffset;
    sample.qwOffset = 10;
    sample.bBigEndian = true;
    samples.push_back(sample);
  }
  reverse::ModSumReverseOptions options;
  options.accumulatorBits = 16;
  options.elementBytes = 2;
  const reverse::ModSumReverseResult result = reverse::ReverseModSum(samples, options);
  bool found = false;
  for (const ModSumCandidate& c : result.candidates) found |= Same(c.params, internet) && c.qwInit == 0;
  EXPECT_TRUE(found);
}

TEST(ModSumReverse, OpenAnswersAreSaid) {
  const ModSumParameters plain{16, 1, false, 0, false};
  // One sample: every modulus above the value fits, and every choice has its init.
  const Files one = MakeSamples(plain, 0, {40}, 1);
  const reverse::ModSumReverseResult single = reverse::ReverseModSum(one.samples);
  EXPECT_TRUE(single.bModulusFree);
  EXPECT_NE(single.nextSample, reverse::kNoSampleHelps);
  ExpectAllFit(single.candidates, one);
  // Six samples of an 8-bit sum of bytes that wraps: that one choice alone, with its init.
  const Files many = MakeSamples({8, 1, false, 0, false}, 7, {40, 51, 77, 90, 120, 133}, 2);
  reverse::ModSumReverseOptions options;
  options.accumulatorBits = 8;
  options.elementBytes = 1;
  const reverse::ModSumReverseResult result = reverse::ReverseModSum(many.samples, options);
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_EQ(result.candidates[0].params.modulus, 0u);
  EXPECT_EQ(result.candidates[0].qwInit, 7u);
  EXPECT_FALSE(result.bModulusFree);
  // A value too wide for the accumulator rules it out.
  Files wide = MakeSamples(plain, 0, {40, 50}, 3);
  wide.samples[0].qwValue = 0x1234;
  EXPECT_TRUE(reverse::ReverseModSum(wide.samples, options).candidates.empty());
  // So do bits past 64, for the 64-bit accumulator too.
  Files past = MakeSamples({64, 8, false, 0, false}, 0, {40, 56, 72}, 4);
  const reverse::ModSumReverseOptions any;
  EXPECT_FALSE(reverse::ReverseModSum(past.samples, any).candidates.empty());
  past.samples[0].qwValueHigh = 1;
  EXPECT_TRUE(reverse::ReverseModSum(past.samples, any).candidates.empty());
}

}  // namespace
