// Any CRC of the Rocksoft model at run time: the plain pass (slicing tables, or folding where the
// processor has PCLMULQDQ) and the reflected register arithmetic the span search needs.
//
// The span search works on the reflected register r of the unreflected register u
// (r = reflect(u)): a model with refin false is the reflected CRC of the bit-reversed bytes,
// and the CRC is (refout ? r : reflect(r)) ^ xorout. In the reflected form the table step
// r' = (r >> 8) ^ T[(r ^ b) & 0xFF] does not depend on the width (bits past it stand for
// negative powers of x until they are reduced), so one 64-bit register serves widths 1 to 64,
// and the arithmetic of CrcModel.h holds with W the model's width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/CrcParameters.h"

namespace model {

// The constants of the x86 plain pass's folding over 1024 and 128 bits, computed per model.
struct FoldConstants {
  uint64_t lo1024, hi1024, lo128, hi128;
};

class ModelCrc {
 public:
  explicit ModelCrc(const CrcParameters& params);

  const CrcParameters& Parameters() const { return m_params; }

  // The plain pass: a register in the pass's own form (reflected for refin, else the
  // unreflected register at the top of 64 bits), from Initial(), through Update, to Value.
  uint64_t Initial() const { return m_initialPass; }
  uint64_t Update(uint64_t reg, const uint8_t* p, size_t n) const;
  uint64_t Value(uint64_t reg) const;
  // The register of the pass's form whose Value is crc.
  uint64_t PassRegisterOf(uint64_t crc) const;
  uint64_t Step(uint64_t reg, uint8_t b) const {
    return m_params.refin ? (reg >> 8) ^ m_slices[0][(reg ^ b) & 0xFF] : (reg << 8) ^ m_slices[0][(reg >> 56) ^ b];
  }

  // The reflected arithmetic modulo P, on W-bit registers.
  // Whether A (r -> r * x^8 mod P) is invertible: P has a constant term.
  bool Invertible() const { return (m_params.poly & 1) != 0; }
  uint64_t ReflectedInitial() const { return Reflect(m_params.init, m_params.width); }
  // The reflected register whose CRC is crc.
  uint64_t ReflectedRegisterOf(uint64_t crc) const;
  // The byte as the reflected register takes it.
  uint8_t InByte(uint8_t b) const { return m_inBytes[b]; }
  // A: one zero byte, r * x^8 mod P.
  uint64_t ZeroStep(uint64_t r) const { return (r >> 8) ^ m_reflected[r & 0xFF]; }
  // A^-1 (Invertible() only).
  uint64_t Unstep(uint64_t r) const {
    const uint8_t n = m_inverseTop[r >> m_topShift];
    return (((r ^ m_reflected[n]) << 8) | n) & m_params.Mask();
  }
  // b(x) * h mod P, b a byte as a polynomial of degree < 8 (bit 7 its constant term).
  uint64_t MulByte(uint8_t b, uint64_t h) const {
    // The 72-bit product h * x^8 * b: its low 64 bits and the 8 above them.
    uint64_t low = 0, high = 0;
    for (int t = 0; t < 8; ++t) {
      const uint64_t take = 0 - uint64_t{(b >> t) & 1u};
      low ^= (h << (1 + t)) & take;
      high ^= (h >> (63 - t)) & take;
    }
    return ((low >> 8) | (high << 56)) ^ m_reflected[low & 0xFF];
  }
  // x^e mod P for e >= -64, as a reflected register.
  uint64_t XPow(int e) const;
  // a * b mod P, bit by bit: for the few products that start a chunk of positions.
  uint64_t Mul(uint64_t a, uint64_t b) const;
  // A^-k (r) by squaring (Invertible() only).
  uint64_t Unstep(uint64_t r, uint64_t k) const;

 private:
  // r * x mod P.
  uint64_t MulX(uint64_t r) const { return (r >> 1) ^ ((r & 1) != 0 ? m_reflectedPoly : 0); }

  CrcParameters m_params;
  uint64_t m_reflectedPoly;
  uint64_t m_initialPass;
  int m_topShift;  // the register's top byte (or all of it, below 8 bits) as an index
  // The plain pass's slices: [j][n] the register after byte n and j zero bytes from zero.
  std::array<std::array<uint64_t, 256>, 8> m_slices;
  std::array<uint64_t, 256> m_reflected;  // the reflected table, whatever the pass's form
  std::array<uint8_t, 256> m_inverseTop{};
  std::array<uint8_t, 256> m_inBytes;
  FoldConstants m_fold;  // of the reflected polynomial, for the folding pass where the processor has one
};

}  // namespace model
