// Upper-case hexadecimal printing without printf: the log lines of a brute-force scan are many.
#include "HexFormat.h"

void AppendHex(std::string& out, uint32_t value, int minDigits) { AppendHex64(out, value, minDigits); }

void AppendHex64(std::string& out, uint64_t value, int minDigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buffer[16];
  int count = 0;
  do {
    buffer[15 - count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  if (minDigits > count) out.append(static_cast<size_t>(minDigits - count), '0');
  out.append(buffer + 16 - count, static_cast<size_t>(count));
}

std::string FormatHex(uint32_t value, int minDigits) {
  std::string out;
  AppendHex(out, value, minDigits);
  return out;
}
