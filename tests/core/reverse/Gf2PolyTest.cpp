// GF(2)[x] arithmetic against bit-by-bit references: products on every kernel, division on both
// paths, the half-GCD's remainders and the divisors of one degree.
#include <gtest/gtest.h>

#include <random>

#include "CpuVariants.h"
#include "model/CrcParameters.h"
#include "reverse/Gf2Factor.h"
#include "reverse/Gf2Poly.h"

namespace {

using reverse::Gf2Poly;

// The result has exactly the degree asked for. Low first clears everything from x^degree up, and
// adding the monomial then sets that one bit; addition is XOR, so a random bit left there would be
// cancelled instead. Degree 64 takes two words, 64 random bits and x^64. A negative degree gives
// the empty vector, which is zero.
Gf2Poly RandomPoly(std::mt19937_64& random, int64_t degree) {
  if (degree < 0) return {};
  Gf2Poly a(static_cast<size_t>(degree / 64 + 1));
  for (uint64_t& w : a) w = random();
  a = reverse::Low(a, static_cast<uint64_t>(degree));
  reverse::AddTo(a, reverse::Monomial(static_cast<uint64_t>(degree)));
  return a;
}

// Shift and add: each set bit i of a adds b times x^i, and equal terms cancel. For a = b = 0b11
// that is 0b11 ^ 0b110 = 0b101, since (x + 1)^2 = x^2 + 1.
Gf2Poly ReferenceMul(const Gf2Poly& a, const Gf2Poly& b) {
  Gf2Poly r;
  for (int64_t i = 0; i <= reverse::Degree(a); ++i)
    if ((a[static_cast<size_t>(i / 64)] >> (i % 64)) & 1) reverse::AddShifted(r, b, static_cast<uint64_t>(i));
  return r;
}

// Euclid with one division a step: the remainders of (a, b) down to zero.
std::vector<Gf2Poly> ReferenceRemainders(Gf2Poly a, Gf2Poly b) {
  // Both inputs come first and zero comes last, so the gcd is the entry before the last.
  std::vector<Gf2Poly> remainders{a, b};
  while (!b.empty()) {
    Gf2Poly r = reverse::Rem(a, b);
    a = std::move(b);
    b = std::move(r);
    remainders.push_back(b);
  }
  return remainders;
}

class Gf2PolyVariants : public testing::TestWithParam<CpuVariant> {
 protected:
  // The kernel is chosen before the body runs and reset in TearDown, so that one variant does not
  // carry over into later tests.
  void SetUp() override { ApplyCpuVariant(GetParam()); }
  void TearDown() override { cpu::DisableCpuFeatures(0); }
};

TEST_P(Gf2PolyVariants, ProductsMatchTheBitwiseOnes) {
  std::mt19937_64 random(7);
  // Word counts around the schoolbook's end (24) and Karatsuba's odd halves, balanced and not.
  const struct {
    // Degree 1535 fills 24 words and 1536 needs 25, so these two pairs fall on either side of the
    // schoolbook's end.
    int64_t da, db;
  } cases[] = {{0, 0},       {63, 63},   {64, 1},        {1535, 1535},  {1536, 1536}, {1600, 700},
               {3001, 2999}, {9000, 65}, {12800, 12700}, {20000, 5000}, {777, 9999}};
  for (const auto& c : cases) {
    const Gf2Poly a = RandomPoly(random, c.da), b = RandomPoly(random, c.db);
    EXPECT_EQ(reverse::Mul(a, b), ReferenceMul(a, b)) << c.da << " x " << c.db;
  }
  const Gf2Poly ones(40, ~uint64_t{0});
  EXPECT_EQ(reverse::Mul(ones, ones), ReferenceMul(ones, ones));
  EXPECT_EQ(reverse::Square(ones), ReferenceMul(ones, ones));
  // Zero must come back with no words at all, not as words of zeros.
  EXPECT_TRUE(reverse::Mul(ones, {}).empty());
}

INSTANTIATE_TEST_SUITE_P(Kernels, Gf2PolyVariants, testing::ValuesIn(AllCpuVariants()), CpuVariantName);

TEST(Gf2Poly, DivisionGivesQuotientAndRemainderOnBothPaths) {
  std::mt19937_64 random(11);
  // Short quotients bit by bit, long ones (above 2,048 bits) through the inverse series.
  const struct {
    // {5000, 4990} has an 11-bit quotient and {5000, 100} one of 4,901 bits; {5, 9} has quotient
    // zero and leaves a as the remainder.
    int64_t da, db;
  } cases[] = {{10, 3}, {200, 64}, {5000, 4990}, {5000, 100}, {40000, 20000}, {70000, 3000}, {100, 100}, {5, 9}};
  for (const auto& c : cases) {
    const Gf2Poly a = RandomPoly(random, c.da), b = RandomPoly(random, c.db);
    Gf2Poly q, r;
    reverse::DivRem(a, b, &q, &r);
    // A remainder of lower degree than b, together with q * b + r = a, fixes q and r uniquely, so
    // no reference division is needed.
    EXPECT_LT(reverse::Degree(r), reverse::Degree(b)) << c.da << " / " << c.db;
    Gf2Poly back = reverse::Mul(q, b);
    reverse::AddTo(back, r);
    EXPECT_EQ(back, a) << c.da << " / " << c.db;
  }
}

TEST(Gf2Poly, BarrettReductionIsTheRemainder) {
  std::mt19937_64 random(12);
  for (const int64_t n : {1, 63, 64, 500, 10000}) {
    const reverse::Gf2Modulus modulus(RandomPoly(random, n));
    // Zero, an already reduced input, the first degree that needs reducing, and 2n - 1, just above
    // the 2n - 2 that a product of two residues can reach.
    for (const int64_t da : {int64_t{-1}, n - 1, n, 2 * n - 1}) {
      const Gf2Poly a = RandomPoly(random, da);
      EXPECT_EQ(modulus.Reduce(a), reverse::Rem(a, modulus.Modulus())) << n << ", " << da;
    }
  }
}

TEST(Gf2Poly, HalfGcdStopsAtTheMiddleRemainders) {
  std::mt19937_64 random(13);
  for (const int64_t n : {100, 513, 2000, 9001}) {
    for (const int64_t db : {n - 1, n - 40, n / 2 + 3}) {
      const Gf2Poly a = RandomPoly(random, n), b = RandomPoly(random, db);
      // HalfGcd reduces c and d in place; e and f keep the inputs, so applying the returned
      // transform to them must land on the same pair.
      Gf2Poly c = a, d = b, e = a, f = b;
      reverse::Apply(reverse::HalfGcd(c, d, true), e, f);
      EXPECT_EQ(e, c);
      EXPECT_EQ(f, d);
      const std::vector<Gf2Poly> remainders = ReferenceRemainders(a, b);
      // Finds the last remainder of degree at least n / 2 rounded up, 257 for n = 513. The closing
      // zero stops the walk, so remainders[i + 1] exists.
      size_t i = 0;
      while (i + 1 < remainders.size() && reverse::Degree(remainders[i + 1]) >= (n + 1) / 2) ++i;
      EXPECT_EQ(c, remainders[i]) << n << ", " << db;
      EXPECT_EQ(d, remainders[i + 1]) << n << ", " << db;
    }
  }
}

TEST(Gf2Poly, GcdFindsThePlantedFactor) {
  std::mt19937_64 random(14);
  for (const int64_t n : {0, 50, 600, 5000, 30000}) {
    for (const int64_t common : {0, 1, 32, 700}) {
      const Gf2Poly f = RandomPoly(random, common);
      // u and v may share factors of their own, so the expected gcd comes from the Euclid list,
      // not from f alone.
      const Gf2Poly u = RandomPoly(random, n), v = RandomPoly(random, n + 17);
      const Gf2Poly a = reverse::Mul(f, u), b = reverse::Mul(f, v);
      const std::vector<Gf2Poly> remainders = ReferenceRemainders(a, b);
      EXPECT_EQ(reverse::Gcd(a, b), remainders[remainders.size() - 2]) << n << ", " << common;
      // The only nonzero constant is 1, so the gcd is unique and swapping the arguments must give
      // the identical polynomial.
      EXPECT_EQ(reverse::Gcd(b, a), remainders[remainders.size() - 2]) << n << ", " << common;
    }
  }
  EXPECT_EQ(reverse::Gcd({}, {0x13}), Gf2Poly{0x13});
  EXPECT_TRUE(reverse::Gcd({}, {}).empty());
}

TEST(Gf2Factor, DivisorsOfOneDegreeAreExactlyThoseThatDivide) {
  std::mt19937_64 random(15);
  // Above 1,024 bits the smooth part is taken first; squares and a factor x test multiplicities.
  for (const int64_t n : {40, 900, 3000, 20000}) {
    for (int round = 0; round < 3; ++round) {
      Gf2Poly g = RandomPoly(random, n);
      // The square of x^2 + x + 1 is x^4 + x^2 + 1, so at w = 4 the value 0x5 must be listed.
      if (round == 1) g = reverse::Mul(g, reverse::Mul(Gf2Poly{0x7}, Gf2Poly{0x7}));
      if (round == 2) g = reverse::Mul(g, Gf2Poly{0x2c});  // x^2 (x^3 + x^2 + 1)
      for (const int w : {1, 4, 9}) {
        std::vector<uint64_t> expected;
        // p holds the coefficients below an implied x^w. Counting upwards makes the expected list
        // ascending and free of duplicates, and the result must match that order too.
        for (uint64_t p = 0; p < (uint64_t{1} << w); ++p)
          if (reverse::RemSmall(g, w, p) == 0) expected.push_back(p);
        // Starts true so that the call has to clear it; at most 2^9 = 512 divisors exist here,
        // below the limit of 1000.
        bool bTruncated = true;
        EXPECT_EQ(reverse::DivisorsOfDegree<uint64_t>(g, w, 1000, bTruncated), expected)
            << n << ", " << round << ", " << w;
        EXPECT_FALSE(bTruncated);
      }
    }
  }
}

TEST(Gf2Factor, LargeDegreeDivisorsAreFound) {
  std::mt19937_64 random(16);
  // These constants include the x^32 bit, which the values searched for below leave out.
  const Gf2Poly crc32{0x104c11db7}, castagnoli{0x11edc6f41};
  const Gf2Poly g = reverse::Mul(reverse::Mul(crc32, castagnoli), RandomPoly(random, 40000));
  bool bTruncated = true;
  const std::vector<uint64_t> found = reverse::DivisorsOfDegree<uint64_t>(g, 32, 1000, bTruncated);
  EXPECT_NE(std::find(found.begin(), found.end(), 0x04c11db7u), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), 0x1edc6f41u), found.end());
  // The random cofactor can add divisors of its own, so the list is checked for members and for
  // divisibility, not for an exact size.
  for (const uint64_t p : found) EXPECT_EQ(reverse::RemSmall(g, 32, p), 0u) << std::hex << p;
  EXPECT_FALSE(bTruncated);
}

TEST(Gf2Factor, DivisorsPast64BitsAreFound) {
  std::mt19937_64 random(17);
  // CRC-82/DARC's poly, twice (its factors' multiplicities past 64 bits counted by division).
  const model::Wide darc = model::Wide{0x0308c} << 64 | 0x0111011401440411;
  // The low word comes first; x^82, which darc leaves implied, is added as bit 18 of the second
  // word.
  Gf2Poly p{static_cast<uint64_t>(darc), static_cast<uint64_t>(darc >> 64)};
  reverse::AddShifted(p, reverse::Monomial(82), 0);
  const Gf2Poly g = reverse::Mul(reverse::Mul(p, p), RandomPoly(random, 20000));
  bool bTruncated = true;
  const std::vector<model::Wide> found = reverse::DivisorsOfDegree<model::Wide>(g, 82, 1 << 16, bTruncated);
  EXPECT_FALSE(bTruncated);
  EXPECT_NE(std::find(found.begin(), found.end(), darc), found.end());
  for (const model::Wide d : found) {
    Gf2Poly divisor{static_cast<uint64_t>(d), static_cast<uint64_t>(d >> 64)};
    reverse::AddShifted(divisor, reverse::Monomial(82), 0);
    EXPECT_TRUE(reverse::Rem(g, divisor).empty());
  }
  // Below 64 bits both registers give the same divisors.
  const std::vector<uint64_t> narrow = reverse::DivisorsOfDegree<uint64_t>(g, 36, 1 << 16, bTruncated);
  const std::vector<model::Wide> wide = reverse::DivisorsOfDegree<model::Wide>(g, 36, 1 << 16, bTruncated);
  // The four-iterator form also compares the lengths; the check after it keeps two empty lists
  // from passing.
  EXPECT_TRUE(std::equal(narrow.begin(), narrow.end(), wide.begin(), wide.end()));
  EXPECT_FALSE(narrow.empty());
}

}  // namespace
