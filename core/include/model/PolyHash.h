// Polynomial hashes over words: h = h * f + d mod 2^w (djb2, sdbm and their kind) and the FNV
// hashes, which mix each word in by XOR; their parameters, named hashes and the plain pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/Words.h"

namespace model {

// How a word d enters the hash h, all mod 2^width.
enum class PolyHashForm {
  MultiplyAdd,  // h * f + d: djb2, sdbm, delsum's polyhash
  MultiplyXor,  // (h * f) ^ d: FNV-1
  XorMultiply,  // (h ^ d) * f: FNV-1a
};

struct PolyHashParameters {
  std::string name;
  int width = 32;  // 8 to 64
  PolyHashForm form = PolyHashForm::MultiplyAdd;
  uint64_t factor = 0;
  uint64_t init = 0;
  uint64_t addout = 0;  // added to the hash at the end
  WordOptions words{};  // a signed word is sign-extended before it is taken mod 2^width
  uint64_t check = 0;   // the value of "123456789" (named hashes)

  bool operator==(const PolyHashParameters&) const = default;

  uint64_t Mask() const { return width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
  int Bytes() const { return (width + 7) / 8; }   // the bytes a stored value takes
  int Digits() const { return (width + 3) / 4; }  // the hexadecimal digits a value prints with
};

// Whether the parameters make a hash; a message saying what is wrong otherwise.
std::optional<std::string> CheckPolyHashParameters(const PolyHashParameters& params);

// How FindPolyHashSpans searches a hash's spans (FamilySpans.h says what each costs).
enum class PolyHashSearch {
  Keys,       // h * f + d with f odd: prefix keys and a join, O(n + matches)
  Window,     // h * f + d with f even: f^L = 0 mod 2^w, so only a span's last L words count
  Quadratic,  // the FNV forms: every start hashed forward, O(n^2)
};

class PolyHash {
 public:
  // params must pass CheckPolyHashParameters.
  explicit PolyHash(const PolyHashParameters& params);

  const PolyHashParameters& Parameters() const { return m_params; }
  PolyHashSearch Search() const;

  uint64_t Initial() const { return m_params.init; }
  // The hash after the n / word bytes whole words at p; a last partial word is left out, so a
  // pass split into several updates must split at word boundaries.
  uint64_t Update(uint64_t h, const uint8_t* p, size_t n) const;
  // After one word at p.
  uint64_t Step(uint64_t h, const uint8_t* p) const { return Mix(h, Word(p)); }
  uint64_t Mix(uint64_t h, uint64_t d) const {
    switch (m_params.form) {
      case PolyHashForm::MultiplyAdd: return (h * m_params.factor + d) & m_qwMask;
      case PolyHashForm::MultiplyXor: return ((h * m_params.factor) ^ d) & m_qwMask;
      default: return ((h ^ d) * m_params.factor) & m_qwMask;
    }
  }
  // The value, addout added.
  uint64_t Value(uint64_t h) const { return (h + m_params.addout) & m_qwMask; }
  // The hash whose value is value; none when value has bits past the width.
  std::optional<uint64_t> HashOf(uint64_t value) const {
    if ((value & ~m_qwMask) != 0) return std::nullopt;
    return (value - m_params.addout) & m_qwMask;
  }
  // The word at p mod 2^width (a signed word sign-extended first).
  uint64_t Word(const uint8_t* p) const { return ReadSignedWord(m_params.words, p) & m_qwMask; }
  int ValueBytes() const { return m_params.Bytes(); }

 private:
  PolyHashParameters m_params;
  uint64_t m_qwMask;
  uint64_t m_powers[4];  // f^1 .. f^4: MultiplyAdd takes four words a step
};

// x^-1 mod 2^64 for an odd x (Newton's iteration: each step doubles the bits that are right).
uint64_t InverseOdd(uint64_t x);

// djb2, sdbm, FNV-1 and FNV-1a of 32 and 64 bits over bytes, with their check values.
std::span<const PolyHashParameters> PolyHashCatalogue();
// The hash of that name, case ignored; nothing if there is none.
const PolyHashParameters* FindPolyHashModel(std::string_view name);

}  // namespace model
