// Brute force on 1, 2, 4 and all threads at 1, 16 and 64 MiB beside a radix sort-and-merge span
// finder, with the ratios and their targets, in one run (medians of three: the machine is shared).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "BenchData.h"
#include "Crc32.h"
#include "ReadRange.h"
#include "SumScan.h"
#include "crc/CrcModel.h"

namespace {

using Model = crc::Crc32Model;

// The baseline: every span a..b whose CRC-32 is target, counted by sorting the (key, index)
// pairs of the start keys and of the end keys (4 radix passes of 8 bits each, index carried
// along) and merging the two. O(n log n)-like in practice, 24 bytes per byte, one thread.
uint64_t RadixMergeCount(const std::vector<uint8_t>& bytes, uint32_t target) {
  const size_t n = bytes.size();
  const uint32_t initial = 0xFFFFFFFF, wanted = target ^ 0xFFFFFFFF;
  std::unique_ptr<uint64_t[]> ends(new uint64_t[n]), starts(new uint64_t[n]), temp(new uint64_t[n]);
  // E(b) = Y(b+1) ^ A^-(b+1) T and S(a) = E(a-1) ^ A^-a (I ^ T), S(0) = I (see CrcSpanSearch.h).
  uint32_t y = 0, h = 0x80, g = Model::Unstep(wanted), d = initial ^ wanted;
  for (size_t k = 0; k < n; ++k) {
    y ^= Model::MulByte(bytes[k], h);
    h = Model::Unstep(h);
    const uint32_t e = y ^ g;
    g = Model::Unstep(g);
    ends[k] = uint64_t{e} << 32 | k;
    if (k + 1 < n) {
      d = Model::Unstep(d);
      starts[k + 1] = uint64_t{e ^ d} << 32 | (k + 1);
    }
  }
  starts[0] = uint64_t{initial} << 32;
  auto sort = [&](uint64_t* v) {
    for (int shift = 32; shift < 64; shift += 8) {
      size_t count[257] = {};
      for (size_t i = 0; i < n; ++i) ++count[((v[i] >> shift) & 0xFF) + 1];
      for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
      for (size_t i = 0; i < n; ++i) temp[count[(v[i] >> shift) & 0xFF]++] = v[i];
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
    size_t jEnd = j;
    while (jEnd < n && (ends[jEnd] >> 32) == key) ++jEnd;
    // Both groups ascend by index: for each start, the ends at or after it.
    for (size_t e = j; i < n && (starts[i] >> 32) == key; ++i) {
      while (e < jEnd && static_cast<uint32_t>(ends[e]) < static_cast<uint32_t>(starts[i])) ++e;
      matches += jEnd - e;
    }
    j = jEnd;
  }
  return matches;
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MedianOf3(const std::function<void()>& run) {
  double t[3];
  for (double& s : t) s = Seconds(run);
  std::sort(t, t + 3);
  return t[1];
}

// Counts match lines only.
struct MatchCounter : LineCounter {
  void AppendLine(std::string_view) override {}
};

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threadCounts[] = {1, 2, 4, cores};
  const CancelPoll never = [] { return false; };
  constexpr uint32_t kTarget = 0x12345678;  // CRC-32 and DWORD sum target, random data
  std::printf("brute force, random data, target %08X, medians of 3 runs (s); %u cores\n", kTarget, cores);
  std::printf("%8s %-8s %9s %9s %9s %9s %9s\n", "size", "engine", "1 thr", "2 thr", "4 thr", "all", "baseline");
  for (const size_t mib : {1, 16, 64}) {
    const size_t n = mib << 20;
    const std::vector<uint8_t> bytes(RandomBytes(n).begin(), RandomBytes(n).begin() + static_cast<ptrdiff_t>(n));
    const RangeBuffer range = MakeRange(0, bytes);
    uint64_t baselineMatches = 0;
    const double baseline = MedianOf3([&] { baselineMatches = RadixMergeCount(bytes, kTarget); });
    double crc[4], sums[4];
    size_t crcLines = 0;
    for (size_t t = 0; t < 4; ++t) {
      BruteForceSetup setup;
      setup.nThreads = threadCounts[t];
      crc[t] = MedianOf3([&] {
        MatchCounter counter;
        ScanCrc32(range, kTarget, true, true, never, counter, setup);
        crcLines = counter.nLines;
      });
      sums[t] = MedianOf3([&] {
        LineCounter counter;
        RunSumScan(range, SumOperation::Add, 0, kTarget, true, true, never, counter, setup);
      });
    }
    std::printf("%5zu MiB %-8s %9.3f %9.3f %9.3f %9.3f %9.3f\n", mib, "crc32", crc[0], crc[1], crc[2], crc[3],
                baseline);
    std::printf("%5zu MiB %-8s %9.3f %9.3f %9.3f %9.3f\n", mib, "sums", sums[0], sums[1], sums[2], sums[3]);
    std::printf("         matches: ours %zu, baseline %llu\n", crcLines,
                static_cast<unsigned long long>(baselineMatches));
    std::printf("         4 threads / 1: crc32 %.2f x, sums %.2f x; all / 1: crc32 %.2f x\n", crc[0] / crc[2],
                sums[0] / sums[2], crc[0] / crc[3]);
    std::printf("         sums / crc32 (goal <= 1.3): 1 thread %.2f (%s), 4 threads %.2f (%s)\n", sums[0] / crc[0],
                Verdict(sums[0] / crc[0] <= 1.3), sums[2] / crc[2], Verdict(sums[2] / crc[2] <= 1.3));
    if (mib >= 16) {
      std::printf("         baseline / ours on 1 thread (goal >= 1.5): %.2f (%s)\n", baseline / crc[0],
                  Verdict(baseline / crc[0] >= 1.5));
    }
    if (mib == 64) {
      std::printf("         64 MiB on 4 threads (goal <= 2.5 s, >= 3 x one thread): %.2f s (%s), %.2f x (%s)\n", crc[2],
                  Verdict(crc[2] <= 2.5), crc[0] / crc[2], Verdict(crc[0] / crc[2] >= 3));
    }
  }
  return 0;
}
