// Every lane-sum variant against a byte-by-byte count, over lengths around the 128-byte
// round and the 8 KiB widening of the word counters, with bytes that fill those counters most.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CpuVariants.h"
#include "sum/LaneSums.h"

namespace {

// Checks ComputeLaneSums against Bytewise, a plain loop, once for each CPU variant. SetUp applies
// the variant and TearDown goes back to a disabled-feature mask of 0, so one case's setting does
// not reach the next. The test walks lengths and start offsets over random and then all-0xFF data.
class LaneSumsTest : public testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override { ApplyCpuVariant(GetParam()); }
  void TearDown() override { cpu::DisableCpuFeatures(0); }
};

sum::LaneSums Bytewise(const uint8_t* p, size_t n) {
  sum::LaneSums s;
  for (size_t k = 0; k < n; ++k) {
    s.lane[k % 4] += p[k];
    // Equals the XOR of little-endian words with a short tail padded by zeros: bytes 01 02 03 04
    // 05 give 0x04030201 ^ 0x05 = 0x04030204.
    s.xorWords ^= uint32_t{p[k]} << (8 * (k % 4));
  }
  return s;
}

TEST_P(LaneSumsTest, MatchesBytewiseCount) {
  const uint32_t seed = 20240811;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::vector<size_t> lengths;
  for (size_t base : {0, 32, 128, 256, 8192, 16384, 3 * 8192 + 128})
    for (int d = -5; d <= 5; ++d)
      if (int64_t(base) + d >= 0) lengths.push_back(base + d);
  for (bool full : {false, true}) {
    // Must hold the largest length plus offset: 24704 + 5 + 3 = 24712 of 24832 bytes.
    std::vector<uint8_t> data(3 * 8192 + 256);
    for (auto& b : data) b = full ? 0xFF : static_cast<uint8_t>(rng());
    for (size_t n : lengths) {
      for (size_t offset : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "all FF " << full << " length " << n << " offset " << offset);
        const uint8_t* p = data.data() + offset;
        const sum::LaneSums want = Bytewise(p, n), got = sum::ComputeLaneSums({p, n});
        for (int r = 0; r < 4; ++r) EXPECT_EQ(got.lane[r], want.lane[r]) << "lane " << r;
        EXPECT_EQ(got.xorWords, want.xorWords);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cpu, LaneSumsTest, testing::ValuesIn(AllCpuVariants()), CpuVariantName);

}  // namespace
