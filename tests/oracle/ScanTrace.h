// Records what a scan hands out (lines, cancel polls), so that two scans can be compared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ScanHooks.h"

struct ScanTrace {
  std::vector<std::string> lines;
  int polls = 0;         // how often the scan asked the cancel poll
  int cancelAtPoll = 0;  // the poll (counted from 1) that answers true; 0 for never

  LineSink Sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
  CancelPoll Cancel() {
    return [this] { return ++polls == cancelAtPoll; };
  }
};
