// The fast engines against the oracle, once per CPU variant: lengths around every block of
// the fast paths, random and low-entropy data, targets that real spans produce, every mode
// and cancel point, ranges based at the top of the offset space.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "CpuVariants.h"
#include "Crc16.h"
#include "Crc32.h"
#include "Oracle.h"
#include "ReadRange.h"
#include "ScanTrace.h"
#include "SumScan.h"
#include "TestData.h"

namespace {

constexpr uint32_t kSeed = 20240707;

// Base 0, a small base, and the base that makes the range end at FFFFFFFF.
std::vector<uint32_t> BasesFor(size_t n) { return {0, 0x1234, static_cast<uint32_t>(0xFFFFFFFFu - (n - 1))}; }

// Never, the first poll, one in the middle, and the last that a brute-force scan asks.
std::vector<int> CancelPointsFor(size_t n) { return {0, 1, static_cast<int>(n / 2 + 1), static_cast<int>(n + 1)}; }

struct Mode {
  bool logOnMatch;
  bool scanAll;
};
constexpr Mode kModes[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Lengths 1..9 and around 32 (lane sums), 256 and 512 (folding entry), 1024 (the smallest
// block of the prefix-compare streams) and past a block of full chunks with a short one after
// it (CrcPrefixMatchTest has the rest); brute force up to 257 bytes.
const std::vector<size_t> kLengths = {1,   2,   3,   4,   5,   8,    9,    31,   32,   33,    255,
                                      256, 257, 511, 512, 513, 1023, 1024, 1025, 4097, 130081};
constexpr size_t kMaxBruteForce = 257;

class FastEngineTest : public testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override { ApplyCpuVariant(GetParam()); }
  void TearDown() override { cpu::DisableCpuFeatures(0); }

  // Runs engine and oracle on every mode, base and cancel point (brute force only up to
  // maxBruteForce bytes: the oracle is quadratic); check gets a fresh range each time.
  template <class Check>
  void ForEveryRun(const std::vector<uint8_t>& bytes, size_t maxBruteForce, Check check) {
    for (const Mode& mode : kModes) {
      if (mode.scanAll && bytes.size() > maxBruteForce) continue;
      for (uint32_t base : BasesFor(bytes.size())) {
        for (int cancelAt : mode.scanAll ? CancelPointsFor(bytes.size()) : std::vector<int>{0}) {
          SCOPED_TRACE(testing::Message() << "log " << mode.logOnMatch << " all " << mode.scanAll << " base " << base
                                          << " cancel at poll " << cancelAt);
          ScanTrace engine, oracle;
          engine.cancelAtPoll = oracle.cancelAtPoll = cancelAt;
          check(MakeRange(base, bytes), mode, engine, oracle);
          EXPECT_EQ(engine.lines, oracle.lines);
          EXPECT_EQ(engine.matchLine, oracle.matchLine);
          EXPECT_EQ(engine.polls, oracle.polls);
        }
      }
    }
  }

  // Every fill and every length up to maxLength: f(bytes, piece), piece a random span of
  // bytes whose value the test can use as a target that must be found.
  template <class F>
  void ForEveryInput(size_t maxLength, F f) {
    for (Fill fill : {Fill::Random, Fill::Zeros, Fill::TwoValues}) {
      for (size_t n : kLengths) {
        if (n > maxLength) break;
        SCOPED_TRACE(testing::Message() << "seed " << kSeed << " fill " << int(fill) << " length " << n);
        const std::vector<uint8_t> bytes = MakeBytes(m_rng, n, fill);
        const size_t first = m_rng() % n, count = 1 + m_rng() % (n - first);
        f(bytes, std::span(bytes).subspan(first, count));
      }
    }
  }

  std::mt19937 m_rng{kSeed};
};

TEST_P(FastEngineTest, Crc32) {
  ForEveryInput(SIZE_MAX, [&](const std::vector<uint8_t>& bytes, std::span<const uint8_t> span) {
    CollectingSink noLines;  // a plain pass without logging writes none
    const uint32_t spanCrc = OracleScanCrc32(
        MakeRange(0, span), 0, false, false, [] { return false; }, noLines);
    for (uint32_t target : {spanCrc, static_cast<uint32_t>(m_rng())}) {
      ForEveryRun(bytes, kMaxBruteForce, [&](const RangeBuffer& range, Mode mode, ScanTrace& e, ScanTrace& o) {
        EXPECT_EQ(ScanCrc32(range, target, mode.logOnMatch, mode.scanAll, e.Cancel(), e.Sink()),
                  OracleScanCrc32(range, target, mode.logOnMatch, mode.scanAll, o.Cancel(), o.Sink()));
      });
    }
  });
}

TEST_P(FastEngineTest, Crc16) {
  ForEveryInput(SIZE_MAX, [&](const std::vector<uint8_t>& bytes, std::span<const uint8_t> span) {
    const RangeBuffer piece = MakeRange(0, span);
    for (uint16_t initial : {uint16_t{0xFFFF}, static_cast<uint16_t>(m_rng())}) {
      CollectingSink noLines;  // a plain pass without logging writes none
      const uint16_t spanCrc = OracleScanCrc16(
          piece, initial, 0, false, false, [] { return false; }, noLines);
      for (uint16_t target : {spanCrc, initial}) {
        ForEveryRun(bytes, kMaxBruteForce, [&](const RangeBuffer& range, Mode mode, ScanTrace& e, ScanTrace& o) {
          EXPECT_EQ(ScanCrc16(range, initial, target, mode.logOnMatch, mode.scanAll, e.Cancel(), e.Sink()),
                    OracleScanCrc16(range, initial, target, mode.logOnMatch, mode.scanAll, o.Cancel(), o.Sink()));
        });
      }
    }
  });
}

TEST_P(FastEngineTest, SumScan) {
  // LaneSumsTest covers the sum paths' 128-byte rounds and 8 KiB widening beyond 4097 bytes.
  ForEveryInput(4097, [&](const std::vector<uint8_t>& bytes, std::span<const uint8_t> span) {
    for (auto operation : {SumOperation::Add, SumOperation::Subtract, SumOperation::Xor}) {
      const uint32_t initial = m_rng() & 1 ? 0 : static_cast<uint32_t>(m_rng());
      const uint32_t v = SpanSum(span, operation, initial);
      // All three tests, WORD and DWORD, BYTE and DWORD (guards of 10024), DWORD only.
      for (uint32_t target : {v & 0xFF, v & 0xFFFF, 0x10000 | (v & 0xFF), v | 0x01000000}) {
        ForEveryRun(bytes, 33, [&](const RangeBuffer& range, Mode mode, ScanTrace& e, ScanTrace& o) {
          RunSumScan(range, operation, initial, target, mode.logOnMatch, mode.scanAll, e.Cancel(), e.Sink());
          OracleRunSumScan(range, operation, initial, target, mode.logOnMatch, mode.scanAll, o.Cancel(), o.Sink());
        });
      }
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Cpu, FastEngineTest, testing::ValuesIn(AllCpuVariants()), CpuVariantName);

}  // namespace
