// The CRC-32 tool's engine: the standard CRC-32 (reflected 0xEDB88320, init and final XOR FFFFFFFF).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "RangeBuffer.h"
#include "ScanHooks.h"
#include "BruteForce.h"

extern const std::array<uint32_t, 256> Crc32Table;

// One byte into the (uncomplemented) register: (reg >> 8) ^ Crc32Table[(byte ^ reg) & 0xFF].
uint32_t Crc32Step(uint32_t reg, uint8_t byte);

// As ScanCrc16, for CRC-32: compares the complemented register with target and
// returns the complemented register of the last pass run (0 for the empty last pass
// of a full brute-force scan); nothing, and no line written, when brute force with logging
// cannot have its memory.
std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup = {});

// The result field's text: "%08LX".
std::string FormatCrc32Result(uint32_t crc);
