// The CRC-32 tool's engine: the standard CRC-32 (reflected 0xEDB88320, init and final XOR FFFFFFFF).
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

extern const std::array<uint32_t, 256> Crc32Table;

// One byte into the (uncomplemented) register: (reg >> 8) ^ Crc32Table[(byte ^ reg) & 0xFF].
uint32_t Crc32Step(uint32_t reg, uint8_t byte);

// As ScanCrc16, for CRC-32: compares the complemented register with target and
// returns the complemented register of the last pass run (0 for the empty last pass
// of a full brute-force scan); nothing, and no line written, when brute force with logging
// cannot have its memory.
std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup = {});

// The same over an opened range: brute force when it is held whole, else the plain pass
// (scan-all off) over its stream, which then returns early when a read fails
// (range.ReadFailed() then tells; the result means nothing).
std::optional<uint32_t> ScanCrc32(ScanRange& range, uint32_t target, bool logOnMatch, const CancelPoll& cancel,
                                  LogSink& sink, const BruteForceSetup& setup = {});

// The plain pass over chunks the caller reads (any length); base is the offset match lines add
// to the range positions, and offsets past 32 bits print with the digits they need. The result
// means nothing once chunks.Failed().
uint32_t ScanCrc32(RangeChunks& chunks, uint64_t base, uint32_t target, bool logOnMatch, LogSink& sink);

// Several targets at once, each match line naming its own (the CRC in a line is its target), in
// log order: the plain pass over chunks, and brute force over a range held whole, one pass over
// the start offsets with a join per target (std::bad_alloc when their memory cannot be had).
uint32_t ScanCrc32Targets(RangeChunks& chunks, uint64_t base, std::span<const uint32_t> targets, LogSink& sink);
uint32_t ScanCrc32Targets(const RangeBuffer& range, std::span<const uint32_t> targets, const CancelPoll& cancel,
                          LogSink& sink, const BruteForceSetup& setup = {});

// The result field's text: "%08LX".
std::string FormatCrc32Result(uint32_t crc);
