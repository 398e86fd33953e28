// Polynomial hashes word by word, straight from their definition: the reference for the tests and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteOrder.h"
#include "model/PolyHash.h"

// Each word's value as a whole number (negative for a signed word with its top bit set), taken
// mod 2^width, and each step reduced mod 2^width in 128 bits.
inline uint64_t ReferencePolyHash(const model::PolyHashParameters& params, const uint8_t* p, size_t n) {
  __extension__ typedef __int128 Number;
  __extension__ typedef unsigned __int128 Product;  // two 64-bit numbers' product fits no signed 128 bits
  const Number m = Number{1} << params.width;
  const auto reduce = [&](Number x) { return (x % m + m) % m; };
  const auto times = [&](Number h) { return static_cast<Number>((Product(h) * params.factor) % Product(m)); };
  const int bytes = params.words.bytes;
  Number h = params.init;
  for (size_t i = 0; i + bytes <= n; i += bytes) {
    Number d = LoadWord(p + i, bytes, params.words.bInBigEndian);
    if (params.words.bSigned && (d >> (8 * bytes - 1)) != 0) d -= Number{1} << (8 * bytes);
    d = reduce(d);
    switch (params.form) {
      case model::PolyHashForm::MultiplyAdd: h = reduce(times(h) + d); break;
      case model::PolyHashForm::MultiplyXor: h = times(h) ^ d; break;
      case model::PolyHashForm::XorMultiply: h = times(h ^ d); break;
    }
  }
  return static_cast<uint64_t>(reduce(h + params.addout));
}
