// Match lines at memory speed: one formatter per line format writes a match event's log bytes.
//
// A brute-force scan can find hundreds of millions of matches, so a line is no std::string of
// its own: a formatter writes it into a caller's fixed buffer with a table of digit pairs, and
// everything in it but the offsets (the value, which always equals the target, the labels, the
// line end) is made once per scan.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The two upper-case hexadecimal digits of every byte value.
extern const std::array<std::array<char, 2>, 256> kHexPairs;

// value as exactly eight digits ("%08LX") at dst.
inline void WriteHex8(char* dst, uint32_t value) {
  for (int pair = 3; pair >= 0; --pair, value >>= 8) {
    dst[2 * pair] = kHexPairs[value & 0xFF][0];
    dst[2 * pair + 1] = kHexPairs[value & 0xFF][1];
  }
}

// value without leading zeros ("%LX") at dst; returns the number of digits written (1 to 8).
inline size_t WriteHex(char* dst, uint32_t value) {
  const size_t digits = value == 0 ? 1 : static_cast<size_t>(35 - std::countl_zero(value)) / 4;
  char* p = dst + digits;
  for (; value > 0xFF; value >>= 8) {
    p -= 2;
    p[0] = kHexPairs[value & 0xFF][0];
    p[1] = kHexPairs[value & 0xFF][1];
  }
  if (value > 0xF) {
    p -= 2;
    p[0] = kHexPairs[value][0];
    p[1] = kHexPairs[value][1];
  } else {
    p[-1] = kHexPairs[value][1];
  }
  return digits;
}

// value as "%llX", without leading zeros; returns the number of digits written (1 to 16).
inline size_t WriteHex64(char* dst, uint64_t value) {
  if (value >> 32 == 0) return WriteHex(dst, static_cast<uint32_t>(value));
  const size_t high = WriteHex(dst, static_cast<uint32_t>(value >> 32));
  WriteHex8(dst + high, static_cast<uint32_t>(value));
  return high + 8;
}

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

// A CRC match: the range positions of the span's first and last byte.
struct CrcMatch {
  uint64_t first;
  uint64_t last;
};

// "Get! addr:%08LX-%08LX / tag[%0nLX]\r\n" with the offsets base + first, base + last and crc.
// Offsets past 32 bits (a command-line range past 4 GiB; a dialog's never is) get the digits
// they need.
class CrcMatchFormat {
 public:
  static constexpr size_t kMaxLine = 64;  // 16-digit offsets and a 32-bit CRC take 63
  CrcMatchFormat(uint64_t base, std::string_view tag, uint32_t crc, int valueDigits);
  // Writes the line at dst (room for kMaxLine) and returns its length.
  size_t Write(char* dst, const CrcMatch& match) const {
    std::memcpy(dst, "Get! addr:", 10);
    const uint64_t first = m_qwBase + match.first, last = m_qwBase + match.last;
    if (last >> 32 != 0) [[unlikely]] {
      size_t n = 10 + WriteHexAtLeast8(dst + 10, first);
      dst[n++] = '-';
      n += WriteHexAtLeast8(dst + n, last);
      std::memcpy(dst + n, m_tail.data(), m_nTail);
      return n + m_nTail;
    }
    WriteHex8(dst + 10, static_cast<uint32_t>(first));
    dst[18] = '-';
    WriteHex8(dst + 19, static_cast<uint32_t>(last));
    std::memcpy(dst + 27, m_tail.data(), kTailRoom);
    return 27 + m_nTail;
  }

 private:
  static constexpr size_t kTailRoom = kMaxLine - 27;
  uint64_t m_qwBase;
  std::array<char, kTailRoom> m_tail{};  // " / tag[CRC]\r\n", the same on every line
  size_t m_nTail;
};

// A sum match: test (0 BYTE, 1 WORD, 2 DWORD) of reading width held after element k, in the
// pass whose first element is element i.
struct SumMatch {
  unsigned width;
  unsigned test;
  uint64_t i;
  uint64_t k;
};

// "Get:offset(%LX-%LX) 読込幅[wbyte(s)] TEST[%0nLX]\r\n" with the offsets base + width*i and
// base + width*k, the value the target in the test's bits. Offsets past 32 bits (a command-line
// range past 4 GiB; a dialog's never is) get the digits they need.
class SumMatchFormat {
 public:
  static constexpr size_t kMaxLine = 112;
  SumMatchFormat(uint64_t base, uint32_t target);
  size_t Write(char* dst, const SumMatch& match) const {
    std::memcpy(dst, "Get:offset(", 11);
    size_t n = 11 + WriteHex64(dst + 11, m_qwBase + match.width * match.i);
    dst[n++] = '-';
    n += WriteHex64(dst + n, m_qwBase + match.width * match.k);
    const Tail& tail = m_tails[match.width >> 1][match.test];
    std::memcpy(dst + n, tail.text.data(), kTailRoom);
    return n + tail.size;
  }

 private:
  static constexpr size_t kTailRoom = kMaxLine - 44;  // after two 16-digit offsets
  struct Tail {
    std::array<char, kTailRoom> text{};  // ") 読込幅[...] TEST[value]\r\n"
    size_t size = 0;
  };
  uint64_t m_qwBase;
  std::array<std::array<Tail, 3>, 3> m_tails;  // by width / 2 (1 -> 0, 2 -> 1, 4 -> 2) and test
};
