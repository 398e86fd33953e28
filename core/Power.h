// Square-and-multiply, once for every power the engines take: a CRC register moved by x^(8k) mod P, a polynomial
// hash's factor to the k-th power mod 2^64.
#pragma once

#include <cstdint>

// r * base^k, with mul the product of the ring.
template <class T, class Mul>
T MulPower(T r, T base, uint64_t k, const Mul& mul) {
  for (; k != 0; k >>= 1) {
    if ((k & 1) != 0) r = mul(r, base);
    if (k > 1) base = mul(base, base);
  }
  return r;
}

// x^k mod 2^64.
inline uint64_t Power(uint64_t x, uint64_t k) {
  return MulPower(uint64_t{1}, x, k, [](uint64_t a, uint64_t b) { return a * b; });
}
