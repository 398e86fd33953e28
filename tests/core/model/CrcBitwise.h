// The Rocksoft model's CRC bit by bit, straight from its definition: the reference for the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteOrder.h"
#include "model/CrcParameters.h"

template <class Value>
Value ReflectBitwise(Value value, int bits) {
  Value reflected = 0;
  for (int i = 0; i < bits; ++i) reflected |= ((value >> i) & 1) << (bits - 1 - i);
  return reflected;
}

// The CRC over whole words as delsum reads them: each word read in its byte order, reflected whole
// when refin, and sent most significant bit first. Bytes are words of one byte.
template <class Value>
Value BitwiseCrcWords(const model::BasicCrcParameters<Value>& params, int wordBytes, bool bigEndian, const uint8_t* p,
                      size_t n) {
  const Value mask = params.Mask();
  Value reg = params.init;
  for (size_t i = 0; i + wordBytes <= n; i += wordBytes) {
    uint64_t word = LoadWord(p + i, wordBytes, bigEndian);
    if (params.refin) word = ReflectBitwise(word, 8 * wordBytes);
    for (int bit = 8 * wordBytes - 1; bit >= 0; --bit) {
      const bool top = (((reg >> (params.width - 1)) ^ (word >> bit)) & 1) != 0;
      reg = (reg << 1) & mask;
      if (top) reg ^= params.poly;
    }
  }
  return (params.refout ? ReflectBitwise(reg, params.width) : reg) ^ params.xorout;
}

template <class Value>
Value BitwiseCrc(const model::BasicCrcParameters<Value>& params, const uint8_t* p, size_t n) {
  return BitwiseCrcWords(params, 1, false, p, n);
}
