// Fletcher's block sums with AVX2: per-lane sums and sums of sums, or SAD and multiply-add for bytes.
#include <immintrin.h>

#include "model/FletcherKernels.h"

namespace model::fletcher {

namespace {

[[gnu::target("avx2")]] inline uint64_t Sum64(__m256i v) {
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// Bytes: for 32 bytes at a time, S += SAD (4 lanes of 8 bytes), the SADs so far summed once a
// vector into prev (the vectors after each one, times 32, in W), and the weights 32 .. 1 inside
// the vector by multiply-add. prev and S in 64-bit lanes; the weighted sums in 32-bit lanes take
// at most 32130 a vector, so 2^20 bytes (32768 vectors) keep them below 2^31.
[[gnu::target("avx2")]] BlockSums Bytes(const uint8_t* p, size_t n, bool flipSign) {
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i flip = _mm256_set1_epi8(flipSign ? static_cast<char>(0x80) : 0);
  __m256i s = zero, prev = zero, weighted = zero;
  const size_t vectors = n / 32;
  for (size_t v = 0; v < vectors; ++v, p += 32) {
    const __m256i x = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), flip);
    prev = _mm256_add_epi64(prev, s);
    s = _mm256_add_epi64(s, _mm256_sad_epu8(x, zero));
    weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(x, weights), ones));
  }
  BlockSums sums;
  sums.s = Sum64(s);
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), weighted);
  sums.w = 32 * Sum64(prev);
  for (const uint32_t lane : lanes) sums.w += lane;
  AddWords<1>(sums, p, n % 32, false, flipSign);
  return sums;
}

// Reverses the bytes of each word of a vector.
template <int kWordBytes>
[[gnu::target("avx2")]] inline __m256i SwapWords(__m256i x) {
  if constexpr (kWordBytes == 2) {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5,
                                                   4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
  } else if constexpr (kWordBytes == 4) {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7,
                                                   6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  } else {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                                   2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
  }
}

// 16-bit words: the low and high words of each 32-bit lane apart (lane k holds words 2k and
// 2k + 1 of the vector's 16), in 32-bit sums. 256 vectors make a lane's sum of sums at most
// 256 * 257 / 2 * 65535 < 2^32, so the lanes are summed up every 256 vectors.
template <bool kBig>
[[gnu::target("avx2")]] BlockSums Words16(const uint8_t* p, size_t words, bool flipSign) {
  constexpr size_t kRound = 256;
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i flip = _mm256_set1_epi16(flipSign ? static_cast<short>(0x8000) : 0);
  BlockSums sums;
  for (size_t vectors = words / 16; vectors != 0;) {
    const size_t round = vectors < kRound ? vectors : kRound;
    __m256i aLow = _mm256_setzero_si256(), bLow = aLow, aHigh = aLow, bHigh = aLow;
    for (size_t v = 0; v < round; ++v, p += 32) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      if constexpr (kBig) x = SwapWords<2>(x);
      x = _mm256_xor_si256(x, flip);
      aLow = _mm256_add_epi32(aLow, _mm256_and_si256(x, low16));
      bLow = _mm256_add_epi32(bLow, aLow);
      aHigh = _mm256_add_epi32(aHigh, _mm256_srli_epi32(x, 16));
      bHigh = _mm256_add_epi32(bHigh, aHigh);
    }
    alignas(32) uint32_t al[8], bl[8], ah[8], bh[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(al), aLow);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bl), bLow);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ah), aHigh);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bh), bHigh);
    uint64_t s = 0, w = 0;
    for (uint64_t k = 0; k < 8; ++k) {
      s += uint64_t{al[k]} + ah[k];
      w += 16 * uint64_t{bl[k]} - 2 * k * al[k] + 16 * uint64_t{bh[k]} - (2 * k + 1) * ah[k];
    }
    sums.w += 16 * round * sums.s + w;
    sums.s += s;
    vectors -= round;
  }
  AddWords<2>(sums, p, words % 16, kBig, flipSign);
  return sums;
}

// 4- and 8-byte words as 32-bit halves in 64-bit lanes: lane k of the low halves holds half 2k
// of the vector's 8, the high ones half 2k + 1. 4-byte words are those halves (L = 8); an
// 8-byte word k has its low half in one and its high half in the other (L = 4, summed apart).
// With 2^15 words a lane's sum of sums stays below 2^58.
template <int kWordBytes, bool kBig>
[[gnu::target("avx2")]] BlockSums Words32(const uint8_t* p, size_t words, bool flipSign) {
  constexpr size_t kPerVector = 32 / kWordBytes;
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
  const __m256i flip = kWordBytes == 4 ? _mm256_set1_epi32(flipSign ? static_cast<int>(0x80000000u) : 0)
                                       : _mm256_set1_epi64x(flipSign ? static_cast<long long>(1ULL << 63) : 0);
  __m256i aLow = _mm256_setzero_si256(), bLow = aLow, aHigh = aLow, bHigh = aLow;
  const size_t vectors = words / kPerVector;
  for (size_t v = 0; v < vectors; ++v, p += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if constexpr (kBig) x = SwapWords<kWordBytes>(x);
    x = _mm256_xor_si256(x, flip);
    aLow = _mm256_add_epi64(aLow, _mm256_and_si256(x, low32));
    bLow = _mm256_add_epi64(bLow, aLow);
    aHigh = _mm256_add_epi64(aHigh, _mm256_srli_epi64(x, 32));
    bHigh = _mm256_add_epi64(bHigh, aHigh);
  }
  alignas(32) uint64_t al[4], bl[4], ah[4], bh[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(al), aLow);
  _mm256_store_si256(reinterpret_cast<__m256i*>(bl), bLow);
  _mm256_store_si256(reinterpret_cast<__m256i*>(ah), aHigh);
  _mm256_store_si256(reinterpret_cast<__m256i*>(bh), bHigh);
  BlockSums sums;
  for (uint64_t k = 0; k < 4; ++k) {
    if constexpr (kWordBytes == 4) {
      sums.s += al[k] + ah[k];
      sums.w += 8 * bl[k] - 2 * k * al[k] + 8 * bh[k] - (2 * k + 1) * ah[k];
    } else {
      sums.s += al[k];
      sums.w += 4 * bl[k] - k * al[k];
      sums.sHigh += ah[k];
      sums.wHigh += 4 * bh[k] - k * ah[k];
    }
  }
  AddWords<kWordBytes>(sums, p, words % kPerVector, kBig, flipSign);
  return sums;
}

}  // namespace

BlockSums BlockSumsAvx2(const uint8_t* p, size_t words, int wordBytes, bool bigEndian, bool flipSign) {
  switch (wordBytes) {
    case 1: return Bytes(p, words, flipSign);
    case 2: return bigEndian ? Words16<true>(p, words, flipSign) : Words16<false>(p, words, flipSign);
    case 4: return bigEndian ? Words32<4, true>(p, words, flipSign) : Words32<4, false>(p, words, flipSign);
    default: return bigEndian ? Words32<8, true>(p, words, flipSign) : Words32<8, false>(p, words, flipSign);
  }
}

}  // namespace model::fletcher
