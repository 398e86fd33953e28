// The sum tool's engine: nine running sums of one operation (a BYTE, a WORD and a DWORD
// accumulator at each reading width 1, 2 and 4), matched against a target after every element.
//
// Element k of width w is the little-endian number at positions k*w .. k*w+w-1; positions
// after the range's last one contribute 0, so a partial final element never reads past it.
#include "SumScan.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "BruteForceCount.h"
#include "DialogLog.h"
#include "EventBatch.h"
#include "HexFormat.h"
#include "RangeChunks.h"
#include "ShapedScans.h"
#include "span/SumSpanSearch.h"
#include "span/WorkerPool.h"
#include "sum/LaneSums.h"
#include "sum/PrefixScan.h"
#include "sum/SumTests.h"

namespace {

using sum::kWidths;

// Which accumulators may be tested at all, and what they are compared with.
struct TargetViews {
  uint8_t t8;
  uint16_t t16;
  uint32_t t32;
  bool byteGuard;
  bool wordGuard;

  explicit TargetViews(uint32_t target)
      : t8(static_cast<uint8_t>(target)),
        t16(static_cast<uint16_t>(target)),
        t32(target),
        byteGuard(sum::ByteTested(target)),
        wordGuard(sum::WordTested(target)) {}
};

struct PassContext {
  SumOperation operation;
  TargetViews target;
  bool logOnMatch;
  EventBatch& matches;
};

// The value a test compares: the target in the test's bits.
uint64_t TestedValue(const TargetViews& target, unsigned test) {
  return test == 0 ? target.t8 : test == 1 ? target.t16 : target.t32;
}

template <typename T>
T Combine(SumOperation operation, T acc, uint32_t element) {
  const auto e = static_cast<T>(element);
  switch (operation) {
    case SumOperation::Add: return static_cast<T>(acc + e);
    case SumOperation::Subtract: return static_cast<T>(acc - e);
    case SumOperation::Xor: return static_cast<T>(acc ^ e);
  }
  return acc;
}

// What the prefix of the elements combined into acc must be for each test to hold: the
// accumulator's start combined with the prefix equals the target in the accumulator's bits.
sum::PrefixTests PrefixTestsFor(const PassContext& ctx, const SumAccumulators& acc) {
  const TargetViews& t = ctx.target;
  const std::array<uint32_t, 3> start = {acc.bySum, acc.wSum, acc.dwSum}, target = {t.t8, t.t16, t.t32};
  const std::array<bool, 3> tested = {ctx.logOnMatch && t.byteGuard, ctx.logOnMatch && t.wordGuard, ctx.logOnMatch};
  const std::array<uint32_t, 3> masks = {0xFF, 0xFFFF, 0xFFFFFFFF};
  sum::PrefixTests tests{};
  for (size_t i = 0; i < 3; ++i) {
    uint32_t want = 0;
    switch (ctx.operation) {
      case SumOperation::Add: want = target[i] - start[i]; break;
      case SumOperation::Subtract: want = start[i] - target[i]; break;
      case SumOperation::Xor: want = start[i] ^ target[i]; break;
    }
    tests.mask[i] = tested[i] ? masks[i] : 0;
    tests.want[i] = tested[i] ? want & masks[i] : 1;
  }
  return tests;
}

// Combines the elements of width w in chunk, whose first position is range position at (a
// multiple of width), into acc; after each element, when logging, calls onMatch(k, test) for
// every test that holds (0 BYTE, 1 WORD, 2 DWORD, in that order), k the element's index.
template <class OnMatch>
void CombineElements(const PassContext& ctx, unsigned width, std::span<const uint8_t> chunk, uint64_t at,
                     SumAccumulators& acc, OnMatch&& onMatch) {
  const sum::PrefixTests tests = PrefixTestsFor(ctx, acc);
  const bool isXor = ctx.operation == SumOperation::Xor;
  uint32_t prefix = 0;
  std::array<uint32_t, sum::kPrefixBlock> hits;
  auto scan = [&](const uint8_t* p, size_t n, uint64_t first) {
    const size_t nHits = sum::ScanPrefixes(p, n, width, isXor, tests, prefix, hits.data());
    for (size_t h = 0; h < nHits; ++h) {
      for (unsigned test = 0; test < 3; ++test)
        if (hits[h] >> test & 1) onMatch(first + (hits[h] >> 3), test);
    }
  };
  const uint64_t first = at / width;
  const size_t nFull = chunk.size() / width;
  for (size_t j = 0; j < nFull; j += sum::kPrefixBlock)
    scan(chunk.data() + j * width, std::min(sum::kPrefixBlock, nFull - j), first + j);
  if (chunk.size() % width != 0) {
    // The partial last element, with zeros for the positions past the range.
    std::array<uint8_t, 4> last{};
    std::copy(chunk.begin() + static_cast<ptrdiff_t>(nFull * width), chunk.end(), last.begin());
    scan(last.data(), 1, first + nFull);
  }
  acc.bySum = Combine(ctx.operation, acc.bySum, prefix);
  acc.wSum = Combine(ctx.operation, acc.wSum, prefix);
  acc.dwSum = Combine(ctx.operation, acc.dwSum, prefix);
}

// Combines elements startIndex..L/width into acc, testing after each one. The start field of
// a match line is the offset of the first element summed, B + width*startIndex.
void RunWidthPass(const PassContext& ctx, std::span<const uint8_t> bytes, unsigned width, uint64_t startIndex,
                  SumAccumulators& acc) {
  const uint64_t at = width * startIndex;
  if (at >= bytes.size()) return;
  CombineElements(ctx, width, bytes.subspan(static_cast<size_t>(at)), at, acc, [&](uint64_t k, unsigned test) {
    ctx.matches.Add(
        {at, width * k, TestedValue(ctx.target, test), 0, static_cast<uint8_t>(width), static_cast<uint8_t>(test)});
  });
}

// The plain passes with logging, over chunks of the range read once: width 1 writes its lines
// as it goes, widths 2 and 4 keep theirs as (element, test) events until the lines before
// them are out. Events are bounded (kHeldEvents a width, 8 bytes each, so at most 8 MiB): from
// the chunk on whose events might not fit, that width keeps only its sums, and its lines from
// there come from a second pass over the rest of the range, when the sink still wants them
// (a file changed meanwhile gives those lines from what the second read finds; the sums are
// always those of the first). False when a read failed.
bool RunLoggedPasses(const PassContext& ctx, RangeChunks& chunks, const SumAccumulators& seed,
                     std::array<SumAccumulators, 3>& accs) {
  constexpr size_t kHeldEvents = size_t{1} << 19;
  struct HeldWidth {
    std::vector<uint64_t> events;  // element << 2 | test
    bool bDeferred = false;        // events from resumeAt on were not kept
    uint64_t resumeAt = 0;         // range position of that chunk
    SumAccumulators resumeAcc;     // the accumulators before it, for that second pass
  };
  std::array<HeldWidth, 3> held;
  auto sendLine = [&](unsigned width, uint64_t k, unsigned test) {
    ctx.matches.Add(
        {0, width * k, TestedValue(ctx.target, test), 0, static_cast<uint8_t>(width), static_cast<uint8_t>(test)});
  };
  accs.fill(seed);
  uint64_t at = 0;
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    CombineElements(ctx, 1, chunk, at, accs[0], [&](uint64_t k, unsigned test) { sendLine(1, k, test); });
    for (size_t w = 1; w < kWidths.size(); ++w) {
      HeldWidth& h = held[w];
      if (!h.bDeferred && h.events.size() + 3 * (chunk.size() / kWidths[w] + 1) > kHeldEvents) {
        h.bDeferred = true;
        h.resumeAt = at;
        h.resumeAcc = accs[w];
      }
      if (h.bDeferred) {
        CombineElements(ctx, kWidths[w], chunk, at, accs[w], [](uint64_t, unsigned) {});
      } else {
        CombineElements(ctx, kWidths[w], chunk, at, accs[w],
                        [&](uint64_t k, unsigned test) { h.events.push_back(k << 2 | test); });
      }
    }
    at += chunk.size();
  }
  for (size_t w = 1; w < kWidths.size() && !chunks.Failed(); ++w) {
    HeldWidth& h = held[w];
    for (uint64_t event : h.events) sendLine(kWidths[w], event >> 2, static_cast<unsigned>(event & 3));
    h.events = {};
    if (!h.bDeferred || !ctx.matches.StillWanted()) continue;
    chunks.Restart(h.resumeAt);
    for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
      CombineElements(ctx, kWidths[w], chunk, h.resumeAt, h.resumeAcc,
                      [&](uint64_t k, unsigned test) { sendLine(kWidths[w], k, test); });
      h.resumeAt += chunk.size();
    }
  }
  return !chunks.Failed();
}

// The nine sums of the pass from start index 0, from one pass over the bytes; false when a
// read failed.
bool WholeRangeSums(RangeChunks& chunks, SumOperation operation, const SumAccumulators& seed,
                    std::array<SumAccumulators, 3>& accs) {
  sum::LaneSums lanes;
  // Every chunk but the last holds a multiple of 4 positions, so its lanes are the range's.
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    const sum::LaneSums part = sum::ComputeLaneSums(chunk);
    for (size_t r = 0; r < 4; ++r) lanes.lane[r] += part.lane[r];
    lanes.xorWords ^= part.xorWords;
  }
  for (size_t w = 0; w < kWidths.size(); ++w) {
    const bool isXor = operation == SumOperation::Xor;
    const uint32_t e = isXor ? sum::ElementXor(lanes, kWidths[w]) : sum::ElementSum(lanes, kWidths[w]);
    accs[w] = seed;
    accs[w].bySum = Combine(operation, accs[w].bySum, e);
    accs[w].wSum = Combine(operation, accs[w].wSum, e);
    accs[w].dwSum = Combine(operation, accs[w].dwSum, e);
  }
  return !chunks.Failed();
}

// The number of positions chunks gives, once read.
class CountedChunks final : public RangeChunks {
 public:
  explicit CountedChunks(RangeChunks& chunks) : m_chunks(chunks) {}
  std::span<const uint8_t> Next() override {
    const std::span<const uint8_t> chunk = m_chunks.Next();
    m_nEnd = std::max(m_nEnd, m_nAt += chunk.size());
    return chunk;
  }
  void Restart(uint64_t position) override {
    m_nAt = position;
    m_chunks.Restart(position);
  }
  bool Failed() const override { return m_chunks.Failed(); }
  uint64_t Positions() const { return m_nEnd; }

 private:
  RangeChunks& m_chunks;
  uint64_t m_nAt = 0;
  uint64_t m_nEnd = 0;
};

SumAccumulators Seed(uint32_t initial) {
  return {static_cast<uint8_t>(initial), static_cast<uint16_t>(initial), initial};
}

}  // namespace

void SumPlainPass(RangeChunks& chunks, SumOperation operation, uint32_t initial, std::optional<uint32_t> target,
                  ScanEvents& events) {
  EventBatch matches(events);
  const PassContext ctx{operation, TargetViews(target.value_or(0)), target.has_value(), matches};
  CountedChunks counted(chunks);
  std::array<SumAccumulators, 3> accs;
  const bool read = target ? RunLoggedPasses(ctx, counted, Seed(initial), accs)
                           : WholeRangeSums(counted, operation, Seed(initial), accs);
  if (read) matches.Events().OnSums({counted.Positions(), accs});
}

namespace {

// A test that held: the accumulator's low bits are the target's.
MatchEvent SumMatch(unsigned width, span::SumTest test, uint64_t start, uint64_t element, uint32_t target) {
  const uint32_t value = test == span::SumTest::Byte   ? target & 0xFF
                         : test == span::SumTest::Word ? target & 0xFFFF
                                                       : target;
  return {start, element, value, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(test)};
}

// The brute force from the dialogs' start indices or from every byte position: events for target (nothing: only
// the polls), then the NoSumResult notice; SCAN_TOO_LARGE, and no event, when its joins' memory cannot be had.
ScanStatus RunSumBruteForce(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial,
                            std::optional<uint32_t> target, span::SumStarts starts, const CancelPoll& cancel,
                            ScanEvents& events, const BruteForceSetup& setup, const span::JoinShape& shape) {
  const bool everyByte = starts == span::SumStarts::Strict;
  EventBatch matches(events);
  const PassContext ctx{operation, TargetViews(target.value_or(0)), target.has_value(), matches};
  const SumAccumulators seed = Seed(initial);
  const size_t n = bytes.size();
  std::optional<size_t> cancelledAfter;
  if (!target) {
    // Brute force that reports no match: only the polls remain, after start indices 0 .. L-1.
    if (const size_t at = matches.PollRun(cancel, 0, n > 0 ? n - 1 : 0); at + 1 < n) cancelledAfter = at;
  } else {
    size_t next = 0;  // the first start index whose matches and poll are still to come
    bool sent = false;
    // Once the sink takes no more matches the passes left could report only matches, and the closing notice
    // is the same: the scan ends as a cancel would.
    auto pollAfter = [&](size_t i) {
      next = i + 1;
      if (matches.Poll(cancel)) {
        cancelledAfter = i;
        return true;
      }
      return !matches.StillWanted();
    };
    try {
      span::WorkerPool pool(setup.nThreads, n, setup.fnInterrupt);
      // Asked to stop before the joins have reached start index `next`: its three passes run as in normal mode,
      // then its poll decides (there is none after the last one). From every byte the stop ends the search, its
      // matches so far all true.
      pool.SetOnInterrupt([&] {
        if (everyByte) {
          cancelledAfter = next;
          return true;
        }
        if (next + 1 >= n) return false;
        for (size_t w = 0; w < kWidths.size(); ++w) {
          SumAccumulators acc = seed;
          RunWidthPass(ctx, bytes, kWidths[w], next, acc);
        }
        sent = true;
        return pollAfter(next);
      });
      std::optional<span::SumSpanFinder> finder;
      finder.emplace(bytes, operation, initial, *target, starts, span::SumPurpose::Enumerate, shape, pool);
      finder->Run(
          pool,
          [&](unsigned width, span::SumTest test, uint64_t start, uint64_t element) {
            if ((everyByte ? start : start / width) < next) return;
            sent = true;
            matches.Add(SumMatch(width, test, start, element, *target));
          },
          // After the first start of a run, the others add no match and leave the sink as it was: their polls alone.
          [&](size_t i0, size_t i1) {
            i0 = std::max(i0, next);
            if (i0 >= i1) return false;
            if (pollAfter(i0)) return true;
            next = i1;
            if (const size_t at = matches.PollRun(cancel, i0 + 1, i1); at < i1) cancelledAfter = at;
            return cancelledAfter.has_value();
          });
    } catch (const std::bad_alloc&) {
      if (sent || next != 0) throw;  // not the joins' memory: the sink's own
      return ScanStatus::SCAN_TOO_LARGE;
    } catch (const span::Abandoned&) {
    }
  }
  if (cancelledAfter) matches.Events().OnCancelled(*cancelledAfter);
  matches.Events().OnNotice(ScanNotice::NoSumResult);
  return ScanStatus::SCAN_DONE;
}

}  // namespace

ScanStatus SumBruteForceEveryByte(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial,
                                  std::optional<uint32_t> target, const CancelPoll& cancel, ScanEvents& events,
                                  const BruteForceSetup& setup) {
  return RunSumBruteForce(bytes, operation, initial, target, span::SumStarts::Strict, cancel, events, setup,
                          span::JoinShape{});
}

SpanCount SumCountSpans(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial, uint32_t target,
                        bool bEveryByte, const SpanCountStop& stop, const BruteForceSetup& setup) {
  return CountOnPool(bytes.size(), stop, setup, [&](span::WorkerPool& pool, auto& stopAt) {
    span::SumSpanFinder finder(bytes, operation, initial, target,
                               bEveryByte ? span::SumStarts::Strict : span::SumStarts::Dialog, span::SumPurpose::Count,
                               span::JoinShape{}, pool);
    return finder.Count(pool, stopAt);
  });
}

std::string_view SumHeaderLine(SumOperation operation) {
  switch (operation) {
    case SumOperation::Add: return "<加算>\r\n";
    case SumOperation::Subtract: return "<減算>\r\n";
    case SumOperation::Xor: return "<XOR計算>\r\n";
  }
  return {};
}

ScanStatus SumBruteForce(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial,
                         std::optional<uint32_t> target, const CancelPoll& cancel, ScanEvents& events,
                         const BruteForceSetup& setup) {
  return RunSumBruteForce(bytes, operation, initial, target, span::SumStarts::Dialog, cancel, events, setup,
                          span::JoinShape{});
}

ScanStatus RunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink,
                      const BruteForceSetup& setup, const span::JoinShape& shape) {
  DialogLog log = DialogLog::ForSums(sink, range.dwBase, target);
  const std::optional<uint32_t> tested = logOnMatch ? std::optional(target) : std::nullopt;
  if (!scanAll) {
    BufferChunks chunks(range.Bytes());
    SumPlainPass(chunks, operation, initial, tested, log);
    return ScanStatus::SCAN_DONE;
  }
  return RunSumBruteForce(range.Bytes(), operation, initial, tested, span::SumStarts::Dialog, cancel, log, setup,
                          shape);
}

ScanStatus RunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink,
                      const BruteForceSetup& setup) {
  return RunSumScan(range, operation, initial, target, logOnMatch, scanAll, cancel, sink, setup, span::JoinShape{});
}

ScanStatus RunSumScanRange(ScanRange& range, SumOperation operation, uint32_t initial, uint32_t target, bool logOnMatch,
                           const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  if (range.IsWhole())
    return RunSumScan(range.Whole(), operation, initial, target, logOnMatch, true, cancel, sink, setup);
  DialogLog log = DialogLog::ForSums(sink, range.Base(), target);
  SumPlainPass(range.Stream(), operation, initial, logOnMatch ? std::optional(target) : std::nullopt, log);
  return ScanStatus::SCAN_DONE;
}
