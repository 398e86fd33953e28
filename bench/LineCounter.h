// A log sink for benchmarks: counts the lines a scan hands out and keeps none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "ScanHooks.h"

struct LineCounter : LogSink {
  size_t nLines = 0;
  void AppendLine(std::string_view) override { ++nLines; }
  void AppendMatchLines(std::string_view lines) override {
    nLines += static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
  }
};
