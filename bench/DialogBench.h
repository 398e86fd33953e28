// What the dialog benchmarks on Linux (Qt on xcb) and under Wine share: the data, each tool's fields, the timing.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "FoldscanLayout.h"
#include "QuadpolyLayout.h"
#include "ToolIds.h"
#include "WordpolyLayout.h"

// A tool's controls as the benchmarks work them, and the brute force each one runs.
struct BenchTool {
  const char* name;
  const DialogTemplate& tmpl;
  int nCalculate, nTarget, nInitial, nLogOnMatch, nScanAll, nClear, nLog;  // nInitial 0: none
  // Targets that random data matches rarely (sums and CRC-32: some 100 spans in 1 MiB) or, for
  // the 16-bit CRC, some n^2 / 2^17 times, so that the log reaches its bound.
  const char* target;
  const char* initial;
  const char* spanscanCommand;  // spanscan's arguments for the same brute force, before the range and FILE
};

inline const BenchTool kBenchTools[] = {
    {"foldscan", kFoldscanTemplate, foldscan::kIdcAdd, foldscan::kIdcTarget, foldscan::kIdcInitial,
     foldscan::kIdcLogOnMatch, foldscan::kIdcScanAll, foldscan::kIdcClear, foldscan::kIdcLog, "12345678", "0",
     "sum --target 12345678 --log-matches --scan-all"},
    {"wordpoly", kWordpolyTemplate, wordpoly::kIdcCalculate, wordpoly::kIdcTarget, wordpoly::kIdcInitial,
     wordpoly::kIdcLogOnMatch, wordpoly::kIdcScanAll, wordpoly::kIdcClear, wordpoly::kIdcLog, "1234", "FFFF",
     "crc16 --initial FFFF --target 1234 --log-matches --scan-all"},
    {"quadpoly", kQuadpolyTemplate, quadpoly::kIdcCalculate, quadpoly::kIdcTarget, 0, quadpoly::kIdcLogOnMatch,
     quadpoly::kIdcScanAll, quadpoly::kIdcClear, quadpoly::kIdcLog, "12345678", "",
     "crc32 --target 12345678 --log-matches --scan-all"},
};

inline constexpr size_t kBenchBytes = size_t{1} << 20;
inline constexpr const char* kBenchEnd = "FFFFF";
// Runs per figure; the machine is shared, so each figure is the median.
inline constexpr int kBenchRuns = 5;

inline std::string RandomBenchBytes() {
  std::mt19937_64 rng(1);
  std::string bytes(kBenchBytes, '\0');
  for (char& byte : bytes) byte = static_cast<char>(rng());
  return bytes;
}

// 1499 zero bytes and 01: wordpoly's brute force over all of it, with initial 0 and target 0,
// logs far more than the log's bound, which fills the log for the refresh figures.
inline std::string LogFillingBytes() { return std::string(1499, '\0') + '\x01'; }
inline constexpr const char* kLogFillingEnd = "5DB";

// The commands the refresh figures time in wordpoly over that file (initial 0, target 0):
// from offset 0 to end, with or without logging.
struct RefreshCommand {
  const char* name;
  const char* end;
  bool bLogOnMatch;
};
inline constexpr RefreshCommand kRefreshCommands[] = {
    {"calculation adding no line", "8", false},
    {"calculation adding one match line", "0", true},
};

// The median time of runs calls of run, in seconds; before(), untimed, precedes each call.
template <class Before, class Run>
double MedianSeconds(Before before, Run run, int runs = kBenchRuns) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    before();
    const auto start = std::chrono::steady_clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

inline void PrintBruteForceHeading(const char* platform, const char* peer) {
  std::printf("Brute force over 1 MiB of random bytes, %s (median of %d):\n", platform, kBenchRuns);
  std::printf("  %-9s %10s %10s %7s\n", "tool", "dialog s", peer, "ratio");
}
inline void PrintBruteForce(const char* tool, double dialog, double peer) {
  std::printf("  %-9s %10.3f %10.3f %6.2fx\n", tool, dialog, peer, dialog / peer);
}
inline void PrintRefreshHeading(const char* platform) {
  std::printf("wordpoly commands with the log empty and at its bound, %s (median of %d):\n", platform, kBenchRuns);
}
inline void PrintRefreshCost(const char* command, double emptyLog, double fullLog) {
  std::printf("  %-34s empty log %7.3f s, full log %7.3f s, difference %+7.3f s\n", command, emptyLog, fullLog,
              fullLog - emptyLog);
}

// Both benchmarks work a window through hands with SetText(id, text) (as automation sets a
// field), Click(id) (returning when the handler has) and IsChecked(id).

// The brute force of tool over path, its fields set and boxes checked first.
template <class Hands>
double TimeBruteForce(Hands& w, const BenchTool& tool, const std::string& path) {
  w.SetText(kIdcFilePath, path);
  w.SetText(kIdcStart, "0");
  w.SetText(kIdcEnd, kBenchEnd);
  w.SetText(tool.nTarget, tool.target);
  if (tool.nInitial) w.SetText(tool.nInitial, tool.initial);
  w.Click(tool.nLogOnMatch);
  w.Click(tool.nScanAll);
  return MedianSeconds([&] { w.Click(tool.nClear); }, [&] { w.Click(tool.nCalculate); });
}

// The refresh figures, on wordpoly's open window: each command with the log empty, then with
// the log filled to its bound by a brute force over filling (LogFillingBytes).
template <class Hands>
void PrintRefreshFigures(Hands& w, const std::string& filling) {
  w.SetText(kIdcFilePath, filling);
  w.SetText(wordpoly::kIdcInitial, "0");
  w.SetText(wordpoly::kIdcTarget, "0");
  for (const RefreshCommand& command : kRefreshCommands) {
    const auto configure = [&] {
      w.SetText(kIdcStart, "0");
      w.SetText(kIdcEnd, command.end);
      if (w.IsChecked(wordpoly::kIdcLogOnMatch) != command.bLogOnMatch) w.Click(wordpoly::kIdcLogOnMatch);
    };
    const auto run = [&] { w.Click(wordpoly::kIdcCalculate); };
    w.Click(wordpoly::kIdcClear);
    configure();
    const double empty = MedianSeconds([] {}, run);
    w.SetText(kIdcEnd, kLogFillingEnd);
    if (!w.IsChecked(wordpoly::kIdcLogOnMatch)) w.Click(wordpoly::kIdcLogOnMatch);
    w.Click(wordpoly::kIdcScanAll);
    w.Click(wordpoly::kIdcCalculate);
    w.Click(wordpoly::kIdcScanAll);
    configure();
    PrintRefreshCost(command.name, empty, MedianSeconds([] {}, run));
  }
}
