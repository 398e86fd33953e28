// Hexadecimal texts to numbers: the dialogs' fields as the C library's base-16 strtoul reads them, and the strict
// reading of the command line and of model parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value of strtoul(text, nullptr, 16) on a 32-bit unsigned long, on every host:
// leading white space, one optional sign, an optional 0x/0X, then hex digits up to
// the first other character. No digits gives 0, more than 32 bits gives FFFFFFFF,
// a minus sign negates modulo 2^32. Never fails.
uint32_t ParseHexField(std::string_view text);

// Hexadecimal digits with an optional 0x or 0X, nothing else (no sign, no space), at most 64
// bits; anything else (the empty text included) gives nothing.
std::optional<uint64_t> ParseStrictHex(std::string_view text);
