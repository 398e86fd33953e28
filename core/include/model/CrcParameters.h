// A CRC of the Rocksoft model: its parameters, how a text names them, and bit reflection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Words.h"

namespace model {

// The register of the CRCs wider than 64 bits.
__extension__ typedef unsigned __int128 Wide;

// A value of up to 16 bytes stored at p in that byte order.
inline Wide LoadWide(const uint8_t* p, int bytes, bool bigEndian) {
  if (bytes <= 8) return LoadWord(p, bytes, bigEndian);
  const int high = bytes - 8;
  const uint64_t low = bigEndian ? LoadWord(p + high, 8, true) : LoadWord(p, 8, false);
  const uint64_t top = bigEndian ? LoadWord(p, high, true) : LoadWord(p + 8, high, false);
  return Wide{top} << 64 | low;
}

// width 1..64 (1..128 for Wide); poly, init and xorout as the model writes them (poly without its
// x^width term, init in the unreflected register); check is the CRC of "123456789" (catalogue
// entries); words how the input is read (CrcWords.h), bytes unless said.
template <class Value>
struct BasicCrcParameters {
  std::string name;
  int width = 0;
  Value poly = 0;
  Value init = 0;
  bool refin = false;
  bool refout = false;
  Value xorout = 0;
  Value check = 0;
  WordOptions words{};

  bool operator==(const BasicCrcParameters&) const = default;

  Value Mask() const { return width == 8 * int{sizeof(Value)} ? ~Value{0} : (Value{1} << width) - 1; }
  int Bytes() const { return (width + 7) / 8; }   // the bytes a stored value takes
  int Digits() const { return (width + 3) / 4; }  // the hexadecimal digits a value prints with
};

using CrcParameters = BasicCrcParameters<uint64_t>;
using WideCrcParameters = BasicCrcParameters<Wide>;

// The low bits of value in reverse order.
uint64_t Reflect(uint64_t value, int bits);
Wide ReflectWide(Wide value, int bits);

// A model from text in either form, as the parameters of a CRC of width 1 to 64. Each form is a
// list of key=value words in any order:
// - spanscan's: "width=W poly=P init=I refin=B refout=B xorout=X", hexadecimal with or without
//   0x, B true or false; init, refout and xorout may be left out (0, refin's value, 0);
// - delsum's: the same after the family word "crc" ("crc width=32 poly=0x4c11db7 ..."), where
//   refin and refout are false unless given;
// and in both, the catalogue's residue= (not checked) and name="..." (which names the model;
// else the text does), check=C, verified against "123456789", and the reading of words:
// wordsize=8|16|32|64 (bits), in_endian=little|big and out_endian=little|big (a stored value's
// order). Words not given are in the file's order in spanscan's form (in_endian big without
// refin, little with it) and as delsum has them in its form (in_endian little without refin, big
// with it: reversed), and out_endian is little in spanscan's form, big in delsum's. A message
// saying what is wrong otherwise, a check that does not hold included.
std::optional<std::string> ParseCrcParameters(std::string_view text, CrcParameters& params);
// The same for widths 1 to 128.
std::optional<std::string> ParseWideCrcParameters(std::string_view text, WideCrcParameters& params);

// The forms a model is written in.
enum class ModelForm {
  Spanscan,  // key=value words with spanscan's defaults, hexadecimal without 0x at the width's digits
  Delsum,    // the family word first, 0x hexadecimal, check= and name=, as delsum reads and writes them
};

// params in that form, with check= (the parameters' own, worked out) and in delsum's form
// name="...", which the parsers give back as they were. Word options are written where they
// differ from the form's defaults.
std::string FormatCrcModel(const CrcParameters& params, ModelForm form);
std::string FormatWideCrcModel(const WideCrcParameters& params, ModelForm form);

}  // namespace model
