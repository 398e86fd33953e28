// The brute force's end keys with the byte product on PCLMULQDQ: one carry-less multiply and a
// table step a byte, where the portable product takes eight shifted masks (on one core here,
// about 8 ns a byte became 2.5).
#include "x86/SpanKeysX86.h"

#include <immintrin.h>

#include "crc/CrcModel.h"

namespace span::x86 {
namespace {

// b(x) * h mod P as CrcModel::MulByte gives it: the product h * b shifted one place up holds
// the register in its bits 8 and up, and below them the byte a table step reduces.
template <class Model>
struct PclmulMul {
  [[gnu::target("pclmul,sse4.1")]] static uint32_t Mul(uint8_t b, uint32_t h) {
    const __m128i p = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(h)), _mm_cvtsi32_si128(b), 0);
    const uint64_t v = static_cast<uint64_t>(_mm_cvtsi128_si64(p)) << 1;
    return static_cast<uint32_t>(v >> 8) ^ Model::table[v & 0xFF];
  }
};

template <class Model>
[[gnu::target("pclmul,sse4.1"), gnu::flatten]] void EndKeys(const CrcKeyChunks& chunks) {
  CrcEndKeyLanes<Model, PclmulMul<Model>>(chunks);
}

}  // namespace

void Crc32EndKeysPclmul(const CrcKeyChunks& chunks) { EndKeys<crc::Crc32Model>(chunks); }
void Crc16EndKeysPclmul(const CrcKeyChunks& chunks) { EndKeys<crc::Crc16Model>(chunks); }

}  // namespace span::x86
