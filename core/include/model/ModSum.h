// One accumulator over elements of 1, 2, 4 or 8 bytes, signed or not, modulo 2^bits, a given modulus, or in one's
// complement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ByteOrder.h"

namespace model {

struct ModSumParameters {
  int accumulatorBits = 16;  // 8, 16, 32 or 64
  int elementBytes = 1;      // 1, 2, 4 or 8
  bool bBigEndian = false;   // the elements' byte order, and a stored value's unless storedBigEndian says
  uint64_t modulus = 0;      // 0: 2^accumulatorBits; else at least 2, below 2^accumulatorBits
  bool bNegate = false;      // the checksum is the sum's negation: the block and it sum to 0
  uint64_t init = 0;         // added to the sum before the negation; below the modulus
  bool bSigned = false;      // elements are two's complement: a negative one adds its value mod the modulus
  std::optional<bool> storedBigEndian{};  // a stored value's byte order, where it differs from the elements'
  // One's complement (RFC 1071): end-around carry, so a sum is 2^bits - 1 where a remainder would be 0 (0 only
  // for a block of zeros), and the negation is the complement of the bits.
  bool bOnesComplement = false;

  bool operator==(const ModSumParameters&) const = default;
};

class ModSum {
 public:
  explicit ModSum(const ModSumParameters& params)
      : m_params(params),
        m_mask(params.accumulatorBits == 64 ? ~uint64_t{0} : (uint64_t{1} << params.accumulatorBits) - 1),
        m_qwElementRange(ElementRange()) {}

  const ModSumParameters& Parameters() const { return m_params; }
  int ValueBytes() const { return m_params.accumulatorBits / 8; }

  // The element at p, reduced.
  uint64_t Element(const uint8_t* p) const {
    const uint64_t v = Load(p, m_params.elementBytes);
    if (!m_params.bSigned || (v >> (8 * m_params.elementBytes - 1)) == 0) return Reduce(v);
    return Add(Reduce(v), Negate(m_qwElementRange));  // v - 2^(element bits)
  }
  uint64_t Add(uint64_t a, uint64_t b) const {
    if (m_params.bOnesComplement) return a > m_mask - b ? a - (m_mask - b) : a + b;
    if (m_params.modulus == 0) return (a + b) & m_mask;
    return a >= m_params.modulus - b ? a - (m_params.modulus - b) : a + b;
  }
  uint64_t Negate(uint64_t a) const {
    if (m_params.bOnesComplement) return m_mask - a;
    if (m_params.modulus == 0) return (0 - a) & m_mask;
    return a == 0 ? 0 : m_params.modulus - a;
  }
  // The checksum of a sum, and the sum of a checksum (none for a value out of range).
  uint64_t Value(uint64_t sum) const {
    const uint64_t total = Add(sum, m_params.init);
    return m_params.bNegate ? Negate(total) : total;
  }
  std::optional<uint64_t> SumOf(uint64_t value) const {
    if (value > m_mask || (m_params.modulus != 0 && value >= m_params.modulus)) return std::nullopt;
    return Add(m_params.bNegate ? Negate(value) : value, Negate(m_params.init));
  }
  // The sum of the n / elementBytes whole elements at p (init is Value's).
  uint64_t Sum(const uint8_t* p, size_t n) const {
    uint64_t sum = 0;
    for (size_t i = 0; i + m_params.elementBytes <= n; i += m_params.elementBytes) sum = Add(sum, Element(p + i));
    return sum;
  }
  // A stored value at p, in the accumulator's bytes.
  uint64_t Stored(const uint8_t* p) const {
    return LoadWord(p, ValueBytes(), m_params.storedBigEndian.value_or(m_params.bBigEndian));
  }

 private:
  uint64_t Load(const uint8_t* p, int bytes) const { return LoadWord(p, bytes, m_params.bBigEndian); }
  uint64_t Reduce(uint64_t v) const {
    if (m_params.bOnesComplement) {
      if (m_mask == ~uint64_t{0} || v <= m_mask) return v;
      const uint64_t r = v % m_mask;  // an element wider than the sum folds in with its carries
      return r == 0 ? m_mask : r;
    }
    return m_params.modulus == 0 ? v & m_mask : v % m_params.modulus;
  }
  // 2^(element bits), reduced: what a negative element's unsigned value is above its own.
  uint64_t ElementRange() const {
    if (m_params.elementBytes < 8) return Reduce(uint64_t{1} << (8 * m_params.elementBytes));
    return m_params.modulus == 0 && !m_params.bOnesComplement ? 0 : Add(Reduce(~uint64_t{0}), Reduce(1));
  }

  ModSumParameters m_params;
  uint64_t m_mask;
  uint64_t m_qwElementRange;
};

}  // namespace model
