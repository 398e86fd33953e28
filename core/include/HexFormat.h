// Upper-case hexadecimal printing of 32-bit values, as printf's "%LX" and "%0nLX" print them.
#pragma once

#include <cstdint>
#include <string>

// Appends value in upper-case hex, zero-filled to at least minDigits digits
// (minDigits 1 is "%LX": no leading zeros, 0 prints as "0").
void AppendHex(std::string& out, uint32_t value, int minDigits);

// The same for the 64-bit file offsets of spanscan's strict output ("%0nllX").
void AppendHex64(std::string& out, uint64_t value, int minDigits);

// The same as a new string.
std::string FormatHex(uint32_t value, int minDigits);
