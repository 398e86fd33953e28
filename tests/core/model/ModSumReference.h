// Modular sums element by element, straight from their definition: the reference for the tests and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/ModSum.h"

// Element values (negative for a signed element with its top bit set) and sums in full, the
// initial value added and everything reduced only at the end.
inline uint64_t ReferenceChecksum(const model::ModSumParameters& params, const uint8_t* p, size_t n) {
  __extension__ typedef __int128 Signed;
  const Signed modulus = params.modulus != 0 ? params.modulus : Signed{1} << params.accumulatorBits;
  Signed sum = params.init;
  for (size_t i = 0; i + params.elementBytes <= n; i += params.elementBytes) {
    Signed element = 0;
    for (int k = 0; k < params.elementBytes; ++k)
      element |= Signed{p[i + k]} << 8 * (params.bBigEndian ? params.elementBytes - 1 - k : k);
    if (params.bSigned && (element >> (8 * params.elementBytes - 1)) != 0)
      element -= Signed{1} << (8 * params.elementBytes);
    sum += element;
  }
  sum = (sum % modulus + modulus) % modulus;
  if (params.bNegate) sum = (modulus - sum) % modulus;
  return static_cast<uint64_t>(sum);
}
