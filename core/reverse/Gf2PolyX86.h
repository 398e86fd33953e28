// The GF(2)[x] product's base case with PCLMULQDQ, and with VPCLMULQDQ on 256-bit registers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reverse::x86 {

// a * b into out[0, na + nb), overwritten.
void Gf2MulBasePclmul(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out);
void Gf2MulBaseVpclmul(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out);

}  // namespace reverse::x86
