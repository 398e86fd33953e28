// The GF(2)[x] product's base case with PCLMULQDQ.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reverse::x86 {

// a * b into out[0, na + nb), overwritten.
void Gf2MulBasePclmul(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out);

}  // namespace reverse::x86
