// The divisors of a number below 2^128 within a range, by factoring it: the moduli that samples of
// a modular sum or Fletcher's sum leave possible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reverse {

__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 S128;

U128 Gcd128(U128 a, U128 b);

// The divisors of n (nonzero) in (low, high], high below 2^64, ascending, at most limit of them.
// False when that is not all of them: more than limit (the smallest limit listed), or a part of n
// that could not be split (none listed).
bool DivisorsBetween(U128 n, U128 low, U128 high, size_t limit, std::vector<uint64_t>& out);

}  // namespace reverse
