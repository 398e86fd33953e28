// A CRC of the Rocksoft model: its parameters, how a text names them, and bit reflection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

// width 1..64; poly, init and xorout as the model writes them (poly without its x^width term,
// init in the unreflected register); check is the CRC of "123456789" (catalogue entries only).
struct CrcParameters {
  std::string name;
  int width = 0;
  uint64_t poly = 0;
  uint64_t init = 0;
  bool refin = false;
  bool refout = false;
  uint64_t xorout = 0;
  uint64_t check = 0;

  uint64_t Mask() const { return width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
  int Bytes() const { return (width + 7) / 8; }   // the bytes a stored value takes
  int Digits() const { return (width + 3) / 4; }  // the hexadecimal digits a value prints with
};

// The low bits of value in reverse order.
uint64_t Reflect(uint64_t value, int bits);

// "width=W poly=P init=I refin=B refout=B xorout=X" (any order, hexadecimal with or without 0x,
// B true/false; init, refout and xorout may be left out: 0, refin's value, 0). The text as
// the name. A message saying what is wrong otherwise.
std::optional<std::string> ParseCrcParameters(std::string_view text, CrcParameters& params);

}  // namespace model
