// Recovering checksum parameters: CRC-32 from three samples of 301 / 1,001 / 4,003 bytes (also
// without a width: every width to 128), of 64 KiB and of 1 MiB; CRC-82/DARC from four samples
// under 4 KiB; every catalogue model of width 8 to 64 from four samples under 4 KiB; the GCD under
// it against NTL's where NTL is installed; modular sums; Adler-32, Fletcher-32, djb2 and FNV-1a/64
// from three samples of 301 / 1,001 / 4,003 bytes (bench/reverse.sh times them as whole spanscan
// runs). Run with --benchmark_repetitions=5 for medians: the machine is shared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "model/CrcCatalogue.h"
#include "model/Fletcher.h"
#include "model/ModelCrc.h"
#include "model/PolyHash.h"
#include "model/WideCrc.h"
#include "reverse/CrcReverse.h"
#include "reverse/FletcherReverse.h"
#include "reverse/Gf2Poly.h"
#include "reverse/ModSumReverse.h"
#include "reverse/PolyHashReverse.h"

#if defined(TOOLS_HAVE_NTL)
#include <NTL/GF2X.h>
#endif

namespace {

using model::CrcParameters;

struct Files {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<reverse::Sample> samples;
};

// Times reverse() in the benchmark's loop, and counts the last result's candidates and whether one of them is named
// name.
template <class Reverse>
void TimeReverse(benchmark::State& state, const std::string& name, const Reverse& reverse) {
  size_t candidates = 0;
  bool found = false;
  for (auto _ : state) {
    const auto result = reverse();
    candidates = result.candidates.size();
    found = false;
    for (const auto& c : result.candidates) found |= c.params.name == name;
  }
  state.counters["candidates"] = static_cast<double>(candidates);
  state.counters["found"] = found;
}

// Random files of the given lengths, each with its checksum; Crc is ModelCrc or WideCrc.
template <class Crc, class Params>
Files CrcSamples(const Params& params, const std::vector<size_t>& lengths, uint64_t seed) {
  std::mt19937_64 random(seed);
  const Crc crc(params);
  Files files;
  for (const size_t n : lengths) {
    std::vector<uint8_t> file(n);
    for (uint8_t& b : file) b = static_cast<uint8_t>(random());
    files.bytes.push_back(std::move(file));
  }
  for (const std::vector<uint8_t>& file : files.bytes) {
    reverse::Sample sample;
    sample.bytes = file;
    const model::Wide value = crc.Value(crc.Update(crc.Initial(), file.data(), file.size()));
    sample.qwValue = static_cast<uint64_t>(value);
    sample.qwValueHigh = static_cast<uint64_t>(value >> 64);
    files.samples.push_back(sample);
  }
  return files;
}

// CRC-32 at its width from samples of the given lengths; threads 0 is one per CPU.
void Crc32(benchmark::State& state, std::vector<size_t> lengths) {
  const CrcParameters& crc32 = *model::FindCrcModel("CRC-32");
  const Files files = CrcSamples<model::ModelCrc>(crc32, lengths, 5);
  reverse::CrcReverseOptions options;
  options.width = 32;
  options.threads = static_cast<unsigned>(state.range(0));
  TimeReverse(state, crc32.name, [&] { return reverse::ReverseCrc(files.samples, options); });
}

BENCHMARK_CAPTURE(Crc32, "301/1001/4003", std::vector<size_t>{301, 1001, 4003})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32, "3x64KiB", std::vector<size_t>(3, 65536))->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32, "3x1MiB", std::vector<size_t>(3, 1 << 20))
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A catalogue model from samples of the given lengths, on one thread per CPU, at its width (range
// 1) or without one (range 0: every width to 128, the 64 past 64 bits each factoring a
// polynomial as large as the narrow ones', only polys with an x^0 term, as spanscan asks).
void CatalogueCrc(benchmark::State& state, const char* name, std::vector<size_t> lengths) {
  const CrcParameters* narrow = model::FindCrcModel(name);
  const model::WideCrcParameters* wide = narrow ? nullptr : model::FindWideCrcModel(name);
  const Files files =
      narrow ? CrcSamples<model::ModelCrc>(*narrow, lengths, 6) : CrcSamples<model::WideCrc>(*wide, lengths, 6);
  reverse::CrcReverseOptions options;
  options.width = state.range(0) == 0 ? 0 : narrow ? narrow->width : wide->width;
  options.bOddPolysOnly = options.width == 0;
  size_t candidates = 0;
  for (auto _ : state) candidates = reverse::ReverseCrc(files.samples, options).Count();
  state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK_CAPTURE(CatalogueCrc, Crc82Darc, "CRC-82/DARC", std::vector<size_t>{301, 1001, 2048, 4003})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CatalogueCrc, EveryWidthCrc32, "CRC-32", std::vector<size_t>{301, 1001, 4003})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// Every catalogue model of width 8 to 64 from four samples of 1,021 to 4,093 bytes: the slowest
// model's time and how many were found among their candidates.
void CatalogueModels(benchmark::State& state) {
  reverse::CrcReverseOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  double slowest = 0;
  size_t models = 0, found = 0;
  for (auto _ : state) {
    slowest = 0;
    models = found = 0;
    for (const CrcParameters& model : model::CrcCatalogue()) {
      if (model.width < 8) continue;
      const Files files = CrcSamples<model::ModelCrc>(model, {1021, 2039, 3067, 4093}, model.check);
      options.width = model.width;
      const auto start = std::chrono::steady_clock::now();
      const reverse::CrcReverseResult result = reverse::ReverseCrc(files.samples, options);
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ++models;
      for (const reverse::CrcCandidate& c : result.candidates) {
        if (std::find(c.catalogue.begin(), c.catalogue.end(), &model) != c.catalogue.end()) {
          ++found;
          break;
        }
      }
    }
  }
  state.counters["models"] = static_cast<double>(models);
  state.counters["found"] = static_cast<double>(found);
  state.counters["slowest_s"] = slowest;
}
BENCHMARK(CatalogueModels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

reverse::Gf2Poly RandomPoly(std::mt19937_64& random, size_t bits) {
  reverse::Gf2Poly a(bits / 64);
  for (uint64_t& w : a) w = random();
  reverse::Trim(a);
  return a;
}

// The GCD of two random polynomials of n bits with a common factor of degree 32: the sizes of
// three samples of 301 / 1,001 / 4,003 bytes (their crossed difference), 64 KiB and 1 MiB.
void GcdOurs(benchmark::State& state) {
  std::mt19937_64 random(1);
  const reverse::Gf2Poly p{0x04c11db7, 1};
  const size_t bits = static_cast<size_t>(state.range(0));
  const reverse::Gf2Poly a = reverse::Mul(RandomPoly(random, bits), p), b = reverse::Mul(RandomPoly(random, bits), p);
  for (auto _ : state) benchmark::DoNotOptimize(reverse::Gcd(a, b));
}
BENCHMARK(GcdOurs)->Arg(37632)->Arg(524288)->Arg(8388608)->Unit(benchmark::kMillisecond);

void MulOurs(benchmark::State& state) {
  std::mt19937_64 random(2);
  const size_t bits = static_cast<size_t>(state.range(0));
  const reverse::Gf2Poly a = RandomPoly(random, bits), b = RandomPoly(random, bits);
  for (auto _ : state) benchmark::DoNotOptimize(reverse::Mul(a, b));
}
BENCHMARK(MulOurs)->Arg(37632)->Arg(524288)->Arg(8388608)->Unit(benchmark::kMillisecond);

#if defined(TOOLS_HAVE_NTL)
NTL::GF2X ToNtl(const reverse::Gf2Poly& a) {
  NTL::GF2X x;
  for (int64_t i = reverse::Degree(a); i >= 0; --i)
    if ((a[static_cast<size_t>(i / 64)] >> (i % 64)) & 1) NTL::SetCoeff(x, i);
  return x;
}

void GcdNtl(benchmark::State& state) {
  std::mt19937_64 random(1);
  const reverse::Gf2Poly p{0x04c11db7, 1};
  const size_t bits = static_cast<size_t>(state.range(0));
  const NTL::GF2X a = ToNtl(reverse::Mul(RandomPoly(random, bits), p));
  const NTL::GF2X b = ToNtl(reverse::Mul(RandomPoly(random, bits), p));
  for (auto _ : state) {
    NTL::GF2X g;
    NTL::GCD(g, a, b);
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(GcdNtl)->Arg(37632)->Arg(524288)->Arg(8388608)->Unit(benchmark::kMillisecond);

void MulNtl(benchmark::State& state) {
  std::mt19937_64 random(2);
  const size_t bits = static_cast<size_t>(state.range(0));
  const NTL::GF2X a = ToNtl(RandomPoly(random, bits)), b = ToNtl(RandomPoly(random, bits));
  for (auto _ : state) {
    NTL::GF2X c;
    NTL::mul(c, a, b);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(MulNtl)->Arg(37632)->Arg(524288)->Arg(8388608)->Unit(benchmark::kMillisecond);
#endif

// A 16-bit sum of bytes, and the internet checksum's kind, from four samples of about 4 KiB.
void ModSum(benchmark::State& state) {
  const model::ModSumParameters params{16, state.range(0) == 0 ? 1 : 2, true, state.range(0) == 0 ? 0u : 0xFFFFu,
                                       state.range(0) != 0};
  const model::ModSum sum(params);
  std::mt19937_64 random(3);
  std::vector<std::vector<uint8_t>> files;
  std::vector<reverse::Sample> samples;
  for (const size_t n : {3001, 3500, 4001, 4096}) {
    std::vector<uint8_t> file(n);
    for (uint8_t& b : file) b = static_cast<uint8_t>(random());
    files.push_back(std::move(file));
  }
  for (const std::vector<uint8_t>& file : files) {
    reverse::Sample sample;
    sample.bytes = file;
    sample.qwValue = sum.Value(sum.Sum(file.data(), file.size()));
    samples.push_back(sample);
  }
  size_t candidates = 0;
  for (auto _ : state) candidates = reverse::ReverseModSum(samples).candidates.size();
  state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(ModSum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Three random files of 301 / 1,001 / 4,003 bytes with a value each.
template <class Value>
Files ThreeSamples(Value&& value) {
  std::mt19937_64 random(21);
  Files files;
  for (const size_t n : {301, 1001, 4003}) {
    std::vector<uint8_t> file(n);
    for (uint8_t& b : file) b = static_cast<uint8_t>(random());
    files.bytes.push_back(std::move(file));
  }
  for (const std::vector<uint8_t>& file : files.bytes) {
    reverse::Sample sample;
    sample.bytes = file;
    sample.qwValue = value(file);
    files.samples.push_back(sample);
  }
  return files;
}

// Adler-32 (0) and Fletcher-32 (1), every width, words and modulus tried; found: the entry named.
void Fletcher(benchmark::State& state) {
  const model::FletcherParameters& known = *model::FindFletcherModel(state.range(0) == 0 ? "Adler-32" : "Fletcher-32");
  const model::Fletcher sum(known);
  const Files files = ThreeSamples([&](std::vector<uint8_t> b) {
    // A last partial word read with zeros to its end.
    const auto k = static_cast<size_t>(known.words.bytes);
    b.resize((b.size() + k - 1) / k * k);
    return sum.Value(sum.Update(sum.Initial(), b.data(), b.size()));
  });
  TimeReverse(state, known.name, [&] { return reverse::ReverseFletcher(files.samples); });
}
BENCHMARK(Fletcher)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// djb2 (0) and FNV-1a/64 (1), every form and words tried, on threads threads (range 1; 0: one per CPU).
void PolyHash(benchmark::State& state) {
  const model::PolyHashParameters& known = *model::FindPolyHashModel(state.range(0) == 0 ? "djb2" : "FNV-1a/64");
  const model::PolyHash hash(known);
  const Files files = ThreeSamples(
      [&](const std::vector<uint8_t>& b) { return hash.Value(hash.Update(hash.Initial(), b.data(), b.size())); });
  reverse::PolyHashReverseOptions options;
  options.threads = static_cast<unsigned>(state.range(1));
  TimeReverse(state, known.name, [&] { return reverse::ReversePolyHash(files.samples, options); });
}
BENCHMARK(PolyHash)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
