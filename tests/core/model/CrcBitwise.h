// The Rocksoft model's CRC bit by bit, straight from its definition: the reference for the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteOrder.h"
#include "model/CrcParameters.h"

inline uint64_t BitwiseCrc(const model::CrcParameters& params, const uint8_t* p, size_t n) {
  const uint64_t mask = params.Mask();
  uint64_t reg = params.init;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t byte = params.refin ? static_cast<uint8_t>(model::Reflect(p[i], 8)) : p[i];
    for (int bit = 7; bit >= 0; --bit) {
      const uint64_t top = ((reg >> (params.width - 1)) ^ (byte >> bit)) & 1;
      reg = (reg << 1) & mask;
      if (top) reg ^= params.poly;
    }
  }
  return (params.refout ? model::Reflect(reg, params.width) : reg) ^ params.xorout;
}

// The CRC over whole words as delsum reads them: each word read in its byte order, reflected whole
// when refin, and sent most significant byte first, bit by bit.
inline uint64_t BitwiseCrcWords(const model::CrcParameters& params, int wordBytes, bool bigEndian, const uint8_t* p,
                                size_t n) {
  const uint64_t mask = params.Mask();
  uint64_t reg = params.init;
  for (size_t i = 0; i + wordBytes <= n; i += wordBytes) {
    uint64_t word = LoadWord(p + i, wordBytes, bigEndian);
    if (params.refin) word = model::Reflect(word, 8 * wordBytes);
    for (int bit = 8 * wordBytes - 1; bit >= 0; --bit) {
      const uint64_t top = ((reg >> (params.width - 1)) ^ (word >> bit)) & 1;
      reg = (reg << 1) & mask;
      if (top) reg ^= params.poly;
    }
  }
  return (params.refout ? model::Reflect(reg, params.width) : reg) ^ params.xorout;
}
