// Data generators the engine tests share: byte fills and the sum of a span that a scan must find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "SumOperation.h"

enum class Fill { Random, Zeros, TwoValues, Ramp };

// n bytes of the fill: random; all zeros; 00 and A5 at random (low entropy, many equal prefixes);
// 0 1 2 0 1 2 ... (a short period: many equal keys in the join).
inline std::vector<uint8_t> MakeBytes(std::mt19937& rng, size_t n, Fill fill) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    switch (fill) {
      case Fill::Random: bytes[i] = static_cast<uint8_t>(rng()); break;
      case Fill::Zeros: bytes[i] = 0; break;
      case Fill::TwoValues: bytes[i] = rng() & 1 ? 0xA5 : 0x00; break;
      case Fill::Ramp: bytes[i] = static_cast<uint8_t>(i % 3); break;
    }
  }
  return bytes;
}

// value as exactly digits upper-case hexadecimal digits (the low ones where it has more).
inline std::string HexDigits(uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = digits - 1; i >= 0; --i) text += kDigits[(value >> (4 * i)) & 15];
  return text;
}

// The width-1 accumulator of the span from initial, so that a target taken from a real span matches.
inline uint32_t SpanSum(std::span<const uint8_t> span, SumOperation operation, uint32_t initial) {
  uint32_t acc = initial;
  for (uint8_t byte : span) {
    acc = operation == SumOperation::Add ? acc + byte : operation == SumOperation::Subtract ? acc - byte : acc ^ byte;
  }
  return acc;
}
