// The sum tool's engine: additive, subtractive and XOR sums of a range at three reading widths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "BruteForce.h"
#include "RangeBuffer.h"
#include "RangeChunks.h"
#include "ScanEvents.h"
#include "ScanHooks.h"
#include "ScanRange.h"
#include "SumOperation.h"

// The header line that opens a sum command's output ("<加算>\r\n" and so on).
std::string_view SumHeaderLine(SumOperation operation);

// Runs the passes at widths 1, 2 and 4 from start index 0 (every start index when
// scanAll), logs a match line for every accumulator equal to the target when
// logOnMatch, then the summary (normal mode) or the brute-force notice. The header
// line is the caller's. cancel is asked only in brute-force mode, after each start
// index's three passes, never after the last one. Once sink wants no more match lines,
// none is formatted, and a brute-force scan ends after the pass under way: the passes left
// could write only match lines, and its closing notice is the same. SCAN_TOO_LARGE, and no
// line written, when brute force with logging cannot have its memory.
ScanStatus RunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink,
                      const BruteForceSetup& setup = {});

// The same over an opened range: brute force when it is held whole, else the plain passes
// (scan-all off) over its stream. After a failed read (range.ReadFailed()) no summary follows.
ScanStatus RunSumScanRange(ScanRange& range, SumOperation operation, uint32_t initial, uint32_t target, bool logOnMatch,
                           const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup = {});

// The plain passes over chunks the caller reads (any length): a match event for every accumulator equal to target
// after an element (none given: no test), then OnSums with the nine sums; after a failed read (chunks.Failed())
// nothing more. A match's positions are 0 and the element's first byte.
void SumPlainPass(RangeChunks& chunks, SumOperation operation, uint32_t initial, std::optional<uint32_t> target,
                  ScanEvents& events);

// Brute force over bytes held whole, as RunSumScan with scanAll, reporting events: the matches of every start
// index (its first element's first byte and the element's), OnCancelled where cancel said stop, then the
// NoSumResult notice. SCAN_TOO_LARGE, and no event, when its memory cannot be had.
ScanStatus SumBruteForce(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial,
                         std::optional<uint32_t> target, const CancelPoll& cancel, ScanEvents& events,
                         const BruteForceSetup& setup = {});
// As SumBruteForce, but every byte position is a start at every width (the dialogs' start index i starts width w
// at byte w*i): the matches of each start, ascending, then its poll.
ScanStatus SumBruteForceEveryByte(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial,
                                  std::optional<uint32_t> target, const CancelPoll& cancel, ScanEvents& events,
                                  const BruteForceSetup& setup = {});
// The number of matches SumBruteForce (bEveryByte: SumBruteForceEveryByte) would report with target, counted
// without them, as Crc16CountSpans.
SpanCount SumCountSpans(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial, uint32_t target,
                        bool bEveryByte, const SpanCountStop& stop, const BruteForceSetup& setup = {});
