// The CRC-16 tool's engine: reflected polynomial 0x1021, register loaded with the initial value, no final XOR.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "RangeBuffer.h"
#include "ScanHooks.h"
#include "BruteForce.h"

extern const std::array<uint16_t, 256> Crc16Table;

// One byte into the register: (reg >> 8) ^ Crc16Table[(byte ^ reg) & 0xFF].
uint16_t Crc16Step(uint16_t reg, uint8_t byte);

// One pass from start index 0 (normal mode) or from every start index 0..L+1
// (scanAll), logging each span whose register equals target when logOnMatch.
// Returns the register of the last pass run: in a full brute-force scan that is the
// empty last pass, so the initial value. cancel is asked after every pass but the last.
// Nothing, and no line written, when brute force with logging cannot have its memory.
std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink,
                                  const BruteForceSetup& setup = {});

// The result field's text: "%02LX".
std::string FormatCrc16Result(uint16_t reg);
