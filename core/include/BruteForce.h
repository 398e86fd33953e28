// How a brute-force scan runs: its threads, the hook it asks in its long phases, its outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/ModSum.h"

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

// How many matches a brute force would report, counted without them: those of its starts
// 0 .. nStarts - 1, and of all of them when bComplete (it was not stopped).
struct SpanCount {
  uint64_t qwMatches = 0;
  size_t nStarts = 0;
  bool bComplete = false;
};

// Asked on the calling thread with the starts counted so far (0 while the join is built), about
// every 20 ms and after each block of starts; true stops the count there.
using SpanCountStop = std::function<bool(size_t starts)>;

enum class ScanStatus {
  SCAN_DONE,
  SCAN_TOO_LARGE,  // brute force could not have its working memory; nothing was written
};

// The bytes a brute force allocates for a range of n bytes, the range itself aside, on threads
// threads (0: as the scan takes them, one per usable CPU and 256 KiB of range), within a few
// per cent: to compare with what the machine has before it starts, and to name the need when it
// is refused. Each counts every buffer the scan holds at its peak.
// CRC-16 and CRC-32 with targets targets (one join holds them all; counting needs the same).
uint64_t Crc16BruteForceBytes(uint64_t n, unsigned threads, size_t targets = 1);
uint64_t Crc32BruteForceBytes(uint64_t n, unsigned threads, size_t targets = 1);
// The sums with this target (its guards choose the joins), from the dialogs' start indices or,
// strict, from every byte position; counting takes 32-bit joins and tables instead.
uint64_t SumBruteForceBytes(uint64_t n, unsigned threads, uint32_t target, bool strict, bool counting);
// A model CRC of width bits (model/ModelSpans.h), with a fixed target or the value stored after
// each span; a modular sum likewise. Counting needs the same.
uint64_t ModelCrcBruteForceBytes(uint64_t n, unsigned threads, int width, bool stored);
uint64_t ModSumBruteForceBytes(uint64_t n, unsigned threads, const model::ModSumParameters& params, bool stored);

// About how many bytes a brute force with logging needs for a range of rangeBytes bytes, the
// range itself included, on one thread (a figure that does not depend on the machine): the
// sums' largest need over targets, CRC-32's with one target.
uint64_t BruteForceBytesNeeded(bool sums, uint64_t rangeBytes);
