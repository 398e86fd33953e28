// The span scan that the CRC-16 and CRC-32 engines share: one pass, or one per first offset.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "HexFormat.h"
#include "RangeBuffer.h"
#include "ScanHooks.h"
#include "crc/CrcPrefixMatch.h"
#include "span/CrcSpanSearch.h"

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

// The match line "Get! addr:S+first-S+last / tag[CRC]\r\n" into line.
template <typename Reg>
void FormatCrcMatchLine(std::string& line, const RangeBuffer& range, const CrcScanKind<Reg>& kind, uint64_t first,
                        uint64_t last, Reg crc) {
  line.assign("Get! addr:");
  AppendHex(line, static_cast<uint32_t>(range.dwBase + first), 8);
  line += '-';
  AppendHex(line, static_cast<uint32_t>(range.dwBase + last), 8);
  line += " / ";
  line += kind.tag;
  line += '[';
  AppendHex(line, crc, kind.valueDigits);
  line += "]\r\n";
}

// Pass i (from 0) runs the register over positions i..L and, when logOnMatch, logs every
// position p after which the span's CRC equals target ("Get! addr:S+i-S+p / tag[CRC]\r\n").
// Without scanAll only pass 0 runs. With scanAll the passes run for i = 0..L+1; the last one
// takes no byte, and if no match line was written the not-found line follows it. cancel is
// asked after every pass but that last one. Returns the CRC (register ^ finalXor) of the last
// pass run. Indices are 64-bit, so a range ending at FFFFFFFF ends like any other. Match
// lines the sink no longer wants are not formatted, and count as found all the same.
template <typename Reg, typename Step>
Reg ScanCrcSpans(const RangeBuffer& range, const CrcScanKind<Reg>& kind, Reg target, bool logOnMatch,
                 bool scanAll, const CancelPoll& cancel, LogSink& sink, Step step) {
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
        found = true;
        if (!sink.WantsMatchLines()) continue;
        FormatCrcMatchLine(line, range, kind, i, p, target);
        sink.AppendMatchLines(line);
      }
    }
    const auto crc = static_cast<Reg>(reg ^ kind.finalXor);
    if (!scanAll) return crc;
    if (i > last) {
      if (!found) sink.AppendLine(kCrcNotFoundLine);
      return crc;
    }
    if (cancel()) return crc;
  }
}

// The same scan, the same lines, polls and result, in O(n + matches): the single pass with
// logging as interleaved streams, brute-force mode through normalised prefix keys and a
// join. KeyModel is the CRC's arithmetic modulo its own polynomial, PlainModel the table of
// the plain pass, update(reg, p, n) the plain pass. When the join's memory cannot be had,
// the brute-force scan runs as ScanCrcSpans does. shape sizes the join's blocks and partitions.
template <typename Reg, class KeyModel, class PlainModel, typename Step, typename Update>
Reg ScanCrcSpansFast(const RangeBuffer& range, const CrcScanKind<Reg>& kind, Reg target, bool logOnMatch,
                     bool scanAll, const CancelPoll& cancel, LogSink& sink, Step step, Update update,
                     const span::JoinShape& shape) {
  const std::span<const uint8_t> bytes = range.Bytes();
  const auto wanted = static_cast<Reg>(target ^ kind.finalXor);
  std::string line;
  auto sendMatch = [&](uint64_t first, uint64_t last) {
    if (!sink.WantsMatchLines()) return;
    FormatCrcMatchLine(line, range, kind, first, last, target);
    sink.AppendMatchLines(line);
  };
  auto crcFrom = [&](size_t first) {
    return static_cast<Reg>(update(kind.initial, bytes.data() + first, bytes.size() - first) ^ kind.finalXor);
  };
  if (!scanAll) {
    if (!logOnMatch) return crcFrom(0);
    const uint32_t reg = crc::FindPrefixMatches<PlainModel>(kind.initial, bytes.data(), bytes.size(), wanted, update,
                                                            [&](size_t p) { sendMatch(0, p); });
    return static_cast<Reg>(reg ^ kind.finalXor);
  }
  // Passes 0..L each end with a poll; pass L+1 takes no byte and leaves the initial value.
  const auto emptyPassCrc = static_cast<Reg>(kind.initial ^ kind.finalXor);
  bool found = false;
  std::optional<size_t> cancelledAfter;
  // The polls after the passes from start a on, to the first that says stop.
  auto pollFrom = [&](size_t a) {
    for (; a < bytes.size() && !cancelledAfter; ++a) {
      if (cancel()) cancelledAfter = a;
    }
  };
  // Once a match has been found and the sink takes no more match lines, the passes left could
  // only write match lines: the join stops, and only their polls run, which still decide the result.
  std::optional<size_t> lastJoined;
  auto afterStart = [&](size_t a) {
    if (cancel()) {
      cancelledAfter = a;
    } else if (found && !sink.WantsMatchLines()) {
      lastJoined = a;
    }
    return cancelledAfter || lastJoined;
  };
  if (!logOnMatch) {
    pollFrom(0);
  } else {
    std::optional<span::CrcSpanFinder<KeyModel>> finder;
    try {
      finder.emplace(bytes, kind.initial, wanted, shape);
    } catch (const std::bad_alloc&) {
      return ScanCrcSpans(range, kind, target, logOnMatch, scanAll, cancel, sink, step);
    }
    finder->Run(
        [&](size_t a, size_t b) {
          sendMatch(a, b);
          found = true;
        },
        afterStart);
    if (lastJoined) pollFrom(*lastJoined + 1);
  }
  if (cancelledAfter) return crcFrom(*cancelledAfter);
  if (!found) sink.AppendLine(kCrcNotFoundLine);
  return emptyPassCrc;
}
