// The portable lane sums, the choice of variant and the element sums derived from them.
#include "sum/LaneSums.h"

#include <cstring>

#include "cpu/Dispatch.h"

namespace sum {
namespace {

using LaneSumsFn = LaneSums (*)(const uint8_t*, size_t);

constexpr cpu::Variant<LaneSumsFn> kLaneSums[] = {
#if defined(__x86_64__)
    {cpu::kAvx2, LaneSumsAvx2},
#endif
    {0, LaneSumsPortable},
};

cpu::Dispatched<LaneSumsFn> laneSums{cpu::ChooseVariant<kLaneSums>};

}  // namespace

LaneSums LaneSumsPortable(const uint8_t* p, size_t n) {
  LaneSums s;
  size_t k = 0;
  // Written as k + 4 <= n because n - 4 would wrap for n below 4.
  for (; k + 4 <= n; k += 4) {
    uint32_t w;
    // p may have any alignment, so the word is copied rather than read through a cast pointer.
    std::memcpy(&w, p + k, 4);
    s.xorWords ^= w;
    s.lane[0] += w & 0xFF;
    s.lane[1] += (w >> 8) & 0xFF;
    s.lane[2] += (w >> 16) & 0xFF;
    s.lane[3] += w >> 24;
  }
  // The 0 to 3 bytes left start at a multiple of 4, so r is also their lane. They form a
  // zero-padded word: 01 02 gives 0x0201.
  uint32_t last = 0;
  for (size_t r = 0; k + r < n; ++r) {
    s.lane[r] += p[k + r];
    last |= uint32_t{p[k + r]} << (8 * r);
  }
  s.xorWords ^= last;
  return s;
}

LaneSums ComputeLaneSums(std::span<const uint8_t> bytes) { return laneSums.Get()(bytes.data(), bytes.size()); }

uint32_t ElementSum(const LaneSums& sums, unsigned width) {
  // Dropping the high 32 bits is harmless, as the result is modulo 2^32.
  const auto s = [&](int r) { return static_cast<uint32_t>(sums.lane[r]); };
  switch (width) {
    case 1: return s(0) + s(1) + s(2) + s(3);
    // Bytes 01 02 03 04 give 4 + (6 << 8) = 0x0604, which is 0x0201 + 0x0403.
    case 2: return s(0) + s(2) + ((s(1) + s(3)) << 8);
    default: return s(0) + (s(1) << 8) + (s(2) << 16) + (s(3) << 24);
  }
}

uint32_t ElementXor(const LaneSums& sums, unsigned width) {
  const uint32_t x = sums.xorWords;
  switch (width) {
    case 1: return (x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24)) & 0xFF;
    case 2: return (x ^ (x >> 16)) & 0xFFFF;
    default: return x;
  }
}

}  // namespace sum
