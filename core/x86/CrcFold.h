// Reflected 32-bit CRCs by carry-less multiplication (after Intel's "Fast CRC computation
// using PCLMULQDQ"), for any 32-bit polynomial P, the CRC-16 as x^16 * P16 included.
//
// The CRC of a message with register r is F * x^32 mod P, where F is the message as a
// polynomial with r added to its first 32 bits. A 128-bit block X (bit m standing for
// x^(127-m)) that is followed by D more bits of message contributes X * x^D, and
//   X * x^D = Xlo * x^(64+D) + Xhi * x^D   (Xlo: bits 0..63, the higher powers),
// which modulo P is the sum of two 64 x 32-bit carry-less products, less than 128 bits
// wide: one block folds forward over the next D bits with two PCLMULQDQ. The reflected
// product of two 64-bit values stands for their polynomial product times x, and a 32-bit
// constant c in the low half of a qword for c * x^32, so the constants are
// x^(D+31) mod P (for Xlo) and x^(D-33) mod P (for Xhi).
//
// Independent accumulators fold 1024 bits at a time; they are then folded into one block.
// The last block X needs X * x^32 mod P, which is exactly the table CRC of X's 16 bytes from
// a zero register, so it and the last bytes (fewer than 16) go through the portable path.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "cpu/Prefetch.h"
#include "crc/CrcSlice.h"

namespace crc::x86 {

template <class Model, unsigned kDistance>
struct FoldConstants {
  static constexpr uint64_t lo = Model::XPow(kDistance + 31);
  static constexpr uint64_t hi = Model::XPow(kDistance - 33);
};

template <class Model, unsigned kDistance>
[[gnu::target("pclmul,sse4.1")]] inline __m128i Fold128(__m128i x, __m128i next) {
  const __m128i k = _mm_set_epi64x(static_cast<long long>(FoldConstants<Model, kDistance>::hi),
                                   static_cast<long long>(FoldConstants<Model, kDistance>::lo));
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// acc followed by the n bytes at p: folds 16 bytes at a time, then the table path.
template <class Model>
[[gnu::target("pclmul,sse4.1")]] uint32_t FinishFold(__m128i acc, const uint8_t* p, size_t n) {
  for (; n >= 16; n -= 16, p += 16) acc = Fold128<Model, 128>(acc, Load128(p));
  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), acc);
  return SliceBy16<Model>(SliceBy16<Model>(0, last, 16), p, n);
}

// Eight 128-bit accumulators (128 bytes a round): enough to hide PCLMULQDQ's latency.
template <class Model>
[[gnu::target("pclmul,sse4.1")]] uint32_t FoldPclmul(uint32_t r, const uint8_t* p, size_t n) {
  if (n < 256) return SliceBy16<Model>(r, p, n);
  __m128i x[8];
  for (int j = 0; j < 8; ++j) x[j] = Load128(p + 16 * j);
  x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(r)));
  for (p += 128, n -= 128; n >= 128; p += 128, n -= 128) {
    cpu::Prefetch128Ahead(p);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) x[j] = Fold128<Model, 1024>(x[j], Load128(p + 16 * j));
  }
  __m128i acc = x[0];
  for (int j = 1; j < 8; ++j) acc = Fold128<Model, 128>(acc, x[j]);
  return FinishFold<Model>(acc, p, n);
}

template <class Model, unsigned kDistance>
[[gnu::target("vpclmulqdq,avx2,pclmul,sse4.1")]] inline __m256i Fold256(__m256i y, __m256i next) {
  const __m256i k = _mm256_set_epi64x(static_cast<long long>(FoldConstants<Model, kDistance>::hi),
                                      static_cast<long long>(FoldConstants<Model, kDistance>::lo),
                                      static_cast<long long>(FoldConstants<Model, kDistance>::hi),
                                      static_cast<long long>(FoldConstants<Model, kDistance>::lo));
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(y, k, 0x00), _mm256_clmulepi64_epi128(y, k, 0x11)),
                          next);
}

[[gnu::target("vpclmulqdq,avx2,pclmul,sse4.1")]] inline __m256i Load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Four 256-bit accumulators, each two 128-bit blocks: 128 bytes a round with half the
// instructions of FoldPclmul.
template <class Model>
[[gnu::target("vpclmulqdq,avx2,pclmul,sse4.1")]] uint32_t FoldVpclmul(uint32_t r, const uint8_t* p, size_t n) {
  if (n < 512) return FoldPclmul<Model>(r, p, n);
  __m256i y[4];
  for (int j = 0; j < 4; ++j) y[j] = Load256(p + 32 * j);
  y[0] = _mm256_xor_si256(y[0], _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(r)));
  for (p += 128, n -= 128; n >= 128; p += 128, n -= 128) {
    cpu::Prefetch128Ahead(p);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) y[j] = Fold256<Model, 1024>(y[j], Load256(p + 32 * j));
  }
  __m256i acc = y[0];
  for (int j = 1; j < 4; ++j) acc = Fold256<Model, 256>(acc, y[j]);
  const __m128i x = Fold128<Model, 128>(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  return FinishFold<Model>(x, p, n);
}

}  // namespace crc::x86
