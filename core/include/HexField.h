// Hexadecimal field texts to 32-bit values, the way the C library's base-16 strtoul reads them.
#pragma once

#include <cstdint>
#include <string_view>

// The value of strtoul(text, nullptr, 16) on a 32-bit unsigned long, on every host:
// leading white space, one optional sign, an optional 0x/0X, then hex digits up to
// the first other character. No digits gives 0, more than 32 bits gives FFFFFFFF,
// a minus sign negates modulo 2^32. Never fails.
uint32_t ParseHexField(std::string_view text);
