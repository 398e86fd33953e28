// The schoolbook product of word strings with PCLMULQDQ, column by column.
#include "reverse/Gf2PolyX86.h"

#include <immintrin.h>

#include <algorithm>

namespace reverse::x86 {

[[gnu::target("pclmul,sse4.1")]] void Gf2MulBasePclmul(const uint64_t* a, size_t na, const uint64_t* b, size_t nb,
                                                       uint64_t* out) {
  // Column k gathers a[i] b[k - i]; two loads of two words give two of its products
  // (a[i] b[j + 1] and a[i + 1] b[j]), so a column of c products costs c loads.
  __m128i carry = _mm_setzero_si128();
  for (size_t k = 0; k + 1 < na + nb; ++k) {
    __m128i acc = carry;
    const size_t first = k >= nb ? k - nb + 1 : 0, last = std::min(k, na - 1);
    size_t i = first;
    for (; i + 1 <= last; i += 2) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + (k - i - 1)));
      acc = _mm_xor_si128(acc, _mm_clmulepi64_si128(va, vb, 0x10));
      acc = _mm_xor_si128(acc, _mm_clmulepi64_si128(va, vb, 0x01));
    }
    if (i == last) {
      const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i));
      const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + (k - i)));
      acc = _mm_xor_si128(acc, _mm_clmulepi64_si128(va, vb, 0x00));
    }
    out[k] = static_cast<uint64_t>(_mm_cvtsi128_si64(acc));
    carry = _mm_srli_si128(acc, 8);
  }
  out[na + nb - 1] = static_cast<uint64_t>(_mm_cvtsi128_si64(carry));
}

}  // namespace reverse::x86
