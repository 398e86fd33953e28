// What the benchmarks share: one buffer of random bytes, the throughput counter and a line counter.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "ScanHooks.h"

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

// Counts the lines a scan hands out and keeps none.
struct LineCounter : LogSink {
  size_t nLines = 0;
  void AppendLine(std::string_view) override { ++nLines; }
  void AppendMatchLines(std::string_view lines) override {
    nLines += static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
  }
};
