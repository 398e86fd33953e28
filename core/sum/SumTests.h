// The sum tool's fixed facts: its reading widths, its three tests' names and digits, and the target's guards.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sum {

// The reading widths in bytes, in the order every pass and summary takes them.
inline constexpr std::array<unsigned, 3> kWidths = {1, 2, 4};

// The three accumulators of a width, in the order their lines come: BYTE, WORD, DWORD.
inline constexpr std::array<std::string_view, 3> kTestNames = {"BYTE", "WORD", "DWORD"};
// Each accumulator's hexadecimal digits in the summary.
inline constexpr std::array<int, 3> kTestDigits = {2, 4, 8};

// BYTE is tested only when the target's low 16 bits fit in 8, not all of its 32 bits.
constexpr bool ByteTested(uint32_t target) { return (target & 0xFFFF) <= 0xFF; }
// WORD is tested only when the whole target fits in 16 bits.
constexpr bool WordTested(uint32_t target) { return target <= 0xFFFF; }

}  // namespace sum
