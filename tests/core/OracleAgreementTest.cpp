// The engines against the oracle over random ranges: same lines, same polls, same result.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Crc16.h"
#include "Crc32.h"
#include "Oracle.h"
#include "ReadRange.h"
#include "ScanTrace.h"
#include "SumScan.h"

namespace {

constexpr uint32_t kSeed = 20240601;
constexpr int kRounds = 300;

// A random range: 1 to 24 bytes, random or of two byte values only (many equal sums), based
// anywhere, the top of the offset space included.
struct RandomRange {
  std::mt19937& rng;

  uint32_t Below(uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng); }

  RangeBuffer Next() {
    std::vector<uint8_t> bytes(1 + Below(24));
    const bool lowEntropy = Below(2) == 0;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(lowEntropy ? (Below(2) ? 0xFF : 0x00) : Below(256));
    const uint32_t lastBase = 0xFFFFFFFF - static_cast<uint32_t>(bytes.size() - 1);
    const uint32_t base = Below(4) == 0 ? lastBase : Below(0x1000);
    return MakeRange(base, bytes);
  }
  // A non-empty piece of range, whose CRC serves as a target that brute-force runs find.
  RangeBuffer SpanOf(const RangeBuffer& range) {
    const uint32_t first = Below(range.dwLast + 1);
    return MakeRange(0, range.Bytes().subspan(first, 1 + Below(range.dwLast + 1 - first)));
  }
  // A cancel poll that never answers true, or answers true at one of the polls a scan can ask.
  int CancelAt(const RangeBuffer& range) { return static_cast<int>(Below(range.dwLast + 3)); }
  bool Flag() { return Below(2) == 1; }
};

// Expects the two traces to be the same, as a scan's only outputs besides its result.
void ExpectSameTrace(const ScanTrace& engine, const ScanTrace& oracle) {
  EXPECT_EQ(engine.lines, oracle.lines);
  EXPECT_EQ(engine.matchLine, oracle.matchLine);
  EXPECT_EQ(engine.polls, oracle.polls);
}

// One trace pair with the same cancel point.
struct TracePair {
  ScanTrace engine;
  ScanTrace oracle;
  explicit TracePair(int cancelAt) {
    engine.cancelAtPoll = cancelAt;
    oracle.cancelAtPoll = cancelAt;
  }
};

TEST(OracleAgreement, RunSumScan) {
  std::mt19937 rng(kSeed);
  RandomRange random{rng};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", round " << round);
    const RangeBuffer range = random.Next();
    const auto operation = static_cast<SumOperation>(random.Below(3));
    const uint32_t initial = random.Flag() ? 0 : static_cast<uint32_t>(rng());
    // Small targets and the initial value itself match often; a random one hardly ever.
    const uint32_t choices[] = {0, random.Below(0x200), initial, static_cast<uint32_t>(rng())};
    const uint32_t target = choices[random.Below(4)];
    const bool logOnMatch = random.Below(4) != 0;
    const bool scanAll = random.Flag();
    TracePair t(random.CancelAt(range));
    RunSumScan(range, operation, initial, target, logOnMatch, scanAll, t.engine.Cancel(), t.engine.Sink());
    OracleRunSumScan(range, operation, initial, target, logOnMatch, scanAll, t.oracle.Cancel(), t.oracle.Sink());
    ExpectSameTrace(t.engine, t.oracle);
  }
}

TEST(OracleAgreement, ScanCrc16) {
  std::mt19937 rng(kSeed);
  RandomRange random{rng};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", round " << round);
    const RangeBuffer range = random.Next();
    const auto initial = static_cast<uint16_t>(random.Flag() ? 0xFFFF : rng());
    const RangeBuffer span = random.SpanOf(range);
    CollectingSink noLines;  // a plain pass without logging writes none
    const uint16_t target = OracleScanCrc16(
        span, initial, 0, false, false, [] { return false; }, noLines);
    const bool logOnMatch = random.Below(4) != 0;
    const bool scanAll = random.Flag();
    TracePair t(random.CancelAt(range));
    const std::optional<uint16_t> engine =
        ScanCrc16(range, initial, target, logOnMatch, scanAll, t.engine.Cancel(), t.engine.Sink());
    const uint16_t oracle =
        OracleScanCrc16(range, initial, target, logOnMatch, scanAll, t.oracle.Cancel(), t.oracle.Sink());
    EXPECT_EQ(engine, oracle);
    ExpectSameTrace(t.engine, t.oracle);
  }
}

TEST(OracleAgreement, ScanCrc32) {
  std::mt19937 rng(kSeed);
  RandomRange random{rng};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", round " << round);
    const RangeBuffer range = random.Next();
    const RangeBuffer span = random.SpanOf(range);
    CollectingSink noLines;  // a plain pass without logging writes none
    const uint32_t target = OracleScanCrc32(
        span, 0, false, false, [] { return false; }, noLines);
    const bool logOnMatch = random.Below(4) != 0;
    const bool scanAll = random.Flag();
    TracePair t(random.CancelAt(range));
    const std::optional<uint32_t> engine =
        ScanCrc32(range, target, logOnMatch, scanAll, t.engine.Cancel(), t.engine.Sink());
    const uint32_t oracle = OracleScanCrc32(range, target, logOnMatch, scanAll, t.oracle.Cancel(), t.oracle.Sink());
    EXPECT_EQ(engine, oracle);
    ExpectSameTrace(t.engine, t.oracle);
  }
}

}  // namespace
