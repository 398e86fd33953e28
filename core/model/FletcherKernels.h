// The block sums behind Fletcher's plain pass: a portable kernel and an AVX2 one, chosen once.
//
// Over a block of m words d_0 .. d_(m-1) a kernel gives S = sum d_i and W = sum (m - i) * d_i as
// exact 64-bit numbers, so that the caller reduces mod M once a block: A' = A + S and
// B' = B + m * A + W. Two blocks X then Y give S = S_X + S_Y and W = W_X + m_Y * S_X + W_Y.
// An 8-byte word is summed as its two 32-bit halves apart (the high one weighs 2^32 mod M), and a
// signed word with its top bit flipped (d + 2^(k-1), unsigned), which the caller takes back.
//
// The AVX2 kernel keeps a sum and a sum of sums per lane: with L lanes, lane l takes the words
// i = L * t + l, and over T vectors its sums are A_l = sum d and B_l = sum (T - t) * d (one add
// each a vector, no multiply), so W = sum over lanes of L * B_l - l * A_l. Bytes take the
// SAD/multiply-add form instead (32 bytes: one SAD for S, one multiply-add by 32..1 for the
// weights inside the vector, and a running sum of the SADs for the vectors after).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace model::fletcher {

struct BlockSums {
  uint64_t s = 0;
  uint64_t w = 0;
  uint64_t sHigh = 0;  // 8-byte words: the high halves' sums (s and w then hold the low halves')
  uint64_t wHigh = 0;
};

// The words a block may hold so that W stays below 2^64: (m^2 / 2) * 2^(bits) with bits 8 or 16
// leaves room at 2^20 words; with 32-bit halves, 2^15 words make W at most 2^61.
constexpr size_t MaxBlockWords(int wordBytes) { return wordBytes <= 2 ? size_t{1} << 20 : size_t{1} << 15; }

// The sums of the words words at p, wordBytes (1, 2, 4 or 8) each in the byte order given,
// with their top bits flipped when flipSign; words at most MaxBlockWords(wordBytes).
using BlockFn = BlockSums (*)(const uint8_t* p, size_t words, int wordBytes, bool bigEndian, bool flipSign);

BlockSums BlockSumsPortable(const uint8_t* p, size_t words, int wordBytes, bool bigEndian, bool flipSign);
#if defined(__x86_64__)
BlockSums BlockSumsAvx2(const uint8_t* p, size_t words, int wordBytes, bool bigEndian, bool flipSign);
#endif

// Continues sums over the words from p on: for each word d, s += d and w += s (the portable
// kernel, and every AVX2 kernel's tail past its last whole vector).
template <int kWordBytes>
inline void AddWords(BlockSums& sums, const uint8_t* p, size_t words, bool bigEndian, bool flipSign) {
  constexpr int kBits = 8 * kWordBytes;
  const uint64_t flip = flipSign ? uint64_t{1} << (kBits - 1) : 0;
  const bool swap = bigEndian == (std::endian::native == std::endian::little);
  for (size_t i = 0; i < words; ++i, p += kWordBytes) {
    uint64_t v = 0;
    if constexpr (kWordBytes == 1) {
      v = *p;
    } else {
      // Fixed-size copies compile to one load (and a byte swap) each.
      if constexpr (kWordBytes == 2) {
        uint16_t x;
        std::memcpy(&x, p, 2);
        v = swap ? __builtin_bswap16(x) : x;
      } else if constexpr (kWordBytes == 4) {
        uint32_t x;
        std::memcpy(&x, p, 4);
        v = swap ? __builtin_bswap32(x) : x;
      } else {
        std::memcpy(&v, p, 8);
        if (swap) v = __builtin_bswap64(v);
      }
    }
    v ^= flip;
    if constexpr (kWordBytes == 8) {
      sums.s += v & 0xFFFFFFFF;
      sums.w += sums.s;
      sums.sHigh += v >> 32;
      sums.wHigh += sums.sHigh;
    } else {
      sums.s += v;
      sums.w += sums.s;
    }
  }
}

}  // namespace model::fletcher
