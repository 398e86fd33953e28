// The portable CRC path: slicing-by-8, eight table lookups per 8 bytes without a carried
// dependency between them (about 1 byte per cycle more than the bytewise step).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crc {

static_assert(std::endian::native == std::endian::little, "the word loads below assume little-endian");

// The register after the n bytes at p, from register r. n = 0 gives r.
template <class Model>
uint32_t SliceBy8(uint32_t r, const uint8_t* p, size_t n) {
  const auto& s = Model::slices;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    w ^= r;  // r lines up with the first W/8 bytes
    r = s[7][w & 0xFF] ^ s[6][(w >> 8) & 0xFF] ^ s[5][(w >> 16) & 0xFF] ^ s[4][(w >> 24) & 0xFF] ^
        s[3][(w >> 32) & 0xFF] ^ s[2][(w >> 40) & 0xFF] ^ s[1][(w >> 48) & 0xFF] ^ s[0][w >> 56];
  }
  return Model::Bytewise(r, p, n);
}

}  // namespace crc
