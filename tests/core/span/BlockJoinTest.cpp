// Brute-force scans with tiny join blocks, partitions and thread chunks against the oracle, on
// 1, 2, 3 and 8 threads: every block, partition and chunk boundary crossed by short ranges,
// sparse and dense matches, cancel inside a block and at both edges of one, ranges that end
// at FFFFFFFF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "BruteForce.h"
#include "Oracle.h"
#include "ReadRange.h"
#include "ScanTrace.h"
#include "ShapedScans.h"
#include "TestData.h"

namespace {

constexpr uint32_t kSeed = 7310;

struct ShapeCase {
  size_t partitionEntries;  // 1 and 2: a partition per few entries; 4 times that sorts in place
  size_t blockStarts;
  size_t buildChunks;    // the build's counting-sort chunks
  size_t resolveStarts;  // starts a thread resolves at a time
};
// A start per block; blocks of 3 and 7 with many partitions; one block that is the whole range.
// Chunks of one, of a few and of more than the range holds.
constexpr ShapeCase kShapes[] = {{1, 1, 1, 1}, {2, 3, 3, 2}, {4, 7, 5, 3}, {16, 5, 100, 1}, {64, 1000, 2, 7}};
constexpr unsigned kThreadCounts[] = {1, 2, 3, 8};

// Lengths on both sides of block multiples for blocks of 3, 5 and 7 and of the partition sizes.
constexpr size_t kLengths[] = {1, 2, 6, 7, 8, 15, 16, 17, 22, 64, 65};

// Never, the first poll, the last of block 0 and the first of block 1, one inside block 2,
// and the last two a scan can ask.
std::vector<int> CancelPoints(size_t n, size_t block) {
  std::vector<int> points = {0,
                             1,
                             static_cast<int>(block),
                             static_cast<int>(block + 1),
                             static_cast<int>(2 * block + block / 2 + 1),
                             static_cast<int>(n) - 1,
                             static_cast<int>(n)};
  std::erase_if(points, [&](int p) { return p < 0 || p > static_cast<int>(n); });
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// Runs engine and oracle in brute-force mode with logging for every shape and cancel point,
// the thread counts taken in turn, the range ending at FFFFFFFF (base 0 is the other tests'
// common case); run(range, setup, shape, engineTrace, oracleTrace) compares what they return.
template <class Run>
void ForEveryShape(const std::vector<uint8_t>& bytes, Run run) {
  size_t turn = 0;
  for (const ShapeCase& s : kShapes) {
    const auto base = static_cast<uint32_t>(0xFFFFFFFFu - (bytes.size() - 1));
    for (int cancelAt : CancelPoints(bytes.size(), s.blockStarts)) {
      BruteForceSetup setup;
      setup.nThreads = kThreadCounts[turn++ % std::size(kThreadCounts)];
      const span::JoinShape shape{s.partitionEntries, s.blockStarts, s.buildChunks, s.resolveStarts};
      SCOPED_TRACE(testing::Message() << "partition " << s.partitionEntries << " block " << s.blockStarts << " chunks "
                                      << s.buildChunks << "/" << s.resolveStarts << " threads " << setup.nThreads
                                      << " cancel at poll " << cancelAt);
      ScanTrace engine, oracle;
      engine.cancelAtPoll = oracle.cancelAtPoll = cancelAt;
      run(MakeRange(base, bytes), setup, shape, engine, oracle);
      ASSERT_EQ(engine.lines, oracle.lines);
      ASSERT_EQ(engine.matchLine, oracle.matchLine);
      ASSERT_EQ(engine.polls, oracle.polls);
    }
  }
}

// Each case: fill and length, with the seed in the trace.
template <class Body>
void ForEveryRange(Body body) {
  std::mt19937 rng(kSeed);
  for (Fill fill : {Fill::Random, Fill::Zeros, Fill::TwoValues, Fill::Ramp}) {
    for (size_t n : kLengths) {
      SCOPED_TRACE(testing::Message() << "seed " << kSeed << " fill " << int(fill) << " length " << n);
      const std::vector<uint8_t> bytes = MakeBytes(rng, n, fill);
      // A real span's value as target: on zeros it matches every span of its length.
      const size_t first = rng() % n, count = 1 + rng() % std::min<size_t>(n - first, 4);
      body(rng, bytes, std::span(bytes).subspan(first, count));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

const CancelPoll kNever = [] { return false; };

TEST(BlockJoin, Crc32AgreesWithOracle) {
  ForEveryRange([](std::mt19937& rng, const std::vector<uint8_t>& bytes, std::span<const uint8_t> piece) {
    CollectingSink noLines;  // a plain pass without logging writes none
    const uint32_t spanCrc = OracleScanCrc32(MakeRange(0, piece), 0, false, false, kNever, noLines);
    for (uint32_t target : {spanCrc, static_cast<uint32_t>(rng())}) {
      ForEveryShape(bytes, [&](const RangeBuffer& range, const BruteForceSetup& setup, const span::JoinShape& shape,
                               ScanTrace& e, ScanTrace& o) {
        EXPECT_EQ(ScanCrc32(range, target, true, true, e.Cancel(), e.Sink(), setup, shape),
                  OracleScanCrc32(range, target, true, true, o.Cancel(), o.Sink()));
      });
    }
  });
}

TEST(BlockJoin, Crc16AgreesWithOracle) {
  ForEveryRange([](std::mt19937& rng, const std::vector<uint8_t>& bytes, std::span<const uint8_t> piece) {
    const auto initial = static_cast<uint16_t>(rng());
    CollectingSink noLines;
    const uint16_t spanCrc = OracleScanCrc16(MakeRange(0, piece), initial, 0, false, false, kNever, noLines);
    ForEveryShape(bytes, [&](const RangeBuffer& range, const BruteForceSetup& setup, const span::JoinShape& shape,
                             ScanTrace& e, ScanTrace& o) {
      EXPECT_EQ(ScanCrc16(range, initial, spanCrc, true, true, e.Cancel(), e.Sink(), setup, shape),
                OracleScanCrc16(range, initial, spanCrc, true, true, o.Cancel(), o.Sink()));
    });
  });
}

// Targets that compare 8, 16 and 32 bits (direct buckets, then the hashed partitions); with
// the initial value as target a run of zeros matches every span. One test an operation, so that
// they run side by side (each takes about 20 s, several times that under a sanitizer).
class SumsAgreeWithOracle : public testing::TestWithParam<SumOperation> {};

TEST_P(SumsAgreeWithOracle, EveryRangeShapeAndTarget) {
  const SumOperation operation = GetParam();
  ForEveryRange([&](std::mt19937& rng, const std::vector<uint8_t>& bytes, std::span<const uint8_t> piece) {
    const uint32_t initial = 0x10000 + (rng() & 0xFFFF);
    const uint32_t v = SpanSum(piece, operation, initial);
    for (uint32_t target : {v & 0xFF, v & 0xFFFF, v, initial}) {
      ForEveryShape(bytes, [&](const RangeBuffer& range, const BruteForceSetup& setup, const span::JoinShape& shape,
                               ScanTrace& e, ScanTrace& o) {
        RunSumScan(range, operation, initial, target, true, true, e.Cancel(), e.Sink(), setup, shape);
        OracleRunSumScan(range, operation, initial, target, true, true, o.Cancel(), o.Sink());
      });
    }
  });
}

INSTANTIATE_TEST_SUITE_P(BlockJoin, SumsAgreeWithOracle,
                         testing::Values(SumOperation::Add, SumOperation::Subtract, SumOperation::Xor),
                         [](const testing::TestParamInfo<SumOperation>& info) {
                           return info.param == SumOperation::Add        ? "Add"
                                  : info.param == SumOperation::Subtract ? "Subtract"
                                                                         : "Xor";
                         });

}  // namespace
