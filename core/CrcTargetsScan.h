// The CRC scans with several targets at once: one plain pass, or one pass over the start offsets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "CrcSpanScan.h"
#include "span/CrcTargetsSearch.h"

// A match of one of several targets: the span's range positions and the target's index.
struct CrcTargetMatch {
  uint64_t first;
  uint64_t last;
  size_t target;
};

// The match lines of several targets: each the line of its own target's scan.
class CrcTargetsFormat {
 public:
  static constexpr size_t kMaxLine = CrcMatchFormat::kMaxLine;
  template <class Kind>
  CrcTargetsFormat(uint64_t base, const Kind&, std::span<const typename Kind::Reg> targets) {
    for (const auto target : targets) m_formats.push_back(CrcMatchLines<Kind>(base, target));
  }
  size_t Write(char* dst, const CrcTargetMatch& match) const {
    return m_formats[match.target].Write(dst, {match.first, match.last});
  }

 private:
  std::vector<CrcMatchFormat> m_formats;
};

using CrcTargetsEmitter = MatchEmitter<CrcTargetsFormat, CrcTargetMatch>;

// The plain pass with logging for every target: the lines each target's pass would write, merged
// in log order. Each chunk is compared once per target while it is in the cache; its matches
// (16 bytes each) are held until it is done. Returns the CRC of the range.
template <class Kind>
typename Kind::Reg ScanCrcTargetPrefixes(RangeChunks& chunks, uint64_t base, const Kind& kind,
                                         std::span<const typename Kind::Reg> targets, LogSink& sink) {
  using Reg = typename Kind::Reg;
  CrcTargetsEmitter matches(sink, CrcTargetsFormat(base, kind, targets));
  std::vector<std::pair<uint64_t, size_t>> hits;  // (position, target) of one chunk
  uint32_t reg = kind.initial;
  uint64_t at = 0;  // range position of the chunk
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    hits.clear();
    uint32_t after = reg;
    for (size_t t = 0; t < targets.size(); ++t) {
      const auto wanted = static_cast<Reg>(targets[t] ^ Kind::finalXor);
      after = crc::FindPrefixMatches<typename Kind::PlainModel>(reg, chunk.data(), chunk.size(), wanted, &Kind::Update,
                                                                [&](size_t p) { hits.emplace_back(at + p, t); });
    }
    std::sort(hits.begin(), hits.end());
    for (const auto& [p, t] : hits) matches.Add({0, p, t});
    reg = after;
    at += chunk.size();
  }
  return static_cast<Reg>(reg ^ Kind::finalXor);
}

// Brute force with logging for every target, as ScanCrcSpansFast gives it for one: lines in log
// order, the not-found line only when no target matched, a poll after every start offset.
// Throws std::bad_alloc, before any line, when the joins' memory cannot be had: nothing slower
// takes their place. The joins, of the given shape, are built on setup's threads; its hook shows
// progress, and Ctrl-C is seen at the next poll.
template <class Kind>
typename Kind::Reg ScanCrcTargetSpans(const RangeBuffer& range, const Kind& kind,
                                      std::span<const typename Kind::Reg> targets, const CancelPoll& cancel,
                                      LogSink& sink, const BruteForceSetup& setup, const span::JoinShape& shape) {
  using Reg = typename Kind::Reg;
  const std::span<const uint8_t> bytes = range.Bytes();
  std::vector<uint32_t> wanted;
  for (const Reg target : targets) wanted.push_back(static_cast<Reg>(target ^ Kind::finalXor));
  span::WorkerPool pool(setup.nThreads, bytes.size(), setup.fnInterrupt);
  span::CrcTargetsFinder<typename Kind::KeyModel> finder(bytes, kind.initial, wanted, shape, pool);
  CrcTargetsEmitter matches(sink, CrcTargetsFormat(range.dwBase, kind, targets));
  bool found = false;
  std::optional<size_t> cancelledAfter;
  finder.Run(
      pool,
      [&](size_t a, size_t b, size_t t) {
        matches.Add({a, b, t});
        found = true;
      },
      [&](size_t a) {
        if (matches.Poll(cancel)) cancelledAfter = a;
        return cancelledAfter.has_value();
      });
  if (cancelledAfter) {
    const size_t first = *cancelledAfter;
    return static_cast<Reg>(Kind::Update(kind.initial, bytes.data() + first, bytes.size() - first) ^ Kind::finalXor);
  }
  if (!found) matches.AppendLine(kCrcNotFoundLine);
  return static_cast<Reg>(kind.initial ^ Kind::finalXor);
}
