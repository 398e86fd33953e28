// A CRC model's parameters from text in either form and back, and bit reflection.
#include "model/CrcParameters.h"

#include "ByteOrder.h"
#include "model/ModelKeys.h"

namespace model {

namespace {

// Reads a CRC model from text, writes one as text, and reverses bit order, with one set of
// templates for both register types behind the plain functions at the end. ParseCrc gathers the
// values, checks them against the width once every key is read, and only then fills in poly, init
// and xorout. CheckValue works out the CRC of "123456789", which ParseCrc holds against a given
// check= and FormatCrc prints.
template <class Value>
Value ReflectBits(Value value, int bits) {
  Value reflected = 0;
  // Bit i moves to bit bits - 1 - i, so 0x05 over 5 bits (00101) becomes 0x14 (10100). Bits of
  // value from position bits up are dropped.
  for (int i = 0; i < bits; ++i) reflected |= ((value >> i) & 1) << (bits - 1 - i);
  return reflected;
}

// The CRC of "123456789" bit by bit from the definition, its words read as CrcWords.h says.
template <class Value>
Value CheckValue(const BasicCrcParameters<Value>& params) {
  static const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const Value mask = params.Mask();
  const int bytes = params.words.bytes;
  Value reg = params.init;
  // Only whole words count: with 2-byte words the loop takes 4 words and leaves out the '9'.
  for (size_t i = 0; i + bytes <= sizeof kCheck; i += bytes) {
    uint64_t word = LoadWord(kCheck + i, bytes, params.words.bInBigEndian);
    if (params.refin) word = Reflect(word, 8 * bytes);
    for (int bit = 8 * bytes - 1; bit >= 0; --bit) {
      // Comparing one message bit at a time with the register's top bit lets widths below 8 work
      // without a special case.
      const bool top = (((reg >> (params.width - 1)) ^ (word >> bit)) & 1) != 0;
      reg = (reg << 1) & mask;
      if (top) reg ^= params.poly;
    }
  }
  // The register is never kept reflected, so refout alone decides on the final reversal, as
  // CRC-12/UMTS needs with refin false and refout true.
  return (params.refout ? ReflectBits(reg, params.width) : reg) ^ params.xorout;
}

// Returns the error's text, or nothing on success. After an error params is already reset and may
// be partly filled.
template <class Value>
std::optional<std::string> ParseCrc(std::string_view text, BasicCrcParameters<Value>& params) {
  constexpr int kMaxWidth = 8 * sizeof(Value);
  params = BasicCrcParameters<Value>{};
  params.name = text;
  keys::ModelWords words;
  if (auto error = keys::ReadModelWords(text, words)) return error;
  bool delsum = false;
  if (auto error = keys::CheckFamily(words, "crc", delsum)) return error;
  bool width = false, poly = false, inGiven = false, outGiven = false;
  std::optional<bool> refout;
  std::optional<Wide> check;
  Wide values[3] = {};  // poly, init, xorout
  for (const auto& [key, value] : words.pairs) {
    std::optional<std::string> error;
    if (key == "width") {
      // The length and digit tests come first because std::stoi throws on text that is no number
      // or is too large.
      if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(value) < 1 || std::stoi(value) > kMaxWidth)
        return "width '" + value + "' is no number from 1 to " + std::to_string(kMaxWidth);
      params.width = std::stoi(value);
      width = true;
    } else if (key == "poly" || key == "init" || key == "xorout") {
      // Kept at full size for now, since width= may come after these keys.
      error = keys::ReadHex(key, value, values[key == "poly" ? 0 : key == "init" ? 1 : 2]);
      poly = poly || key == "poly";
    } else if (key == "check") {
      check.emplace();
      error = keys::ReadHex(key, value, *check);
    } else if (key == "residue") {
      // A residue must be readable as hex but is not compared with the model.
      Wide ignored;
      error = keys::ReadHex(key, value, ignored);
    } else if (key == "refin") {
      error = keys::ReadBool(key, value, params.refin);
    } else if (key == "refout") {
      refout.emplace();
      error = keys::ReadBool(key, value, *refout);
    } else if (key == "name") {
      params.name = value;
    } else if (key == "signedness" || key == "signed" ||
               !keys::ReadWordKey(key, value, params.words, inGiven, outGiven, error)) {
      return "unknown parameter '" + key +
             "' (width, poly, init, refin, refout, xorout, check, residue, name, wordsize, in_endian, out_endian)";
    }
    if (error) return error;
  }
  if (!width || !poly) return "a model needs at least width= and poly=";
  // Shifting a 128-bit value by 128 is undefined, so the full width has its own case.
  const Wide mask = params.width == 128 ? ~Wide{0} : (Wide{1} << params.width) - 1;
  for (const Wide value : values) {
    if ((value & ~mask) != 0) return "a parameter has more bits than width=" + std::to_string(params.width);
  }
  if (check && (*check & ~mask) != 0) return "check= has more bits than width=" + std::to_string(params.width);
  params.poly = static_cast<Value>(values[0]);
  params.init = static_cast<Value>(values[1]);
  params.xorout = static_cast<Value>(values[2]);
  // Without refout=, the delsum form means false and the other form copies refin.
  params.refout = refout.value_or(delsum ? false : params.refin);
  // Bytes have no order; words not given go in as the form reads them.
  if (!inGiven) params.words.bInBigEndian = delsum ? params.refin : !params.refin;
  if (params.words.bytes == 1) params.words.bInBigEndian = false;
  if (!outGiven) params.words.bOutBigEndian = delsum;
  // The stored check is the computed one, even when the text gave none.
  params.check = CheckValue(params);
  if (check && static_cast<Value>(*check) != params.check) {
    return "check=" + keys::Hex(*check, 0, ModelForm::Delsum) + " does not hold: the model gives " +
           keys::Hex(params.check, 0, ModelForm::Delsum) + " for \"123456789\"";
  }
  return std::nullopt;
}

// Computes the check afresh and does not read params.check, so a model changed after parsing still
// prints a matching value.
template <class Value>
std::string FormatCrc(const BasicCrcParameters<Value>& params, ModelForm form) {
  const int digits = params.Digits();
  const bool delsum = form == ModelForm::Delsum;
  std::string text = delsum ? "crc width=" : "width=";
  text += std::to_string(params.width) + " poly=" + keys::Hex(params.poly, digits, form) +
          " init=" + keys::Hex(params.init, digits, form) + (params.refin ? " refin=true" : " refin=false") +
          (params.refout ? " refout=true" : " refout=false") + " xorout=" + keys::Hex(params.xorout, digits, form) +
          " check=" + keys::Hex(CheckValue(params), digits, form);
  text += keys::WordText(params.words, delsum ? params.refin : !params.refin, delsum, false);
  return text + keys::NameText(params.name, form);
}

}  // namespace

uint64_t Reflect(uint64_t value, int bits) { return ReflectBits(value, bits); }
Wide ReflectWide(Wide value, int bits) { return ReflectBits(value, bits); }

std::optional<std::string> ParseCrcParameters(std::string_view text, CrcParameters& params) {
  return ParseCrc(text, params);
}
std::optional<std::string> ParseWideCrcParameters(std::string_view text, WideCrcParameters& params) {
  return ParseCrc(text, params);
}

std::string FormatCrcModel(const CrcParameters& params, ModelForm form) { return FormatCrc(params, form); }
std::string FormatWideCrcModel(const WideCrcParameters& params, ModelForm form) { return FormatCrc(params, form); }

}  // namespace model
