// How a brute-force scan runs: its threads, the hook it asks in its long phases, its outcome.
#pragma once

#include <cstdint>
#include <functional>

// Asked on the calling thread about every 20 ms while a brute-force scan works between two
// cancel polls (computing keys, building its join, resolving a block), with the share of
// the scan's work done (0 to 1). True when the user wants the scan to stop: the scan then
// goes to its next cancel poll as soon as it can, and that poll decides. It is not a poll:
// it must be cheap and must not consume what the poll will read.
using ScanInterrupt = std::function<bool(double done)>;

// The CPUs this process may run on: those of its affinity mask (on Windows, the process's
// affinity mask), no more than the CPU quota of its cgroup (v1 or v2) where one is set, and at
// least 1. A brute force's threads default to it.
unsigned UsableCpuCount();

struct BruteForceSetup {
  unsigned nThreads = 0;      // threads that work, the calling one included; 0: one per usable CPU
  ScanInterrupt fnInterrupt;  // may be empty
};

enum class ScanStatus {
  SCAN_DONE,
  SCAN_TOO_LARGE,  // brute force could not have its working memory; nothing was written
};

// About how many bytes a brute force with logging needs for a range of rangeBytes bytes,
// the range itself included: to say so when it is refused.
inline uint64_t BruteForceBytesNeeded(bool sums, uint64_t rangeBytes) { return (sums ? 22 : 15) * rangeBytes; }
