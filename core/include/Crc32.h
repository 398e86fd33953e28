// The CRC-32 tool's engine: the standard CRC-32 (reflected 0xEDB88320, init and final XOR FFFFFFFF).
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

// As ScanCrc16, for CRC-32: compares the complemented register with target and
// returns the complemented register of the last pass run (0 for the empty last pass
// of a full brute-force scan); nothing, and no line written, when brute force with logging
// cannot have its memory.
std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup = {});

// As ScanCrc16Range, for CRC-32.
std::optional<uint32_t> ScanCrc32Range(ScanRange& range, uint32_t target, bool logOnMatch, const CancelPoll& cancel,
                                       LogSink& sink, const BruteForceSetup& setup = {});

// As Crc16PlainPass, Crc16BruteForce and Crc16CountSpans, for CRC-32 (the CRC, not the register, is compared and
// returned).
uint32_t Crc32PlainPass(RangeChunks& chunks, std::span<const uint32_t> targets, ScanEvents& events);
std::optional<uint32_t> Crc32BruteForce(std::span<const uint8_t> bytes, std::span<const uint32_t> targets,
                                        const CancelPoll& cancel, ScanEvents& events,
                                        const BruteForceSetup& setup = {});
SpanCount Crc32CountSpans(std::span<const uint8_t> bytes, std::span<const uint32_t> targets, const SpanCountStop& stop,
                          const BruteForceSetup& setup = {});

// The result field's text: "%08LX".
std::string FormatCrc32Result(uint32_t crc);
