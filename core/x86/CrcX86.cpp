// The folding kernels instantiated for the tools' two polynomials.
#include "x86/CrcX86.h"

#include "crc/CrcModel.h"
#include "x86/CrcFold.h"

namespace crc::x86 {

uint32_t Crc32Pclmul(uint32_t reg, const uint8_t* p, size_t n) { return FoldPclmul<Crc32Model>(reg, p, n); }
uint32_t Crc32Vpclmul(uint32_t reg, const uint8_t* p, size_t n) { return FoldVpclmul<Crc32Model>(reg, p, n); }
uint32_t Crc16Pclmul(uint32_t reg, const uint8_t* p, size_t n) { return FoldPclmul<Crc16As32Model>(reg, p, n); }
uint32_t Crc16Vpclmul(uint32_t reg, const uint8_t* p, size_t n) { return FoldVpclmul<Crc16As32Model>(reg, p, n); }

}  // namespace crc::x86
