// A CRC model's parameters from text, and bit reflection.
#include "model/CrcParameters.h"

#include <sstream>

#include "HexField.h"

namespace model {

uint64_t Reflect(uint64_t value, int bits) {
  uint64_t reflected = 0;
  for (int i = 0; i < bits; ++i) reflected |= ((value >> i) & 1) << (bits - 1 - i);
  return reflected;
}

namespace {

std::optional<bool> ReadBool(std::string_view text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseCrcParameters(std::string_view text, CrcParameters& params) {
  params = CrcParameters{};
  params.name = text;
  std::istringstream words{std::string(text)};
  bool seen[6] = {};
  std::optional<bool> refout;
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) return "'" + word + "' is no parameter (write name=value)";
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    static const char* const kKeys[6] = {"width", "poly", "init", "refin", "refout", "xorout"};
    int which = 0;
    while (which < 6 && key != kKeys[which]) ++which;
    if (which == 6) return "unknown parameter '" + key + "' (width, poly, init, refin, refout, xorout)";
    if (seen[which]) return "parameter '" + key + "' given twice";
    seen[which] = true;
    if (which == 0) {
      if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos) {
        return "width '" + value + "' is no number from 1 to 64";
      }
      params.width = std::stoi(value);
      if (params.width < 1 || params.width > 64) return "width " + value + " is not from 1 to 64";
    } else if (which == 3 || which == 4) {
      const std::optional<bool> flag = ReadBool(value);
      if (!flag) return key + " '" + value + "' is neither true nor false";
      (which == 3 ? params.refin : params.refout) = *flag;
      if (which == 4) refout = flag;
    } else {
      const std::optional<uint64_t> number = ParseStrictHex(value);
      if (!number) return key + " '" + value + "' is no hexadecimal number";
      (which == 1 ? params.poly : which == 2 ? params.init : params.xorout) = *number;
    }
  }
  if (!seen[0] || !seen[1]) return "a model needs at least width= and poly=";
  if (!refout) params.refout = params.refin;
  for (const uint64_t value : {params.poly, params.init, params.xorout}) {
    if ((value & ~params.Mask()) != 0) return "a parameter has more bits than width=" + std::to_string(params.width);
  }
  return std::nullopt;
}

}  // namespace model
