// The prefix tests with AVX2, 32 elements a round as four vectors of eight 32-bit prefixes.
// Each vector's prefixes are made within it (three shifted combines), independently of the
// others; only the carry from vector to vector is serial, one combine each. The three tests
// of all 32 elements are folded into one vector, so a round without a hit costs one branch;
// one with hits packs each vector's hits with a permutation, without a branch an element.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/Prefetch.h"
#include "sum/PrefixScan.h"

namespace sum {
namespace {

constexpr size_t kVectors = 4, kRound = 8 * kVectors;

template <bool X>
[[gnu::target("avx2")]] __m256i Fold(__m256i a, __m256i b) {
  return X ? _mm256_xor_si256(a, b) : _mm256_add_epi32(a, b);
}

// Eight elements of width W, widened to 32 bits.
template <unsigned W>
[[gnu::target("avx2")]] __m256i LoadElements(const uint8_t* p) {
  if constexpr (W == 1) return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  if constexpr (W == 2) return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  if constexpr (W == 4) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Element i becomes the fold of elements 0..i.
template <bool X>
[[gnu::target("avx2")]] __m256i Prefixes(__m256i v) {
  v = Fold<X>(v, _mm256_slli_si256(v, 4));
  v = Fold<X>(v, _mm256_slli_si256(v, 8));
  // The low half's last prefix, into every element of the high half.
  return Fold<X>(v, _mm256_shuffle_epi32(_mm256_permute2x128_si256(v, v, 0x08), 0xFF));
}

[[gnu::target("avx2")]] __m256i Last(__m256i v) { return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7)); }

// For each set of the eight elements (a bit each), their positions in order, a nibble each
// from the lowest: the permutation that packs those elements to the front.
constexpr std::array<uint32_t, 256> kPackOrder = [] {
  std::array<uint32_t, 256> order{};
  for (uint32_t bits = 0; bits < 256; ++bits) {
    unsigned n = 0;
    for (uint32_t i = 0; i < 8; ++i)
      if (bits >> i & 1) order[bits] |= i << (4 * n++);
  }
  return order;
}();

[[gnu::target("avx2")]] uint32_t Mask(__m256i held) {
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(held)));
}

// Where test i holds: all ones in those elements.
[[gnu::target("avx2")]] __m256i Test(__m256i s, const __m256i* mask, const __m256i* want, int i) {
  return _mm256_cmpeq_epi32(_mm256_and_si256(s, mask[i]), want[i]);
}

template <unsigned W, bool X>
[[gnu::target("avx2")]] size_t Scan(const uint8_t* p, size_t n, const PrefixTests& t, uint32_t& running,
                                    uint32_t* hits) {
  __m256i mask[3], want[3];
  for (int i = 0; i < 3; ++i) {
    mask[i] = _mm256_set1_epi32(static_cast<int>(t.mask[i]));
    want[i] = _mm256_set1_epi32(static_cast<int>(t.want[i]));
  }
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i nibbleShifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  __m256i carry = _mm256_set1_epi32(static_cast<int>(running));
  size_t nHits = 0, k = 0;
  for (; n - k >= kRound; k += kRound) {
    cpu::Prefetch128Ahead(p + k * W);
    __m256i s[kVectors], last[kVectors];
    for (size_t v = 0; v < kVectors; ++v) {
      s[v] = Prefixes<X>(LoadElements<W>(p + (k + 8 * v) * W));
      last[v] = Last(s[v]);
    }
    __m256i any = _mm256_setzero_si256();
    for (size_t v = 0; v < kVectors; ++v) {
      s[v] = Fold<X>(s[v], carry);
      carry = Fold<X>(carry, last[v]);
      any = _mm256_or_si256(any, _mm256_or_si256(_mm256_or_si256(Test(s[v], mask, want, 0), Test(s[v], mask, want, 1)),
                                                 Test(s[v], mask, want, 2)));
    }
    if (_mm256_testz_si256(any, any)) continue;
    for (size_t v = 0; v < kVectors; ++v) {
      const __m256i held =
          _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(Test(s[v], mask, want, 0), _mm256_set1_epi32(1)),
                                          _mm256_and_si256(Test(s[v], mask, want, 1), _mm256_set1_epi32(2))),
                          _mm256_and_si256(Test(s[v], mask, want, 2), _mm256_set1_epi32(4)));
      const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k + 8 * v)), iota);
      const uint32_t bits = Mask(_mm256_cmpgt_epi32(held, _mm256_setzero_si256()));
      // The hits of the eight packed to the front, all eight stored: nHits <= k + 8 v, so
      // the store stays within the room for n.
      const __m256i order = _mm256_and_si256(
          _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kPackOrder[bits])), nibbleShifts), _mm256_set1_epi32(7));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(hits + nHits),
                          _mm256_permutevar8x32_epi32(_mm256_or_si256(_mm256_slli_epi32(index, 3), held), order));
      nHits += static_cast<size_t>(__builtin_popcount(bits));
    }
  }
  running = static_cast<uint32_t>(_mm256_cvtsi256_si32(carry));
  // The last elements one by one, their indices counted from p.
  const size_t nTail = ScanPrefixesPortable(p + k * W, n - k, W, X, t, running, hits + nHits);
  for (size_t h = nHits; h < nHits + nTail; ++h) hits[h] += static_cast<uint32_t>(k) << 3;
  return nHits + nTail;
}

}  // namespace

size_t ScanPrefixesAvx2(const uint8_t* p, size_t n, unsigned width, bool bXor, const PrefixTests& tests,
                        uint32_t& running, uint32_t* hits) {
  return ForShape(width, bXor, [&]<unsigned W, bool X>() { return Scan<W, X>(p, n, tests, running, hits); });
}

}  // namespace sum
