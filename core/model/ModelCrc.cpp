// Any CRC model's tables, its plain pass by slicing eight bytes at a time, and its powers of x.
#include "model/ModelCrc.h"

#include "Power.h"
#include "model/ModelFold.h"

namespace model {

namespace {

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

}  // namespace

// Both forms start from m_reflected, whose entry n is the register that byte n leaves after eight
// MulX steps. The pass tables in m_slices are then built in the form refin calls for, with
// m_initialPass in that same form.
ModelCrc::ModelCrc(const CrcParameters& params)
    : m_params(params), m_reflectedPoly(Reflect(params.poly, params.width)) {
  const int w = params.width;
  for (uint32_t n = 0; n < 256; ++n) {
    uint64_t r = n;
    for (int k = 0; k < 8; ++k) r = MulX(r);
    m_reflected[n] = r;
    m_inBytes[n] = params.refin ? static_cast<uint8_t>(n) : static_cast<uint8_t>(Reflect(n, 8));
  }
  // Maps the top bits of a table entry back to its index. A width below 8 has only w such bits:
  // for w = 5, top is 5, the shift 0 and 32 entries are inverted; for w = 16, top is 8 and the
  // shift 8.
  const int top = w < 8 ? w : 8;
  m_topShift = w - top;
  for (uint32_t n = 0; n < (1u << top); ++n) m_inverseTop[m_reflected[n] >> m_topShift] = static_cast<uint8_t>(n);

  if (params.refin) {
    m_slices[0] = m_reflected;
    // m_slices[j][n] is byte n followed by j zero bytes, each level taking the one before through
    // one more zero byte.
    for (int j = 1; j < 8; ++j)
      for (uint32_t n = 0; n < 256; ++n)
        m_slices[j][n] = (m_slices[j - 1][n] >> 8) ^ m_slices[0][m_slices[j - 1][n] & 0xFF];
    m_initialPass = ReflectedInitial();
  } else {
    // Unreflected registers sit at the top of the 64 bits, so one loop serves every width: a
    // 16-bit polynomial moves up by 48. Value and PassRegisterOf shift by the same 64 - w.
    const uint64_t topPoly = params.poly << (64 - w);
    for (uint32_t n = 0; n < 256; ++n) {
      uint64_t r = uint64_t{n} << 56;
      for (int k = 0; k < 8; ++k) r = (r << 1) ^ ((r >> 63) ? topPoly : 0);
      m_slices[0][n] = r;
    }
    for (int j = 1; j < 8; ++j)
      for (uint32_t n = 0; n < 256; ++n)
        m_slices[j][n] = (m_slices[j - 1][n] << 8) ^ m_slices[0][m_slices[j - 1][n] >> 56];
    m_initialPass = params.init << (64 - w);
  }
  m_fold = MakeFoldConstants(m_reflectedPoly);
}

uint64_t ModelCrc::Update(uint64_t reg, const uint8_t* p, size_t n) const {
  const auto& t = m_slices;
  if (n >= 256) {
    // Folded in the reflected form, whatever the pass's form; the rest in the pass's form.
    const int w = m_params.width;
    uint8_t last[16];
    const size_t folded =
        ChosenFold()(m_fold, m_params.refin ? reg : Reflect(reg >> (64 - w), w), p, n, !m_params.refin, last);
    // The kernel leaves 16 bytes that stand for all it took, run here from a zero register. Fewer
    // than 16 bytes then remain, so the call below cannot fold again. With folded = 0 nothing was
    // consumed and the tables take everything.
    if (folded != 0) {
      uint64_t r = 0;
      for (const uint8_t b : last) r = (r >> 8) ^ m_reflected[(r ^ b) & 0xFF];
      return Update(m_params.refin ? r : Reflect(r, w) << (64 - w), p + folded, n - folded);
    }
  }
  if (m_params.refin) {
    for (; n >= 8; n -= 8, p += 8) {
      const uint64_t r = reg ^ LoadLittle(p);
      // The first byte in memory has seven more after it in the block, hence t[7]; the last has
      // none, hence t[0].
      reg = t[7][r & 0xFF] ^ t[6][(r >> 8) & 0xFF] ^ t[5][(r >> 16) & 0xFF] ^ t[4][(r >> 24) & 0xFF] ^
            t[3][(r >> 32) & 0xFF] ^ t[2][(r >> 40) & 0xFF] ^ t[1][(r >> 48) & 0xFF] ^ t[0][r >> 56];
    }
  } else {
    for (; n >= 8; n -= 8, p += 8) {
      const uint64_t r = reg ^ LoadBig(p);
      reg = t[7][r >> 56] ^ t[6][(r >> 48) & 0xFF] ^ t[5][(r >> 40) & 0xFF] ^ t[4][(r >> 32) & 0xFF] ^
            t[3][(r >> 24) & 0xFF] ^ t[2][(r >> 16) & 0xFF] ^ t[1][(r >> 8) & 0xFF] ^ t[0][r & 0xFF];
    }
  }
  for (; n > 0; --n) reg = Step(reg, *p++);
  return reg;
}

uint64_t ModelCrc::Value(uint64_t reg) const {
  const int w = m_params.width;
  // u is the unreflected remainder whichever way the pass ran, so refout alone decides the last
  // reflection.
  const uint64_t u = m_params.refin ? Reflect(reg, w) : reg >> (64 - w);
  return (m_params.refout ? Reflect(u, w) : u) ^ m_params.xorout;
}

// Undoes Value step by step, last first. Bits of crc above the width are masked off.
uint64_t ModelCrc::PassRegisterOf(uint64_t crc) const {
  const int w = m_params.width;
  const uint64_t v = (crc ^ m_params.xorout) & m_params.Mask();
  const uint64_t u = m_params.refout ? Reflect(v, w) : v;
  return m_params.refin ? Reflect(u, w) : u << (64 - w);
}

uint64_t ModelCrc::ReflectedRegisterOf(uint64_t crc) const {
  const uint64_t v = (crc ^ m_params.xorout) & m_params.Mask();
  return m_params.refout ? v : Reflect(v, m_params.width);
}

uint64_t ModelCrc::XPow(int e) const {
  const int w = m_params.width;
  uint64_t r = uint64_t{1} << (w - 1);
  for (; e > 0; --e) r = MulX(r);
  // Relies on P having its x^0 term, which sets the top bit whenever P was added. With width 8 and
  // reflected polynomial 0xE0, 0x01 times x is 0xE0; back again, carry is 1, 0xE0 ^ 0xE0 is 0, and
  // the shifted-in carry restores 0x01.
  for (; e < 0; ++e) {
    // The inverse of r -> r * x: the top bit of the product tells whether P was added.
    const uint64_t carry = (r >> (w - 1)) & 1;
    r = (((r ^ (carry ? m_reflectedPoly : 0)) << 1) | carry) & m_params.Mask();
  }
  return r;
}

uint64_t ModelCrc::Mul(uint64_t a, uint64_t b) const {
  // Bit i of a stands for x^(W-1-i): from x^0 up, b runs through b * x^j.
  uint64_t r = 0;
  for (int i = m_params.width - 1; i >= 0; --i) {
    if (((a >> i) & 1) != 0) r ^= b;
    b = MulX(b);
  }
  return r;
}

// A zero byte multiplies the register by x^8, so k factors of x^-8 take k zero bytes back.
uint64_t ModelCrc::Unstep(uint64_t r, uint64_t k) const {
  return MulPower(r, XPow(-8), k, [this](uint64_t a, uint64_t b) { return Mul(a, b); });
}

}  // namespace model
