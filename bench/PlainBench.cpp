// The plain passes against zlib and ISA-L on one buffer that stays in L2 (compute-bound: the
// fair comparison of kernels) and one far past the L3 (256 MiB: bound by what one core can
// read from memory, about 15 GB/s here); the whole calculation from a file.
#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchData.h"
#include "Crc16.h"
#include "Crc32.h"
#include "ReadRange.h"
#include "ScanRange.h"
#include "SumScan.h"
#include "cpu/CpuFeatures.h"
#include "crc/CrcUpdate.h"

namespace {

constexpr int64_t kInCache = int64_t{256} << 10;   // half of the L2 of one core here
constexpr int64_t kInMemory = int64_t{256} << 20;  // 8 x the L3
const std::vector<int64_t> kSizes = {kInCache, kInMemory};

// Variant 0: best (VPCLMULQDQ here), 1: PCLMULQDQ, 2: portable.
void SelectVariant(int64_t variant) {
  cpu::DisableCpuFeatures(variant == 0 ? 0 : variant == 1 ? cpu::kVpclmul | cpu::kAvx2 : ~0u);
}

// Runs pass over the first state.range(1) bytes of the shared buffer, in variant state.range(0).
template <class Pass>
void RunPlain(benchmark::State& state, Pass pass) {
  SelectVariant(state.range(0));
  const auto n = static_cast<size_t>(state.range(1));
  const uint8_t* p = RandomBytes(kInMemory).data();
  for (auto _ : state) benchmark::DoNotOptimize(pass(p, n));
  SetThroughput(state, n);
  cpu::DisableCpuFeatures(0);
}

void BM_Crc32(benchmark::State& state) {
  RunPlain(state, [](const uint8_t* p, size_t n) { return crc::Crc32Update(0xFFFFFFFF, {p, n}); });
}
BENCHMARK(BM_Crc32)->ArgNames({"variant", "bytes"})->ArgsProduct({{0, 1, 2}, kSizes});

void BM_Crc16(benchmark::State& state) {
  RunPlain(state, [](const uint8_t* p, size_t n) { return crc::Crc16Update(0xFFFF, {p, n}); });
}
BENCHMARK(BM_Crc16)->ArgNames({"variant", "bytes"})->ArgsProduct({{0, 1, 2}, kSizes});

void BM_ZlibCrc32(benchmark::State& state) {
  RunPlain(state, [](const uint8_t* p, size_t n) { return crc32_z(0, p, n); });
}
BENCHMARK(BM_ZlibCrc32)->ArgNames({"variant", "bytes"})->ArgsProduct({{0}, kSizes});

void BM_IsalCrc32(benchmark::State& state) {
  RunPlain(state, [](const uint8_t* p, size_t n) { return crc32_gzip_refl(0, p, n); });
}
BENCHMARK(BM_IsalCrc32)->ArgNames({"variant", "bytes"})->ArgsProduct({{0}, kSizes});

// Scans of a range that MakeRange copied once, outside the timing.
template <class Scan>
void RunScan(benchmark::State& state, Scan scan) {
  SelectVariant(state.range(0));
  const auto n = static_cast<size_t>(state.range(1));
  const RangeBuffer range = MakeRange(0, {RandomBytes(n).data(), n});
  for (auto _ : state) benchmark::DoNotOptimize(scan(range));
  SetThroughput(state, n);
  cpu::DisableCpuFeatures(0);
}

// All nine accumulators of one operation: the whole normal-mode scan without logging.
void BM_Sums(benchmark::State& state) {
  RunScan(state, [](const RangeBuffer& range) {
    LineCounter none;
    RunSumScan(
        range, SumOperation::Add, 0, 0, false, false, [] { return false; }, none);
    return 0;
  });
}
BENCHMARK(BM_Sums)->ArgNames({"variant", "bytes"})->ArgsProduct({{0, 2}, kSizes});

// Normal mode with logging: the register compared after every byte (no match here).
void BM_PrefixCompareCrc32(benchmark::State& state) {
  RunScan(state, [](const RangeBuffer& range) {
    LineCounter none;
    return ScanCrc32(
        range, 0x12345678, true, false, [] { return false; }, none);
  });
}
BENCHMARK(BM_PrefixCompareCrc32)->ArgNames({"variant", "bytes"})->ArgsProduct({{0, 1, 2}, kSizes});

void BM_PrefixCompareCrc16(benchmark::State& state) {
  RunScan(state, [](const RangeBuffer& range) {
    LineCounter none;
    return ScanCrc16(
        range, 0xFFFF, 0x1234, true, false, [] { return false; }, none);
  });
}
BENCHMARK(BM_PrefixCompareCrc16)->ArgNames({"variant", "bytes"})->ArgsProduct({{0, 2}, kSizes});

// A whole plain calculation: a 1 GiB file from the page cache streamed through the CRC-32.
void BM_WholeCalculation1GiB(benchmark::State& state) {
  constexpr size_t kFile = size_t{1} << 30;
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/engine_bench.bin";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const auto& bytes = RandomBytes(kInMemory);
    for (size_t done = 0; done < kFile; done += kInMemory) std::fwrite(bytes.data(), 1, kInMemory, f);
    std::fclose(f);
  }
  for (auto _ : state) {
    ScanRange range;
    OpenScanRange(path, "0", "3FFFFFFF", false, range);
    LineCounter none;
    benchmark::DoNotOptimize(ScanCrc32Range(
        range, 0, false, [] { return false; }, none));
  }
  std::remove(path.c_str());
  SetThroughput(state, kFile);
}
BENCHMARK(BM_WholeCalculation1GiB)->MinTime(2)->Unit(benchmark::kMillisecond);

}  // namespace
