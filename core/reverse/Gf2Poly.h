// Polynomials over GF(2) of any degree, for the CRC reverse's large differences of samples.
//
// A product is Karatsuba's recursion over a schoolbook base case of 64 x 64-bit carry-less
// products in blocks of 8 x 8 words (VPCLMULQDQ or PCLMULQDQ where the processor has them, chosen
// at run time, else a 4-bit window table); a square only spreads bits. Division by a long divisor uses the reversed
// divisor's inverse power series (Newton's iteration g <- f * g^2, doubling the precision each round, which in
// characteristic 2 is the whole of g(2 - fg)), and repeated reduction by one modulus is Barrett's: two products.
//
// The GCD is the half-GCD: the quotients of the Euclidean remainder sequence of (a, b) with
// deg a = n depend, as long as the divisor's degree stays at least n/2, only on the coefficients of
// the top half, so a recursion on the top half finds the matrix of the first quotients, one more
// on the top of the result the rest, and the pair falls to half its degree in O(M(n) log n).
// Every matrix is a product of quotient steps, so its determinant is 1 and the GCD is kept exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reverse {

// Bit i % 64 of word i / 64 is the coefficient of x^i; the top word is never zero, so zero has no words.
using Gf2Poly = std::vector<uint64_t>;

// The degree, -1 for zero.
int64_t Degree(const Gf2Poly& a);
void Trim(Gf2Poly& a);
Gf2Poly Monomial(uint64_t e);
Gf2Poly FromWord(uint64_t w);

// a += b * x^shift.
void AddShifted(Gf2Poly& a, const Gf2Poly& b, uint64_t shift);
inline void AddTo(Gf2Poly& a, const Gf2Poly& b) { AddShifted(a, b, 0); }
Gf2Poly ShiftUp(const Gf2Poly& a, uint64_t k);    // a * x^k
Gf2Poly ShiftDown(const Gf2Poly& a, uint64_t k);  // a div x^k
Gf2Poly Low(const Gf2Poly& a, uint64_t k);        // a mod x^k
// The coefficients of a below x^n in reverse order: x^(n-1) a(1/x) for deg a < n.
Gf2Poly Reverse(const Gf2Poly& a, uint64_t n);

Gf2Poly Mul(const Gf2Poly& a, const Gf2Poly& b);
Gf2Poly Square(const Gf2Poly& a);
// q and r with a = q b + r, deg r < deg b; b nonzero. Either output may be null.
void DivRem(const Gf2Poly& a, const Gf2Poly& b, Gf2Poly* q, Gf2Poly* r);
Gf2Poly Rem(const Gf2Poly& a, const Gf2Poly& b);
// The GCD (monic, as every nonzero polynomial over GF(2) is); zero only when both are zero.
Gf2Poly Gcd(Gf2Poly a, Gf2Poly b);
// a mod (x^width + poly) as a word, for width 1..64.
uint64_t RemSmall(const Gf2Poly& a, int width, uint64_t poly);

// The 2 x 2 matrix of quotient steps taking (a, b) to (m00 a + m01 b, m10 a + m11 b).
struct Gf2Matrix {
  Gf2Poly m00{1}, m01, m10, m11{1};
};
void Apply(const Gf2Matrix& m, Gf2Poly& a, Gf2Poly& b);
// For deg a > deg b: the quotient steps that take (a, b) to consecutive remainders (c, d) of its
// Euclidean sequence with deg c >= ceil(deg a / 2) > deg d. (a, b) becomes (c, d); the matrix is
// returned only when wanted (else the identity), its product costing a tenth of the whole.
Gf2Matrix HalfGcd(Gf2Poly& a, Gf2Poly& b, bool wantMatrix);

// Reduction modulo one polynomial m of degree N >= 1, for products of residues.
class Gf2Modulus {
 public:
  explicit Gf2Modulus(Gf2Poly m);
  const Gf2Poly& Modulus() const { return m_modulus; }
  // a mod m, for deg a < 2N.
  Gf2Poly Reduce(const Gf2Poly& a) const;
  Gf2Poly MulMod(const Gf2Poly& a, const Gf2Poly& b) const { return Reduce(Mul(a, b)); }
  Gf2Poly SquareMod(const Gf2Poly& a) const { return Reduce(Square(a)); }

 private:
  Gf2Poly m_modulus;
  Gf2Poly m_mu;  // x^2N div m
  uint64_t m_n;
};

}  // namespace reverse
