// How a checksum family reads its input as words: 1, 2, 4 or 8 bytes in either byte order, signed or not,
// and the byte order of a checksum where it is stored.
#pragma once

#include <cstdint>

#include "ByteOrder.h"

namespace model {

// A span of words starts at any byte and holds whole words; a pass over n bytes takes the n / bytes
// whole words and leaves the bytes of a last partial word out.
struct WordOptions {
  int bytes = 1;               // 1, 2, 4 or 8
  bool bInBigEndian = false;   // the words' byte order
  bool bOutBigEndian = false;  // a stored checksum's byte order, where the caller does not say
  bool bSigned = false;        // the sums' words are two's complement (CRCs ignore it)

  bool operator==(const WordOptions&) const = default;
};

// The word at p as an unsigned number.
inline uint64_t ReadWord(const WordOptions& words, const uint8_t* p) {
  return ::LoadWord(p, words.bytes, words.bInBigEndian);
}

// The word at p as a 64-bit two's complement number: sign-extended when the words are signed.
inline uint64_t ReadSignedWord(const WordOptions& words, const uint8_t* p) {
  const uint64_t v = ReadWord(words, p);
  if (!words.bSigned || words.bytes == 8) return v;
  const int shift = 64 - 8 * words.bytes;
  return static_cast<uint64_t>(static_cast<int64_t>(v << shift) >> shift);
}

}  // namespace model
