// Fletcher's sums word by word, straight from their definition: the reference for the tests and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteOrder.h"
#include "model/Fletcher.h"

// Each word's value as a whole number (negative for a signed word with its top bit set), both
// sums reduced after every word, in 128 bits so nothing wraps.
inline uint64_t ReferenceFletcher(const model::FletcherParameters& params, const uint8_t* p, size_t n) {
  __extension__ typedef __int128 Number;
  const Number m = params.Modulus();
  const int bytes = params.words.bytes;
  Number a = params.initA, b = params.initB;
  for (size_t i = 0; i + bytes <= n; i += bytes) {
    Number d = LoadWord(p + i, bytes, params.words.bInBigEndian);
    if (params.words.bSigned && (d >> (8 * bytes - 1)) != 0) d -= Number{1} << (8 * bytes);
    a = ((a + d) % m + m) % m;
    b = (b + a) % m;
  }
  const int h = params.HalfBits();
  const uint64_t halfMask = (uint64_t{1} << h) - 1;
  const auto low = static_cast<uint64_t>(((params.bSwap ? b : a) + (params.addout & halfMask)) % m);
  const auto high = static_cast<uint64_t>(((params.bSwap ? a : b) + ((params.addout >> h) & halfMask)) % m);
  return high << h | low;
}
