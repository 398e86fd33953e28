// Every prefix-test variant against an element-by-element reference: lengths around the
// 32-element round and the largest call, every width and operation, hits sparse, in every
// element (zeros with a zero target) and only in some tests, tests switched off.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CpuVariants.h"
#include "sum/PrefixScan.h"

namespace {

class PrefixScanTest : public testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override { ApplyCpuVariant(GetParam()); }
  void TearDown() override { cpu::DisableCpuFeatures(0); }
};

struct Expected {
  std::vector<uint32_t> hits;
  uint32_t running;
};

Expected Reference(const uint8_t* p, size_t n, unsigned width, bool bXor, const sum::PrefixTests& t, uint32_t running) {
  Expected want{{}, running};
  for (size_t k = 0; k < n; ++k) {
    uint32_t e = 0;
    for (unsigned b = 0; b < width; ++b) e |= uint32_t{p[k * width + b]} << (8 * b);
    want.running = bXor ? want.running ^ e : want.running + e;
    uint32_t held = 0;
    for (unsigned i = 0; i < 3; ++i)
      if ((want.running & t.mask[i]) == t.want[i]) held |= 1u << i;
    if (held != 0) want.hits.push_back(static_cast<uint32_t>(k) << 3 | held);
  }
  return want;
}

TEST_P(PrefixScanTest, MatchesElementByElement) {
  const uint32_t seed = 20240903;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::vector<size_t> counts;
  for (size_t base : {0, 32, 64, 96, 4096 - 32})
    for (int d = -3; d <= 3; ++d)
      if (int64_t(base) + d >= 0) counts.push_back(base + d);
  counts.push_back(sum::kPrefixBlock);
  // Random bytes; zeros, where every element passes the zero tests; mostly zeros, where the
  // prefixes stay put for runs of elements and hits come in clusters.
  std::vector<uint8_t> random(4 * sum::kPrefixBlock), zeros(4 * sum::kPrefixBlock, 0), sparse(random.size());
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  for (auto& b : sparse) b = rng() % 8 == 0 ? static_cast<uint8_t>(rng()) : 0;
  const sum::PrefixTests allZero{{0xFF, 0xFFFF, 0xFFFFFFFF}, {0, 0, 0}};
  const sum::PrefixTests noTest{{0, 0, 0}, {1, 1, 1}};
  for (const std::vector<uint8_t>* data : {&random, &zeros, &sparse}) {
    for (unsigned width : {1u, 2u, 4u}) {
      for (bool bXor : {false, true}) {
        const uint32_t start = static_cast<uint32_t>(rng());
        const sum::PrefixTests some{{0xFF, 0xFFFF, 0xFFFFFFFF},
                                    {start & 0xFF, static_cast<uint32_t>(rng()) & 0xFFFF, start}};
        const sum::PrefixTests wordOnly{{0, 0xFFFF, 0}, {1, start & 0xFFFF, 1}};
        for (const sum::PrefixTests* tests : {&allZero, &noTest, &some, &wordOnly}) {
          for (size_t n : counts) {
            SCOPED_TRACE(testing::Message()
                         << "data " << (data - &random) << " width " << width << " xor " << bXor << " tests "
                         << tests->mask[0] << '/' << tests->mask[1] << '/' << tests->mask[2] << " n " << n);
            const uint32_t initial = data == &zeros ? 0 : start;
            const Expected want = Reference(data->data(), n, width, bXor, *tests, initial);
            std::vector<uint32_t> hits(n);
            uint32_t running = initial;
            const size_t nHits = sum::ScanPrefixes(data->data(), n, width, bXor, *tests, running, hits.data());
            hits.resize(nHits);
            EXPECT_EQ(hits, want.hits);
            EXPECT_EQ(running, want.running);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cpu, PrefixScanTest, testing::ValuesIn(AllCpuVariants()), CpuVariantName);

}  // namespace
