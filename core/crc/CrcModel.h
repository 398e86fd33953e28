// Compile-time arithmetic of a bit-reflected CRC: tables, powers of x and the inverse step.
//
// A reflected W-bit register r stands for the polynomial sum of r_i * x^(W-1-i): bit 0 is
// the highest power. One table step with byte b is r' = (r >> 8) ^ T[(r ^ b) & 0xFF], which
// is r' = (r + b*x^(W-8)) * x^8 mod P. So the step is linear: r' = A(r) ^ A(b), with A the
// zero-byte step, multiplication by x^8 mod P. A is invertible whenever P has a constant
// term (x^-8 mod P exists): the top byte of T[n] is then a bijection of n, so the inverse
// step can look up which n the top byte came from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace crc {

// Entry n is the register after feeding the eight bits of n, least significant first, into a
// zero register: shift right one bit, and XOR the reflected polynomial when a 1 falls out.
// A table step then replaces those eight bit steps for one byte.
constexpr std::array<uint32_t, 256> MakeReflectedCrcTable(uint32_t reflectedPolynomial) {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ reflectedPolynomial : value >> 1;
    table[n] = value;
  }
  return table;
}

template <int kWidth, uint32_t kPoly>
struct CrcModel {
  static_assert(kWidth == 16 || kWidth == 32);
  static constexpr int width = kWidth;
  static constexpr uint32_t poly = kPoly;
  static constexpr uint32_t mask = kWidth == 32 ? 0xFFFFFFFFu : (1u << kWidth) - 1;
  static constexpr uint32_t one = 1u << (kWidth - 1);  // the polynomial 1

  // r * x mod P.
  static constexpr uint32_t MulX(uint32_t r) { return (r >> 1) ^ ((r & 1) ? kPoly : 0); }

  // x^n mod P.
  static constexpr uint32_t XPow(uint64_t n) {
    uint32_t r = one;
    for (uint64_t k = 0; k < n; ++k) r = MulX(r);
    return r;
  }

  // slices[j][n]: the register after byte n and then j zero bytes, from a zero register.
  static constexpr std::array<std::array<uint32_t, 256>, 16> MakeSlices() {
    std::array<std::array<uint32_t, 256>, 16> t{};
    t[0] = MakeReflectedCrcTable(kPoly);
    for (int j = 1; j < 16; ++j)
      for (uint32_t n = 0; n < 256; ++n) t[j][n] = (t[j - 1][n] >> 8) ^ t[0][t[j - 1][n] & 0xFF];
    return t;
  }
  static constexpr auto slices = MakeSlices();
  static constexpr const std::array<uint32_t, 256>& table = slices[0];

  // inverseTop[t]: the n whose table entry has top byte t.
  static constexpr std::array<uint8_t, 256> MakeInverseTop() {
    std::array<uint8_t, 256> inv{};
    for (uint32_t n = 0; n < 256; ++n) inv[slices[0][n] >> (kWidth - 8)] = static_cast<uint8_t>(n);
    return inv;
  }
  static constexpr auto inverseTop = MakeInverseTop();

  static constexpr uint32_t Step(uint32_t r, uint8_t b) { return (r >> 8) ^ table[(r ^ b) & 0xFF]; }

  // A^-1: the register that one zero byte takes to r.
  static constexpr uint32_t Unstep(uint32_t r) {
    uint8_t n = inverseTop[r >> (kWidth - 8)];
    return (((r ^ table[n]) << 8) | n) & mask;
  }

  // b(x) * h mod P, b a byte as a polynomial of degree < 8 (bit 7 its constant term, as in
  // the register's low byte). A carry-less 8 x W product, then one table step for the 8
  // bits above x^(W-1).
  static constexpr uint32_t MulByte(uint8_t b, uint32_t h) {
    uint64_t z = uint64_t{h} << 8;  // bit m stands for x^(W+7-m)
    uint64_t p = 0;
    for (int t = 0; t < 8; ++t) p ^= (z >> (7 - t)) & (0 - uint64_t{(b >> t) & 1u});
    return static_cast<uint32_t>(p >> 8) ^ table[p & 0xFF];
  }

  // Bytes one at a time; the reference for every faster path.
  static constexpr uint32_t Bytewise(uint32_t r, const uint8_t* p, size_t n) {
    for (size_t k = 0; k < n; ++k) r = Step(r, p[k]);
    return r;
  }
};

// The tools' two CRCs. CRC-16 is also, zero-extended, the 32-bit CRC of x^16 * P16, whose
// reflected form has the same constant: that is how it shares the 32-bit folding kernels.
using Crc32Model = CrcModel<32, 0xEDB88320u>;
using Crc16Model = CrcModel<16, 0x8408u>;
using Crc16As32Model = CrcModel<32, 0x8408u>;

}  // namespace crc
