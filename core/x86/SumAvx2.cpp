// The lane sums with AVX2, counted in 16-bit words. A vector's words shifted right by 8 are
// the bytes of lanes 1 and 3 (in even and odd words); the words themselves are lo + 2^8 hi,
// so their sum less 2^8 times the first one is the sum of the bytes of lanes 0 and 2. Both
// are exact modulo 2^16 while the true byte sums stay below 2^16: a round of 128 bytes adds
// at most 4 x 255 to each, so the counters are widened to 64 bits every 64 rounds (8 KiB).
// That is 17 vector operations for 128 bytes, and the horizontal work happens at the end.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cpu/Prefetch.h"
#include "sum/LaneSums.h"

namespace sum {
namespace {

// The low and high 32-bit halves of each 64-bit field of v, added.
[[gnu::target("avx2")]] __m256i AddHalves(__m256i v) {
  return _mm256_add_epi64(_mm256_and_si256(v, _mm256_set1_epi64x(0xFFFFFFFF)), _mm256_srli_epi64(v, 32));
}

// Words added as a tree, so the counter's chain gains one addition a round, not four.
[[gnu::target("avx2")]] __m256i Add4(__m256i a, __m256i b, __m256i c, __m256i d) {
  return _mm256_add_epi16(_mm256_add_epi16(a, b), _mm256_add_epi16(c, d));
}

[[gnu::target("avx2")]] __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

[[gnu::target("avx2")]] LaneSums LaneSumsAvx2(const uint8_t* p, size_t n) {
  constexpr size_t kRound = 128, kRoundsPerFlush = 64;
  const __m256i lowWord = _mm256_set1_epi32(0xFFFF);
  __m256i wide[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  __m256i x = _mm256_setzero_si256();
  size_t k = 0;
  while (n - k >= kRound) {
    __m256i words = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
    const size_t stop = k + kRound * std::min(kRoundsPerFlush, (n - k) / kRound);
    for (; k < stop; k += kRound) {
      cpu::Prefetch128Ahead(p + k);
      const __m256i v0 = Load(p + k), v1 = Load(p + k + 32), v2 = Load(p + k + 64), v3 = Load(p + k + 96);
      x = _mm256_xor_si256(x, _mm256_xor_si256(_mm256_xor_si256(v0, v1), _mm256_xor_si256(v2, v3)));
      words = _mm256_add_epi16(words, Add4(v0, v1, v2, v3));
      odd = _mm256_add_epi16(odd, Add4(_mm256_srli_epi16(v0, 8), _mm256_srli_epi16(v1, 8), _mm256_srli_epi16(v2, 8),
                                       _mm256_srli_epi16(v3, 8)));
    }
    const __m256i even = _mm256_sub_epi16(words, _mm256_slli_epi16(odd, 8));
    wide[0] = _mm256_add_epi64(wide[0], AddHalves(_mm256_and_si256(even, lowWord)));
    wide[1] = _mm256_add_epi64(wide[1], AddHalves(_mm256_and_si256(odd, lowWord)));
    wide[2] = _mm256_add_epi64(wide[2], AddHalves(_mm256_srli_epi32(even, 16)));
    wide[3] = _mm256_add_epi64(wide[3], AddHalves(_mm256_srli_epi32(odd, 16)));
  }
  LaneSums s = LaneSumsPortable(p + k, n - k);  // k is a multiple of 4: the lanes stay in step
  alignas(32) uint64_t q[4];
  for (int r = 0; r < 4; ++r) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(q), wide[r]);
    s.lane[r] += q[0] + q[1] + q[2] + q[3];
  }
  alignas(32) uint32_t w[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(w), x);
  for (uint32_t word : w) s.xorWords ^= word;
  return s;
}

}  // namespace sum
