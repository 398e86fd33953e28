// Plain CRC passes at memory speed: the best variant for this CPU, chosen once.
#pragma once

#include <cstdint>
#include <span>

namespace crc {

// The uncomplemented CRC-32 register after bytes, from reg (Crc32Step applied to each byte
// in turn). Empty bytes give reg.
uint32_t Crc32Update(uint32_t reg, std::span<const uint8_t> bytes);

// The CRC-16 register after bytes, from reg (Crc16Step applied to each byte in turn).
// Empty bytes give reg.
uint16_t Crc16Update(uint16_t reg, std::span<const uint8_t> bytes);

}  // namespace crc
