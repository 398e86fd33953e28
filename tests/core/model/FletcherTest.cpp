// Fletcher's sums: the catalogue, Adler-32 against zlib, every kernel and the span search against references.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "CpuVariants.h"
#include "model/FletcherReference.h"
#include "model/FletcherSpanFinder.h"

namespace {

using model::FletcherParameters;

const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Parameters of every word size, order and sign, with moduli 2^h, 2^h - 1, a prime and a small
// one, random initial values and addout, and both halves' orders.
std::vector<FletcherParameters> RandomParameters(uint32_t seed) {
  std::mt19937_64 random(seed);
  std::vector<FletcherParameters> sets;
  for (const int width : {8, 16, 32, 64, 10})
    for (const int bytes : {1, 2, 4, 8})
      for (int variant = 0; variant < 4; ++variant) {
        FletcherParameters params;
        params.name = "random";
        params.width = width;
        const uint64_t range = uint64_t{1} << params.HalfBits();
        const uint64_t moduli[] = {0, range - 1, width == 64 ? 4294967291u : width == 32 ? 65521 : range - 3, 7};
        params.modulus = moduli[variant];
        const uint64_t m = params.Modulus();
        params.initA = random() % m;
        params.initB = random() % m;
        params.addout = (random() % m) << params.HalfBits() | random() % m;
        params.bSwap = (random() & 1) != 0;
        params.words = {bytes, (variant & 1) != 0, false, (variant & 2) != 0};
        EXPECT_EQ(model::CheckFletcherParameters(params), std::nullopt);
        sets.push_back(params);
      }
  return sets;
}

std::string Describe(const FletcherParameters& p) {
  return "width " + std::to_string(p.width) + " mod " + std::to_string(p.modulus) + " words " +
         std::to_string(p.words.bytes) + (p.words.bInBigEndian ? " big" : " little") +
         (p.words.bSigned ? " signed" : "") + (p.bSwap ? " swapped" : "");
}

TEST(Fletcher, EveryCatalogueEntryGivesItsCheckValue) {
  for (const FletcherParameters& params : model::FletcherCatalogue()) {
    EXPECT_EQ(model::CheckFletcherParameters(params), std::nullopt) << params.name;
    EXPECT_EQ(ReferenceFletcher(params, kCheck, sizeof kCheck), params.check) << params.name << " (reference)";
    const model::Fletcher fletcher(params);
    EXPECT_EQ(fletcher.Value(fletcher.Update(fletcher.Initial(), kCheck, sizeof kCheck)), params.check) << params.name;
  }
  ASSERT_NE(model::FindFletcherModel("adler-32"), nullptr);
  EXPECT_EQ(model::FindFletcherModel("adler-32")->check, 0x091e01deu);
  EXPECT_EQ(model::FindFletcherModel("Fletcher-8"), nullptr);
}

TEST(Fletcher, WrongParametersAreNamed) {
  const struct {
    int width;
    uint64_t modulus, initA, addout;
    int wordBytes;
    const char* message;
  } wrong[] = {
      {15, 0, 0, 0, 1, "width 15 is no even number from 2 to 64"},
      {66, 0, 0, 0, 1, "width 66 is no even number from 2 to 64"},
      {16, 1, 0, 0, 1, "the modulus must be 0 (2^8) or from 2 to 2^8"},
      {16, 257, 0, 0, 1, "the modulus must be 0 (2^8) or from 2 to 2^8"},
      {16, 255, 255, 0, 1, "an initial value is not below the modulus"},
      {16, 255, 0, 0xff00, 1, "addout has a half that is not below the modulus"},
      {16, 0, 0, 0x10000, 1, "addout has a half that is not below the modulus"},
      {16, 0, 0, 0, 3, "a word has 1, 2, 4 or 8 bytes"},
  };
  for (const auto& c : wrong) {
    FletcherParameters params;
    params.width = c.width;
    params.modulus = c.modulus;
    params.initA = c.initA;
    params.addout = c.addout;
    params.words.bytes = c.wordBytes;
    EXPECT_EQ(model::CheckFletcherParameters(params), c.message) << c.message;
  }
}

TEST(Fletcher, ValuesAndSumsAreEachOthersInverse) {
  for (const FletcherParameters& params : RandomParameters(2)) {
    const model::Fletcher fletcher(params);
    const model::Fletcher::Sums sums{params.Modulus() - 1, params.Modulus() / 3};
    EXPECT_EQ(fletcher.SumsOf(fletcher.Value(sums)), sums) << Describe(params);
    // A half at the modulus or a bit past the width is no value.
    if (params.modulus != 0) {
      EXPECT_EQ(fletcher.SumsOf(params.modulus), std::nullopt) << Describe(params);
    }
    if (params.width < 64) {
      EXPECT_EQ(fletcher.SumsOf(params.Mask() + 1), std::nullopt) << Describe(params);
    }
  }
}

class FletcherPlain : public testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override { ApplyCpuVariant(GetParam()); }
  void TearDown() override { cpu::DisableCpuFeatures(0); }
};

TEST_P(FletcherPlain, AdlerAgreesWithZlib) {
  // Past 2^20 bytes a pass takes two blocks; zeros and 0xFF bytes are the extremes of the sums.
  std::vector<uint8_t> bytes = RandomBytes((1 << 20) + 1000, 1);
  std::fill(bytes.begin() + 5000, bytes.begin() + 9000, 0xFF);
  const model::Fletcher adler(*model::FindFletcherModel("Adler-32"));
  for (const size_t n : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{5552}, size_t{9000},
                         size_t{1} << 20, bytes.size()}) {
    const uLong zlib = adler32(adler32(0, nullptr, 0), bytes.data(), static_cast<uInt>(n));
    EXPECT_EQ(adler.Value(adler.Update(adler.Initial(), bytes.data(), n)), zlib) << "n " << n;
  }
}

TEST_P(FletcherPlain, RandomParametersAgreeWithTheWordByWordReference) {
  // Lengths around a vector (32 bytes), a 16-bit round (8 KiB) and a 4-byte block (2^15 words),
  // on random bytes and on 0xFF, the largest words.
  std::vector<uint8_t> bytes = RandomBytes(140000, 3);
  std::fill(bytes.begin() + 70000, bytes.end(), 0xFF);
  for (const FletcherParameters& params : RandomParameters(4)) {
    const model::Fletcher fletcher(params);
    for (const size_t first : {size_t{0}, size_t{69000}}) {
      for (const size_t n : {size_t{0}, size_t{7}, size_t{64}, size_t{100}, size_t{8192 + 40}, size_t{70000}}) {
        EXPECT_EQ(fletcher.Value(fletcher.Update(fletcher.Initial(), &bytes[first], n)),
                  ReferenceFletcher(params, &bytes[first], n))
            << Describe(params) << " first " << first << " n " << n;
      }
    }
    // Updates split at words, and one word at a time, give the same sums as one update.
    const size_t split = 13 * static_cast<size_t>(params.words.bytes);
    model::Fletcher::Sums sums = fletcher.Update(fletcher.Initial(), bytes.data(), split);
    for (size_t p = split; p + params.words.bytes <= 300; p += params.words.bytes)
      sums = fletcher.Step(sums, &bytes[p]);
    EXPECT_EQ(sums, fletcher.Update(fletcher.Initial(), bytes.data(), 300)) << Describe(params);
  }
}

INSTANTIATE_TEST_SUITE_P(Cpu, FletcherPlain, testing::ValuesIn(AllCpuVariants()), CpuVariantName);

using Spans = std::vector<std::pair<size_t, size_t>>;

// The shapes and thread counts every search must give the same spans on: the defaults, small
// blocks and partitions on several threads, and key chunks of a few positions, so that the
// chains' sums are carried from chunk to chunk.
struct FinderRoute {
  const char* name;
  span::JoinShape shape;
  unsigned threads;
};
const FinderRoute kRoutes[] = {
    {"defaults", {}, 1},
    {"small blocks, 3 threads", {.partitionEntries = 4, .blockStarts = 7}, 3},
    {"chunks of 1", {.keyChunk = 1}, 1},
    {"chunks of 5 in blocks of 16, 8 threads", {.blockStarts = 16, .keyChunk = 5}, 8},
};

TEST(FletcherSpanFinder, FixedAndStoredTargetsFindExactlyTheSpansOfTheReference) {
  // Zeros make the sums repeat, so that narrow widths and small moduli match many spans.
  std::vector<uint8_t> bytes = RandomBytes(56, 5);
  std::fill(bytes.begin() + 30, bytes.begin() + 38, 0);
  for (const FletcherParameters& params : RandomParameters(6)) {
    const model::Fletcher fletcher(params);
    const int width = fletcher.ValueBytes();
    for (const bool stored : {false, true}) {
      for (const bool big : {false, true}) {
        std::vector<uint8_t> data = bytes;
        const size_t length = 16;  // a whole number of words of every size
        const uint64_t value = ReferenceFletcher(params, &data[3], length);
        if (stored) {
          for (int i = 0; i < width; ++i)
            data[3 + length + i] = static_cast<uint8_t>(value >> 8 * (big ? width - 1 - i : i));
        }
        Spans expected;
        for (size_t a = 0; a < data.size(); ++a) {
          for (size_t b = a + params.words.bytes - 1; b < data.size(); b += params.words.bytes) {
            if (stored && b + width >= data.size()) break;
            const uint64_t wanted = stored ? LoadWord(&data[b + 1], width, big) : value;
            if (ReferenceFletcher(params, &data[a], b - a + 1) == wanted) expected.push_back({a, b});
          }
        }
        ASSERT_NE(std::find(expected.begin(), expected.end(), std::pair<size_t, size_t>{3, 3 + length - 1}),
                  expected.end());
        model::SpanTarget target;
        target.bStored = stored;
        target.bBigEndian = big;
        target.qwCrc = value;
        for (const FinderRoute& route : kRoutes) {
          Spans found;
          model::FletcherSpanFinder finder(fletcher, data, target, route.shape, route.threads);
          finder.Run([&](size_t a, size_t b) { found.push_back({a, b}); }, [](size_t) { return false; });
          EXPECT_EQ(found, expected) << Describe(params) << (stored ? " stored" : " fixed") << (big ? " big" : "")
                                     << ", " << route.name;
        }
        if (!stored) break;  // a fixed target has no byte order
      }
    }
  }
}

TEST(FletcherSpanFinder, ATargetNoSumsGiveFindsNothing) {
  const std::vector<uint8_t> bytes(40, 0);
  const model::Fletcher fletcher(*model::FindFletcherModel("Fletcher-16"));
  model::SpanTarget target;
  target.qwCrc = 0x00ff;  // A = 255 is not below the modulus 255, though zeros sum to 0 = 255 mod 255
  Spans found;
  model::FletcherSpanFinder finder(fletcher, bytes, target, {});
  finder.Run([&](size_t a, size_t b) { found.push_back({a, b}); }, [](size_t) { return false; });
  EXPECT_TRUE(found.empty());
}

}  // namespace
