// The portable CRC path: slicing-by-16, sixteen table lookups per 16 bytes without a carried
// dependency between them. The register's chain (xor, lookup, xor tree) is crossed once per
// 16 bytes instead of once per 8: 2.1-2.2 GB/s here against 1.5-1.6 for slicing-by-8, at
// 256 KiB and 256 MiB alike. The 16 tables of a polynomial (16 KiB) still fit in L1.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crc {

static_assert(std::endian::native == std::endian::little, "the word loads below assume little-endian");

// The register after the n bytes at p, from register r. n = 0 gives r.
template <class Model>
uint32_t SliceBy16(uint32_t r, const uint8_t* p, size_t n) {
  const auto& s = Model::slices;
  for (; n >= 16; n -= 16, p += 16) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    a ^= r;  // r lines up with the first W/8 bytes
    r = s[15][a & 0xFF] ^ s[14][(a >> 8) & 0xFF] ^ s[13][(a >> 16) & 0xFF] ^ s[12][(a >> 24) & 0xFF] ^
        s[11][(a >> 32) & 0xFF] ^ s[10][(a >> 40) & 0xFF] ^ s[9][(a >> 48) & 0xFF] ^ s[8][a >> 56] ^ s[7][b & 0xFF] ^
        s[6][(b >> 8) & 0xFF] ^ s[5][(b >> 16) & 0xFF] ^ s[4][(b >> 24) & 0xFF] ^ s[3][(b >> 32) & 0xFF] ^
        s[2][(b >> 40) & 0xFF] ^ s[1][(b >> 48) & 0xFF] ^ s[0][b >> 56];
  }
  if (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    w ^= r;
    r = s[7][w & 0xFF] ^ s[6][(w >> 8) & 0xFF] ^ s[5][(w >> 16) & 0xFF] ^ s[4][(w >> 24) & 0xFF] ^
        s[3][(w >> 32) & 0xFF] ^ s[2][(w >> 40) & 0xFF] ^ s[1][(w >> 48) & 0xFF] ^ s[0][w >> 56];
    n -= 8;
    p += 8;
  }
  return Model::Bytewise(r, p, n);
}

}  // namespace crc
