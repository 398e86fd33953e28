// The calculations of every model family as the run path drives them: the plain pass over chunks and the brute
// force over a range held whole, reported as match events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "BruteForce.h"
#include "RangeChunks.h"
#include "ScanEvents.h"
#include "ScanHooks.h"
#include "model/Fletcher.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"
#include "model/PolyHash.h"
#include "model/WideCrc.h"

namespace model {

// What each span of a brute force is compared with: one fixed value, or the value stored right after the span.
struct SpanTargets {
  std::optional<Wide> fixed;      // nothing: the stored value
  bool bStoredBigEndian = false;  // the stored value's byte order
};

// The plain pass: the value of the range, and a match (0..p) for every prefix whose value is one of targets,
// by position, then target. Prefixes hold whole words of the model (CrcWords.h, Words.h) and a last partial word is
// left out, but for a modular sum, whose partial last element reads zeros past the range. The result means nothing
// once chunks.Failed().
uint64_t CrcPlainPass(const ModelCrc& crc, RangeChunks& chunks, std::span<const uint64_t> targets, ScanEvents& events);
Wide WideCrcPlainPass(const WideCrc& crc, RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events);
uint64_t ModSumPlainPass(const ModSum& sum, RangeChunks& chunks, std::span<const uint64_t> targets, ScanEvents& events);
uint64_t FletcherPlainPass(const Fletcher& fletcher, RangeChunks& chunks, std::span<const uint64_t> targets,
                           ScanEvents& events);
uint64_t PolyHashPlainPass(const PolyHash& hash, RangeChunks& chunks, std::span<const uint64_t> targets,
                           ScanEvents& events);

// Brute force: every span a..b whose value is the target, or its stored value, read from the value's bytes after b
// (so spans end that many bytes before bytes do), in ascending a, then b; spans hold whole words. cancel is asked
// after every start, and where it says stop, OnCancelled(a) follows; a stop asked through setup's interrupt while
// the join is built or a block resolved ends the search there too. SCAN_TOO_LARGE, and no event, when the join's
// memory cannot be had. A CRC must be Invertible(); a polynomial hash searches as FindPolyHashSpans says.
ScanStatus CrcBruteForce(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTargets& target,
                         const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup);
ScanStatus WideCrcBruteForce(const WideCrc& crc, std::span<const uint8_t> bytes, const SpanTargets& target,
                             const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup);
ScanStatus ModSumBruteForce(const ModSum& sum, std::span<const uint8_t> bytes, const SpanTargets& target,
                            const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup);
ScanStatus FletcherBruteForce(const Fletcher& fletcher, std::span<const uint8_t> bytes, const SpanTargets& target,
                              const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup);
ScanStatus PolyHashBruteForce(const PolyHash& hash, std::span<const uint8_t> bytes, const SpanTargets& target,
                              const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup);

}  // namespace model
