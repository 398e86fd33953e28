// Every span of a range whose CRC, under any model, or whose modular sum is a target or the value
// stored right after the span, in O(n + matches).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "BruteForce.h"
#include "ByteOrder.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"

namespace model {

// Where each span's target comes from.
struct SpanTarget {
  bool bStored = false;     // the value in the model's bytes right after the span
  bool bBigEndian = false;  // bStored: its byte order
  uint64_t qwCrc = 0;       // !bStored: the CRC wanted
};

// What a span search finds, on the calling thread: the spans a..b in ascending a, and for each
// a in ascending b; AfterStart(a) after each a's spans, which ends the search when it returns true.
class SpanVisitor {
 public:
  virtual ~SpanVisitor() = default;
  virtual void OnMatch(size_t a, size_t b) = 0;
  virtual bool AfterStart(size_t a) = 0;
};

// The spans of bytes with the CRC target asks for; crc must be Invertible(). A stored value
// takes the model's bytes after the span, so spans end that many bytes before the range does.
// The join is built and resolved on setup's threads (0: one per core); when its interrupt answers true, the search
// ends by throwing span::Abandoned (core's internals). Throws std::bad_alloc when the join's memory cannot be had.
void FindCrcSpans(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target,
                  const BruteForceSetup& setup, SpanVisitor& visitor);

// The spans of bytes whose checksum is target.qwCrc, or with target.bStored the value stored right after the span
// in target.bBigEndian's order; otherwise as FindCrcSpans.
void FindModSumSpans(const ModSum& sum, std::span<const uint8_t> bytes, const SpanTarget& target,
                     const BruteForceSetup& setup, SpanVisitor& visitor);

// The number of spans FindCrcSpans and FindModSumSpans would report, counted without visiting
// them: O(n log n) in the range, whatever their number. Throws as they do.
SpanCount CountCrcSpans(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target, unsigned threads,
                        const SpanCountStop& stop);
SpanCount CountModSumSpans(const ModSum& sum, std::span<const uint8_t> bytes, const SpanTarget& target,
                           unsigned threads, const SpanCountStop& stop);

}  // namespace model
