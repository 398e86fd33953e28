// The scans that the CRC-16 and CRC-32 engines share: the plain pass, or one pass per first offset, reported as
// match events.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "BruteForce.h"
#include "BruteForceCount.h"
#include "DialogLog.h"
#include "EventBatch.h"
#include "RangeBuffer.h"
#include "RangeChunks.h"
#include "ScanEvents.h"
#include "ScanHooks.h"
#include "ScanRange.h"
#include "crc/CrcPrefixMatch.h"
#include "span/CrcSpanSearch.h"
#include "span/CrcTargetsSearch.h"
#include "span/JoinShape.h"
#include "span/WorkerPool.h"

// Pass 0 alone, over chunks: the CRC of the whole range and, for every prefix whose CRC is one of targets, a match
// (positions 0..p, the target's index and value), in log order: by p, and for one p by target. Several targets
// compare each chunk once per target while it is in the cache; its matches (16 bytes each) are held until it is
// done. The result means nothing once chunks.Failed().
template <class Kind>
typename Kind::Reg ScanCrcPrefixes(RangeChunks& chunks, const Kind& kind, std::span<const typename Kind::Reg> targets,
                                   ScanEvents& events) {
  using Reg = typename Kind::Reg;
  EventBatch matches(events);
  std::vector<std::pair<uint64_t, uint32_t>> hits;  // (position, target) of one chunk, for several targets
  uint32_t reg = kind.initial;
  uint64_t at = 0;  // range position of the chunk
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    if (targets.empty()) {
      reg = Kind::Update(reg, chunk.data(), chunk.size());
    } else if (targets.size() == 1) {
      const auto wanted = static_cast<Reg>(targets[0] ^ Kind::finalXor);
      reg = crc::FindPrefixMatches<typename Kind::PlainModel>(reg, chunk.data(), chunk.size(), wanted, &Kind::Update,
                                                              [&](size_t p) {
                                                                matches.Add({0, at + p, targets[0], 0, 0, 0});
                                                              });
    } else {
      hits.clear();
      uint32_t after = reg;
      for (uint32_t t = 0; t < targets.size(); ++t) {
        const auto wanted = static_cast<Reg>(targets[t] ^ Kind::finalXor);
        after = crc::FindPrefixMatches<typename Kind::PlainModel>(
            reg, chunk.data(), chunk.size(), wanted, &Kind::Update, [&](size_t p) { hits.emplace_back(at + p, t); });
      }
      std::sort(hits.begin(), hits.end());
      for (const auto& [p, t] : hits) matches.Add({0, p, targets[t], t, 0, 0});
      reg = after;
    }
    at += chunk.size();
  }
  return static_cast<Reg>(reg ^ Kind::finalXor);
}

// Brute force over bytes: pass i (from 0) runs the register over positions i..L and reports every position p
// after which the span's CRC equals one of targets (none: nothing is compared). The passes run for i = 0..L+1;
// the last one takes no byte, and if no match was reported the NotFound notice follows it. cancel is asked after
// every pass but that last one; when it says stop, OnCancelled(i) follows. Returns the CRC (register ^ finalXor)
// of the last pass run. Indices are 64-bit, so a range ending at FFFFFFFF ends like any other. Matches the sink
// no longer wants are not reported, and count as found all the same.
//
// Matches come through normalised prefix keys and a join of the given shape, on setup's threads, the events and
// polls on the calling thread only. Kind is the CRC (crc/CrcKinds.h). When the join's memory cannot be had the
// brute force is refused (nothing, no event): the pass-by-pass scan would take hours.
template <class Kind>
std::optional<typename Kind::Reg> ScanCrcSpans(std::span<const uint8_t> bytes, const Kind& kind,
                                               std::span<const typename Kind::Reg> targets, const CancelPoll& cancel,
                                               ScanEvents& events, const BruteForceSetup& setup,
                                               const span::JoinShape& shape) {
  using Reg = typename Kind::Reg;
  EventBatch matches(events);
  bool found = false;
  auto crcFrom = [&](size_t first) {
    return static_cast<Reg>(Kind::Update(kind.initial, bytes.data() + first, bytes.size() - first) ^ Kind::finalXor);
  };
  // Passes 0..L each end with a poll; pass L+1 takes no byte and leaves the initial value.
  const auto emptyPassCrc = static_cast<Reg>(kind.initial ^ Kind::finalXor);
  std::optional<size_t> cancelledAfter;
  auto finish = [&]() -> Reg {
    if (cancelledAfter) {
      matches.Events().OnCancelled(*cancelledAfter);
      return crcFrom(*cancelledAfter);
    }
    if (!found) matches.Events().OnNotice(ScanNotice::NotFound);
    return emptyPassCrc;
  };
  // The polls after the passes from starts a0 .. a1 - 1, to the first that says stop: true if one did.
  auto pollRun = [&](size_t a0, size_t a1) {
    if (const size_t at = matches.PollRun(cancel, a0, a1); at < a1) cancelledAfter = at;
    return cancelledAfter.has_value();
  };
  if (targets.empty()) {
    pollRun(0, bytes.size());
    return finish();
  }
  if (targets.size() > 1) {
    std::vector<uint32_t> wanted;
    for (const Reg target : targets) wanted.push_back(static_cast<Reg>(target ^ Kind::finalXor));
    try {
      span::WorkerPool pool(setup.nThreads, bytes.size(), setup.fnInterrupt);
      span::CrcTargetsFinder<typename Kind::KeyModel> finder(bytes, kind.initial, wanted, shape, pool);
      finder.Run(
          pool,
          [&](size_t a, size_t b, size_t t) {
            matches.Add({a, b, targets[t], static_cast<uint32_t>(t), 0, 0});
            found = true;
          },
          pollRun);
    } catch (const std::bad_alloc&) {
      if (found || cancelledAfter) throw;  // not the joins' memory: the sink's own
      return std::nullopt;
    }
    return finish();
  }
  const Reg target = targets[0];
  const auto wanted = static_cast<Reg>(target ^ Kind::finalXor);
  auto sendMatch = [&](uint64_t first, uint64_t last) {
    matches.Add({first, last, target, 0, 0, 0});
    found = true;
  };
  // The pass from start a, by the prefix-compare pass; its register.
  auto passFrom = [&](size_t a) {
    return crc::FindPrefixMatches<typename Kind::PlainModel>(kind.initial, bytes.data() + a, bytes.size() - a, wanted,
                                                             &Kind::Update, [&](size_t p) { sendMatch(a, a + p); });
  };
  size_t next = 0;  // the first start whose matches and poll are still to come, between runs of starts
  // Once a match has been found and the sink takes no more, the passes left could only report matches: the join
  // stops, and only their polls run, which still decide the result.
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
  std::optional<span::WorkerPool> pool;
  std::optional<span::CrcSpanFinder<typename Kind::KeyModel>> finder;
  try {
    pool.emplace(setup.nThreads, bytes.size(), setup.fnInterrupt);
    // Asked to stop before the join has reached start `next`: that start's matches come from the prefix-compare
    // pass, then its poll decides.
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
        // After the first start of a run, the others add no match and leave the sink as it was: their polls alone.
        [&](size_t a0, size_t a1) {
          a0 = std::max(a0, next);
          if (a0 >= a1) return false;
          if (pollAfter(a0)) return true;
          next = a1;
          return pollRun(a0 + 1, a1);
        });
  } catch (const std::bad_alloc&) {
    if (next != 0 || found) throw;  // not the join's memory: the sink's own
    return std::nullopt;
  } catch (const span::Abandoned&) {
  }
  if (lastJoined) pollRun(*lastJoined + 1, bytes.size());
  return finish();
}

// The number of matches ScanCrcSpans would report for targets (each target's spans apart, as its events are),
// counted from the join's groups of equal keys without visiting them. Throws std::bad_alloc when the join's memory
// cannot be had.
template <class Kind>
SpanCount CountCrcSpans(std::span<const uint8_t> bytes, const Kind& kind, std::span<const typename Kind::Reg> targets,
                        const SpanCountStop& stop, const BruteForceSetup& setup, const span::JoinShape& shape) {
  using Reg = typename Kind::Reg;
  std::vector<uint32_t> wanted;
  for (const Reg target : targets) wanted.push_back(static_cast<Reg>(target ^ Kind::finalXor));
  if (wanted.empty()) return {0, bytes.size(), true};
  return CountOnPool(bytes.size(), stop, setup, [&](span::WorkerPool& pool, auto& stopAt) {
    if (wanted.size() > 1) {
      span::CrcTargetsFinder<typename Kind::KeyModel> finder(bytes, kind.initial, wanted, shape, pool);
      return finder.Count(pool, stopAt);
    }
    span::CrcSpanFinder<typename Kind::KeyModel> finder(bytes, kind.initial, wanted[0], shape, pool);
    return finder.Count(pool, stopAt);
  });
}

// A tool's calculation as its dialog runs it: the lines of DialogLog for the one target, from the plain pass
// (!scanAll) or brute force over range.
template <class Kind>
std::optional<typename Kind::Reg> ScanCrcLines(const RangeBuffer& range, const Kind& kind, typename Kind::Reg target,
                                               bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink,
                                               const BruteForceSetup& setup, const span::JoinShape& shape) {
  using Reg = typename Kind::Reg;
  const model::Wide lineTargets[] = {target};
  DialogLog log = DialogLog::ForCrc(sink, range.dwBase, Kind::tag, Kind::valueDigits, lineTargets);
  const Reg targets[] = {target};
  const std::span<const Reg> compared = logOnMatch ? std::span<const Reg>(targets) : std::span<const Reg>();
  if (!scanAll) {
    BufferChunks chunks(range.Bytes());
    return ScanCrcPrefixes(chunks, kind, compared, log);
  }
  return ScanCrcSpans(range.Bytes(), kind, compared, cancel, log, setup, shape);
}

// The same over an opened range: brute force when it is held whole, else the plain pass over its stream.
template <class Kind>
std::optional<typename Kind::Reg> ScanCrcRangeLines(ScanRange& range, const Kind& kind, typename Kind::Reg target,
                                                    bool logOnMatch, const CancelPoll& cancel, LogSink& sink,
                                                    const BruteForceSetup& setup) {
  if (range.IsWhole()) {
    return ScanCrcLines(range.Whole(), kind, target, logOnMatch, true, cancel, sink, setup, span::JoinShape{});
  }
  using Reg = typename Kind::Reg;
  const model::Wide lineTargets[] = {target};
  DialogLog log = DialogLog::ForCrc(sink, range.Base(), Kind::tag, Kind::valueDigits, lineTargets);
  const Reg targets[] = {target};
  return ScanCrcPrefixes(range.Stream(), kind, logOnMatch ? std::span<const Reg>(targets) : std::span<const Reg>(),
                         log);
}
