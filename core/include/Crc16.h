// The CRC-16 tool's engine: reflected polynomial 0x1021, register loaded with the initial value, no final XOR.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "BruteForce.h"
#include "RangeBuffer.h"
#include "RangeChunks.h"
#include "ScanEvents.h"
#include "ScanHooks.h"
#include "ScanRange.h"

// One pass from start index 0 (normal mode) or from every start index 0..L+1
// (scanAll), logging each span whose register equals target when logOnMatch.
// Returns the register of the last pass run: in a full brute-force scan that is the
// empty last pass, so the initial value. cancel is asked after every pass but the last.
// Once sink wants no more match lines none is formatted; the polls, the not-found line
// and the result stay those of the complete scan. Nothing, and no line written, when brute
// force with logging cannot have its memory.
std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink,
                                  const BruteForceSetup& setup = {});

// The same over an opened range: brute force when it is held whole, else the plain pass
// (scan-all off) over its stream, which then returns early when a read fails
// (range.ReadFailed() then tells; the result means nothing).
std::optional<uint16_t> ScanCrc16Range(ScanRange& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                       const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup = {});

// The plain pass over chunks the caller reads (any length): the register after the range and a match event for
// every prefix whose register is one of targets (none: nothing is compared), by position, then target. The
// result means nothing once chunks.Failed().
uint16_t Crc16PlainPass(RangeChunks& chunks, uint16_t initial, std::span<const uint16_t> targets, ScanEvents& events);

// Brute force over bytes held whole, as ScanCrc16 with scanAll, reporting events: every span whose register is one
// of targets (none: only the polls, then the NotFound notice), the NotFound notice after a full scan without a
// match, OnCancelled where cancel said stop. Nothing, and no event, when its memory cannot be had.
std::optional<uint16_t> Crc16BruteForce(std::span<const uint8_t> bytes, uint16_t initial,
                                        std::span<const uint16_t> targets, const CancelPoll& cancel, ScanEvents& events,
                                        const BruteForceSetup& setup = {});
// The number of matches Crc16BruteForce would report, counted without them (O(n log n), whatever their number);
// stop and setup's interrupt end it early (SpanCount). Throws std::bad_alloc when its memory cannot be had.
SpanCount Crc16CountSpans(std::span<const uint8_t> bytes, uint16_t initial, std::span<const uint16_t> targets,
                          const SpanCountStop& stop, const BruteForceSetup& setup = {});

// The result field's text: "%02LX".
std::string FormatCrc16Result(uint16_t reg);
