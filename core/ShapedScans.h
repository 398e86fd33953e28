// The brute-force scans with their join's shape given: tests make it small, so that small ranges
// cross every block, partition and chunk edge. The public calls use the default shape.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "BruteForce.h"
#include "RangeBuffer.h"
#include "ScanEvents.h"
#include "ScanHooks.h"
#include "SumOperation.h"
#include "span/JoinShape.h"

// Declares the scans in two layers, each with an explicit join shape as its last parameter. One
// layer takes a RangeBuffer, which knows its file offset, and writes log lines to a LogSink. The
// other takes bare bytes and a list of targets and reports through ScanEvents, so it has no base
// offset to add.
std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                                  const span::JoinShape& shape);
std::optional<uint16_t> Crc16BruteForce(std::span<const uint8_t> bytes, uint16_t initial,
                                        std::span<const uint16_t> targets, const CancelPoll& cancel, ScanEvents& events,
                                        const BruteForceSetup& setup, const span::JoinShape& shape);

std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                                  const span::JoinShape& shape);
// No initial value is passed, unlike the CRC-16 calls.
std::optional<uint32_t> Crc32BruteForce(std::span<const uint8_t> bytes, std::span<const uint32_t> targets,
                                        const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup,
                                        const span::JoinShape& shape);

// With scanAll false this is one plain pass, and shape, cancel and setup go unused. With
// logOnMatch false a brute force has no target to test, so it only polls and gives its closing
// notice. SCAN_TOO_LARGE means the joins' memory could not be had, before any match was sent.
ScanStatus RunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink,
                      const BruteForceSetup& setup, const span::JoinShape& shape);
