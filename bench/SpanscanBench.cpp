// spanscan's output rate: match lines formatted, converted and written per second, the program's whole path.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HexFormat.h"
#include "Spanscan.h"

namespace {

// Standard output sent to a file while it lives (the program writes there).
class StdoutTo {
 public:
  explicit StdoutTo(const char* path) : m_saved(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;
  ~StdoutTo() {
    std::fflush(stdout);
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
  }

 private:
  int m_saved;
};

// Brute force over zeros with target 0: every span matches at every width, so the run is
// nothing but lines (about 11 million for 2 KiB, every byte a start).
void BM_SpanscanLines(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string path = dir + "/spanscan_bench.bin", countPath = dir + "/spanscan_bench.count";
  const std::vector<unsigned char> zeros(n);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(zeros.data(), 1, n, f);
    std::fclose(f);
  }
  std::vector<std::string> args = {
      "sum", "--target", "0", "--scan-all", "-r", "0:" + FormatHex(static_cast<uint32_t>(n - 1), 1), path};
  // The lines a run writes, as the program itself counts them.
  args.insert(args.begin() + 1, "--count");
  {
    const StdoutTo counted(countPath.c_str());
    RunSpanscan(args);
  }
  args.erase(args.begin() + 1);
  size_t linesPerRun = 0;
  if (std::FILE* f = std::fopen(countPath.c_str(), "r")) {
    if (std::fscanf(f, "%zu", &linesPerRun) != 1) linesPerRun = 0;
    std::fclose(f);
  }
  size_t lines = 0;
  {
    const StdoutTo discarded("/dev/null");
    for (auto _ : state) {
      RunSpanscan(args);
      lines += linesPerRun;
    }
  }
  std::remove(path.c_str());
  std::remove(countPath.c_str());
  if (linesPerRun == 0) state.SkipWithError("the program counted no line");
  state.counters["lines_per_s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpanscanLines)->Arg(2 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
