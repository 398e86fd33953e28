// The checksum families beside their peers in one run: Fletcher's and Adler-32's plain passes over
// 1 GiB against zlib's adler32, and each family's brute force over 16 MiB against CRC-32's (CRC-82's
// against CRC-64/XZ's). The FNV hashes' quadratic search over 64 KiB, since 16 MiB would take days.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "BenchData.h"
#include "Crc32.h"
#include "ReadRange.h"
#include "cpu/CpuFeatures.h"
#include "model/CrcCatalogue.h"
#include "model/FamilySpans.h"

namespace {

// The plain passes read kPlainBytes through RunPlain, which selects the CPU variant and restores
// it; the searches read kSpanBytes, or a size of their own, and report their matches per
// iteration. They all start at the beginning of the one RandomBytes buffer.
constexpr size_t kPlainBytes = size_t{1} << 30;  // far past the L3: what one core reads from memory
// RandomBytes reseeds whenever it grows, so these bytes are the same first 16 MiB whether or not a
// 1 GiB pass ran before.
constexpr size_t kSpanBytes = size_t{16} << 20;

// Variant 0: best (AVX2 here), 1: portable.
void SelectVariant(int64_t variant) { cpu::DisableCpuFeatures(variant == 0 ? 0 : ~0u); }

template <class Pass>
void RunPlain(benchmark::State& state, Pass pass) {
  SelectVariant(state.range(0));
  // The buffer is filled here, before the loop, so generating it is not timed.
  const uint8_t* p = RandomBytes(kPlainBytes).data();
  // DoNotOptimize keeps the compiler from dropping a pass whose result nobody reads.
  for (auto _ : state) benchmark::DoNotOptimize(pass(p, kPlainBytes));
  SetThroughput(state, kPlainBytes);
  // Enables all features again, or a portable run would slow the benchmarks that follow it.
  cpu::DisableCpuFeatures(0);
}

void BM_ZlibAdler32(benchmark::State& state) {
  RunPlain(state, [](const uint8_t* p, size_t n) {
    // With a null buffer adler32 returns its starting value, 1.
    uLong adler = adler32(0, nullptr, 0);
    // zlib takes a 32-bit length, hence the pieces of 1 GiB. Each piece is a full one, so n must
    // be a multiple of 1 GiB; kPlainBytes makes exactly one call.
    for (size_t done = 0; done < n; done += size_t{1} << 30) adler = adler32(adler, p + done, 1u << 30);
    return adler;
  });
}
BENCHMARK(BM_ZlibAdler32)->Arg(0)->Unit(benchmark::kMillisecond);

void PlainFletcher(benchmark::State& state, const char* name) {
  // The lookup is dereferenced directly, so name must be one the catalogue holds.
  const model::Fletcher fletcher(*model::FindFletcherModel(name));
  // One pass is the whole computation: the initial state, the update over all bytes, then the
  // value taken from the final state.
  RunPlain(state,
           [&](const uint8_t* p, size_t n) { return fletcher.Value(fletcher.Update(fletcher.Initial(), p, n)); });
}
BENCHMARK_CAPTURE(PlainFletcher, Adler32, "Adler-32")
    ->ArgName("variant")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainFletcher, Fletcher16, "Fletcher-16")->ArgName("variant")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainFletcher, Fletcher32, "Fletcher-32")
    ->ArgName("variant")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainFletcher, Fletcher64, "Fletcher-64")->ArgName("variant")->Arg(0)->Unit(benchmark::kMillisecond);

// A span search's matches, counted.
class Counter final : public model::SpanVisitor {
 public:
  void OnMatch(size_t, size_t) override { ++m_nMatches; }
  bool AfterStart(size_t) override { return false; }
  // Runs on over all iterations; BruteForce divides it by their number, so 30 matches in 3
  // iterations are reported as 10.
  size_t m_nMatches = 0;
};

// Brute force over n random bytes (16 MiB unless said), as many threads as the process may use;
// the counter: matches a search.
template <class Search>
void BruteForce(benchmark::State& state, Search search, size_t n = kSpanBytes) {
  const std::span<const uint8_t> bytes(RandomBytes(n).data(), n);
  Counter counter;
  for (auto _ : state) search(bytes, counter);
  state.counters["matches"] = double(counter.m_nMatches) / double(state.iterations());
}

// CRC-32 with a target, as crc32 -s searches.
void BM_BruteForceCrc32(benchmark::State& state) {
  // 16 MiB hold about 2^47 spans, so a 32-bit target is met by chance about 2^47 / 2^32 = 32768
  // times per search.
  const RangeBuffer range = MakeRange(0, {RandomBytes(kSpanBytes).data(), kSpanBytes});
  LineCounter counter;
  for (auto _ : state)
    benchmark::DoNotOptimize(ScanCrc32(
        range, 0x12345678, true, true, [] { return false; }, counter));
  // ScanCrc32 reports to a log sink rather than a SpanVisitor, so logged lines stand for matches
  // here.
  state.counters["matches"] = double(counter.nLines) / double(state.iterations());
}
// A fixed count replaces the library's own search for one, which keeps the run time of these long
// searches bounded.
BENCHMARK(BM_BruteForceCrc32)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BruteForceFletcher32(benchmark::State& state) {
  const model::Fletcher fletcher(*model::FindFletcherModel("Fletcher-32"));
  model::SpanTarget target;
  target.qwCrc = 0x12345678;
  BruteForce(state, [&](std::span<const uint8_t> bytes, Counter& counter) {
    model::FindFletcherSpans(fletcher, bytes, target, BruteForceSetup{}, counter);
  });
}
BENCHMARK(BM_BruteForceFletcher32)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BruteForceAdler32(benchmark::State& state) {
  const model::Fletcher fletcher(*model::FindFletcherModel("Adler-32"));
  model::SpanTarget target;
  // Both halves, 0x1234 and 0x5678, lie below Adler-32's modulus 65521, so spans can really have
  // this value.
  target.qwCrc = 0x12345678;
  BruteForce(state, [&](std::span<const uint8_t> bytes, Counter& counter) {
    model::FindFletcherSpans(fletcher, bytes, target, BruteForceSetup{}, counter);
  });
}
BENCHMARK(BM_BruteForceAdler32)->Iterations(3)->Unit(benchmark::kMillisecond);

// The size is a parameter because the hashes' searches grow differently with n; the caller picks
// one that ends in reasonable time.
void BruteForcePolyHash(benchmark::State& state, const char* name, size_t n) {
  const model::PolyHash hash(*model::FindPolyHashModel(name));
  model::SpanTarget target;
  target.qwCrc = 0x12345678;
  BruteForce(
      state,
      [&](std::span<const uint8_t> bytes, Counter& counter) {
        model::FindPolyHashSpans(hash, bytes, target, BruteForceSetup{}, counter);
      },
      n);
}
BENCHMARK_CAPTURE(BruteForcePolyHash, djb2, "djb2", kSpanBytes)->Iterations(3)->Unit(benchmark::kMillisecond);
// 64 KiB hold about 2^31 spans, 65536 times fewer than 16 MiB.
BENCHMARK_CAPTURE(BruteForcePolyHash, Fnv1a32_64KiB, "FNV-1a/32", size_t{64} << 10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_BruteForceCrc64Xz(benchmark::State& state) {
  const model::ModelCrc crc(*model::FindCrcModel("CRC-64/XZ"));
  model::SpanTarget target;
  // With about 2^47 spans against 2^64 values a chance match is very unlikely, so the time is that
  // of the search and not of reporting.
  target.qwCrc = 0x123456789abcdef0;
  BruteForce(state, [&](std::span<const uint8_t> bytes, Counter& counter) {
    model::FindCrcSpans(crc, bytes, target, BruteForceSetup{}, counter);
  });
}
BENCHMARK(BM_BruteForceCrc64Xz)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BruteForceCrc82Darc(benchmark::State& state) {
  const model::WideCrc crc(*model::FindWideCrcModel("CRC-82/DARC"));
  model::WideSpanTarget target;
  // The same number and the same bytes as for CRC-64/XZ, so the two times differ by the CRC and
  // its search alone.
  target.crc = 0x123456789abcdef0;
  BruteForce(state, [&](std::span<const uint8_t> bytes, Counter& counter) {
    model::FindWideCrcSpans(crc, {}, bytes, target, BruteForceSetup{}, counter);
  });
}
BENCHMARK(BM_BruteForceCrc82Darc)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
