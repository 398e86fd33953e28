// Every plain-pass CRC variant against the bytewise step, over lengths around each block size.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CpuVariants.h"
#include "cpu/CpuFeatures.h"
#include "crc/CrcModel.h"
#include "crc/CrcSlice.h"
#include "crc/CrcUpdate.h"

namespace {

// Checks the CRC update functions against the models' Bytewise step. The parameterised tests run
// once for each CPU variant, which SetUp applies before the test and TearDown lifts again, so that
// a restriction does not leak into later tests. SliceBy16 is called directly and needs no variant.
class CrcUpdateTest : public testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override { ApplyCpuVariant(GetParam()); }
  void TearDown() override { cpu::DisableCpuFeatures(0); }
};

TEST_P(CrcUpdateTest, MatchesBytewiseStep) {
  const uint32_t seed = 20240506;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  // Leaves room for the longest case, 4096 + 17 bytes at offset 7.
  std::vector<uint8_t> data(5000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // Around the 16-byte block, the 128-byte round and the 256/512-byte entry thresholds.
  std::vector<size_t> lengths;
  for (size_t base : {0, 16, 128, 256, 384, 512, 640, 1024, 4096})
    for (int d = -3; d <= 17; ++d)
      if (int64_t(base) + d >= 0) lengths.push_back(base + d);
  for (size_t n : lengths) {
    // Offsets 1 and 7 make the data start unaligned.
    for (size_t offset : {0, 1, 7}) {
      if (offset + n > data.size()) continue;
      SCOPED_TRACE(testing::Message() << "length " << n << " offset " << offset);
      const uint8_t* p = data.data() + offset;
      const uint32_t reg32 = static_cast<uint32_t>(rng());
      EXPECT_EQ(crc::Crc32Update(reg32, {p, n}), crc::Crc32Model::Bytewise(reg32, p, n));
      const uint16_t reg16 = static_cast<uint16_t>(rng());
      EXPECT_EQ(crc::Crc16Update(reg16, {p, n}), crc::Crc16Model::Bytewise(reg16, p, n));
    }
  }
}

TEST_P(CrcUpdateTest, CheckValues) {
  const std::string_view check = "123456789";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(check.data()), check.size());
  // Crc32Update works on the raw register, so the caller supplies both the initial value and the
  // final xor.
  EXPECT_EQ(crc::Crc32Update(0xFFFFFFFF, bytes) ^ 0xFFFFFFFF, 0xCBF43926u);
  EXPECT_EQ(crc::Crc16Update(0xFFFF, bytes), 0x6F91);
  EXPECT_EQ(crc::Crc16Update(0x0000, bytes), 0x2189);
}

// Every table of slicing-by-16 and every mix of its 16-byte, 8-byte and bytewise steps.
template <class Model>
void ExpectSliceBy16MatchesBytewise() {
  const uint8_t zeros[16] = {};
  for (int j = 0; j < 16; ++j)
    for (uint32_t b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      // slices[j][b] is the register after byte b and then j zero bytes, starting from 0; j = 0 is
      // the plain bytewise table.
      ASSERT_EQ(Model::slices[j][b], Model::Bytewise(Model::Bytewise(0, &byte, 1), zeros, j)) << j << " " << b;
    }
  std::mt19937 rng(20240507);
  std::vector<uint8_t> data(80);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // Lengths run from 0 to 78, which is 4 * 16 + 8 + 6 and so takes all three kinds of step.
  // Starting at data() + 1 keeps the input off its natural alignment.
  for (size_t n = 0; n + 1 < data.size(); ++n) {
    // The 16-bit model is held in 32 bits, so its starting register must not have bits above the
    // mask.
    const uint32_t reg = static_cast<uint32_t>(rng()) & Model::mask;
    EXPECT_EQ(crc::SliceBy16<Model>(reg, data.data() + 1, n), Model::Bytewise(reg, data.data() + 1, n)) << n;
  }
}

TEST(SliceBy16Test, MatchesBytewiseStep) {
  ExpectSliceBy16MatchesBytewise<crc::Crc32Model>();
  ExpectSliceBy16MatchesBytewise<crc::Crc16As32Model>();
}

INSTANTIATE_TEST_SUITE_P(Cpu, CrcUpdateTest, testing::ValuesIn(AllCpuVariants()), CpuVariantName);

}  // namespace
