// Throughput of the plain passes against zlib and ISA-L, the prefix-compare pass, brute-force
// time against the oracle, its growth with n and its peak memory per range byte.
#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "Crc16.h"
#include "Crc32.h"
#include "Oracle.h"
#include "ReadRange.h"
#include "SumScan.h"
#include "cpu/CpuFeatures.h"
#include "crc/CrcUpdate.h"
#include "sum/LaneSums.h"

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

constexpr size_t kPlainBytes = size_t{256} << 20;  // well past every cache

const std::vector<uint8_t>& RandomBytes(size_t n) {
  static std::vector<uint8_t> bytes;
  if (bytes.size() < n) {
    std::mt19937_64 rng(1);
    bytes.resize(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  }
  return bytes;
}

void SetThroughput(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// Variant 0: best (VPCLMULQDQ here), 1: PCLMULQDQ, 2: portable.
void SelectVariant(int64_t variant) {
  cpu::DisableCpuFeatures(variant == 0 ? 0 : variant == 1 ? cpu::kVpclmul : ~0u);
}

void BM_Crc32(benchmark::State& state) {
  SelectVariant(state.range(0));
  const auto& bytes = RandomBytes(kPlainBytes);
  for (auto _ : state) benchmark::DoNotOptimize(crc::Crc32Update(0xFFFFFFFF, {bytes.data(), kPlainBytes}));
  SetThroughput(state, kPlainBytes);
  cpu::DisableCpuFeatures(0);
}
BENCHMARK(BM_Crc32)->ArgName("variant")->Arg(0)->Arg(1)->Arg(2);

void BM_Crc16(benchmark::State& state) {
  SelectVariant(state.range(0));
  const auto& bytes = RandomBytes(kPlainBytes);
  for (auto _ : state) benchmark::DoNotOptimize(crc::Crc16Update(0xFFFF, {bytes.data(), kPlainBytes}));
  SetThroughput(state, kPlainBytes);
  cpu::DisableCpuFeatures(0);
}
BENCHMARK(BM_Crc16)->ArgName("variant")->Arg(0)->Arg(1)->Arg(2);

void BM_ZlibCrc32(benchmark::State& state) {
  const auto& bytes = RandomBytes(kPlainBytes);
  for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, bytes.data(), kPlainBytes));
  SetThroughput(state, kPlainBytes);
}
BENCHMARK(BM_ZlibCrc32);

void BM_IsalCrc32(benchmark::State& state) {
  const auto& bytes = RandomBytes(kPlainBytes);
  for (auto _ : state) benchmark::DoNotOptimize(crc32_gzip_refl(0, bytes.data(), kPlainBytes));
  SetThroughput(state, kPlainBytes);
}
BENCHMARK(BM_IsalCrc32);

// All nine accumulators of one operation: the whole normal-mode scan without logging.
void BM_Sums(benchmark::State& state) {
  const auto& bytes = RandomBytes(kPlainBytes);
  const RangeBuffer range = MakeRange(0, {bytes.data(), kPlainBytes});
  for (auto _ : state) RunSumScan(range, SumOperation::Add, 0, 0, false, false, [] { return false; }, [](auto) {});
  SetThroughput(state, kPlainBytes);
}
BENCHMARK(BM_Sums);

// Normal mode with logging: the register compared after every byte (no match here).
void BM_PrefixCompareCrc32(benchmark::State& state) {
  const auto& bytes = RandomBytes(kPlainBytes);
  const RangeBuffer range = MakeRange(0, {bytes.data(), kPlainBytes});
  for (auto _ : state)
    benchmark::DoNotOptimize(ScanCrc32(range, 0x12345678, true, false, [] { return false; }, [](auto) {}));
  SetThroughput(state, kPlainBytes);
}
BENCHMARK(BM_PrefixCompareCrc32);

// Brute force with logging, random data and a target no span has: n start indices, each
// against every later end. The peak-memory counter is heap bytes per range byte.
void BruteForce(benchmark::State& state, bool oracle) {
  const auto n = static_cast<size_t>(state.range(0));
  const RangeBuffer range = MakeRange(0, {RandomBytes(n).data(), n});
  const size_t before = heapNow;
  heapPeak = before;
  for (auto _ : state) {
    const auto crc = oracle ? OracleScanCrc32(range, 0x12345678, true, true, [] { return false; }, [](auto) {})
                            : ScanCrc32(range, 0x12345678, true, true, [] { return false; }, [](auto) {});
    benchmark::DoNotOptimize(crc);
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

// A whole calculation: ReadRange of a 1 GiB file from the page cache, then the plain CRC-32.
void BM_WholeCalculation1GiB(benchmark::State& state) {
  constexpr size_t kFile = size_t{1} << 30;
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/engine_bench.bin";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const auto& bytes = RandomBytes(kPlainBytes);
    for (size_t done = 0; done < kFile; done += kPlainBytes) std::fwrite(bytes.data(), 1, kPlainBytes, f);
    std::fclose(f);
  }
  for (auto _ : state) {
    RangeBuffer range;
    ReadRange(path, "0", "3FFFFFFF", range);
    benchmark::DoNotOptimize(ScanCrc32(range, 0, false, false, [] { return false; }, [](auto) {}));
  }
  std::remove(path.c_str());
  SetThroughput(state, kFile);
}
BENCHMARK(BM_WholeCalculation1GiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
