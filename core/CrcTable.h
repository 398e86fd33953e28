// Builds the 256-entry lookup table of a reflected CRC at compile time from its bitwise definition.
#pragma once

#include <array>
#include <cstdint>

// Entry n is the register after feeding the eight bits of n, least significant first, into a
// zero register: shift right one bit, and XOR the reflected polynomial when a 1 falls out.
// A table step then replaces those eight bit steps for one byte.
template <typename Reg>
constexpr std::array<Reg, 256> MakeReflectedCrcTable(Reg reflectedPolynomial) {
  std::array<Reg, 256> table{};
  for (unsigned n = 0; n < 256; ++n) {
    auto value = static_cast<Reg>(n);
    for (int bit = 0; bit < 8; ++bit) {
      value = static_cast<Reg>((value & 1) ? (value >> 1) ^ reflectedPolynomial : value >> 1);
    }
    table[n] = value;
  }
  return table;
}
