// The x86 CRC variants; each needs the CPU feature in its name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crc/CrcPrefixMatch.h"

namespace crc::x86 {

// As crc::Crc32Update and crc::Crc16Update (register in, register out, uncomplemented).
uint32_t Crc32Pclmul(uint32_t reg, const uint8_t* p, size_t n);
uint32_t Crc32Vpclmul(uint32_t reg, const uint8_t* p, size_t n);
uint32_t Crc16Pclmul(uint32_t reg, const uint8_t* p, size_t n);
uint32_t Crc16Vpclmul(uint32_t reg, const uint8_t* p, size_t n);

// As crc::PrefixStreamsFn, for CRC-32 and for CRC-16 (taken as x^16 * P16).
void Crc32PrefixStreamsAvx2(const uint8_t* block, size_t chunk, uint32_t* regs, uint32_t wanted, StreamHits& hits);
void Crc16PrefixStreamsAvx2(const uint8_t* block, size_t chunk, uint32_t* regs, uint32_t wanted, StreamHits& hits);

}  // namespace crc::x86
