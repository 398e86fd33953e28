// Records what a scan hands out (lines, cancel polls), so that two scans can be compared.
#pragma once

#include "CollectingSink.h"
#include "ScanHooks.h"

struct ScanTrace : CollectingSink {
  int polls = 0;         // how often the scan asked the cancel poll
  int cancelAtPoll = 0;  // the poll (counted from 1) that answers true; 0 for never

  LogSink& Sink() { return *this; }
  CancelPoll Cancel() {
    return [this] { return ++polls == cancelAtPoll; };
  }
};
