// Brute-force time against the oracle, its growth with n and its peak memory per range byte.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

#include "BenchData.h"
#include "Crc16.h"
#include "Crc32.h"
#include "Oracle.h"
#include "ReadRange.h"
#include "SumScan.h"

// Heap bytes in use and their peak, for the memory figure of brute-force mode.
namespace {
std::atomic<size_t> heapNow{0}, heapPeak{0};
}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n);
  if (!p) throw std::bad_alloc();
  const size_t now = heapNow += malloc_usable_size(p);
  for (size_t peak = heapPeak; now > peak && !heapPeak.compare_exchange_weak(peak, now);) {
  }
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
// The replaced operator new takes its memory from malloc, so free is its match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  heapNow -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

// Brute force with logging over n random bytes: scan(range, sink) once per iteration. The
// counters: peak heap bytes per range byte, and match lines written per second (CRC-16 and
// 8- or 16-bit sum targets match about n^2 / 2^17 spans, so their lines outweigh the join).
template <class Scan>
void BruteForce(benchmark::State& state, Scan scan) {
  const auto n = static_cast<size_t>(state.range(0));
  const RangeBuffer range = MakeRange(0, {RandomBytes(n).data(), n});
  const size_t before = heapNow;
  heapPeak = before;
  LineCounter counter;
  for (auto _ : state) scan(range, counter);
  state.counters["peak_bytes_per_byte"] = double(heapPeak - before) / double(n);
  state.counters["lines_per_s"] = benchmark::Counter(double(counter.nLines), benchmark::Counter::kIsRate);
}

const CancelPoll kNever = [] { return false; };

// CRC-32 with a target about n^2 / 2^33 spans have.
void BM_BruteForceCrc32(benchmark::State& state) {
  BruteForce(state, [](const RangeBuffer& range, LogSink& sink) {
    benchmark::DoNotOptimize(ScanCrc32(range, 0x12345678, true, true, kNever, sink));
  });
}
void BM_BruteForceCrc32Oracle(benchmark::State& state) {
  BruteForce(state, [](const RangeBuffer& range, LogSink& sink) {
    benchmark::DoNotOptimize(OracleScanCrc32(range, 0x12345678, true, true, kNever, sink));
  });
}
BENCHMARK(BM_BruteForceCrc32)->Arg(16 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceCrc32)->Arg(16 << 20)->Arg(64 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceCrc32Oracle)->Arg(16 << 10)->Arg(64 << 10)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BruteForceCrc16(benchmark::State& state) {
  BruteForce(state, [](const RangeBuffer& range, LogSink& sink) {
    benchmark::DoNotOptimize(ScanCrc16(range, 0xFFFF, 0x1234, true, true, kNever, sink));
  });
}
BENCHMARK(BM_BruteForceCrc16)->Arg(1 << 20)->Arg(4 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

// Sums with a target above FFFF, so only DWORD compares: 32-bit keys, as for CRC-32.
void BM_BruteForceSumsDword(benchmark::State& state) {
  BruteForce(state, [](const RangeBuffer& range, LogSink& sink) {
    RunSumScan(range, SumOperation::Add, 0, 0x12345678, true, true, kNever, sink);
  });
}
BENCHMARK(BM_BruteForceSumsDword)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A WORD target: 16-bit direct buckets; about n^2 / 2^17 lines per reading width.
void BM_BruteForceSumsWord(benchmark::State& state) {
  BruteForce(state, [](const RangeBuffer& range, LogSink& sink) {
    RunSumScan(range, SumOperation::Add, 0, 0x1234, true, true, kNever, sink);
  });
}
BENCHMARK(BM_BruteForceSumsWord)->Arg(1 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
