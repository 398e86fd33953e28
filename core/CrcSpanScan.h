// The span scan that the CRC-16 and CRC-32 engines share: one pass, or one per first offset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "HexFormat.h"
#include "RangeBuffer.h"
#include "ScanHooks.h"

inline constexpr std::string_view kCrcNotFoundLine =
    "計算範囲内に目標値が見つかりませんでした。\r\n";

// What tells the two CRCs apart, besides their step.
template <typename Reg>
struct CrcScanKind {
  Reg initial;           // the register at the start of every pass
  Reg finalXor;          // applied to the register to give the CRC of a span
  std::string_view tag;  // "crc16" or "crc32" in the match line
  int valueDigits;       // zero fill of the CRC in the match line
};

// Pass i (from 0) runs the register over positions i..L and, when logOnMatch, logs every
// position p after which the span's CRC equals target ("Get! addr:S+i-S+p / tag[CRC]\r\n").
// Without scanAll only pass 0 runs. With scanAll the passes run for i = 0..L+1; the last one
// takes no byte, and if no match line was written the not-found line follows it. cancel is
// asked after every pass but that last one. Returns the CRC (register ^ finalXor) of the last
// pass run. Indices are 64-bit, so a range ending at FFFFFFFF ends like any other.
template <typename Reg, typename Step>
Reg ScanCrcSpans(const RangeBuffer& range, const CrcScanKind<Reg>& kind, Reg target, bool logOnMatch,
                 bool scanAll, const CancelPoll& cancel, const LineSink& sink, Step step) {
  const uint8_t* bytes = range.pBytes.get();
  const uint64_t last = range.dwLast;
  // Comparing the raw register with the target's image saves a XOR per byte.
  const auto wanted = static_cast<Reg>(target ^ kind.finalXor);
  bool found = false;
  std::string line;
  for (uint64_t i = 0;; ++i) {
    Reg reg = kind.initial;
    for (uint64_t p = i; p <= last; ++p) {
      reg = step(reg, bytes[p]);
      if (logOnMatch && reg == wanted) {
        line.assign("Get! addr:");
        AppendHex(line, static_cast<uint32_t>(range.dwBase + i), 8);
        line += '-';
        AppendHex(line, static_cast<uint32_t>(range.dwBase + p), 8);
        line += " / ";
        line += kind.tag;
        line += '[';
        AppendHex(line, static_cast<Reg>(reg ^ kind.finalXor), kind.valueDigits);
        line += "]\r\n";
        sink(line);
        found = true;
      }
    }
    const auto crc = static_cast<Reg>(reg ^ kind.finalXor);
    if (!scanAll) return crc;
    if (i > last) {
      if (!found) sink(kCrcNotFoundLine);
      return crc;
    }
    if (cancel()) return crc;
  }
}
