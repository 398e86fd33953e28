// CRCs up to 128 bits: tables, the plain pass by slicing eight bytes at a time, powers of x, and the wide catalogue.
#include "model/WideCrc.h"

#include <algorithm>
#include <cctype>

#include "Power.h"

namespace model {

namespace {

// Runs CRCs of up to 128 bits over bytes and does arithmetic on their registers. The constructor
// builds the tables Update reads, and a pass goes from an initial register through Update, in one
// or more pieces, to Value. The pass register is reflected and low-aligned for refin, else aligned
// to bit 127, while XPow, Mul and Unstep take the reflected form alone, so convert before mixing
// them.
constexpr Wide Make(uint64_t high, uint64_t low) { return Wide{high} << 64 | low; }

const WideCrcParameters kModels[] = {
    {"CRC-82/DARC", 82, Make(0x308c, 0x0111011401440411), 0, true, true, 0, Make(0x9ea8, 0x3f625023801fd612)},
};

uint64_t LoadLittle(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

uint64_t LoadBig(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// Names of different length compare unequal, and the casts keep toupper defined for negative
// chars.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

WideCrc::WideCrc(const WideCrcParameters& params)
    : m_params(params), m_mask(params.Mask()), m_reflectedPoly(ReflectWide(params.poly, params.width)) {
  const int w = params.width;
  for (uint32_t n = 0; n < 256; ++n) {
    Wide r = n;
    for (int k = 0; k < 8; ++k) r = MulX(r);
    m_reflected[n] = r;
    m_inBytes[n] = params.refin ? static_cast<uint8_t>(n) : static_cast<uint8_t>(Reflect(n, 8));
  }
  // Maps an entry's top bits back to its index; for w = 5 the shift is 0 and 32 entries are
  // filled.
  const int top = w < 8 ? w : 8;
  m_topShift = w - top;
  for (uint32_t n = 0; n < (1u << top); ++n)
    m_inverseTop[static_cast<uint8_t>(m_reflected[n] >> m_topShift)] = static_cast<uint8_t>(n);

  if (params.refin) {
    m_slices[0] = m_reflected;
    // Table j holds byte n followed by j zero bytes, each built by pushing one more zero byte
    // through the table before.
    for (int j = 1; j < 8; ++j)
      for (uint32_t n = 0; n < 256; ++n)
        m_slices[j][n] = (m_slices[j - 1][n] >> 8) ^ m_slices[0][static_cast<uint8_t>(m_slices[j - 1][n])];
    m_initialPass = ReflectedInitial();
  } else {
    // Aligning P to bit 127 lets one loop serve every width: 82 bits shift up by 46.
    const Wide topPoly = params.poly << (128 - w);
    for (uint32_t n = 0; n < 256; ++n) {
      Wide r = Wide{n} << 120;
      for (int k = 0; k < 8; ++k) r = (r << 1) ^ ((r >> 127) != 0 ? topPoly : 0);
      m_slices[0][n] = r;
    }
    for (int j = 1; j < 8; ++j)
      for (uint32_t n = 0; n < 256; ++n)
        m_slices[j][n] = (m_slices[j - 1][n] << 8) ^ m_slices[0][static_cast<uint8_t>(m_slices[j - 1][n] >> 120)];
    m_initialPass = params.init << (128 - w);
  }
}

Wide WideCrc::Update(Wide reg, const uint8_t* p, size_t n) const {
  const auto& t = m_slices;
  const auto byte = [](uint64_t v, int i) { return static_cast<uint8_t>(v >> (8 * i)); };
  if (m_params.refin) {
    // The eight bytes enter the low 64 bits; the high ones move down past them.
    for (; n >= 8; n -= 8, p += 8) {
      // The first byte lands lowest and has seven more to pass, hence t[7]; the eighth takes t[0].
      const uint64_t r = static_cast<uint64_t>(reg) ^ LoadLittle(p);
      reg = (reg >> 64) ^ t[7][byte(r, 0)] ^ t[6][byte(r, 1)] ^ t[5][byte(r, 2)] ^ t[4][byte(r, 3)] ^ t[3][byte(r, 4)] ^
            t[2][byte(r, 5)] ^ t[1][byte(r, 6)] ^ t[0][byte(r, 7)];
    }
  } else {
    for (; n >= 8; n -= 8, p += 8) {
      const uint64_t r = static_cast<uint64_t>(reg >> 64) ^ LoadBig(p);
      reg = (reg << 64) ^ t[7][byte(r, 7)] ^ t[6][byte(r, 6)] ^ t[5][byte(r, 5)] ^ t[4][byte(r, 4)] ^ t[3][byte(r, 3)] ^
            t[2][byte(r, 2)] ^ t[1][byte(r, 1)] ^ t[0][byte(r, 0)];
    }
  }
  for (; n > 0; --n) reg = Step(reg, *p++);
  return reg;
}

Wide WideCrc::Value(Wide reg) const {
  const int w = m_params.width;
  const Wide u = m_params.refin ? ReflectWide(reg, w) : reg >> (128 - w);
  return (m_params.refout ? ReflectWide(u, w) : u) ^ m_params.xorout;
}

// Undoes Value's steps in reverse: xorout came last, so it goes first.
Wide WideCrc::PassRegisterOf(Wide crc) const {
  const int w = m_params.width;
  const Wide v = (crc ^ m_params.xorout) & m_mask;
  const Wide u = m_params.refout ? ReflectWide(v, w) : v;
  return m_params.refin ? ReflectWide(u, w) : u << (128 - w);
}

// A reflected output already is the reflected register once xorout is removed.
Wide WideCrc::ReflectedRegisterOf(Wide crc) const {
  const Wide v = (crc ^ m_params.xorout) & m_mask;
  return m_params.refout ? v : ReflectWide(v, m_params.width);
}

// In reflected form bit w - 1 is x^0, so for w = 82 XPow(8) is bit 73. A negative e divides by x,
// which needs P's constant term to be 1.
Wide WideCrc::XPow(int e) const {
  const int w = m_params.width;
  Wide r = Wide{1} << (w - 1);
  for (; e > 0; --e) r = MulX(r);
  for (; e < 0; ++e) {
    // The inverse of r -> r * x: the top bit of the product tells whether P was added.
    const Wide carry = (r >> (w - 1)) & 1;
    r = (((r ^ (carry != 0 ? m_reflectedPoly : 0)) << 1) | carry) & m_mask;
  }
  return r;
}

Wide WideCrc::Mul(Wide a, Wide b) const {
  // Bit i of a stands for x^(W-1-i): from x^0 up, b runs through b * x^j.
  Wide r = 0;
  for (int i = m_params.width - 1; i >= 0; --i) {
    if (((a >> i) & 1) != 0) r ^= b;
    b = MulX(b);
  }
  return r;
}

// Each zero byte multiplies the register by x^8, so going back k of them takes k factors of x^-8.
Wide WideCrc::Unstep(Wide r, uint64_t k) const {
  return MulPower(r, XPow(-8), k, [this](Wide a, Wide b) { return Mul(a, b); });
}

// CRC reversal keeps pointers to these entries in its candidates, so the table must have static
// storage.
std::span<const WideCrcParameters> WideCrcCatalogue() { return kModels; }

const WideCrcParameters* FindWideCrcModel(std::string_view name) {
  for (const WideCrcParameters& params : kModels) {
    if (SameName(name, params.name)) return &params;
  }
  return nullptr;
}

}  // namespace model
