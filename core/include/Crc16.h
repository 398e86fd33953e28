// The CRC-16 tool's engine: reflected polynomial 0x1021, register loaded with the initial value, no final XOR.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "BruteForce.h"
#include "RangeBuffer.h"
#include "ScanHooks.h"
#include "ScanRange.h"

extern const std::array<uint16_t, 256> Crc16Table;

// One byte into the register: (reg >> 8) ^ Crc16Table[(byte ^ reg) & 0xFF].
uint16_t Crc16Step(uint16_t reg, uint8_t byte);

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
std::optional<uint16_t> ScanCrc16(ScanRange& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup = {});

// As ScanCrc32 over chunks, for CRC-16.
uint16_t ScanCrc16(RangeChunks& chunks, uint64_t base, uint16_t initial, uint16_t target, bool logOnMatch,
                   LogSink& sink);

// As ScanCrc32Targets, for CRC-16.
uint16_t ScanCrc16Targets(RangeChunks& chunks, uint64_t base, uint16_t initial, std::span<const uint16_t> targets,
                          LogSink& sink);
uint16_t ScanCrc16Targets(const RangeBuffer& range, uint16_t initial, std::span<const uint16_t> targets,
                          const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup = {});

// The result field's text: "%02LX".
std::string FormatCrc16Result(uint16_t reg);
