// The divisors of one degree (at most 128) of a polynomial over GF(2) of any degree.
//
// Only irreducible factors of degree at most W can make up a divisor of degree W, and each of
// them divides x^(2^d) + x for some d in (W/2, W]. So the product of those W/2 polynomials,
// taken modulo g, has a GCD with g that holds every such factor: W squarings and W/2 products
// modulo g, and one GCD, leave a polynomial of a few dozen degrees where g had millions. That part is
// split by degree (the GCD with x^(2^d) + x is the product of the factors of degree d) and each
// product into its factors by Cantor and Zassenhaus's trace map (a + a^2 + ... + a^(2^(d-1)) for
// random a splits it with probability 1/2). The multiplicity of a factor f in g, as far as a
// divisor of degree W can use it, is found by dividing g by f, f^2, ... as a short register would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reverse/Gf2Poly.h"

namespace reverse {

struct Gf2Factor {
  Gf2Poly factor;    // irreducible
  int multiplicity;  // in g, at most maxDegree / deg factor
};

// The irreducible factors of nonzero g of degree at most maxDegree (1..128), by degree then value.
std::vector<Gf2Factor> SmallFactors(const Gf2Poly& g, int maxDegree);

// Every divisor of nonzero g of degree w (1..64 for uint64_t, 1..128 for unsigned __int128), each
// as its coefficients below x^w, ascending; bTruncated when there are more than limit (then the
// first limit found, in no useful order).
template <class Value>
std::vector<Value> DivisorsOfDegree(const Gf2Poly& g, int w, size_t limit, bool& bTruncated);

}  // namespace reverse
