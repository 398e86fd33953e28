// The span scan that the CRC-16 and CRC-32 engines share: one pass, or one per first offset.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string_view>

#include "BruteForce.h"
#include "MatchEmitter.h"
#include "RangeBuffer.h"
#include "RangeChunks.h"
#include "ScanHooks.h"
#include "crc/CrcPrefixMatch.h"
#include "span/CrcSpanSearch.h"
#include "span/JoinShape.h"
#include "span/WorkerPool.h"

inline constexpr std::string_view kCrcNotFoundLine = "計算範囲内に目標値が見つかりませんでした。\r\n";

// The match lines of a scan: "Get! addr:S+first-S+last / tag[CRC]\r\n", CRC always the target.
template <class Kind>
CrcMatchFormat CrcMatchLines(uint64_t base, typename Kind::Reg target) {
  return CrcMatchFormat(base, Kind::tag, target, Kind::valueDigits);
}

// Pass 0 alone, over chunks: the CRC of the whole range and, when logOnMatch, a match line
// for every prefix whose CRC equals target. base is the range's start offset.
template <class Kind>
typename Kind::Reg ScanCrcPrefixes(RangeChunks& chunks, uint64_t base, const Kind& kind, typename Kind::Reg target,
                                   bool logOnMatch, LogSink& sink) {
  using Reg = typename Kind::Reg;
  const auto wanted = static_cast<Reg>(target ^ Kind::finalXor);
  CrcMatchEmitter matches(sink, CrcMatchLines<Kind>(base, target));
  uint32_t reg = kind.initial;
  uint64_t at = 0;  // range position of the chunk
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    if (!logOnMatch) {
      reg = Kind::Update(reg, chunk.data(), chunk.size());
    } else {
      reg = crc::FindPrefixMatches<typename Kind::PlainModel>(reg, chunk.data(), chunk.size(), wanted, &Kind::Update,
                                                              [&](size_t p) {
                                                                matches.Add({0, at + p});
                                                              });
    }
    at += chunk.size();
  }
  return static_cast<Reg>(reg ^ Kind::finalXor);
}

// Pass i (from 0) runs the register over positions i..L and, when logOnMatch, logs every
// position p after which the span's CRC equals target ("Get! addr:S+i-S+p / tag[CRC]\r\n").
// Without scanAll only pass 0 runs. With scanAll the passes run for i = 0..L+1; the last one
// takes no byte, and if no match line was written the not-found line follows it. cancel is
// asked after every pass but that last one. Returns the CRC (register ^ finalXor) of the last
// pass run. Indices are 64-bit, so a range ending at FFFFFFFF ends like any other. Match
// lines the sink no longer wants are not formatted, and count as found all the same.
//
// The single pass with logging runs as interleaved streams; brute force through normalised
// prefix keys and a join of the given shape, on setup's threads, the lines and polls on the
// calling thread only. Kind is the CRC (crc/CrcKinds.h). When the join's memory cannot be had the
// brute force is refused (nothing, no line written): the pass-by-pass scan would take hours.
template <class Kind>
std::optional<typename Kind::Reg> ScanCrcSpansFast(const RangeBuffer& range, const Kind& kind,
                                                   typename Kind::Reg target, bool logOnMatch, bool scanAll,
                                                   const CancelPoll& cancel, LogSink& sink,
                                                   const BruteForceSetup& setup, const span::JoinShape& shape) {
  using Reg = typename Kind::Reg;
  const std::span<const uint8_t> bytes = range.Bytes();
  // Comparing the raw register with the target's image saves a XOR per byte.
  const auto wanted = static_cast<Reg>(target ^ Kind::finalXor);
  if (!scanAll) {
    BufferChunks chunks(bytes);
    return ScanCrcPrefixes(chunks, range.dwBase, kind, target, logOnMatch, sink);
  }
  CrcMatchEmitter matches(sink, CrcMatchLines<Kind>(range.dwBase, target));
  bool found = false;
  auto sendMatch = [&](uint64_t first, uint64_t last) {
    matches.Add({first, last});
    found = true;
  };
  auto crcFrom = [&](size_t first) {
    return static_cast<Reg>(Kind::Update(kind.initial, bytes.data() + first, bytes.size() - first) ^ Kind::finalXor);
  };
  // The pass from start a, by the prefix-compare pass; its register.
  auto passFrom = [&](size_t a) {
    return crc::FindPrefixMatches<typename Kind::PlainModel>(kind.initial, bytes.data() + a, bytes.size() - a, wanted,
                                                             &Kind::Update, [&](size_t p) { sendMatch(a, a + p); });
  };
  // Passes 0..L each end with a poll; pass L+1 takes no byte and leaves the initial value.
  const auto emptyPassCrc = static_cast<Reg>(kind.initial ^ Kind::finalXor);
  std::optional<size_t> cancelledAfter;
  // The polls after the passes from start a on, to the first that says stop.
  auto pollFrom = [&](size_t a) {
    for (; a < bytes.size() && !cancelledAfter; ++a) {
      if (cancel()) cancelledAfter = a;
    }
  };
  size_t next = 0;  // the first start whose lines and poll are still to come
  // Once a match has been found and the sink takes no more match lines, the passes left could
  // only write match lines: the join stops, and only their polls run, which still decide the result.
  std::optional<size_t> lastJoined;
  auto pollAfter = [&](size_t a) {
    next = a + 1;
    if (matches.Poll(cancel)) {
      cancelledAfter = a;
    } else if (found && !matches.StillWanted()) {
      lastJoined = a;
    }
    return cancelledAfter || lastJoined;
  };
  if (!logOnMatch) {
    pollFrom(0);
  } else {
    std::optional<span::WorkerPool> pool;
    std::optional<span::CrcSpanFinder<typename Kind::KeyModel>> finder;
    try {
      pool.emplace(setup.nThreads, bytes.size(), setup.fnInterrupt);
      // Asked to stop before the join has reached start `next`: that start's lines come from
      // the prefix-compare pass, then its poll decides.
      pool->SetOnInterrupt([&] {
        if (next >= bytes.size()) return false;
        passFrom(next);
        return pollAfter(next);
      });
      finder.emplace(bytes, kind.initial, wanted, shape, *pool);
      finder->Run(
          *pool,
          [&](size_t a, size_t b) {
            if (a >= next) sendMatch(a, b);
          },
          [&](size_t a) { return a >= next && pollAfter(a); });
    } catch (const std::bad_alloc&) {
      if (next != 0 || found) throw;  // not the join's memory: the log's own
      return std::nullopt;
    } catch (const span::Abandoned&) {
    }
    if (lastJoined) pollFrom(*lastJoined + 1);
  }
  if (cancelledAfter) return crcFrom(*cancelledAfter);
  if (!found) matches.AppendLine(kCrcNotFoundLine);
  return emptyPassCrc;
}
