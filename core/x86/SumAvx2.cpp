// The lane sums with AVX2: VPSADBW adds eight bytes into a 64-bit field, so masking each lane
// of 32 bytes and summing gives the four lane sums with 12 instructions per 32 bytes.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>


#include "sum/LaneSums.h"

namespace sum {

[[gnu::target("avx2")]] LaneSums LaneSumsAvx2(const uint8_t* p, size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i mask[4], acc[4];
  for (int r = 0; r < 4; ++r) {
    mask[r] = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * r)));
    acc[r] = zero;
  }
  __m256i x = zero;
  size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    x = _mm256_xor_si256(x, v);
    for (int r = 0; r < 4; ++r) acc[r] = _mm256_add_epi64(acc[r], _mm256_sad_epu8(_mm256_and_si256(v, mask[r]), zero));
  }
  LaneSums s = LaneSumsPortable(p + k, n - k);  // k is a multiple of 4: the lanes stay in step
  alignas(32) uint64_t q[4];
  for (int r = 0; r < 4; ++r) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(q), acc[r]);
    s.lane[r] += q[0] + q[1] + q[2] + q[3];
  }
  alignas(32) uint32_t w[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(w), x);
  for (uint32_t word : w) s.xorWords ^= word;
  return s;
}

}  // namespace sum
