// GF(2)[x] arithmetic: products, division, Barrett reduction and the half-GCD.
#include "reverse/Gf2Poly.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

#include "cpu/Dispatch.h"
#if defined(__x86_64__)
#include "reverse/Gf2PolyX86.h"
#endif

namespace reverse {
namespace {

// Below this many words the base case multiplies directly: an 8,388,608-bit product took 370 ms
// with 16, 346 ms with 32 and 513 ms with 64 (VPCLMULQDQ base case, this machine).
constexpr size_t kKaratsubaWords = 32;
// Quotients of at most this many bits are taken bit by bit (a pass over the divisor each); longer
// ones through the inverse series, whose cost is a few products of the quotient's size.
constexpr int64_t kSchoolbookQuotientBits = 2048;
// The half-GCD recursion ends in plain Euclid steps at this degree: the GCD of two 524,288-bit
// polynomials took 89 ms with 128, 113 ms with 256 and 149 ms with 1,024.
constexpr int64_t kHalfGcdLeafBits = 128;

// The base case: a * b into out[0, na + nb), overwritten.
using Gf2MulBaseFn = void (*)(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out);
void Gf2MulBasePortable(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out);

constexpr cpu::Variant<Gf2MulBaseFn> kMulBases[] = {
#if defined(__x86_64__)
    {cpu::kVpclmul, x86::Gf2MulBaseVpclmul},
    {cpu::kPclmul, x86::Gf2MulBasePclmul},
#endif
    {0, Gf2MulBasePortable},
};
cpu::Dispatched<Gf2MulBaseFn> mulBase{cpu::ChooseVariant<kMulBases>};

// The 128-bit carry-less product of two words, by 4-bit windows of b over a's low 61 bits (whose
// multiples by 0..15 fit a word), then a's top three bits one by one.
void ClmulPortable(uint64_t a, uint64_t b, uint64_t& lo, uint64_t& hi) {
  const uint64_t low = a & (~uint64_t{0} >> 3);
  uint64_t table[16];
  table[0] = 0;
  for (int j = 1; j < 16; ++j) table[j] = (j & 1) ? table[j - 1] ^ low : table[j / 2] << 1;
  lo = table[b & 15];
  hi = 0;
  for (int i = 4; i < 64; i += 4) {
    const uint64_t t = table[(b >> i) & 15];
    lo ^= t << i;
    hi ^= t >> (64 - i);
  }
  for (int t = 61; t < 64; ++t) {
    if ((a >> t) & 1) {
      lo ^= b << t;
      hi ^= b >> (64 - t);
    }
  }
}

// out[0, 2n) = a * b for n-word a and b; scratch holds 4n words more than the recursion's own.
void Karatsuba(const uint64_t* a, const uint64_t* b, size_t n, uint64_t* out, uint64_t* scratch, Gf2MulBaseFn base) {
  if (n <= kKaratsubaWords) {
    base(a, n, b, n, out);
    return;
  }
  // The low half a whole number of the base case's 8-word blocks.
  const size_t h = ((n + 1) / 2 + 7) / 8 * 8, l = n - h;
  Karatsuba(a, b, h, out, scratch, base);
  Karatsuba(a + h, b + h, l, out + 2 * h, scratch, base);
  uint64_t* sa = scratch;
  uint64_t* sb = scratch + h;
  uint64_t* mid = scratch + 2 * h;
  for (size_t i = 0; i < h; ++i) {
    sa[i] = a[i] ^ (i < l ? a[h + i] : 0);
    sb[i] = b[i] ^ (i < l ? b[h + i] : 0);
  }
  Karatsuba(sa, sb, h, mid, scratch + 4 * h, base);
  for (size_t i = 0; i < 2 * h; ++i) mid[i] ^= out[i];
  for (size_t i = 0; i < 2 * l; ++i) mid[i] ^= out[2 * h + i];
  // The middle term's words past the product's 2n are zero (a whole block can make h > 2n / 3).
  for (size_t i = 0; i < std::min(2 * h, 2 * n - h); ++i) out[h + i] ^= mid[i];
}

// out[0, na + nb) ^= a * b, na >= nb: b against each nb-word slice of a.
void MulAddWords(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out, std::vector<uint64_t>& tmp,
                 Gf2MulBaseFn base) {
  if (nb <= kKaratsubaWords) {
    tmp.resize(na + nb);
    base(a, na, b, nb, tmp.data());
    for (size_t i = 0; i < na + nb; ++i) out[i] ^= tmp[i];
    return;
  }
  std::vector<uint64_t> product(2 * nb), scratch(8 * nb + 64);
  for (size_t off = 0; off < na; off += nb) {
    const size_t len = std::min(nb, na - off);
    if (len == nb) {
      Karatsuba(a + off, b, nb, product.data(), scratch.data(), base);
      for (size_t i = 0; i < 2 * nb; ++i) out[off + i] ^= product[i];
    } else {
      MulAddWords(b, nb, a + off, len, out + off, tmp, base);
    }
  }
}

// The low 64 coefficients of a * b.
uint64_t ClmulLow(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  for (int i = 0; i < 64; ++i)
    if ((b >> i) & 1) r ^= a << i;
  return r;
}

// g with f g = 1 mod x^k, for f(0) = 1.
Gf2Poly InverseSeries(const Gf2Poly& f, uint64_t k) {
  const uint64_t f0 = f.empty() ? 0 : f[0];
  uint64_t g0 = 1;
  for (int i = 1; i < 64; ++i)
    if ((ClmulLow(f0, g0) >> i) & 1) g0 |= uint64_t{1} << i;
  Gf2Poly g = Low(FromWord(g0), k);
  for (uint64_t precision = 64; precision < k;) {
    precision = std::min(2 * precision, k);
    g = Low(Mul(Low(f, precision), Square(g)), precision);
  }
  return g;
}

uint64_t ReflectWord(uint64_t w) {
  w = (w >> 1 & 0x5555555555555555ULL) | (w & 0x5555555555555555ULL) << 1;
  w = (w >> 2 & 0x3333333333333333ULL) | (w & 0x3333333333333333ULL) << 2;
  w = (w >> 4 & 0x0F0F0F0F0F0F0F0FULL) | (w & 0x0F0F0F0F0F0F0F0FULL) << 4;
  return __builtin_bswap64(w);
}

// The bits of a byte spread to the even positions of 16: a square's table.
struct SpreadTable {
  uint16_t v[256];
  constexpr SpreadTable() : v() {
    for (int b = 0; b < 256; ++b) {
      uint16_t s = 0;
      for (int i = 0; i < 8; ++i) s = static_cast<uint16_t>(s | ((b >> i) & 1) << (2 * i));
      v[b] = s;
    }
  }
};
constexpr SpreadTable kSpread;

uint64_t Spread32(uint32_t w) {
  return uint64_t{kSpread.v[w & 0xFF]} | uint64_t{kSpread.v[(w >> 8) & 0xFF]} << 16 |
         uint64_t{kSpread.v[(w >> 16) & 0xFF]} << 32 | uint64_t{kSpread.v[w >> 24]} << 48;
}

// r += b * x^shift in place on raw words (r long enough).
void XorShifted(uint64_t* r, const uint64_t* b, size_t nb, uint64_t shift) {
  const size_t words = shift / 64;
  const unsigned bits = shift % 64;
  if (bits == 0) {
    for (size_t i = 0; i < nb; ++i) r[words + i] ^= b[i];
    return;
  }
  uint64_t carry = 0;
  for (size_t i = 0; i < nb; ++i) {
    r[words + i] ^= b[i] << bits | carry;
    carry = b[i] >> (64 - bits);
  }
  if (carry) r[words + nb] ^= carry;
}

// (a, b) <- (b, a mod b) and m <- [[0, 1], [1, q]] m.
void EuclidStep(Gf2Poly& a, Gf2Poly& b, Gf2Matrix& m) {
  Gf2Poly q, r;
  DivRem(a, b, &q, &r);
  a = std::move(b);
  b = std::move(r);
  Gf2Poly m10 = Mul(q, m.m10), m11 = Mul(q, m.m11);
  AddTo(m10, m.m00);
  AddTo(m11, m.m01);
  m.m00 = std::move(m.m10);
  m.m01 = std::move(m.m11);
  m.m10 = std::move(m10);
  m.m11 = std::move(m11);
}

// m2 m1.
Gf2Matrix Compose(const Gf2Matrix& m2, const Gf2Matrix& m1) {
  Gf2Matrix r;
  r.m00 = Mul(m2.m00, m1.m00);
  AddTo(r.m00, Mul(m2.m01, m1.m10));
  r.m01 = Mul(m2.m00, m1.m01);
  AddTo(r.m01, Mul(m2.m01, m1.m11));
  r.m10 = Mul(m2.m10, m1.m00);
  AddTo(r.m10, Mul(m2.m11, m1.m10));
  r.m11 = Mul(m2.m10, m1.m01);
  AddTo(r.m11, Mul(m2.m11, m1.m11));
  return r;
}

}  // namespace

int64_t Degree(const Gf2Poly& a) {
  if (a.empty()) return -1;
  return static_cast<int64_t>(64 * a.size()) - 1 - std::countl_zero(a.back());
}

void Trim(Gf2Poly& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

Gf2Poly Monomial(uint64_t e) {
  Gf2Poly a(e / 64 + 1);
  a.back() = uint64_t{1} << (e % 64);
  return a;
}

Gf2Poly FromWord(uint64_t w) { return w == 0 ? Gf2Poly{} : Gf2Poly{w}; }

void AddShifted(Gf2Poly& a, const Gf2Poly& b, uint64_t shift) {
  if (b.empty()) return;
  const size_t need = (static_cast<uint64_t>(Degree(b)) + shift) / 64 + 1;
  if (a.size() < need) a.resize(need);
  XorShifted(a.data(), b.data(), std::min<size_t>(b.size(), need - static_cast<size_t>(shift / 64)), shift);
  Trim(a);
}

Gf2Poly ShiftUp(const Gf2Poly& a, uint64_t k) {
  Gf2Poly r;
  AddShifted(r, a, k);
  return r;
}

Gf2Poly ShiftDown(const Gf2Poly& a, uint64_t k) {
  const size_t words = k / 64;
  const unsigned bits = k % 64;
  if (words >= a.size()) return {};
  Gf2Poly r(a.size() - words);
  for (size_t i = 0; i < r.size(); ++i) {
    r[i] = a[words + i] >> bits;
    if (bits != 0 && words + i + 1 < a.size()) r[i] |= a[words + i + 1] << (64 - bits);
  }
  Trim(r);
  return r;
}

Gf2Poly Low(const Gf2Poly& a, uint64_t k) {
  if (static_cast<int64_t>(k) > Degree(a)) return a;
  Gf2Poly r(a.begin(), a.begin() + static_cast<ptrdiff_t>((k + 63) / 64));
  if (k % 64 != 0) r.back() &= (uint64_t{1} << (k % 64)) - 1;
  Trim(r);
  return r;
}

Gf2Poly Reverse(const Gf2Poly& a, uint64_t n) {
  const Gf2Poly low = Low(a, n);
  const size_t words = (n + 63) / 64;
  Gf2Poly r(words);
  for (size_t i = 0; i < low.size(); ++i) r[words - 1 - i] = ReflectWord(low[i]);
  // r holds the reversal over 64 * words coefficients: drop the surplus at the bottom.
  return ShiftDown(r, 64 * words - n);
}

Gf2Poly Mul(const Gf2Poly& a, const Gf2Poly& b) {
  if (a.empty() || b.empty()) return {};
  const Gf2Poly& big = a.size() >= b.size() ? a : b;
  const Gf2Poly& small = a.size() >= b.size() ? b : a;
  Gf2Poly r(big.size() + small.size(), 0);
  std::vector<uint64_t> tmp;
  MulAddWords(big.data(), big.size(), small.data(), small.size(), r.data(), tmp, mulBase.Get());
  Trim(r);
  return r;
}

Gf2Poly Square(const Gf2Poly& a) {
  Gf2Poly r(2 * a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    r[2 * i] = Spread32(static_cast<uint32_t>(a[i]));
    r[2 * i + 1] = Spread32(static_cast<uint32_t>(a[i] >> 32));
  }
  Trim(r);
  return r;
}

void DivRem(const Gf2Poly& a, const Gf2Poly& b, Gf2Poly* q, Gf2Poly* r) {
  assert(!b.empty());
  const int64_t da = Degree(a), db = Degree(b);
  if (da < db) {
    if (q) q->clear();
    if (r) *r = a;
    return;
  }
  const int64_t dq = da - db;
  if (dq <= kSchoolbookQuotientBits || b.size() <= 2) {
    Gf2Poly rest = a, quotient(static_cast<size_t>(dq / 64 + 1));
    for (int64_t i = da; i >= db; --i) {
      if ((rest[static_cast<size_t>(i / 64)] >> (i % 64)) & 1) {
        XorShifted(rest.data(), b.data(), b.size(), static_cast<uint64_t>(i - db));
        quotient[static_cast<size_t>((i - db) / 64)] |= uint64_t{1} << ((i - db) % 64);
      }
    }
    Trim(rest);
    Trim(quotient);
    if (q) *q = std::move(quotient);
    if (r) *r = std::move(rest);
    return;
  }
  const uint64_t k = static_cast<uint64_t>(dq) + 1;
  const Gf2Poly inverse = InverseSeries(Reverse(b, static_cast<uint64_t>(db) + 1), k);
  const Gf2Poly reversed = Reverse(ShiftDown(a, static_cast<uint64_t>(db)), k);
  Gf2Poly quotient = Reverse(Low(Mul(reversed, inverse), k), k);
  Gf2Poly rest = Mul(quotient, b);
  AddTo(rest, a);
  if (q) *q = std::move(quotient);
  if (r) *r = std::move(rest);
}

Gf2Poly Rem(const Gf2Poly& a, const Gf2Poly& b) {
  Gf2Poly r;
  DivRem(a, b, nullptr, &r);
  return r;
}

uint64_t RemSmall(const Gf2Poly& a, int width, uint64_t poly) {
  // The register takes the coefficients from the top down, one bit a step: it serves only the
  // multiplicities of a few small factors, beside products that cost far more.
  const uint64_t top = uint64_t{1} << (width - 1);
  uint64_t reg = 0;
  for (int64_t i = Degree(a); i >= 0; --i) {
    const bool out = (reg & top) != 0;
    reg = (reg << 1 | ((a[static_cast<size_t>(i / 64)] >> (i % 64)) & 1));
    if (width < 64) reg &= (top << 1) - 1;
    if (out) reg ^= poly;
  }
  return reg;
}

void Apply(const Gf2Matrix& m, Gf2Poly& a, Gf2Poly& b) {
  Gf2Poly c = Mul(m.m00, a), d = Mul(m.m10, a);
  AddTo(c, Mul(m.m01, b));
  AddTo(d, Mul(m.m11, b));
  a = std::move(c);
  b = std::move(d);
}

Gf2Matrix HalfGcd(Gf2Poly& a, Gf2Poly& b, bool wantMatrix) {
  const int64_t n = Degree(a);
  const uint64_t m = static_cast<uint64_t>(n + 1) / 2;
  Gf2Matrix result;
  if (Degree(b) < static_cast<int64_t>(m)) return result;
  if (n <= kHalfGcdLeafBits) {
    while (Degree(b) >= static_cast<int64_t>(m)) EuclidStep(a, b, result);
    return result;
  }
  // The steps of a top part, applied to the whole: the top as the recursion left it, the rest
  // through the matrix (of degree about n / 4, against the n / 2 of the rest).
  auto reduceTop = [&](uint64_t k) {
    Gf2Poly topA = ShiftDown(a, k), topB = ShiftDown(b, k), lowA = Low(a, k), lowB = Low(b, k);
    Gf2Matrix step = HalfGcd(topA, topB, true);
    Apply(step, lowA, lowB);
    a = ShiftUp(topA, k);
    AddTo(a, lowA);
    b = ShiftUp(topB, k);
    AddTo(b, lowB);
    return step;
  };
  result = reduceTop(m);
  if (Degree(b) < static_cast<int64_t>(m)) return result;
  EuclidStep(a, b, result);
  if (Degree(b) < static_cast<int64_t>(m)) return result;
  // a now has degree l in [m, n): its top 2(l - m) coefficients decide the steps down to degree m.
  const Gf2Matrix second = reduceTop(2 * m - static_cast<uint64_t>(Degree(a)));
  return wantMatrix ? Compose(second, result) : Gf2Matrix{};
}

Gf2Poly Gcd(Gf2Poly a, Gf2Poly b) {
  if (Degree(a) < Degree(b)) std::swap(a, b);
  while (!b.empty()) {
    if (Degree(b) > kHalfGcdLeafBits && Degree(a) > Degree(b)) {
      HalfGcd(a, b, false);
      if (b.empty()) break;
    }
    Gf2Poly r = Rem(a, b);
    a = std::move(b);
    b = std::move(r);
  }
  return a;
}

Gf2Modulus::Gf2Modulus(Gf2Poly m) : m_modulus(std::move(m)), m_n(static_cast<uint64_t>(Degree(m_modulus))) {
  DivRem(Monomial(2 * m_n), m_modulus, &m_mu, nullptr);
}

Gf2Poly Gf2Modulus::Reduce(const Gf2Poly& a) const {
  if (Degree(a) < static_cast<int64_t>(m_n)) return a;
  const Gf2Poly q = ShiftDown(Mul(ShiftDown(a, m_n), m_mu), m_n);
  Gf2Poly r = Mul(q, m_modulus);
  AddTo(r, a);
  return r;
}

namespace {

void Gf2MulBasePortable(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out) {
  // Column by column: the words of a column's products XOR into a carry of two words.
  uint64_t carry = 0;
  for (size_t k = 0; k + 1 < na + nb; ++k) {
    uint64_t lo = carry, hi = 0;
    const size_t first = k >= nb ? k - nb + 1 : 0, last = std::min(k, na - 1);
    for (size_t i = first; i <= last; ++i) {
      uint64_t l, h;
      ClmulPortable(a[i], b[k - i], l, h);
      lo ^= l;
      hi ^= h;
    }
    out[k] = lo;
    carry = hi;
  }
  out[na + nb - 1] = carry;
}

}  // namespace

}  // namespace reverse
