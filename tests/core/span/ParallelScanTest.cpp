// Brute force on worker threads, at sizes where the build takes longer than the interrupt hook's
// interval: the hook's stop is the design's cancel at the next poll, a stop the poll declines
// changes nothing, no worker outlives the call, and a join that cannot have its memory is
// refused without a line.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AddressSpace.h"
#include "BruteForce.h"
#include "Crc16.h"
#include "Crc32.h"
#include "ReadRange.h"
#include "ScanTrace.h"
#include "SumScan.h"
#include "span/Blocks.h"
#include "span/WorkerPool.h"

namespace {

constexpr uint32_t kSeed = 1414;
constexpr size_t kBytes = size_t{4} << 20;  // on one thread the build alone takes over 50 ms
constexpr unsigned kThreadCounts[] = {1, 2, 3, 8};

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(kSeed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// One engine in brute-force mode with logging; the result as text ("" for the sums, "refused").
using Engine = std::function<std::string(const RangeBuffer&, ScanTrace&, const BruteForceSetup&)>;

struct EngineCase {
  const char* name;
  Engine run;
};

// Targets that real spans of the data have, so there are lines from the first starts on.
std::vector<EngineCase> Engines(const std::vector<uint8_t>& bytes) {
  const RangeBuffer head = MakeRange(0, std::span(bytes).subspan(0x100, 3));
  ScanTrace none;
  const uint32_t crc32 = *ScanCrc32(head, 0, false, false, none.Cancel(), none.Sink());
  const uint16_t crc16 = *ScanCrc16(head, 0xFFFF, 0, false, false, none.Cancel(), none.Sink());
  const uint32_t sum = 0x10000u + bytes[0x100] + bytes[0x101];  // DWORD: the 32-bit join
  auto text = [](auto reg) { return reg ? std::to_string(*reg) : std::string("refused"); };
  return {
      {"crc32",
       [=](const RangeBuffer& r, ScanTrace& t, const BruteForceSetup& s) {
         return text(ScanCrc32(r, crc32, true, true, t.Cancel(), t.Sink(), s));
       }},
      {"crc16",
       [=](const RangeBuffer& r, ScanTrace& t, const BruteForceSetup& s) {
         return text(ScanCrc16(r, 0xFFFF, crc16, true, true, t.Cancel(), t.Sink(), s));
       }},
      {"sum",
       [=](const RangeBuffer& r, ScanTrace& t, const BruteForceSetup& s) {
         const ScanStatus status = RunSumScan(r, SumOperation::Add, 0x10000, sum, true, true, t.Cancel(), t.Sink(), s);
         return status == ScanStatus::SCAN_DONE ? std::string() : std::string("refused");
       }},
  };
}

size_t ThreadsOfProcess() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The threads once those already joined have left: a joined thread's entry stays in /proc a moment after the
// join returns (its exit wakes the joiner before the kernel has reaped it), so a count taken at once may hold
// the last scan's workers. The fewest seen over 100 ms, or over up to 2 s until at most `atMost`.
size_t SettledThreads(size_t atMost = 0) {
  size_t fewest = ThreadsOfProcess();
  for (int i = 0; i < (atMost == 0 ? 50 : 1000) && (atMost == 0 || fewest > atMost); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    fewest = std::min(fewest, ThreadsOfProcess());
  }
  return fewest;
}

// The hook asked to stop from its first call; the poll answers yes at poll stopAt (from 1).
// Compared with the same scan without a hook and the same polls: the hook changes nothing
// but how soon the poll is reached.
TEST(ParallelScan, InterruptLeadsToTheNextPollWithTheSameLines) {
  const std::vector<uint8_t> bytes = RandomBytes(kBytes);
  const RangeBuffer range = MakeRange(0x1000, bytes);
  for (const EngineCase& engine : Engines(bytes)) {
    for (unsigned threads : kThreadCounts) {
      for (int stopAt : {1, 3}) {
        SCOPED_TRACE(testing::Message() << engine.name << " threads " << threads << " cancel at poll " << stopAt);
        BruteForceSetup plain;
        plain.nThreads = threads;
        ScanTrace expected;
        expected.cancelAtPoll = stopAt;
        const std::string expectedResult = engine.run(range, expected, plain);

        BruteForceSetup hooked = plain;
        int asked = 0;
        hooked.fnInterrupt = [&](double done) {
          EXPECT_GE(done, 0.0);
          EXPECT_LE(done, 1.0);
          ++asked;
          return true;
        };
        ScanTrace trace;
        trace.cancelAtPoll = stopAt;
        const size_t threadsBefore = SettledThreads();
        EXPECT_EQ(engine.run(range, trace, hooked), expectedResult);
        // Several threads may build the join before the hook's first turn (20 ms).
        if (threads == 1) {
          EXPECT_GT(asked, 0);
        }
        EXPECT_EQ(trace.lines, expected.lines);
        EXPECT_EQ(trace.matchLine, expected.matchLine);
        EXPECT_EQ(trace.polls, stopAt);
        EXPECT_EQ(SettledThreads(threadsBefore), threadsBefore);
      }
    }
  }
}

// The hook only reports; a scan it never stops is the scan without it, and its shares grow.
TEST(ParallelScan, ProgressOnlyHookChangesNothing) {
  const std::vector<uint8_t> bytes = RandomBytes(kBytes / 4);
  const RangeBuffer range = MakeRange(0, bytes);
  for (const EngineCase& engine : Engines(bytes)) {
    SCOPED_TRACE(engine.name);
    BruteForceSetup plain;
    plain.nThreads = 3;
    ScanTrace expected;
    expected.cancelAtPoll = 5000;
    const std::string expectedResult = engine.run(range, expected, plain);
    BruteForceSetup hooked = plain;
    double last = 0;
    hooked.fnInterrupt = [&](double done) {
      EXPECT_GE(done, last);
      last = done;
      return false;
    };
    ScanTrace trace;
    trace.cancelAtPoll = 5000;
    EXPECT_EQ(engine.run(range, trace, hooked), expectedResult);
    EXPECT_EQ(trace.lines, expected.lines);
    EXPECT_EQ(trace.polls, expected.polls);
  }
}

// The default thread count is the CPUs the process may use: under an affinity mask of two CPUs,
// two (or fewer, under a cgroup quota), whatever the machine has.
TEST(ParallelScan, DefaultThreadsAreTheCpusOfTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one CPU only";
  const unsigned unmasked = UsableCpuCount();
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
  const unsigned masked = UsableCpuCount();
  const size_t poolThreads = span::WorkerPool(0, size_t{1} << 30, {}).Threads();
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(masked, std::min(2u, unmasked));
  EXPECT_EQ(poolThreads, masked);
  EXPECT_LE(unmasked, static_cast<unsigned>(CPU_COUNT(&all)));
}

// Too little memory for the join: refused before any line, not run pass by pass.
TEST(ParallelScan, JoinWithoutMemoryIsRefused) {
  // The join needs over 14 bytes a byte: more than 2 GiB here, with 1 GiB to spare (the
  // sanitizers' own allocators need some of it).
  const std::vector<uint8_t> bytes(size_t{160} << 20);
  for (const EngineCase& engine : Engines(bytes)) {
    SCOPED_TRACE(engine.name);
    EXPECT_EXIT(
        {
          const RangeBuffer range = MakeRange(0, bytes);
          if (!LimitAddressSpace(uint64_t{1} << 30)) _exit(100);
          ScanTrace trace;
          BruteForceSetup setup;
          setup.nThreads = 4;
          const std::string result = engine.run(range, trace, setup);
          _exit(result == "refused" && trace.lines.empty() && trace.polls == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace

// On one thread a block is resolved once the block before it is written, into the same runs; a stop decided in a
// resolve (Abandoned) ends the walk there, before that block is written.
TEST(ParallelScan, OnOneThreadEachBlockIsResolvedAfterTheOneBeforeItIsWritten) {
  span::WorkerPool pool(1, 30, {});
  std::vector<std::string> order;
  EXPECT_THROW(span::PipelineBlocks(
                   pool, 30, 10,
                   [&](size_t first, size_t, size_t slot) {
                     order.push_back("resolve " + std::to_string(first) + " into " + std::to_string(slot));
                     if (first == 20) throw span::Abandoned{};
                   },
                   [&](size_t first, size_t, size_t slot) {
                     order.push_back("write " + std::to_string(first) + " from " + std::to_string(slot));
                     return false;
                   },
                   [](size_t) {}),
               span::Abandoned);
  EXPECT_EQ(order, (std::vector<std::string>{"resolve 0 into 0", "write 0 from 0", "resolve 10 into 0",
                                             "write 10 from 0", "resolve 20 into 0"}));
}

// What the last block's lines do not need is freed once, with the slot that block is written from, and not when
// the writes end before it.
TEST(ParallelScan, TheLastBlockIsWrittenBesideItsSpentMemoryFreed) {
  for (const unsigned threads : {1u, 3u}) {
    for (const size_t stopAt : {size_t{30}, size_t{10}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, writes ending at " << stopAt);
      span::WorkerPool pool(threads, 30, {});
      std::vector<size_t> spent, lastSlot;
      span::PipelineBlocks(
          pool, 30, 10, [](size_t, size_t, size_t) {},
          [&](size_t first, size_t, size_t slot) {
            if (first == 20) lastSlot.push_back(slot);
            return first == stopAt;
          },
          [&](size_t slot) { spent.push_back(slot); });
      EXPECT_EQ(spent, stopAt == 30 ? lastSlot : std::vector<size_t>{});
      EXPECT_EQ(spent.size(), stopAt == 30 ? 1u : 0u);
    }
  }
}
