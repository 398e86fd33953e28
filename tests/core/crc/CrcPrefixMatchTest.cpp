// Every prefix-compare streams kernel against the bytewise step: the positions of all hits and
// the final register, over lengths around the tile, the block of short chunks and the block
// of full chunks, with data that hits rarely and data that hits everywhere.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CpuVariants.h"
#include "crc/CrcModel.h"
#include "crc/CrcPrefixMatch.h"
#include "crc/CrcUpdate.h"

namespace {

class CrcPrefixMatchTest : public testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override { ApplyCpuVariant(GetParam()); }
  void TearDown() override { cpu::DisableCpuFeatures(0); }
};

template <class Model, class Update>
void CheckAgainstBytewise(const std::vector<uint8_t>& data, uint32_t reg, uint32_t wanted, Update update) {
  std::vector<size_t> want, got;
  uint32_t r = reg;
  for (size_t p = 0; p < data.size(); ++p) {
    r = Model::Step(r, data[p]);
    if (r == wanted) want.push_back(p);
  }
  const uint32_t end =
      crc::FindPrefixMatches<Model>(reg, data.data(), data.size(), wanted, update, [&](size_t p) { got.push_back(p); });
  EXPECT_EQ(end, r);
  EXPECT_EQ(got, want);
}

TEST_P(CrcPrefixMatchTest, MatchesBytewiseStep) {
  const uint32_t seed = 20240901;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  constexpr size_t kTileRow = crc::kPrefixStreams * crc::kPrefixTile, kBlock = crc::kPrefixStreams * crc::kPrefixChunk;
  const std::vector<size_t> lengths = {0,
                                       1,
                                       kTileRow - 1,
                                       kTileRow,
                                       kTileRow + 1,
                                       2 * kTileRow + 31,
                                       kBlock - 1,
                                       kBlock,
                                       kBlock + kTileRow + 5,
                                       2 * kBlock + 3 * kTileRow + 17};
  const auto update32 = [](uint32_t r, const uint8_t* p, size_t n) { return crc::Crc32Update(r, {p, n}); };
  const auto update16 = [](uint32_t r, const uint8_t* p, size_t n) -> uint32_t {
    return crc::Crc16Update(static_cast<uint16_t>(r), {p, n});
  };
  for (int fill = 0; fill < 3; ++fill) {  // random, all zero, two byte values
    for (size_t n : lengths) {
      SCOPED_TRACE(testing::Message() << "fill " << fill << " length " << n);
      std::vector<uint8_t> data(n);
      for (auto& b : data) {
        const auto r = static_cast<uint8_t>(rng());
        b = fill == 0 ? r : fill == 1 ? 0 : (r & 1 ? 0xA5 : 0x00);
      }
      // A target that the register reaches somewhere (zeros and two values: over and over).
      const size_t at = n ? rng() % n : 0;
      const uint32_t reg32 = static_cast<uint32_t>(rng()), reg16 = static_cast<uint16_t>(rng());
      const uint32_t hit32 = crc::Crc32Model::Bytewise(reg32, data.data(), n ? at + 1 : 0);
      const uint32_t hit16 = crc::Crc16As32Model::Bytewise(reg16, data.data(), n ? at + 1 : 0);
      for (uint32_t wanted : {hit32, static_cast<uint32_t>(rng())})
        CheckAgainstBytewise<crc::Crc32Model>(data, reg32, wanted, update32);
      for (uint32_t wanted : {hit16, static_cast<uint32_t>(rng() & 0xFFFF)})
        CheckAgainstBytewise<crc::Crc16As32Model>(data, reg16, wanted, update16);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cpu, CrcPrefixMatchTest, testing::ValuesIn(AllCpuVariants()), CpuVariantName);

}  // namespace
