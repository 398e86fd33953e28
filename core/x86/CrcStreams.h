// The prefix-compare streams with AVX2: 32 CRC registers stepped together, one per byte lane.
//
// The registers are held as byte planes: plane k holds byte k of each stream's register, so
// a step is r' = (r >> 8) ^ T[(r ^ b) & 0xFF] for all 32 streams at once: plane 0 xor the
// input bytes is the table index, and plane k of r' is plane k+1 of r xor byte k of T[index].
// The table of a zero register is linear in its index, T[n] = T[n & 0x0F] ^ T[n & 0xF0], so
// each byte of T[index] is two VPSHUFB lookups in 16-entry tables, one per nibble. A CRC-32
// step is then 8 lookups and 11 other operations for 32 bytes; a polynomial below 2^16 (the
// CRC-16 as x^16 * P16) keeps its registers below 2^16 and needs two planes only.
//
// The input comes as tiles of 32 bytes of each stream, transposed so that vector t holds
// byte t of every stream. Each step ORs the differences of the planes from the target's into
// one vector and keeps its byte-wise minimum over the tile: a zero byte is a stream that hit.
// Hits are rare, so the streams that had one rerun the tile byte by byte to find where.
#pragma once

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "crc/CrcPrefixMatch.h"

namespace crc::x86 {

template <class Model>
struct NibbleTables {
  static constexpr int planes = (std::bit_width(Model::poly) + 7) / 8;
  // low[k]: byte k of T[i] for i = 0..15; high[k]: byte k of T[i << 4]; both lanes alike.
  struct Tables {
    alignas(32) uint8_t low[planes][32];
    alignas(32) uint8_t high[planes][32];
  };
  static constexpr Tables Make() {
    Tables t{};
    for (int k = 0; k < planes; ++k)
      for (int i = 0; i < 32; ++i) {
        t.low[k][i] = static_cast<uint8_t>(Model::table[i % 16] >> (8 * k));
        t.high[k][i] = static_cast<uint8_t>(Model::table[(i % 16) << 4] >> (8 * k));
      }
    return t;
  }
  static constexpr Tables tables = Make();
};

// rows[0..15]: 16 streams' 32 bytes each; out[c]: byte c (low lane) and byte c + 16 (high
// lane) of the 16 streams, in stream order. Four rounds of in-lane unpacking, each pairing
// rows twice as far apart as the one before.
[[gnu::target("avx2")]] inline void Transpose16(const __m256i (&rows)[16], __m256i (&out)[16]) {
  __m256i a[16], b[16];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {  // a[g * 8 + i]: bytes 8g..8g+7 of rows 2i, 2i+1
    a[i] = _mm256_unpacklo_epi8(rows[2 * i], rows[2 * i + 1]);
    a[8 + i] = _mm256_unpackhi_epi8(rows[2 * i], rows[2 * i + 1]);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {  // b[h * 4 + j]: bytes 4h..4h+3 of rows 4j..4j+3
    const int g = i / 4, j = i % 4;
    b[g * 8 + j] = _mm256_unpacklo_epi16(a[g * 8 + 2 * j], a[g * 8 + 2 * j + 1]);
    b[g * 8 + 4 + j] = _mm256_unpackhi_epi16(a[g * 8 + 2 * j], a[g * 8 + 2 * j + 1]);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {  // a[m * 2 + k]: bytes 2m, 2m+1 of rows 8k..8k+7
    const int h = i / 2, k = i % 2;
    a[h * 4 + k] = _mm256_unpacklo_epi32(b[h * 4 + 2 * k], b[h * 4 + 2 * k + 1]);
    a[h * 4 + 2 + k] = _mm256_unpackhi_epi32(b[h * 4 + 2 * k], b[h * 4 + 2 * k + 1]);
  }
#pragma GCC unroll 8
  for (int m = 0; m < 8; ++m) {
    out[2 * m] = _mm256_unpacklo_epi64(a[2 * m], a[2 * m + 1]);
    out[2 * m + 1] = _mm256_unpackhi_epi64(a[2 * m], a[2 * m + 1]);
  }
}

// tile[t]: byte t of the 32 rows of 32 bytes at p, p + stride, ...
[[gnu::target("avx2")]] inline void LoadTile(const uint8_t* p, size_t stride, __m256i (&tile)[32]) {
  __m256i half[2][16];
  for (int h = 0; h < 2; ++h) {
    __m256i rows[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
      rows[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + (16 * h + i) * stride));
    Transpose16(rows, half[h]);
  }
#pragma GCC unroll 16
  for (int c = 0; c < 16; ++c) {
    tile[c] = _mm256_permute2x128_si256(half[0][c], half[1][c], 0x20);
    tile[c + 16] = _mm256_permute2x128_si256(half[0][c], half[1][c], 0x31);
  }
}

// The streams in mask rerun the tile at offset t0 of their chunks from the planes they had
// before it, byte by byte, recording where they equal wanted.
template <class Model>
[[gnu::cold]] void RerunTile(const uint8_t* block, size_t chunk, size_t t0,
                             const uint8_t (&start)[NibbleTables<Model>::planes][32], uint32_t mask, uint32_t wanted,
                             StreamHits& hits) {
  for (; mask; mask &= mask - 1) {
    const int j = std::countr_zero(mask);
    uint32_t r = 0;
    for (int k = 0; k < NibbleTables<Model>::planes; ++k) r |= uint32_t{start[k][j]} << (8 * k);
    const uint8_t* p = block + j * chunk + t0;
    for (size_t t = 0; t < kPrefixTile; ++t) {
      r = Model::Step(r, p[t]);
      if (r == wanted) hits[j].push_back(static_cast<uint32_t>(t0 + t));
    }
  }
}

template <class Model>
[[gnu::target("avx2")]] void PrefixStreamsAvx2(const uint8_t* block, size_t chunk, uint32_t* regs, uint32_t wanted,
                                               StreamHits& hits) {
  static_assert(kPrefixStreams == 32 && kPrefixTile == 32, "one stream per byte lane, one tile per transpose");
  constexpr int kPlanes = NibbleTables<Model>::planes;
  const auto& tables = NibbleTables<Model>::tables;
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i low[kPlanes], high[kPlanes], want[kPlanes], s[kPlanes];
  alignas(32) uint8_t planeBytes[kPlanes][32];
  for (int k = 0; k < kPlanes; ++k) {
    low[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.low[k]));
    high[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.high[k]));
    want[k] = _mm256_set1_epi8(static_cast<char>(wanted >> (8 * k)));
    for (size_t j = 0; j < kPrefixStreams; ++j) planeBytes[k][j] = static_cast<uint8_t>(regs[j] >> (8 * k));
    s[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(planeBytes[k]));
  }
  __m256i tile[32];
  for (size_t t0 = 0; t0 < chunk; t0 += kPrefixTile) {
    LoadTile(block + t0, chunk, tile);
#pragma GCC unroll 4
    for (int k = 0; k < kPlanes; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(planeBytes[k]), s[k]);
    __m256i closest = _mm256_set1_epi8(-1);
#pragma GCC unroll 2
    for (int t = 0; t < 32; ++t) {
      const __m256i index = _mm256_xor_si256(s[0], tile[t]);
      const __m256i lo = _mm256_and_si256(index, nibble), hi = _mm256_and_si256(_mm256_srli_epi16(index, 4), nibble);
      __m256i diff = _mm256_setzero_si256();
#pragma GCC unroll 4
      for (int k = 0; k < kPlanes; ++k) {
        const __m256i entry = _mm256_xor_si256(_mm256_shuffle_epi8(low[k], lo), _mm256_shuffle_epi8(high[k], hi));
        s[k] = k + 1 < kPlanes ? _mm256_xor_si256(s[k + 1], entry) : entry;
        diff = _mm256_or_si256(diff, _mm256_xor_si256(s[k], want[k]));
      }
      closest = _mm256_min_epu8(closest, diff);
    }
    const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(closest, _mm256_setzero_si256())));
    if (mask) [[unlikely]]
      RerunTile<Model>(block, chunk, t0, planeBytes, mask, wanted, hits);
  }
  for (int k = 0; k < kPlanes; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(planeBytes[k]), s[k]);
  for (size_t j = 0; j < kPrefixStreams; ++j) {
    uint32_t r = 0;
    for (int k = 0; k < kPlanes; ++k) r |= uint32_t{planeBytes[k][j]} << (8 * k);
    regs[j] = r;
  }
}

}  // namespace crc::x86
