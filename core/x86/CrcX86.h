// The carry-less-multiply CRC variants; each needs the CPU feature in its name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crc::x86 {

// As crc::Crc32Update and crc::Crc16Update (register in, register out, uncomplemented).
uint32_t Crc32Pclmul(uint32_t reg, const uint8_t* p, size_t n);
uint32_t Crc32Vpclmul(uint32_t reg, const uint8_t* p, size_t n);
uint32_t Crc16Pclmul(uint32_t reg, const uint8_t* p, size_t n);
uint32_t Crc16Vpclmul(uint32_t reg, const uint8_t* p, size_t n);

}  // namespace crc::x86
