// Any CRC of the Rocksoft model up to 128 bits wide (CRC-82/DARC): ModelCrc's plain pass and
// reflected register arithmetic on a 128-bit register.
//
// The same maths as ModelCrc.h with W up to 128: the reflected register r of the unreflected u
// steps as r' = (r >> 8) ^ T[(r ^ b) & 0xFF] whatever the width, so one 128-bit register serves
// widths 1 to 128 and the span search's key equation holds as it is. The plain pass slices eight
// bytes at a time through 32 KiB of tables (no folding: a constant of a polynomial past 64 bits
// does not fit PCLMULQDQ's 64-bit operands). ModelCrc stays the engine for 64 bits and fewer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/CrcParameters.h"

namespace model {

class WideCrc {
 public:
  // width 1 to 128.
  explicit WideCrc(const WideCrcParameters& params);

  const WideCrcParameters& Parameters() const { return m_params; }

  // The plain pass: a register in the pass's own form (reflected for refin, else the unreflected
  // register at the top of 128 bits), from Initial(), through Update, to Value.
  Wide Initial() const { return m_initialPass; }
  Wide Update(Wide reg, const uint8_t* p, size_t n) const;
  Wide Value(Wide reg) const;
  // The register of the pass's form whose Value is crc.
  Wide PassRegisterOf(Wide crc) const;
  Wide Step(Wide reg, uint8_t b) const {
    return m_params.refin ? (reg >> 8) ^ m_slices[0][static_cast<uint8_t>(reg ^ b)]
                          : (reg << 8) ^ m_slices[0][static_cast<uint8_t>(reg >> 120) ^ b];
  }

  // The reflected arithmetic modulo P, as ModelCrc's on W-bit registers.
  bool Invertible() const { return (m_params.poly & 1) != 0; }
  Wide ReflectedInitial() const { return ReflectWide(m_params.init, m_params.width); }
  Wide ReflectedRegisterOf(Wide crc) const;
  uint8_t InByte(uint8_t b) const { return m_inBytes[b]; }
  // r * x^8 mod P.
  Wide ZeroStep(Wide r) const { return (r >> 8) ^ m_reflected[static_cast<uint8_t>(r)]; }
  // Its inverse (Invertible() only).
  Wide Unstep(Wide r) const {
    const uint8_t n = m_inverseTop[static_cast<uint8_t>(r >> m_topShift)];
    return (((r ^ m_reflected[n]) << 8) | n) & m_mask;
  }
  // b(x) * h * x^8 mod P, b a byte as a polynomial of degree < 8 (bit 7 its constant term).
  Wide MulByte(uint8_t b, Wide h) const {
    // The 136-bit product h * x^8 * b in three words: bits 0-63, 64-127 and the 8 above. Kept in
    // 64-bit words, as 128-bit shifts would take three instructions each.
    const auto hl = static_cast<uint64_t>(h), hh = static_cast<uint64_t>(h >> 64);
    uint64_t l = 0, m = 0, top = 0;
    for (int t = 0; t < 8; ++t) {
      const uint64_t take = 0 - uint64_t{(b >> t) & 1u};
      const int s = 1 + t;
      l ^= (hl << s) & take;
      m ^= ((hh << s) | (hl >> (64 - s))) & take;
      top ^= (hh >> (64 - s)) & take;
    }
    const Wide low = Wide{m} << 64 | l;
    return ((low >> 8) | (Wide{top} << 120)) ^ m_reflected[static_cast<uint8_t>(l)];
  }
  // x^e mod P for e >= -128, as a reflected register.
  Wide XPow(int e) const;
  // a * b mod P, bit by bit.
  Wide Mul(Wide a, Wide b) const;
  // A^-k (r) by squaring (Invertible() only).
  Wide Unstep(Wide r, uint64_t k) const;

 private:
  Wide MulX(Wide r) const { return (r >> 1) ^ ((r & 1) != 0 ? m_reflectedPoly : 0); }

  WideCrcParameters m_params;
  Wide m_mask;
  Wide m_reflectedPoly;
  Wide m_initialPass;
  int m_topShift;  // the register's top byte (or all of it, below 8 bits) as an index
  // The plain pass's slices: [j][n] the register after byte n and j zero bytes from zero.
  std::array<std::array<Wide, 256>, 8> m_slices;
  std::array<Wide, 256> m_reflected;  // the reflected table, whatever the pass's form
  std::array<uint8_t, 256> m_inverseTop{};
  std::array<uint8_t, 256> m_inBytes;
};

// The catalogue's models wider than 64 bits (CRC-82/DARC), with their check values.
std::span<const WideCrcParameters> WideCrcCatalogue();
// The one of that name, case ignored; nothing if there is none.
const WideCrcParameters* FindWideCrcModel(std::string_view name);

}  // namespace model
