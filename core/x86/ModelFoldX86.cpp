// Folding with PCLMULQDQ for any reflected model, its constants from the polynomial.
#include "x86/ModelFoldX86.h"

#include <immintrin.h>

#include "cpu/Prefetch.h"

namespace model::x86 {

namespace {

// Shrinks a long input to one 16-byte block that leaves the same CRC. FoldPclmul picks the bit
// order once, then FoldBlocks reads through Load and steps through Fold. Fold multiplies each half
// of x by its own constant, which carries x forward over the distance those constants stand for,
// and xors in the data found there.
[[gnu::target("pclmul,sse4.1")]] inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// 16 bytes, each with its bits reversed when kReverse: two nibble lookups.
template <bool kReverse>
[[gnu::target("pclmul,sse4.1")]] inline __m128i Load(const uint8_t* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (!kReverse) {
    return bytes;
  } else {
    const __m128i reversed =
        _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_shuffle_epi8(reversed, _mm_and_si128(bytes, nibble));
    const __m128i high = _mm_shuffle_epi8(reversed, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    // Each byte of low is at most 0x0F, so the shift cannot spill into its neighbour. For byte
    // 0x12, nibble 2 gives 0x4, moved up to 0x40, and nibble 1 gives 0x8: together 0x48.
    return _mm_or_si128(_mm_slli_epi16(low, 4), high);
  }
}

// Eight accumulators, 128 bytes a round, as x86/CrcFold.h's FoldPclmul.
template <bool kReverse>
[[gnu::target("pclmul,sse4.1")]] size_t FoldBlocks(const FoldConstants& k, uint64_t r, const uint8_t* p, size_t n,
                                                   uint8_t* last) {
  const uint8_t* const start = p;
  const __m128i k1024 = _mm_set_epi64x(static_cast<long long>(k.hi1024), static_cast<long long>(k.lo1024));
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(k.hi128), static_cast<long long>(k.lo128));
  __m128i x[8];
  for (int j = 0; j < 8; ++j) x[j] = Load<kReverse>(p + 16 * j);
  // The reflected register lines up with the first input bytes, so it enters once, before any
  // folding.
  x[0] = _mm_xor_si128(x[0], _mm_cvtsi64_si128(static_cast<long long>(r)));
  for (p += 128, n -= 128; n >= 128; p += 128, n -= 128) {
    cpu::Prefetch128Ahead(p);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) x[j] = Fold(x[j], k1024, Load<kReverse>(p + 16 * j));
  }
  __m128i acc = x[0];
  for (int j = 1; j < 8; ++j) acc = Fold(acc, k128, x[j]);
  // With n = 300, 128 bytes are loaded first, one round takes 128 more and two steps here take 32:
  // 288 is returned and 12 bytes are left.
  for (; n >= 16; n -= 16, p += 16) acc = Fold(acc, k128, Load<kReverse>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), acc);
  return static_cast<size_t>(p - start);
}

}  // namespace

size_t FoldPclmul(const FoldConstants& k, uint64_t r, const uint8_t* p, size_t n, bool reverseBits, uint8_t* last) {
  return reverseBits ? FoldBlocks<true>(k, r, p, n, last) : FoldBlocks<false>(k, r, p, n, last);
}

}  // namespace model::x86
