// Match lines at memory speed: one formatter per line format writes a match event's log bytes.
//
// A brute-force scan can find hundreds of millions of matches, so a line is no std::string of
// its own: a formatter writes it into a caller's fixed buffer, eight digits a word, and
// everything in it but the offsets (the value, which always equals the target, the labels, the
// line end) is made once per scan.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ScanEvents.h"

static_assert(std::endian::native == std::endian::little, "a word of digits is stored first byte first");

// The eight upper-case hexadecimal digits of value, the most significant in the word's lowest byte: computed
// in one register, so a line's offsets take two stores instead of sixteen byte stores from a table (which
// were a quarter of a run of a hundred million lines).
inline uint64_t HexDigits8(uint32_t value) {
  uint64_t x = value;
  x = (x | x << 16) & 0x0000FFFF0000FFFFu;
  x = (x | x << 8) & 0x00FF00FF00FF00FFu;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Fu;  // nibble i in byte i
  x = __builtin_bswap64(x);
  // Each byte is 0..15, and past 9 takes the 7 characters between '9' and 'A'; no byte carries into the next.
  const uint64_t letters = ((x + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
  return x + 0x3030303030303030u + letters * 7;
}

// value as exactly eight digits ("%08LX") at dst.
inline void WriteHex8(char* dst, uint32_t value) {
  const uint64_t digits = HexDigits8(value);
  std::memcpy(dst, &digits, 8);
}

// value without leading zeros ("%LX") at dst; returns the number of digits written (1 to 8). It may write
// up to 8 bytes.
inline size_t WriteHex(char* dst, uint32_t value) {
  const size_t digits = value == 0 ? 1 : static_cast<size_t>(35 - std::countl_zero(value)) / 4;
  const uint64_t word = HexDigits8(value) >> (8 * (8 - digits));
  std::memcpy(dst, &word, 8);
  return digits;
}

// value as "%llX", without leading zeros; returns the number of digits written (1 to 16).
inline size_t WriteHex64(char* dst, uint64_t value) {
  if (value >> 32 == 0) return WriteHex(dst, static_cast<uint32_t>(value));
  const size_t high = WriteHex(dst, static_cast<uint32_t>(value >> 32));
  WriteHex8(dst + high, static_cast<uint32_t>(value));
  return high + 8;
}

// value (up to 128 bits) in upper-case hexadecimal, at least digits digits; returns how many it wrote (up to 32).
size_t WriteHexWide(char* dst, model::Wide value, int digits);

// value as "%08llX": eight digits, or as many as a value past 32 bits needs; returns how many.
inline size_t WriteHexAtLeast8(char* dst, uint64_t value) {
  if (value >> 32 == 0) {
    WriteHex8(dst, static_cast<uint32_t>(value));
    return 8;
  }
  const size_t high = WriteHex(dst, static_cast<uint32_t>(value >> 32));
  WriteHex8(dst + high, static_cast<uint32_t>(value));
  return high + 8;
}

// "Get! addr:%08llX-%08llX / tag[%0nllX]\r\n" with the offsets base + qwFirst and base + qwLast of a match
// and its value. Offsets past 32 bits (a command-line range past 4 GiB; a dialog's never are) get the digits they
// need. The text after the offsets is made once per target; a value each span brings with it (kStoredTarget), and
// every value where the tag is too long for the room, is printed per line.
class CrcLineFormat {
 public:
  // tag: the name in the brackets' place ("crc16", "crc32", a model's name), as it is to appear.
  // lf: lines end in "\n" alone.
  CrcLineFormat(uint64_t base, std::string_view tag, int valueDigits, std::span<const model::Wide> targets,
                bool lf = false);
  // The longest line Write can write, and the bytes past its end that it may overwrite.
  size_t MaxLine() const { return m_nMaxLine; }
  size_t Write(char* dst, const MatchEvent& match) const {
    std::memcpy(dst, "Get! addr:", 10);
    const uint64_t first = m_qwBase + match.qwFirst, last = m_qwBase + match.qwLast;
    size_t n;
    if (last >> 32 != 0) [[unlikely]] {
      n = 10 + WriteHexAtLeast8(dst + 10, first);
      dst[n++] = '-';
      n += WriteHexAtLeast8(dst + n, last);
    } else {
      WriteHex8(dst + 10, static_cast<uint32_t>(first));
      dst[18] = '-';
      WriteHex8(dst + 19, static_cast<uint32_t>(last));
      n = 27;
    }
    if (match.nTarget >= m_tails.size()) [[unlikely]]
      return n + WriteStoredTail(dst + n, ValueOf(match));
    const Tail& tail = m_tails[match.nTarget];
    std::memcpy(dst + n, tail.text.data(), kTailRoom);
    return n + tail.size;
  }

 private:
  static constexpr size_t kTailRoom = 48;
  struct Tail {
    std::array<char, kTailRoom> text{};  // " / tag[VALUE]\r\n", the same on every line of its target
    size_t size = 0;
  };
  size_t WriteStoredTail(char* dst, model::Wide value) const;

  uint64_t m_qwBase;
  std::string m_strTag;
  int m_nValueDigits;
  std::string_view m_strEnd;  // "]\r\n" or "]\n"
  std::vector<Tail> m_tails;
  size_t m_nMaxLine;
};

// "Get:offset(%llX-%llX) 読込幅[wbyte(s)] TEST[%0nLX]\r\n" with the offsets base + qwFirst and base + qwLast, the
// value the target in the test's bits. Offsets past 32 bits (a command-line range past 4 GiB; a dialog's never
// are) get the digits they need.
class SumLineFormat {
 public:
  SumLineFormat(uint64_t base, uint32_t target, bool lf = false);
  size_t MaxLine() const { return kMaxLine; }
  size_t Write(char* dst, const MatchEvent& match) const {
    std::memcpy(dst, "Get:offset(", 11);
    size_t n = 11 + WriteHex64(dst + 11, m_qwBase + match.qwFirst);
    dst[n++] = '-';
    n += WriteHex64(dst + n, m_qwBase + match.qwLast);
    const Tail& tail = m_tails[match.nWidth >> 1][match.nTest];
    std::memcpy(dst + n, tail.text.data(), kTailRoom);
    return n + tail.size;
  }

 private:
  static constexpr size_t kTailRoom = 68;
  static constexpr size_t kMaxLine = 44 + kTailRoom;  // after two 16-digit offsets
  struct Tail {
    std::array<char, kTailRoom> text{};  // ") 読込幅[...] TEST[value]\r\n"
    size_t size = 0;
  };
  uint64_t m_qwBase;
  std::array<std::array<Tail, 3>, 3> m_tails;  // by width / 2 (1 -> 0, 2 -> 1, 4 -> 2) and test
};
