// Upper-case hexadecimal printing without printf: the log lines of a brute-force scan are many.
#include "HexFormat.h"

#include "MatchLines.h"

void AppendHex(std::string& out, uint32_t value, int minDigits) { AppendHex64(out, value, minDigits); }

void AppendHex64(std::string& out, uint64_t value, int minDigits) {
  char digits[16];
  const size_t count = WriteHex64(digits, value);
  if (minDigits > static_cast<int>(count)) out.append(static_cast<size_t>(minDigits) - count, '0');
  out.append(digits, count);
}

std::string FormatHex(uint32_t value, int minDigits) {
  std::string out;
  AppendHex(out, value, minDigits);
  return out;
}
