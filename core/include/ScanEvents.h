// What a scan reports as it runs, as data: its matches in batches and in log order, then how it ended. Each front
// end formats them (the dialogs' lines, spanscan's text, JSON and counts); no text is made in an engine.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/CrcParameters.h"

// The three running values of one reading width of the sum tool.
struct SumAccumulators {
  uint8_t bySum = 0;
  uint16_t wSum = 0;
  uint32_t dwSum = 0;
};

// One span whose value equals a target. Positions count from 0 at the range's first byte; a front end adds the
// range's file offset.
struct MatchEvent {
  uint64_t qwFirst;  // the span's first byte (sums: the first element's first byte)
  uint64_t qwLast;   // its last byte (sums: the first byte of the element after which the test held)
  uint64_t qwValue;  // the value that matched: the target (sums: in the test's bits), or the value stored by the span
  uint32_t nTarget;  // which of the scan's targets matched; kStoredTarget where each span brings its own
  uint8_t nWidth;    // sums: the reading width, 1, 2 or 4; 0 for a checksum
  uint8_t nTest;     // sums: 0 BYTE, 1 WORD, 2 DWORD
  uint64_t qwValueHigh = 0;  // the value's bits past 64 (CRCs of 65 to 128 bits)
};
inline constexpr uint32_t kStoredTarget = UINT32_MAX;

// A match's whole value.
inline model::Wide ValueOf(const MatchEvent& match) { return model::Wide{match.qwValueHigh} << 64 | match.qwValue; }

// The sums of a plain sum pass: the range's length and the accumulators of widths 1, 2 and 4.
struct SumTotals {
  uint64_t qwLength = 0;
  std::array<SumAccumulators, 3> widths;
};

enum class ScanNotice {
  NotFound,     // a CRC brute force in which no span matched
  NoSumResult,  // a sum brute force: no summary follows
};

class ScanEvents {
 public:
  virtual ~ScanEvents() = default;
  // One batch of matches, in log order; every batch before the events that follow it.
  virtual void OnMatches(std::span<const MatchEvent> matches) = 0;
  // A sum's plain pass ended with these sums.
  virtual void OnSums(const SumTotals& totals) = 0;
  virtual void OnNotice(ScanNotice notice) = 0;
  // A brute force ended at the cancel poll after the pass from this start position.
  virtual void OnCancelled(uint64_t qwStart) = 0;
  // False once no further match would be kept (a bounded log that is full, an output that failed). A scan may
  // then stop reporting matches and skip passes whose only output would be matches, as long as every other
  // event, every cancel poll that can still matter and the result are those of the complete run.
  virtual bool WantsMatches() const { return true; }
  // True when every match found so far must have reached the sink at each cancel poll (a dialog decides at a
  // poll on what its log holds). False lets them gather in full batches between polls: a hundred million
  // matches over four million starts then take 65 thousand calls to the sink, not four million.
  virtual bool WantsMatchesAtPolls() const { return true; }
};
