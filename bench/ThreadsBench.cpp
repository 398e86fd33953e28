// The brute force's figures in one run: the CRC-32 join on one thread and on every usable CPU
// beside a radix sort-and-merge span finder, the sums beside CRC-32, the count of the sums over
// zeros, and each brute force's peak memory beside its estimate. Medians of five runs, ours and
// the baseline's taken in turn (the machine is shared: the load is printed before and after).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "BenchData.h"
#include "BruteForce.h"
#include "Crc16.h"
#include "Crc32.h"
#include "ReadRange.h"
#include "ScanEvents.h"
#include "SumScan.h"
#include "crc/CrcModel.h"
#include "model/CrcCatalogue.h"
#include "model/ModSumSpanFinder.h"
#include "model/ModelSpanFinder.h"
#include "span/SumSpanSearch.h"

// Heap bytes in use and their peak, for the memory figures: every allocation form the brute
// force uses (its large arrays are aligned and nothrow), each counted as the bytes asked for.
namespace {
// Worker threads allocate and free at the same time, so both are atomic. They are also
// constant-initialized, so allocations made by other static objects before main are counted
// correctly.
std::atomic<size_t> heapNow{0}, heapPeak{0};

// A block's size, kept in the 16 bytes before it.
constexpr size_t kHeader = 16;
// Puts a header in front of the block and returns the address behind it. The header is as long as
// the alignment (at least 16), so the returned address stays aligned. With n = 100 and align = 64
// the header is 64 bytes and the size asked of aligned_alloc is (100 + 64 + 63) / 64 * 64 = 192, a
// multiple of the alignment, as that call wants. A request of 0 bytes still gets an address of its
// own.
void* Counted(size_t n, size_t align) {
  const size_t header = std::max(kHeader, align);
  auto* raw = static_cast<unsigned char*>(
      std::aligned_alloc(std::max(align, alignof(std::max_align_t)), (n + header + align - 1) / align * align));
  // A failed request is not counted; the throwing operators turn the null into bad_alloc, the
  // nothrow ones pass it on.
  if (raw == nullptr) return nullptr;
  unsigned char* p = raw + header;
  // The size goes 16 bytes before the block and the header's length 8 bytes before it, whatever
  // the alignment, so Uncounted finds both from the pointer alone.
  std::memcpy(p - kHeader, &n, sizeof n);
  std::memcpy(p - kHeader + 8, &header, sizeof header);
  // The sum comes from the atomic addition itself: reading heapNow again could miss this thread's
  // high point if another thread frees in between.
  const size_t now = heapNow += n;
  // Raises the peak to now unless it is already as high. A failed exchange reloads peak, so the
  // loop ends as soon as another thread has stored a larger value.
  for (size_t peak = heapPeak; now > peak && !heapPeak.compare_exchange_weak(peak, now);) {
  }
  return p;
}
void Uncounted(void* block) {
  // Deleting null is legal, and there is no header to read in front of it.
  if (block == nullptr) return;
  auto* p = static_cast<unsigned char*>(block);
  size_t n, header;
  std::memcpy(&n, p - kHeader, sizeof n);
  std::memcpy(&header, p - kHeader + 8, sizeof header);
  heapNow -= n;
  // free needs the address aligned_alloc gave, which lies a whole header before the block.
  std::free(p - header);
}
}  // namespace

// The global operators are replaced as a set: a block from any of these forms carries the header,
// so each delete form has to come to Uncounted and not hand its pointer straight to free.
void* operator new(size_t n) {
  if (void* p = Counted(n, 16)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Counted(n, 16); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Counted(n, 16); }
void* operator new(size_t n, std::align_val_t a) {
  if (void* p = Counted(n, static_cast<size_t>(a))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Counted(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Counted(n, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }
// The size and alignment passed to delete are ignored, as the header holds what is needed.
void operator delete(void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }

namespace {

using Model = crc::Crc32Model;

// The baseline: every span a..b whose CRC-32 is target, counted by sorting the (key, index)
// pairs of the start keys and of the end keys (4 radix passes of 8 bits each, index carried
// along) and merging the two. O(n log n)-like in practice, 24 bytes per byte, one thread.
uint64_t RadixMergeCount(const std::vector<uint8_t>& bytes, uint32_t target) {
  // bytes must not be empty, since starts[0] is written in any case, and an index must fit in 32
  // bits.
  const size_t n = bytes.size();
  // The final XOR is taken off the target, so that the keys compare raw register values.
  const uint32_t initial = 0xFFFFFFFF, wanted = target ^ 0xFFFFFFFF;
  std::unique_ptr<uint64_t[]> ends(new uint64_t[n]), starts(new uint64_t[n]), temp(new uint64_t[n]);
  // E(b) = Y(b+1) ^ A^-(b+1) T and S(a) = E(a-1) ^ A^-a (I ^ T), S(0) = I (see CrcSpanSearch.h).
  uint32_t y = 0, h = 0x80, g = Model::Unstep(wanted), d = initial ^ wanted;
  // One pass yields both key lists: a span a..b has the target exactly when S(a) equals E(b) and b
  // >= a. At step k, g is A^-(k+1) T, and d becomes A^-(k+1) (I ^ T) just in time for the start k
  // + 1.
  for (size_t k = 0; k < n; ++k) {
    y ^= Model::MulByte(bytes[k], h);
    h = Model::Unstep(h);
    const uint32_t e = y ^ g;
    g = Model::Unstep(g);
    // The key takes the high half and the index the low half, so one 64-bit move carries both
    // through the sort.
    ends[k] = uint64_t{e} << 32 | k;
    // The last end has no start after it; starts[n] would lie past the array.
    if (k + 1 < n) {
      d = Model::Unstep(d);
      starts[k + 1] = uint64_t{e ^ d} << 32 | (k + 1);
    }
  }
  starts[0] = uint64_t{initial} << 32;
  auto sort = [&](uint64_t* v) {
    // Least significant byte of the key first. The index bits are not sorted: each pass is stable
    // and the pairs were written in index order, so equal keys stay ascending by index, which the
    // merge relies on.
    for (int shift = 32; shift < 64; shift += 8) {
      // Counts are stored one place up, so that the running sum turns count[b] into the first
      // position of digit b. Digits 0, 0, 2 give count[1] = 2 and count[3] = 1, then after the sum
      // count[0] = 0 and count[2] = 2: the zeros go to 0 and 1, the two to 2.
      size_t count[257] = {};
      for (size_t i = 0; i < n; ++i) ++count[((v[i] >> shift) & 0xFF) + 1];
      for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
      for (size_t i = 0; i < n; ++i) temp[count[(v[i] >> shift) & 0xFF]++] = v[i];
      // Each pass reads v again, so the result has to be back there before the next.
      std::copy(temp.get(), temp.get() + n, v);
    }
  };
  sort(ends.get());
  sort(starts.get());
  uint64_t matches = 0;
  for (size_t i = 0, j = 0; i < n && j < n;) {
    const uint64_t key = starts[i] >> 32;
    if ((ends[j] >> 32) < key) {
      ++j;
      continue;
    }
    if ((ends[j] >> 32) > key) {
      ++i;
      continue;
    }
    // Equal keys: jEnd closes the group of ends, while i runs through the group of starts below.
    size_t jEnd = j;
    while (jEnd < n && (ends[jEnd] >> 32) == key) ++jEnd;
    // Both groups ascend by index: for each start, the ends at or after it.
    for (size_t e = j; i < n && (starts[i] >> 32) == key; ++i) {
      while (e < jEnd && static_cast<uint32_t>(ends[e]) < static_cast<uint32_t>(starts[i])) ++e;
      // e only moves forward, so a group costs the sum of its sizes and not their product. Starts
      // 2 and 5 with ends 1, 4 and 7: start 2 skips 1 and adds 2, start 5 skips 4 and adds 1,
      // together 3. An end equal to the start counts as a one-byte span.
      matches += jEnd - e;
    }
    j = jEnd;
  }
  return matches;
}

// Elapsed time, not CPU time, so a run on many threads shows its real gain.
double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Medians of five runs of each, the runs of all of them in turn.
std::vector<double> MediansOf5(const std::vector<std::function<void()>>& runs) {
  std::vector<std::vector<double>> times(runs.size());
  for (int round = 0; round < 5; ++round) {
    // One run of each per round: a change in the machine's load then falls on all of them rather
    // than on one.
    for (size_t r = 0; r < runs.size(); ++r) times[r].push_back(Seconds(runs[r]));
  }
  std::vector<double> medians;
  for (std::vector<double>& t : times) {
    std::sort(t.begin(), t.end());
    // The third of five sorted times.
    medians.push_back(t[2]);
  }
  return medians;
}

// The first three fields of the Linux file. If it can't be read, the strings stay empty and only
// the two blanks come back.
std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Counts match lines only.
struct MatchCounter : LineCounter {
  // The base counts single lines as well; this drops them, while the inherited AppendMatchLines
  // goes on counting.
  void AppendLine(std::string_view) override {}
};

// Takes the events and keeps nothing, so the sink adds no heap to the peak being measured.
struct IgnoredEvents : ScanEvents {
  void OnMatches(std::span<const MatchEvent>) override {}
  void OnSums(const SumTotals&) override {}
  void OnNotice(ScanNotice) override {}
  void OnCancelled(uint64_t) override {}
};

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }
const CancelPoll kNever = [] { return false; };
constexpr uint32_t kTarget = 0x12345678;  // CRC-32 and DWORD sum target, random data

// Times are median seconds; the suffix 1 means one thread, All the number of threads given to
// TimeSize.
struct Timed {
  double crc1, crcAll, sums1, sumsAll, baseline;
  size_t lines;
  uint64_t baselineMatches;
};

Timed TimeSize(const RangeBuffer& range, const std::vector<uint8_t>& bytes, unsigned all) {
  Timed t{};
  auto crc = [&](unsigned threads) {
    BruteForceSetup setup;
    setup.nThreads = threads;
    MatchCounter counter;
    ScanCrc32(range, kTarget, true, true, kNever, counter, setup);
    // Each CRC-32 run overwrites this, on one thread or on all, so the last one's count is what
    // remains.
    t.lines = counter.nLines;
  };
  auto sums = [&](unsigned threads) {
    BruteForceSetup setup;
    setup.nThreads = threads;
    LineCounter counter;
    RunSumScan(range, SumOperation::Add, 0, kTarget, true, true, kNever, counter, setup);
  };
  // The results come back in the order of this list, and the indices below depend on it. The
  // baseline follows the one-thread CRC-32 directly, the run it is divided by.
  const std::vector<double> m = MediansOf5({
      [&] { crc(1); },
      [&] { t.baselineMatches = RadixMergeCount(bytes, kTarget); },
      [&] { crc(all); },
      [&] { sums(1); },
      [&] { sums(all); },
  });
  t.crc1 = m[0], t.baseline = m[1], t.crcAll = m[2], t.sums1 = m[3], t.sumsAll = m[4];
  return t;
}

// The peak heap of run beyond what was held before it, per range byte.
double PeakPerByte(size_t n, const std::function<void()>& run) {
  const size_t before = heapNow;
  // Restarts the peak from the present level; otherwise a larger peak of an earlier run would show
  // up here. Nothing else may allocate during run, as the counters cover the whole process.
  heapPeak = before;
  run();
  return static_cast<double>(heapPeak - before) / static_cast<double>(n);
}

}  // namespace

// Goals are only printed as met or not: the exit status is 0 either way.
int main() {
  const unsigned usable = UsableCpuCount();
  std::printf("brute force, random data, target %08X, medians of 5 runs; the process may use %u CPUs (of %u)\n",
              kTarget, usable, std::thread::hardware_concurrency());
  std::printf("load average before: %s\n\n", LoadAverage().c_str());
  std::printf("%8s %10s %10s %10s %10s %10s\n", "size", "crc32 1", "crc32 all", "sums 1", "sums all", "baseline");
  for (const size_t mib : {16, 64}) {
    const size_t n = mib << 20;
    // Cuts the shared random buffer to exactly n bytes, as the baseline and the finders take the
    // whole vector.
    const std::vector<uint8_t> bytes(RandomBytes(n).begin(), RandomBytes(n).begin() + static_cast<ptrdiff_t>(n));
    const RangeBuffer range = MakeRange(0, bytes);
    const Timed t = TimeSize(range, bytes, usable);
    std::printf("%5zu MiB %9.3fs %9.3fs %9.3fs %9.3fs %9.3fs\n", mib, t.crc1, t.crcAll, t.sums1, t.sumsAll, t.baseline);
    // Two independent ways to the same number. For random data expect about n * n / 2 / 2^32
    // matches: 32,768 for 16 MiB and 524,288 for 64 MiB.
    std::printf("         matches: ours %zu, baseline %llu\n", t.lines,
                static_cast<unsigned long long>(t.baselineMatches));
    std::printf("         one thread, baseline / crc32 (goal >= 2): %.2f (%s)\n", t.baseline / t.crc1,
                Verdict(t.baseline / t.crc1 >= 2));
    std::printf("         sums / crc32 (goal <= 1.3): one thread %.2f (%s), all %.2f (%s)\n", t.sums1 / t.crc1,
                Verdict(t.sums1 / t.crc1 <= 1.3), t.sumsAll / t.crcAll, Verdict(t.sumsAll / t.crcAll <= 1.3));
    if (mib == 64) {
      std::printf("         crc32 on %u CPUs (goal <= 0.5 s, >= 8 x one thread): %.3f s (%s), %.2f x (%s)\n", usable,
                  t.crcAll, Verdict(t.crcAll <= 0.5), t.crc1 / t.crcAll, Verdict(t.crc1 / t.crcAll >= 8));
    }
  }

  // The sums' count over 1 MiB of zeros, target 0: every pass's every element matches.
  {
    const size_t n = size_t{1} << 20;
    const std::vector<uint8_t> zeros(n);
    uint64_t counted = 0;
    const std::vector<double> m = MediansOf5({[&] {
      // Pool and finder are built inside the timed run, so the time includes the preparation as
      // well as the count.
      span::WorkerPool pool(0, n, {});
      span::SumSpanFinder finder(zeros, SumOperation::Add, 0, 0, span::SumStarts::Dialog, span::SumPurpose::Count, {},
                                 pool);
      counted = finder.Count(pool, [](size_t) { return false; }).matches;
    }});
    // This is 3 * m * (m + 1) / 2 added up for m = n, n / 2 and n / 4 elements. For n = 8 that is
    // 3 * (36 + 10 + 3) = 147, and the formula gives 126 + 21 = 147. Both divisions are exact only
    // when n is a multiple of 8; for 1 MiB the result is 2,164,666,269,696.
    const uint64_t formula = 63 * uint64_t{n} * n / 32 + 21 * uint64_t{n} / 8;
    std::printf("\nsum count, 1 MiB of zeros, target 0 (goal < 2 s, exact): %.3f s (%s), %llu matches (%s)\n", m[0],
                Verdict(m[0] < 2), static_cast<unsigned long long>(counted), counted == formula ? "exact" : "WRONG");
  }

  // Peak heap per range byte of each brute force on every usable CPU, beside its estimate.
  {
    const size_t n = size_t{16} << 20;
    const std::vector<uint8_t> bytes(RandomBytes(n).begin(), RandomBytes(n).begin() + static_cast<ptrdiff_t>(n));
    const RangeBuffer range = MakeRange(0, bytes);
    auto engineSetup = [] { return BruteForceSetup{}; };
    struct Row {
      const char* name;
      std::function<void()> run;
      uint64_t estimate;
    };
    // Models, parameters and targets are made before any row runs, so their heap is part of what
    // PeakPerByte subtracts. The rows hold references to them, so they must outlive the loop
    // below.
    const model::ModelCrc crc32Model(*model::FindCrcModel("CRC-32"));
    const model::ModelCrc crc64Model(*model::FindCrcModel("CRC-64/XZ"));
    const model::ModSumParameters sum16{16, 1, false, 0, false}, sum64{64, 8, false, 0, false};
    const model::ModSum modsum16(sum16), modsum64(sum64);
    model::SpanTarget modelTarget;
    modelTarget.qwCrc = 0x12345678;
    const std::vector<uint32_t> fourTargets = {1, 2, 3, 4};
    // Only builds the finder and destroys it again: the peak measured is that of its construction,
    // with no span asked for.
    auto sumFinder = [&](uint32_t target, span::SumStarts starts, span::SumPurpose purpose) {
      span::WorkerPool pool(0, n, {});
      span::SumSpanFinder finder(bytes, SumOperation::Add, 0, target, starts, purpose, {}, pool);
    };
    // Each row pairs a run with an estimate for the same case. Target, strict starts, counting and
    // stored must agree between the two, or the last column compares different work.
    const Row rows[] = {
        {"crc32, 1 target",
         [&] {
           MatchCounter c;
           ScanCrc32(range, kTarget, true, true, kNever, c, engineSetup());
         },
         Crc32BruteForceBytes(n, 0)},
        {"crc32, 4 targets",
         [&] {
           IgnoredEvents events;
           Crc32BruteForce(bytes, fourTargets, kNever, events, engineSetup());
         },
         Crc32BruteForceBytes(n, 0, 4)},
        {"sums dialog, DWORD", [&] { sumFinder(kTarget, span::SumStarts::Dialog, span::SumPurpose::Enumerate); },
         SumBruteForceBytes(n, 0, kTarget, false, false)},
        {"sums dialog, WORD", [&] { sumFinder(0x1234, span::SumStarts::Dialog, span::SumPurpose::Enumerate); },
         SumBruteForceBytes(n, 0, 0x1234, false, false)},
        {"sums dialog, BYTE", [&] { sumFinder(0x12, span::SumStarts::Dialog, span::SumPurpose::Enumerate); },
         SumBruteForceBytes(n, 0, 0x12, false, false)},
        {"sums strict, DWORD", [&] { sumFinder(kTarget, span::SumStarts::Strict, span::SumPurpose::Enumerate); },
         SumBruteForceBytes(n, 0, kTarget, true, false)},
        {"sums strict, BYTE", [&] { sumFinder(0x12, span::SumStarts::Strict, span::SumPurpose::Enumerate); },
         SumBruteForceBytes(n, 0, 0x12, true, false)},
        {"sums strict, counting", [&] { sumFinder(0x12, span::SumStarts::Strict, span::SumPurpose::Count); },
         SumBruteForceBytes(n, 0, 0x12, true, true)},
        {"model CRC-32", [&] { model::ModelSpanFinder f(crc32Model, bytes, modelTarget, {}, 0); },
         ModelCrcBruteForceBytes(n, 0, 32, false)},
        {"model CRC-64, stored",
         [&] {
           model::SpanTarget stored;
           stored.bStored = true;
           model::ModelSpanFinder f(crc64Model, bytes, stored, {}, 0);
         },
         ModelCrcBruteForceBytes(n, 0, 64, true)},
        {"modsum 16/1", [&] { model::ModSumSpanFinder f(modsum16, bytes, uint64_t{0x1234}, {}, 0); },
         ModSumBruteForceBytes(n, 0, sum16, false)},
        {"modsum 64/8, stored", [&] { model::ModSumSpanFinder f(modsum64, bytes, std::nullopt, {}, 0); },
         ModSumBruteForceBytes(n, 0, sum64, true)},
    };
    std::printf("\npeak heap of a brute force, 16 MiB on every usable CPU, bytes a range byte, the range's own");
    std::printf(" included (goal < 24):\n");
    std::printf("%-24s %9s %9s %7s\n", "", "measured", "estimate", "off by");
    for (const Row& row : rows) {
      // The range was allocated before the run and so is missing from the peak; the 1 adds its own
      // byte back, here and in the estimate.
      const double measured = PeakPerByte(n, row.run) + 1;
      const double estimate = static_cast<double>(row.estimate) / static_cast<double>(n) + 1;
      // Positive when the estimate is too high: 21 against a measured 20 prints 5.0%. The goal is
      // judged on the measured figure.
      std::printf("%-24s %9.2f %9.2f %6.1f%% %s\n", row.name, measured, estimate, 100 * (estimate / measured - 1),
                  Verdict(measured < 24));
    }
  }
  std::printf("\nload average after: %s\n", LoadAverage().c_str());
  return 0;
}
