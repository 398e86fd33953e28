// The model span searches behind one call each, at the join's own shape.
#include "model/ModelSpans.h"

#include "model/ModSumSpanFinder.h"
#include "model/ModelSpanFinder.h"

namespace model {

namespace {

template <class Finder>
void RunFinder(Finder& finder, SpanVisitor& visitor) {
  finder.Run([&](size_t a, size_t b) { visitor.OnMatch(a, b); }, [&](size_t a) { return visitor.AfterStart(a); });
}

}  // namespace

void FindCrcSpans(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target,
                  const BruteForceSetup& setup, SpanVisitor& visitor) {
  ModelSpanFinder finder(crc, bytes, target, span::JoinShape{}, setup.nThreads, setup.fnInterrupt);
  RunFinder(finder, visitor);
}

void FindModSumSpans(const ModSum& sum, std::span<const uint8_t> bytes, const SpanTarget& target,
                     const BruteForceSetup& setup, SpanVisitor& visitor) {
  // A stored value's order is the target's.
  ModSumParameters params = sum.Parameters();
  if (target.bStored) params.storedBigEndian = target.bBigEndian;
  const ModSum stored(params);
  ModSumSpanFinder finder(stored, bytes, target.bStored ? std::nullopt : std::optional(target.qwCrc), span::JoinShape{},
                          setup.nThreads, setup.fnInterrupt);
  RunFinder(finder, visitor);
}

}  // namespace model
