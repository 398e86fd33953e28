// AppendHex and FormatHex against the printf conversions they stand in for.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "HexFormat.h"

namespace {

struct HexFormatCase {
  uint32_t value;
  // A minimum, not a fixed width: 0xF87 at 2 still prints as F87, with no digit cut off.
  int minDigits;
  const char* expected;
};

// clang-format off
constexpr HexFormatCase kCases[] = {
    {0x0, 1, "0"},           {0x1F, 1, "1F"},       {0xFFFFFFFF, 1, "FFFFFFFF"},
    {0x0, 2, "00"},          {0x5, 2, "05"},        {0xF87, 2, "F87"},
    {0x6F91, 2, "6F91"},     {0x24, 4, "0024"},     {0xC0A0806, 4, "C0A0806"},
    {0x10024, 4, "10024"},   {0xC0A0806, 8, "0C0A0806"}, {0xabcdef, 8, "00ABCDEF"},
};
// clang-format on

TEST(HexFormat, PrintsUpperCaseZeroFilled) {
  for (const HexFormatCase& c : kCases) {
    EXPECT_EQ(FormatHex(c.value, c.minDigits), c.expected) << c.value << " at " << c.minDigits;
  }
}

TEST(HexFormat, AgreesWithPrintfAroundEveryDigitCount) {
  // Each step of 4 bits adds one hex digit, so shift 8 tries FF, 100 and 101, on both sides of the
  // change from two digits to three.
  for (int shift = 0; shift <= 32; shift += 4) {
    // 64 bits wide because shift reaches 32, where a 32-bit shift would be undefined; the cast
    // below then wraps 2^32 to 0 and 2^32 + 1 to 1.
    const uint64_t power = uint64_t{1} << shift;
    for (const uint64_t wide : {power - 1, power, power + 1}) {
      const auto value = static_cast<uint32_t>(wide);
      for (const int digits : {1, 2, 4, 8}) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%0*" PRIX32, digits, value);
        EXPECT_EQ(FormatHex(value, digits), expected);
      }
    }
  }
}

TEST(HexFormat, AppendKeepsWhatIsThere) {
  std::string out = "Get:";
  // A non-empty string shows that the digits go after the existing text and that the zero fill
  // counts only the new digits.
  AppendHex(out, 0x1F, 4);
  EXPECT_EQ(out, "Get:001F");
}

}  // namespace
