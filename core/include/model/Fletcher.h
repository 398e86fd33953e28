// Fletcher's checksums and Adler-32: a sum of the words and a sum of those sums, both modulo M,
// packed into one value; their parameters, the catalogue and the plain pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/Residues.h"
#include "model/Words.h"

namespace model {

// For words d_0 .. d_(n-1): A = initA + sum d_i, B = initB + sum of A after each word, both mod M,
// so B = initB + n * initA + sum (n - i) * d_i. The value packs B into the high half and A into the
// low one (swapped with bSwap), then adds addout half by half, each half mod M.
struct FletcherParameters {
  std::string name;
  int width = 16;        // the packed value's bits: even, 2 to 64; each sum takes half
  uint64_t modulus = 0;  // 0: 2^(width / 2); else from 2 to 2^(width / 2)
  uint64_t initA = 0;    // below the modulus (Adler-32: 1)
  uint64_t initB = 0;    // below the modulus; the same as adding it to addout's B half
  uint64_t addout = 0;   // packed as the value is, each half below the modulus
  bool bSwap = false;    // A in the high half
  WordOptions words{};
  uint64_t check = 0;  // the value of "123456789" (catalogue entries)

  bool operator==(const FletcherParameters&) const = default;

  int HalfBits() const { return width / 2; }
  uint64_t Modulus() const { return modulus != 0 ? modulus : uint64_t{1} << HalfBits(); }
  uint64_t Mask() const { return width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
  int Bytes() const { return (width + 7) / 8; }   // the bytes a stored value takes
  int Digits() const { return (width + 3) / 4; }  // the hexadecimal digits a value prints with
};

// Whether the parameters make a Fletcher sum; a message saying what is wrong otherwise.
std::optional<std::string> CheckFletcherParameters(const FletcherParameters& params);

class Fletcher {
 public:
  struct Sums {
    uint64_t a = 0;
    uint64_t b = 0;
    bool operator==(const Sums&) const = default;
  };

  // params must pass CheckFletcherParameters.
  explicit Fletcher(const FletcherParameters& params);

  const FletcherParameters& Parameters() const { return m_params; }
  const Residues& Modulo() const { return m_mod; }

  Sums Initial() const { return {m_params.initA, m_params.initB}; }
  // The sums after the n / word bytes whole words at p; a last partial word is left out, so a pass
  // split into several updates must split at word boundaries. AVX2 where the processor has it.
  Sums Update(Sums sums, const uint8_t* p, size_t n) const;
  // After one word at p.
  Sums Step(Sums sums, const uint8_t* p) const {
    const uint64_t a = m_mod.Add(sums.a, Word(p));
    return {a, m_mod.Add(sums.b, a)};
  }
  // The packed value, addout added.
  uint64_t Value(Sums sums) const;
  // The sums whose value is value: none when value has bits past the width or a half is not below
  // the modulus (no sums give it).
  std::optional<Sums> SumsOf(uint64_t value) const;

  // The word at p as a residue (a signed word's negative value taken mod M).
  uint64_t Word(const uint8_t* p) const {
    const uint64_t v = ReadWord(m_params.words, p);
    if (!m_params.words.bSigned || (v & m_qwSignBit) == 0) return ReduceWord(v);
    return m_mod.Sub(ReduceWord(v), m_qwWordRange);
  }
  int ValueBytes() const { return m_params.Bytes(); }

 private:
  // v mod M for a word; most words are already below a modulus as wide as they are.
  uint64_t ReduceWord(uint64_t v) const { return v < m_mod.Modulus() ? v : m_mod.Reduce(v); }

  FletcherParameters m_params;
  Residues m_mod;
  uint64_t m_qwSignBit;     // a word's top bit
  uint64_t m_qwWordRange;   // 2^(word bits) mod M: what a negative word lacks
  uint64_t m_qwHighFactor;  // 2^32 mod M: the weight of an 8-byte word's high half
  uint64_t m_qwBias;        // 2^(word bits - 1) mod M: signed words are summed with their top bit flipped
};

// Fletcher-16, -32 and -64 (words of 1, 2 and 4 bytes, little-endian, modulus 2^(width/2) - 1) and
// Adler-32 (bytes, modulus 65521, A from 1), with their check values.
std::span<const FletcherParameters> FletcherCatalogue();
// The entry of that name, case ignored; nothing if there is none.
const FletcherParameters* FindFletcherModel(std::string_view name);

}  // namespace model
