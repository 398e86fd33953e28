// The plain pass of any CRC model folded 128 bytes a round, where the processor can: its constants from the
// polynomial, and the kernel chosen once from the CPU's features.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/ModelCrc.h"

namespace model {

// The constants for folding over 1024 and 128 bits. A reflected model of width W with reflected polynomial p is,
// bit for bit, the 64-bit reflected CRC of x^(64-W) * P, whose reflected constant is p too (as the CRC-16 shares
// the CRC-32 kernels). With 64-bit constants the product of a qword of the block and constant c stands for their
// product times x (no x^32 as for 32-bit constants), so folding over D bits takes x^(D+63) and x^(D-1) mod P.
FoldConstants MakeFoldConstants(uint64_t reflectedPoly);

// Folds the n >= 256 bytes at p with reflected register r into one 128-bit block, written to last (16 bytes);
// returns how many bytes it took (all but fewer than 16), or 0 where the processor cannot fold (the portable
// variant: the table pass takes them all). The register after them is the reflected table CRC of last from a zero
// register, then the rest. reverseBits reverses the bits of every byte first: a model with refin false is the
// reflected CRC of the reversed bytes.
using FoldFn = size_t (*)(const FoldConstants& k, uint64_t r, const uint8_t* p, size_t n, bool reverseBits,
                          uint8_t* last);
FoldFn ChosenFold();

}  // namespace model
