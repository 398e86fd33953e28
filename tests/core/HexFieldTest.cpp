// ParseHexField against the base-16 strtoul rules of a 32-bit unsigned long.
#include <gtest/gtest.h>

#include <string_view>

#include "HexField.h"

namespace {

using namespace std::string_view_literals;

struct HexFieldCase {
  std::string_view text;
  uint32_t expected;
};

constexpr HexFieldCase kCases[] = {
    {"", 0},
    {" \t\n\v\f\r", 0},
    {"+", 0},
    {"-", 0},
    {"G12", 0},
    {"0x", 0},
    {"0xG", 0},
    {"- 1", 0},  // white space is skipped only before the sign
    {"+-1", 0},
    {"\xEF\xBC\x91\xEF\xBC\x92", 0},  // full-width 1 and 2 are no digits
    {"1f", 0x1F},
    {" 0x1F", 0x1F},
    {"1F h", 0x1F},
    {"12G4", 0x12},
    {" 0x10", 0x10},
    {"+10", 0x10},
    {"10h", 0x10},
    {"0X1a", 0x1A},
    {"\t\n\v\f\r 7", 0x7},
    {"00", 0},
    {"abcdef", 0xABCDEF},
    {"12345678", 0x12345678},
    {"FFFFFFFF", 0xFFFFFFFF},
    {"00000000FFFFFFFF", 0xFFFFFFFF},  // leading zeros are not significant
    {"1\0"
     "2"sv,
     0x1},
    {"-1", 0xFFFFFFFF},
    {"-10", 0xFFFFFFF0},
    {"-FFFFFFFF", 0x1},
    {"123456789", 0xFFFFFFFF},  // more than 32 bits
    {"100000000", 0xFFFFFFFF},
    {"-100000000", 0xFFFFFFFF},  // overflow is not negated
    {"FFFFFFFFFFFFFFFFFFFF", 0xFFFFFFFF},
};

TEST(ParseHexField, ReadsTextAsBase16Strtoul) {
  for (const HexFieldCase& c : kCases) {
    EXPECT_EQ(ParseHexField(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

}  // namespace
