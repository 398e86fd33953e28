// Numbers of 1 to 8 bytes read from memory in a given byte order: elements, words and stored checksums.
#pragma once

#include <cstdint>

// The bytes bytes at p (1 to 8) as an unsigned number, the first byte the most significant when bigEndian.
inline uint64_t LoadWord(const uint8_t* p, int bytes, bool bigEndian) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[bigEndian ? i : bytes - 1 - i];
  return v;
}
