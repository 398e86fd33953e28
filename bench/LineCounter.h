// A log sink for benchmarks: counts the lines a scan hands out and keeps none.
#pragma once

#include <cstddef>
#include <string_view>

#include "ScanHooks.h"

struct LineCounter : LogSink {
  size_t nLines = 0;
  void AppendLine(std::string_view) override { ++nLines; }
  void AppendMatchLines(std::string_view lines) override {
    // One memchr a line: std::count here goes byte by byte and costs more than the formatting.
    for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) ++nLines;
  }
};
