// Arithmetic modulo a number from 2 to 2^32: the sums of Fletcher's family and their span keys.
#pragma once

#include <cstdint>

namespace model {

class Residues {
 public:
  // modulus from 2 to 2^32. A power of two reduces by a mask; any other by Barrett's method with
  // floor(2^64 / modulus), which leaves a remainder below twice the modulus (one subtraction):
  // a 64-bit division costs 25 to 40 cycles, the product and subtraction about 5.
  explicit Residues(uint64_t modulus)
      : m_qwModulus(modulus),
        m_bPowerOfTwo((modulus & (modulus - 1)) == 0),
        m_qwFactor(m_bPowerOfTwo ? 0 : ~uint64_t{0} / modulus) {}

  uint64_t Modulus() const { return m_qwModulus; }

  // x mod the modulus, for any x.
  uint64_t Reduce(uint64_t x) const {
    if (m_bPowerOfTwo) return x & (m_qwModulus - 1);
    __extension__ typedef unsigned __int128 Product;
    const auto q = static_cast<uint64_t>((Product{x} * m_qwFactor) >> 64);
    const uint64_t r = x - q * m_qwModulus;
    return r >= m_qwModulus ? r - m_qwModulus : r;
  }
  // a + b, a - b and a * b for residues a and b (below the modulus, so below 2^32).
  uint64_t Add(uint64_t a, uint64_t b) const {
    const uint64_t s = a + b;
    return s >= m_qwModulus ? s - m_qwModulus : s;
  }
  uint64_t Sub(uint64_t a, uint64_t b) const { return a >= b ? a - b : a + (m_qwModulus - b); }
  uint64_t Mul(uint64_t a, uint64_t b) const { return Reduce(a * b); }
  uint64_t Negate(uint64_t a) const { return a == 0 ? 0 : m_qwModulus - a; }

 private:
  uint64_t m_qwModulus;
  bool m_bPowerOfTwo;
  uint64_t m_qwFactor;  // floor((2^64 - 1) / modulus): equal to floor(2^64 / modulus) for a modulus not a power of two
};

}  // namespace model
