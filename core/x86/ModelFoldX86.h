// The folding kernel of x86/CrcFold.h with constants computed at run time from the polynomial (model/ModelFold.h):
// the plain pass of any reflected model, widths 1 to 64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/ModelFold.h"

namespace model::x86 {

// Folds the n >= 256 bytes at p with reflected register r into one 128-bit block, written to
// last (16 bytes); returns how many bytes it took (all but fewer than 16). The register after
// them is the reflected table CRC of last from a zero register, then the rest. reverseBits
// reverses the bits of every byte first: a model with refin false is the reflected CRC of the
// reversed bytes. Needs PCLMULQDQ and SSE4.1 (SSSE3 for the reversal).
size_t FoldPclmul(const FoldConstants& k, uint64_t r, const uint8_t* p, size_t n, bool reverseBits, uint8_t* last);

}  // namespace model::x86
