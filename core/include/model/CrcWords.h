// A CRC over words of 2, 4 or 8 bytes: delsum's reading, in which a word is read in its byte order
// and sent most significant byte first, reflected whole with refin.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model/Words.h"

namespace model {

// Whether the bytes of each word enter the register in reverse: the reading above sends them in
// the file's order when a little-endian word is reflected or a big-endian one is not, and in
// reverse otherwise. Bytes never are.
inline bool ReversesWords(bool refin, const WordOptions& words) {
  return words.bytes > 1 && refin == words.bInBigEndian;
}

// The register of crc's plain pass (ModelCrc or WideCrc) after the n / word bytes whole words at
// p; a last partial word is left out, so a pass split into several updates must split at word
// boundaries. Words in the file's order take crc.Update as it is; reversed ones go through a
// buffer of 4 KiB.
template <class Crc, class Register>
Register UpdateCrcWords(const Crc& crc, const WordOptions& words, Register reg, const uint8_t* p, size_t n) {
  const auto step = static_cast<size_t>(words.bytes);
  n -= n % step;
  if (!ReversesWords(crc.Parameters().refin, words)) return crc.Update(reg, p, n);
  uint8_t buffer[4096];
  while (n != 0) {
    const size_t take = std::min(n, sizeof buffer);
    for (size_t i = 0; i < take; i += step) std::reverse_copy(p + i, p + i + step, buffer + i);
    reg = crc.Update(reg, buffer, take);
    p += take;
    n -= take;
  }
  return reg;
}

}  // namespace model
