// spanscan's output rate: match lines formatted, converted and written per second, the program's whole path.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchData.h"
#include "HexFormat.h"
#include "ReadRange.h"
#include "Spanscan.h"
#include "SumScan.h"

namespace {

// Brute force over zeros with target 0: every span matches at every width, so the run is
// nothing but lines (about 4 million for 2 KiB).
void BM_SpanscanLines(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/spanscan_bench.bin";
  const std::vector<unsigned char> zeros(n);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(zeros.data(), 1, n, f);
    std::fclose(f);
  }
  LineCounter counter;
  RunSumScan(
      MakeRange(0, zeros), SumOperation::Add, 0, 0, true, true, [] { return false; }, counter);
  const size_t linesPerRun = counter.nLines;
  const std::vector<std::string> args = {
      "sum", "--target", "0", "--scan-all", "-r", "0:" + FormatHex(static_cast<uint32_t>(n - 1), 1), path};
  // The program writes to standard output: send it to /dev/null while it runs.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  size_t lines = 0;
  for (auto _ : state) {
    RunSpanscan(args);
    std::fflush(stdout);
    lines += linesPerRun;
  }
  dup2(saved, STDOUT_FILENO);
  close(null);
  close(saved);
  std::remove(path.c_str());
  state.counters["lines_per_s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpanscanLines)->Arg(2 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
