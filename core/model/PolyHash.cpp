// Polynomial hashes: the checks of their parameters, the plain pass and the named hashes.
#include "model/PolyHash.h"

#include <algorithm>
#include <cctype>

namespace model {

namespace {

using Form = PolyHashForm;

const PolyHashParameters kModels[] = {
    {"djb2", 32, Form::MultiplyAdd, 33, 5381, 0, {}, 0x35cdbb82},
    {"sdbm", 32, Form::MultiplyAdd, 65599, 0, 0, {}, 0x68a07035},
    {"FNV-1/32", 32, Form::MultiplyXor, 0x01000193, 0x811c9dc5, 0, {}, 0x24148816},
    {"FNV-1a/32", 32, Form::XorMultiply, 0x01000193, 0x811c9dc5, 0, {}, 0xbb86b11c},
    {"FNV-1/64", 64, Form::MultiplyXor, 0x100000001b3, 0xcbf29ce484222325, 0, {}, 0xa72ffc362bf916d6},
    {"FNV-1a/64", 64, Form::XorMultiply, 0x100000001b3, 0xcbf29ce484222325, 0, {}, 0x06d5573923c6cdfc},
};

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<std::string> CheckPolyHashParameters(const PolyHashParameters& params) {
  if (params.width < 8 || params.width > 64) return "width " + std::to_string(params.width) + " is not from 8 to 64";
  for (const uint64_t value : {params.factor, params.init, params.addout}) {
    if ((value & ~params.Mask()) != 0) return "a parameter has more bits than width=" + std::to_string(params.width);
  }
  const int b = params.words.bytes;
  if (b != 1 && b != 2 && b != 4 && b != 8) return "a word has 1, 2, 4 or 8 bytes";
  return std::nullopt;
}

uint64_t InverseOdd(uint64_t x) {
  uint64_t y = x;  // right in the low 3 bits: x * x = 1 mod 8 for odd x
  for (int i = 0; i < 5; ++i) y *= 2 - x * y;
  return y;
}

PolyHash::PolyHash(const PolyHashParameters& params) : m_params(params), m_qwMask(params.Mask()) {
  m_powers[0] = params.factor;
  for (int i = 1; i < 4; ++i) m_powers[i] = m_powers[i - 1] * params.factor;
}

PolyHashSearch PolyHash::Search() const {
  if (m_params.form != PolyHashForm::MultiplyAdd) return PolyHashSearch::Quadratic;
  return (m_params.factor & 1) != 0 ? PolyHashSearch::Keys : PolyHashSearch::Window;
}

uint64_t PolyHash::Update(uint64_t h, const uint8_t* p, size_t n) const {
  const auto step = static_cast<size_t>(m_params.words.bytes);
  const size_t words = n / step;
  size_t i = 0;
  if (m_params.form == PolyHashForm::MultiplyAdd) {
    // Four words a round: h f^4 + d0 f^3 + d1 f^2 + d2 f + d3, one product on the chain where
    // word by word takes four (a multiply is 3 cycles of latency).
    for (; i + 4 <= words; i += 4, p += 4 * step) {
      h = h * m_powers[3] + Word(p) * m_powers[2] + Word(p + step) * m_powers[1] + Word(p + 2 * step) * m_powers[0] +
          Word(p + 3 * step);
    }
    h &= m_qwMask;
  }
  for (; i < words; ++i, p += step) h = Step(h, p);
  return h;
}

std::span<const PolyHashParameters> PolyHashCatalogue() { return kModels; }

const PolyHashParameters* FindPolyHashModel(std::string_view name) {
  for (const PolyHashParameters& params : kModels) {
    if (SameName(name, params.name)) return &params;
  }
  return nullptr;
}

}  // namespace model
