// Small factors of large polynomials over GF(2): the smooth part, distinct and equal degrees.
#include "reverse/Gf2Factor.h"

#include <algorithm>
#include <random>

#include "model/CrcParameters.h"

namespace reverse {
namespace {

// Above this degree the smooth part is taken first; below it the split by degree works on g itself.
constexpr int64_t kDirectDegree = 1024;

bool IsOne(const Gf2Poly& a) { return a.size() == 1 && a[0] == 1; }

// x^(2^d) + x for every d in (w / 2, w], multiplied modulo g; then its GCD with g.
Gf2Poly SmoothPart(const Gf2Poly& g, int w) {
  const Gf2Modulus modulus(g);
  Gf2Poly power = modulus.Reduce(FromWord(2));
  Gf2Poly product{1};
  for (int d = 1; d <= w; ++d) {
    power = modulus.SquareMod(power);
    if (2 * d > w) {
      Gf2Poly term = power;
      AddTo(term, FromWord(2));
      product = modulus.MulMod(product, term);
    }
  }
  return Gcd(g, product);
}

// The trace a + a^2 + ... + a^(2^(d-1)) modulo g.
Gf2Poly Trace(const Gf2Poly& a, int d, const Gf2Poly& g) {
  Gf2Poly sum = a, power = a;
  for (int i = 1; i < d; ++i) {
    power = Rem(Square(power), g);
    AddTo(sum, power);
  }
  return sum;
}

// The irreducible factors, all of degree d, of a product g of distinct ones.
void SplitEqualDegree(const Gf2Poly& g, int d, std::mt19937_64& random, std::vector<Gf2Poly>& out) {
  const int64_t n = Degree(g);
  if (n == d) {
    out.push_back(g);
    return;
  }
  for (;;) {
    Gf2Poly a((static_cast<size_t>(n) + 63) / 64);
    for (uint64_t& w : a) w = random();
    a = Low(a, static_cast<uint64_t>(n));
    const Gf2Poly h = Gcd(g, Trace(a, d, g));
    const int64_t dh = Degree(h);
    if (dh > 0 && dh < n) {
      Gf2Poly q;
      DivRem(g, h, &q, nullptr);
      SplitEqualDegree(h, d, random, out);
      SplitEqualDegree(q, d, random, out);
      return;
    }
  }
}

// The coefficients of a below x^bits (bits at most the width of Value).
template <class Value>
Value LowBits(const Gf2Poly& a, int bits) {
  Value v = a.empty() ? 0 : a[0];
  if constexpr (sizeof(Value) > 8) {
    if (a.size() > 1) v |= Value{a[1]} << 64;
  }
  return bits >= int{8 * sizeof(Value)} ? v : v & ((Value{1} << bits) - 1);
}

template <class Value>
void Enumerate(const std::vector<Gf2Factor>& factors, size_t next, const Gf2Poly& product, int w, size_t limit,
               std::vector<Value>& out, bool& bTruncated) {
  if (bTruncated) return;
  const int64_t degree = Degree(product);
  if (degree == w) {
    if (out.size() == limit) {
      bTruncated = true;
      return;
    }
    out.push_back(LowBits<Value>(product, w));
    return;
  }
  if (next == factors.size()) return;
  Gf2Poly p = product;
  const int64_t step = Degree(factors[next].factor);
  for (int k = 0; k <= factors[next].multiplicity && Degree(p) <= w; ++k) {
    Enumerate(factors, next + 1, p, w, limit, out, bTruncated);
    if (degree + (k + 1) * step > w) break;
    p = Mul(p, factors[next].factor);
  }
}

}  // namespace

std::vector<Gf2Factor> SmallFactors(const Gf2Poly& g, int maxDegree) {
  Gf2Poly rest = Degree(g) > kDirectDegree ? SmoothPart(g, maxDegree) : g;
  std::vector<Gf2Factor> factors;
  std::mt19937_64 random(0x5eed);
  Gf2Poly power = Rem(FromWord(2), rest);
  for (int d = 1; d <= maxDegree && Degree(rest) >= d; ++d) {
    power = Rem(Square(power), rest);
    Gf2Poly term = power;
    AddTo(term, FromWord(2));
    const Gf2Poly product = Gcd(rest, term);
    if (Degree(product) < d) continue;
    std::vector<Gf2Poly> irreducibles;
    SplitEqualDegree(product, d, random, irreducibles);
    std::sort(irreducibles.begin(), irreducibles.end(), [](const Gf2Poly& x, const Gf2Poly& y) {
      return LowBits<model::Wide>(x, 128) < LowBits<model::Wide>(y, 128);
    });
    for (Gf2Poly& f : irreducibles) {
      for (;;) {
        Gf2Poly q, r;
        DivRem(rest, f, &q, &r);
        if (!r.empty()) break;
        rest = std::move(q);
      }
      // Its multiplicity in g itself: f^k has degree k d <= maxDegree, up to 64 a register's width
      // (past it, division by a divisor of two or three words costs about the same).
      int k = 1;
      Gf2Poly power_k = f;
      while ((k + 1) * d <= maxDegree) {
        const Gf2Poly next = Mul(power_k, f);
        const int width = static_cast<int>(Degree(next));
        if (width <= 64 ? RemSmall(g, width, LowBits<uint64_t>(next, width)) != 0 : !Rem(g, next).empty()) break;
        power_k = next;
        ++k;
      }
      factors.push_back({std::move(f), k});
    }
    if (IsOne(rest)) break;
    power = Rem(power, rest);
  }
  return factors;
}

template <class Value>
std::vector<Value> DivisorsOfDegree(const Gf2Poly& g, int w, size_t limit, bool& bTruncated) {
  bTruncated = false;
  std::vector<Value> out;
  if (Degree(g) < w) return out;
  Enumerate(SmallFactors(g, w), 0, Gf2Poly{1}, w, limit, out, bTruncated);
  std::sort(out.begin(), out.end());
  return out;
}

template std::vector<uint64_t> DivisorsOfDegree(const Gf2Poly&, int, size_t, bool&);
template std::vector<model::Wide> DivisorsOfDegree(const Gf2Poly&, int, size_t, bool&);

}  // namespace reverse
