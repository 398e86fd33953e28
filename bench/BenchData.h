// What the benchmarks share: one buffer of random bytes, the throughput counter and a line counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "LineCounter.h"

// At least n random bytes, the same ones for every benchmark of a run (so peers are measured
// on the very buffer ours are).
inline const std::vector<uint8_t>& RandomBytes(size_t n) {
  static std::vector<uint8_t> bytes;
  if (bytes.size() < n) {
    std::mt19937_64 rng(1);
    bytes.resize(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  }
  return bytes;
}

inline void SetThroughput(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
