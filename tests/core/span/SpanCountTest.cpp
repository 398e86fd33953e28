// Counting without enumerating: each finder's count against its own enumeration, over random and
// low-entropy data, across join shapes and thread counts, whole and stopped; the strict sums
// against their reference; and the count of the sums over zeros against its formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Oracle.h"
#include "TestData.h"
#include "crc/CrcModel.h"
#include "span/CrcSpanSearch.h"
#include "span/CrcTargetsSearch.h"
#include "span/SumSpanSearch.h"

namespace {

constexpr uint32_t kSeed = 2424;

struct Route {
  const char* name;
  span::JoinShape shape;
  unsigned threads;
};
// The defaults; partitions of a few entries (and larger ones sorted in place) with blocks and
// chunks that split short ranges everywhere.
const Route kRoutes[] = {
    {"defaults", {}, 1},
    {"partitions of 2, blocks of 3",
     {.partitionEntries = 2, .blockStarts = 3, .buildChunks = 3, .resolveStarts = 2},
     2},
    {"partitions of 8, blocks of 7",
     {.partitionEntries = 8, .blockStarts = 7, .buildChunks = 5, .resolveStarts = 3},
     3},
    {"blocks of 40, 8 threads", {.partitionEntries = 64, .blockStarts = 40, .buildChunks = 2}, 8},
};
constexpr size_t kLengths[] = {1, 2, 9, 64, 131, 300};

// What a finder's run reported a start, for the starts 0 .. starts - 1.
struct PerStart {
  std::vector<uint64_t> matches;
  uint64_t Before(size_t starts) const {
    uint64_t total = 0;
    for (size_t a = 0; a < starts; ++a) total += matches[a];
    return total;
  }
};

// The count whole, and stopped at the first chance from the middle on: each equal to the
// matches enumeration gave the starts it counted. count(stopAt) runs a fresh finder's Count.
template <class CountFn>
void ExpectCountsOf(const PerStart& expected, CountFn count) {
  const size_t n = expected.matches.size();
  const span::SpanCount whole = count([](size_t) { return false; });
  EXPECT_EQ(whole.starts, n);
  EXPECT_EQ(whole.matches, expected.Before(n));
  const span::SpanCount half = count([&](size_t starts) { return starts >= n / 2; });
  EXPECT_GE(half.starts, n / 2);
  EXPECT_LE(half.starts, n);
  EXPECT_EQ(half.matches, expected.Before(half.starts));
}

// Each fill and length, with the seed and route in the trace; body(bytes, piece, route).
template <class Body>
void ForEveryRangeAndRoute(Body body) {
  std::mt19937 rng(kSeed);
  for (Fill fill : {Fill::Random, Fill::Zeros, Fill::TwoValues, Fill::Ramp}) {
    for (size_t n : kLengths) {
      const std::vector<uint8_t> bytes = MakeBytes(rng, n, fill);
      // A real span, whose value as target matches on zeros every span of its length.
      const size_t first = rng() % n, count = 1 + rng() % std::min<size_t>(n - first, 4);
      for (const Route& route : kRoutes) {
        SCOPED_TRACE(testing::Message() << "seed " << kSeed << " fill " << int(fill) << " length " << n << ", "
                                        << route.name);
        body(bytes, std::span<const uint8_t>(bytes).subspan(first, count), route);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

template <class Model>
void ExpectCrcCounts(uint32_t initial) {
  ForEveryRangeAndRoute([&](const std::vector<uint8_t>& bytes, std::span<const uint8_t> piece, const Route& route) {
    const uint32_t spanReg = Model::Bytewise(initial, piece.data(), piece.size());
    for (const uint32_t target : {spanReg, spanReg ^ (0x5A5A5A5Au & Model::mask)}) {
      PerStart expected{std::vector<uint64_t>(bytes.size())};
      {
        span::WorkerPool pool(route.threads, bytes.size(), {});
        span::CrcSpanFinder<Model> finder(bytes, initial, target, route.shape, pool);
        finder.Run(
            pool, [&](size_t a, size_t) { ++expected.matches[a]; }, [](size_t, size_t) { return false; });
      }
      ExpectCountsOf(expected, [&](auto stopAt) {
        span::WorkerPool pool(route.threads, bytes.size(), {});
        span::CrcSpanFinder<Model> finder(bytes, initial, target, route.shape, pool);
        return finder.Count(pool, stopAt);
      });
    }
  });
}

TEST(SpanCount, Crc32CountsWhatItFinds) { ExpectCrcCounts<crc::Crc32Model>(0xFFFFFFFF); }
TEST(SpanCount, Crc16CountsWhatItFinds) { ExpectCrcCounts<crc::Crc16Model>(0x1D0F); }

// Several targets, one of them twice (its spans come twice, as each target's line).
TEST(SpanCount, SeveralCrcTargetsCountWhatTheyFind) {
  using Model = crc::Crc32Model;
  ForEveryRangeAndRoute([&](const std::vector<uint8_t>& bytes, std::span<const uint8_t> piece, const Route& route) {
    const uint32_t spanReg = Model::Bytewise(0, piece.data(), piece.size());
    const std::vector<uint32_t> targets = {spanReg, 0x12345678, Model::Bytewise(0, bytes.data(), 1), spanReg};
    PerStart expected{std::vector<uint64_t>(bytes.size())};
    std::vector<std::pair<size_t, size_t>> last(bytes.size(), {0, 0});
    {
      span::WorkerPool pool(route.threads, bytes.size(), {});
      span::CrcTargetsFinder<Model> finder(bytes, 0, targets, route.shape, pool);
      finder.Run(
          pool,
          [&](size_t a, size_t b, size_t t) {
            // Ascending end, then target, and each a span of its own target.
            EXPECT_LE(last[a], std::pair(b, t));
            last[a] = {b, t + 1};
            EXPECT_EQ(Model::Bytewise(0, bytes.data() + a, b - a + 1), targets[t]);
            ++expected.matches[a];
          },
          [](size_t, size_t) { return false; });
    }
    ExpectCountsOf(expected, [&](auto stopAt) {
      span::WorkerPool pool(route.threads, bytes.size(), {});
      span::CrcTargetsFinder<Model> finder(bytes, 0, targets, route.shape, pool);
      return finder.Count(pool, stopAt);
    });
  });
}

// Targets whose guards make the join compare 8, 16 and 32 bits; with the initial value as
// target every zero span matches.
TEST(SpanCount, SumsCountWhatTheyFindInBothStarts) {
  ForEveryRangeAndRoute([&](const std::vector<uint8_t>& bytes, std::span<const uint8_t> piece, const Route& route) {
    for (auto operation : {SumOperation::Add, SumOperation::Subtract, SumOperation::Xor}) {
      const uint32_t initial = 0x10000 + (bytes.size() * 7919 & 0xFFFF);
      const uint32_t v = SpanSum(piece, operation, initial);
      for (uint32_t target : {v & 0xFF, v & 0xFFFF, v, initial}) {
        for (auto starts : {span::SumStarts::Dialog, span::SumStarts::Strict}) {
          SCOPED_TRACE(testing::Message() << "operation " << int(operation) << " target " << std::hex << target
                                          << (starts == span::SumStarts::Strict ? " strict" : " dialog"));
          PerStart expected{std::vector<uint64_t>(bytes.size())};
          {
            span::WorkerPool pool(route.threads, bytes.size(), {});
            span::SumSpanFinder finder(bytes, operation, initial, target, starts, span::SumPurpose::Enumerate,
                                       route.shape, pool);
            finder.Run(
                pool,
                [&](unsigned width, span::SumTest, uint64_t start, uint64_t) {
                  ++expected.matches[starts == span::SumStarts::Strict ? start : start / width];
                },
                [](size_t, size_t) { return false; });
          }
          ExpectCountsOf(expected, [&](auto stopAt) {
            span::WorkerPool pool(route.threads, bytes.size(), {});
            span::SumSpanFinder finder(bytes, operation, initial, target, starts, span::SumPurpose::Count, route.shape,
                                       pool);
            return finder.Count(pool, stopAt);
          });
        }
      }
    }
  });
}

// A block of several ranges of runs (their runs are moved to each range's front): what the
// finders enumerate start by start is what they count, and each CRC-32 span has the target's CRC.
TEST(SpanCount, BlocksOfSeveralRangesOfRunsFindWhatTheyCount) {
  const size_t n = 5 * span::BlockRuns::kRangeStarts + 1234;
  std::mt19937 rng(kSeed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  const span::JoinShape oneBlock{.blockStarts = n};
  // A span in the last range's starts, so that its runs have one at least.
  const std::span<const uint8_t> planted(bytes.data() + n - 5000, 700);
  auto expectCrc = [&](auto model, uint32_t initial) {
    using Model = decltype(model);
    const uint32_t target = Model::Bytewise(initial, planted.data(), planted.size());
    PerStart expected{std::vector<uint64_t>(n)};
    {
      span::WorkerPool pool(3, n, {});
      span::CrcSpanFinder<Model> finder(bytes, initial, target, oneBlock, pool);
      finder.Run(
          pool,
          [&](size_t a, size_t b) {
            ++expected.matches[a];
            if (Model::width == 32) {
              EXPECT_EQ(Model::Bytewise(initial, bytes.data() + a, b - a + 1), target);
            }
          },
          [](size_t, size_t) { return false; });
    }
    EXPECT_GE(expected.matches[n - 5000], 1u);
    ExpectCountsOf(expected, [&](auto stopAt) {
      span::WorkerPool pool(3, n, {});
      span::CrcSpanFinder<Model> finder(bytes, initial, target, oneBlock, pool);
      return finder.Count(pool, stopAt);
    });
  };
  expectCrc(crc::Crc32Model{}, 0xFFFFFFFF);
  expectCrc(crc::Crc16Model{}, 0x1D0F);
  // The sums' DWORD join resolves all starts as one block.
  const uint32_t target = SpanSum(planted, SumOperation::Add, 0);
  PerStart expected{std::vector<uint64_t>(n)};
  {
    span::WorkerPool pool(3, n, {});
    span::SumSpanFinder finder(bytes, SumOperation::Add, 0, target, span::SumStarts::Dialog,
                               span::SumPurpose::Enumerate, {}, pool);
    finder.Run(
        pool, [&](unsigned width, span::SumTest, uint64_t start, uint64_t) { ++expected.matches[start / width]; },
        [](size_t, size_t) { return false; });
  }
  ExpectCountsOf(expected, [&](auto stopAt) {
    span::WorkerPool pool(3, n, {});
    span::SumSpanFinder finder(bytes, SumOperation::Add, 0, target, span::SumStarts::Dialog, span::SumPurpose::Count,
                               {}, pool);
    return finder.Count(pool, stopAt);
  });
}

// Strict mode is every byte position a start at every width: the reference's matches, in its
// order, with a poll after each start but the last, and a stop that ends it.
TEST(StrictSums, FindTheReferencesMatchesInItsOrder) {
  ForEveryRangeAndRoute([&](const std::vector<uint8_t>& bytes, std::span<const uint8_t> piece, const Route& route) {
    for (auto operation : {SumOperation::Add, SumOperation::Subtract, SumOperation::Xor}) {
      const uint32_t initial = 0x20000 + (bytes.size() * 104729 & 0xFFFF);
      const uint32_t v = SpanSum(piece, operation, initial);
      for (uint32_t target : {v & 0xFF, v & 0xFFFF, v, initial}) {
        SCOPED_TRACE(testing::Message() << "operation " << int(operation) << " target " << std::hex << target);
        const std::vector<OracleSumMatch> expected = OracleStrictSumMatches(bytes, operation, initial, target);
        const size_t stopAfter = bytes.size() / 2;
        std::vector<OracleSumMatch> found;
        std::vector<size_t> polls;
        span::WorkerPool pool(route.threads, bytes.size(), {});
        span::SumSpanFinder finder(bytes, operation, initial, target, span::SumStarts::Strict,
                                   span::SumPurpose::Enumerate, route.shape, pool);
        finder.Run(
            pool,
            [&](unsigned width, span::SumTest test, uint64_t start, uint64_t element) {
              found.push_back({width, static_cast<unsigned>(test), start, element});
            },
            [&](size_t a0, size_t a1) {
              for (size_t a = a0; a < a1; ++a) {
                polls.push_back(a);
                if (a == stopAfter) return true;
              }
              return false;
            });
        std::vector<OracleSumMatch> upToStop;
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(upToStop),
                     [&](const OracleSumMatch& m) { return m.start <= stopAfter; });
        ASSERT_EQ(found, upToStop);
        std::vector<size_t> expectedPolls;
        for (size_t a = 0; a + 1 < bytes.size() && a <= stopAfter; ++a) expectedPolls.push_back(a);
        ASSERT_EQ(polls, expectedPolls);
      }
    }
  });
}

// Over zeros with target 0 every pass's every element matches all three tests: for n a
// multiple of 64, 63/32 n^2 + 21/8 n matches.
TEST(SpanCount, SumsOverZerosCountTheFormula) {
  for (const size_t n : {size_t{64}, size_t{2048}, size_t{1} << 16}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> zeros(n);
    const uint64_t formula = 63 * uint64_t{n} * n / 32 + 21 * uint64_t{n} / 8;
    span::WorkerPool pool(3, n, {});
    span::SumSpanFinder finder(zeros, SumOperation::Add, 0, 0, span::SumStarts::Dialog, span::SumPurpose::Count,
                               span::JoinShape{}, pool);
    const span::SpanCount count = finder.Count(pool, [](size_t) { return false; });
    EXPECT_EQ(count.matches, formula);
    EXPECT_EQ(count.starts, n);
  }
  EXPECT_EQ(63 * 64 * 64 / 32 + 21 * 64 / 8, 8232);
  EXPECT_EQ(63 * 2048 * 2048 / 32 + 21 * 2048 / 8, 8262912);
}

}  // namespace
