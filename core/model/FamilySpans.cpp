// The span searches of Fletcher's sums, polynomial hashes, CRCs over words and wide CRCs behind one
// call each, at the join's own shape.
#include "model/FamilySpans.h"

#include "model/CrcWordSpanFinder.h"
#include "model/FletcherSpanFinder.h"
#include "model/PolyHashSpanFinder.h"

namespace model {

namespace {

// Each entry point builds a finder for one family of checksum and passes it to RunFinder, which
// turns the visitor's two methods into the callbacks that Run takes. Matches reach OnMatch as the
// first and last index of a span, and the result of AfterStart goes back to the finder, where true
// ends the Fletcher search. The finder is a temporary that lives until RunFinder returns, so the
// lambdas can hold the visitor by reference.
template <class Finder>
void RunFinder(Finder&& finder, SpanVisitor& visitor) {
  finder.Run([&](size_t a, size_t b) { visitor.OnMatch(a, b); }, [&](size_t a) { return visitor.AfterStart(a); });
}

}  // namespace

void FindFletcherSpans(const Fletcher& fletcher, std::span<const uint8_t> bytes, const SpanTarget& target,
                       const BruteForceSetup& setup, SpanVisitor& visitor) {
  // A fixed target that no pair of sums can give makes Run return at once, calling neither visitor
  // method.
  RunFinder(FletcherSpanFinder(fletcher, bytes, target, span::JoinShape{}, setup.nThreads, setup.fnInterrupt), visitor);
}

void FindPolyHashSpans(const PolyHash& hash, std::span<const uint8_t> bytes, const SpanTarget& target,
                       const BruteForceSetup& setup, SpanVisitor& visitor) {
  // Only the Keys search is given the thread count and the interrupt; the other two get neither,
  // so AfterStart is their only link back to the caller.
  switch (hash.Search()) {
    case PolyHashSearch::Keys:
      RunFinder(PolyHashSpanFinder(hash, bytes, target, span::JoinShape{}, setup.nThreads, setup.fnInterrupt), visitor);
      break;
    case PolyHashSearch::Window: RunFinder(PolyHashWindowSearch(hash, bytes, target), visitor); break;
    case PolyHashSearch::Quadratic: RunFinder(PolyHashQuadraticSearch(hash, bytes, target), visitor); break;
  }
}

void FindCrcWordSpans(const ModelCrc& crc, const WordOptions& words, std::span<const uint8_t> bytes,
                      const SpanTarget& target, const BruteForceSetup& setup, SpanVisitor& visitor) {
  const CrcWordTarget<uint64_t> wordTarget{target.bStored, target.bBigEndian, target.qwCrc};
  RunFinder(
      CrcWordSpanFinder<ModelCrc>(crc, words, bytes, wordTarget, span::JoinShape{}, setup.nThreads, setup.fnInterrupt),
      visitor);
}

void FindWideCrcSpans(const WideCrc& crc, const WordOptions& words, std::span<const uint8_t> bytes,
                      const WideSpanTarget& target, const BruteForceSetup& setup, SpanVisitor& visitor) {
  const CrcWordTarget<Wide> wordTarget{target.bStored, target.bBigEndian, target.crc};
  RunFinder(
      CrcWordSpanFinder<WideCrc>(crc, words, bytes, wordTarget, span::JoinShape{}, setup.nThreads, setup.fnInterrupt),
      visitor);
}

}  // namespace model
