// Fuzz target: ParseHexField against the C library's own base-16 strtoul, mapped to 32 bits.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HexField.h"

namespace {

// What strtoul(text, nullptr, 16) gives where unsigned long has 32 bits, computed with
// this host's 64-bit strtoul. The library accumulates the magnitude and, once it no
// longer fits, returns ULONG_MAX with ERANGE whatever the sign (glibc here does so at
// 64 bits: "-10000000000000000" gives ULONG_MAX); only a magnitude that fits is negated,
// modulo 2^(bits of long). At 32 bits therefore: a magnitude above FFFFFFFF gives
// FFFFFFFF, sign or not, and one that fits gives its value, or its negation modulo 2^32.
uint32_t Strtoul32(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (end == text.c_str()) return 0;       // no digits: no conversion
  if (errno == ERANGE) return UINT32_MAX;  // the magnitude does not fit 64 bits, so not 32 either
  // A conversion took place, so the subject sequence (its sign included) starts at the
  // first character that is not white space, by the same isspace strtoul uses.
  const char* subject = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*subject))) ++subject;
  const bool negative = *subject == '-';
  const unsigned long magnitude = negative ? 0ul - value : value;
  if (magnitude > UINT32_MAX) return UINT32_MAX;
  const auto low = static_cast<uint32_t>(magnitude);
  return negative ? 0u - low : low;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The field's bytes as they are, NULs included: strtoul stops at the first NUL, and
  // ParseHexField must stop there too, since NUL is no space, sign or digit.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint32_t expected = Strtoul32(text);
  const uint32_t actual = ParseHexField(text);
  if (actual != expected) {
    std::fprintf(stderr, "ParseHexField gives %08X, strtoul on 32 bits %08X\n", actual, expected);
    std::abort();
  }
  return 0;
}
