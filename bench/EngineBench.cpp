// Brute-force time against the oracle, its growth with n and its peak memory per range byte.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "BenchData.h"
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
  for (size_t peak = heapPeak; now > peak && !heapPeak.compare_exchange_weak(peak, now);) {}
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

// Brute force with logging, random data and a target no span has: n start indices, each
// against every later end. The peak-memory counter is heap bytes per range byte.
void BruteForce(benchmark::State& state, bool oracle) {
  const auto n = static_cast<size_t>(state.range(0));
  const RangeBuffer range = MakeRange(0, {RandomBytes(n).data(), n});
  const size_t before = heapNow;
  heapPeak = before;
  for (auto _ : state) {
    auto run = oracle ? OracleScanCrc32 : ScanCrc32;
    benchmark::DoNotOptimize(run(range, 0x12345678, true, true, [] { return false; }, [](auto) {}));
  }
  state.counters["peak_bytes_per_byte"] = double(heapPeak - before) / double(n);
}
void BM_BruteForceCrc32(benchmark::State& state) { BruteForce(state, false); }
void BM_BruteForceCrc32Oracle(benchmark::State& state) { BruteForce(state, true); }
BENCHMARK(BM_BruteForceCrc32)->Arg(16 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceCrc32Oracle)->Arg(16 << 10)->Arg(64 << 10)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BruteForceSums(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const RangeBuffer range = MakeRange(0, {RandomBytes(n).data(), n});
  const size_t before = heapNow;
  heapPeak = before;
  for (auto _ : state) RunSumScan(range, SumOperation::Add, 0, 0x12345678, true, true, [] { return false; }, [](auto) {});
  state.counters["peak_bytes_per_byte"] = double(heapPeak - before) / double(n);
}
BENCHMARK(BM_BruteForceSums)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
