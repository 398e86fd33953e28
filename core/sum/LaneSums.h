// One pass that gives all nine sums of a range: the byte sums of the four lanes p mod 4 and
// the XOR of its little-endian 32-bit words.
//
// With s_r the sum of the bytes at positions p = r (mod 4), the element sums of the three
// widths are, modulo 2^32,
//   width 1: s0 + s1 + s2 + s3,  width 2: (s0 + s2) + 2^8 (s1 + s3),
//   width 4: s0 + 2^8 s1 + 2^16 s2 + 2^24 s3,
// and with X the XOR of the words, the XOR of the 16-bit elements is the XOR of X's halves
// and that of the bytes the XOR of X's bytes. Positions after the range count 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sum {

struct LaneSums {
  uint64_t lane[4] = {0, 0, 0, 0};
  uint32_t xorWords = 0;
};

// The best variant for this CPU. Empty bytes give zeros.
LaneSums ComputeLaneSums(std::span<const uint8_t> bytes);

// The variants; the x86 one needs AVX2.
LaneSums LaneSumsPortable(const uint8_t* p, size_t n);
#if defined(__x86_64__)
LaneSums LaneSumsAvx2(const uint8_t* p, size_t n);
#endif

// The element sum (operation Add or Subtract) and element XOR of reading width w.
uint32_t ElementSum(const LaneSums& sums, unsigned width);
uint32_t ElementXor(const LaneSums& sums, unsigned width);

}  // namespace sum
