// Reference scans, written step by step as the scans are defined, that every faster engine must match.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "RangeBuffer.h"
#include "ScanHooks.h"
#include "SumScan.h"

// Same contracts as RunSumScan, ScanCrc16 and ScanCrc32. They share no code with the engines:
// the CRCs are computed bit by bit and the lines are printed with snprintf.
void OracleRunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink);

uint16_t OracleScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch, bool scanAll,
                         const CancelPoll& cancel, LogSink& sink);

uint32_t OracleScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                         const CancelPoll& cancel, LogSink& sink);

// A match of the strict sum brute force: the width, the test (0 BYTE, 1 WORD, 2 DWORD), and the
// positions of the pass's first element and of the element after which the test held.
struct OracleSumMatch {
  unsigned width;
  unsigned test;
  uint64_t start;
  uint64_t element;
  bool operator==(const OracleSumMatch&) const = default;
};

// Every match of the sum brute force that starts at every byte position a (ascending): for
// widths 1, 2 and 4 in turn, elements at a, a + w, ... while within the range, little-endian,
// positions past its end reading as 0; the three accumulators seeded from initial; after each
// element the BYTE, WORD and DWORD tests with the dialogs' guards.
std::vector<OracleSumMatch> OracleStrictSumMatches(std::span<const uint8_t> bytes, SumOperation operation,
                                                   uint32_t initial, uint32_t target);
