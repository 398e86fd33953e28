// A log sink that keeps every line a scan hands it, and whether it came as a match line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ScanHooks.h"

struct CollectingSink : LogSink {
  std::vector<std::string> lines;  // each with its "\r\n"
  std::vector<bool> matchLine;     // per line: handed over through AppendMatchLines

  void AppendLine(std::string_view line) override {
    lines.emplace_back(line);
    matchLine.push_back(false);
  }
  void AppendMatchLines(std::string_view text) override {
    while (!text.empty()) {
      const size_t end = text.find('\n') + 1;  // a batch holds whole lines only
      lines.emplace_back(text.substr(0, end));
      matchLine.push_back(true);
      text.remove_prefix(end);
    }
  }
  // All the lines, one after the other, as the log view would hold them.
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
  }
};
