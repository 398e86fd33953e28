// The model span searches and counts behind one call each, at the join's own shape.
#include "model/ModelSpans.h"

#include <optional>

#include "model/ModSumSpanFinder.h"
#include "model/ModelSpanFinder.h"

namespace model {

namespace {

template <class Finder>
void RunFinder(Finder& finder, SpanVisitor& visitor) {
  // AfterStart's answer has to be returned from the second callback, because the finder ends its
  // search on true.
  finder.Run([&](size_t a, size_t b) { visitor.OnMatch(a, b); }, [&](size_t a) { return visitor.AfterStart(a); });
}

// A count by the finder that make(finder, interrupt) emplaces; the stop is asked from the start.
template <class Finder, class Make>
SpanCount CountWith(const Make& make, size_t starts, const SpanCountStop& stop) {
  SpanCount count;
  // Building the finder already computes keys and builds the join, so it stands inside the try
  // with the count. An interrupt during either throws Abandoned, and the two assignments below are
  // skipped.
  try {
    std::optional<Finder> finder;
    // The interrupt is handed a share of the work, not a number of starts, so stop is asked with 0
    // here.
    make(finder, [&stop](double) { return stop(0); });
    const span::SpanCount found = finder->Count([&](size_t counted) { return stop(counted); });
    count.qwMatches = found.matches;
    count.nStarts = found.starts;
  } catch (const span::Abandoned&) {
  }
  // starts must agree with the finder's own number of ends, or a full count would be reported as
  // incomplete.
  count.bComplete = count.nStarts == starts;
  return count;
}

// The number of starts, by the same rule as ModelSpanFinder::Ends: a stored value must fit after
// b. With a 2-byte CRC, 10 bytes give 8 starts, and 2 bytes give 0 where the subtraction alone
// would reach 0 or, for less, wrap.
size_t CrcEnds(const ModelCrc& crc, size_t n, const SpanTarget& target) {
  const auto stored = static_cast<size_t>(crc.Parameters().Bytes());
  return !target.bStored ? n : n > stored ? n - stored : 0;
}

// Here an empty target means a stored value, as FixedTarget returns it.
size_t ModSumEnds(const ModSum& sum, size_t n, std::optional<uint64_t> target) {
  const auto stored = static_cast<size_t>(sum.ValueBytes());
  return target ? n : n > stored ? n - stored : 0;
}

// A stored value's order is the target's.
ModSum StoredAs(const ModSum& sum, const SpanTarget& target) {
  // Works on a copy, so the caller's sum keeps its order; with a fixed target the order stays as
  // it was.
  ModSumParameters params = sum.Parameters();
  if (target.bStored) params.storedBigEndian = target.bBigEndian;
  return ModSum(params);
}

std::optional<uint64_t> FixedTarget(const SpanTarget& target) {
  return target.bStored ? std::nullopt : std::optional(target.qwCrc);
}

}  // namespace

// Unlike the counts, this lets span::Abandoned through to the caller when the interrupt ends the
// work.
void FindCrcSpans(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target,
                  const BruteForceSetup& setup, SpanVisitor& visitor) {
  ModelSpanFinder finder(crc, bytes, target, span::JoinShape{}, setup.nThreads, setup.fnInterrupt);
  RunFinder(finder, visitor);
}

void FindModSumSpans(const ModSum& sum, std::span<const uint8_t> bytes, const SpanTarget& target,
                     const BruteForceSetup& setup, SpanVisitor& visitor) {
  // Declared before the finder, so it is destroyed after it.
  const ModSum stored = StoredAs(sum, target);
  ModSumSpanFinder finder(stored, bytes, FixedTarget(target), span::JoinShape{}, setup.nThreads, setup.fnInterrupt);
  RunFinder(finder, visitor);
}

SpanCount CountCrcSpans(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target, unsigned threads,
                        const SpanCountStop& stop) {
  return CountWith<ModelSpanFinder>(
      [&](std::optional<ModelSpanFinder>& finder, span::WorkerPool::Interrupt interrupt) {
        finder.emplace(crc, bytes, target, span::JoinShape{}, threads, std::move(interrupt));
      },
      CrcEnds(crc, bytes.size(), target), stop);
}

SpanCount CountModSumSpans(const ModSum& sum, std::span<const uint8_t> bytes, const SpanTarget& target,
                           unsigned threads, const SpanCountStop& stop) {
  const ModSum stored = StoredAs(sum, target);
  const std::optional<uint64_t> wanted = FixedTarget(target);
  return CountWith<ModSumSpanFinder>(
      [&](std::optional<ModSumSpanFinder>& finder, span::WorkerPool::Interrupt interrupt) {
        finder.emplace(stored, bytes, wanted, span::JoinShape{}, threads, std::move(interrupt));
      },
      ModSumEnds(stored, bytes.size(), wanted), stop);
}

}  // namespace model
