// The folding and streams kernels instantiated for the tools' two polynomials.
#include "x86/CrcX86.h"

#include "crc/CrcModel.h"
#include "x86/CrcFold.h"
#include "x86/CrcStreams.h"

namespace crc::x86 {

// Gives the kernel templates plain function names, one for each polynomial and kernel, so that
// callers can use them through ordinary declarations.
uint32_t Crc32Pclmul(uint32_t reg, const uint8_t* p, size_t n) { return FoldPclmul<Crc32Model>(reg, p, n); }
uint32_t Crc32Vpclmul(uint32_t reg, const uint8_t* p, size_t n) { return FoldVpclmul<Crc32Model>(reg, p, n); }
uint32_t Crc16Pclmul(uint32_t reg, const uint8_t* p, size_t n) { return FoldPclmul<Crc16As32Model>(reg, p, n); }
uint32_t Crc16Vpclmul(uint32_t reg, const uint8_t* p, size_t n) { return FoldVpclmul<Crc16As32Model>(reg, p, n); }

void Crc32PrefixStreamsAvx2(const uint8_t* block, size_t chunk, uint32_t* regs, uint32_t wanted, StreamHits& hits) {
  PrefixStreamsAvx2<Crc32Model>(block, chunk, regs, wanted, hits);
}
void Crc16PrefixStreamsAvx2(const uint8_t* block, size_t chunk, uint32_t* regs, uint32_t wanted, StreamHits& hits) {
  // The polynomial here lies below 2^16, so two byte planes are stepped: bits 16 and up of each
  // regs entry are ignored on entry and come back as zero.
  PrefixStreamsAvx2<Crc16As32Model>(block, chunk, regs, wanted, hits);
}

}  // namespace crc::x86
