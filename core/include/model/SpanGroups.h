// A brute force's spans as groups of equal prefix keys: every start of a group with every end at or after it is a
// span with the checksum wanted, so a range whose chance matches run into billions is told in O(n) numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "BruteForce.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"
#include "model/ModelSpans.h"

namespace model {

// The checksum whose spans are grouped: a CRC model over bytes whose polynomial has x^0 (Invertible), or a
// modular sum; exactly one is set.
struct GroupFamily {
  const ModelCrc* pCrc = nullptr;
  const ModSum* pSum = nullptr;
};

// The positions a grouping keeps: starts up to nStartsTo, ends from nEndsFrom (positions in the bytes).
struct GroupWindow {
  size_t nStartsTo = SIZE_MAX;
  size_t nEndsFrom = 0;
};

// What a grouping finds, on the calling thread.
class SpanGroupVisitor {
 public:
  virtual ~SpanGroupVisitor() = default;
  // One group: its starts and its ends, each ascending and non-empty, and its first start at or before its last
  // end. Every start a with every end b >= a is a span with the checksum wanted, and no other span is. True ends
  // the grouping.
  virtual bool OnGroup(std::span<const uint32_t> starts, std::span<const uint32_t> ends) = 0;
};

enum class GroupStatus {
  GROUP_DONE,
  GROUP_STOPPED,    // the visitor or setup's interrupt ended it
  GROUP_TOO_LARGE,  // its memory cannot be had (checked before it is taken); no group was visited
};

// The bytes GroupSpans takes at most for n bytes (the range, and a stored value's bytes after it).
uint64_t GroupBytesNeeded(const GroupFamily& family, size_t n, bool stored);

// The spans a..b of bytes that FindCrcSpans or FindModSumSpans would report for target, as groups, each once, in
// ascending order of their first start, leaving out every group with no span; starts past window.nStartsTo and
// ends before window.nEndsFrom are left out of every group. The keys are computed on setup's threads (0: one per
// usable CPU), whose interrupt, asked about every 20 ms while they are, stops the grouping when it answers true.
GroupStatus GroupSpans(const GroupFamily& family, std::span<const uint8_t> bytes, const SpanTarget& target,
                       const GroupWindow& window, const BruteForceSetup& setup, SpanGroupVisitor& visitor);

// The spans a group stands for: the pairs of a start and an end at or after it (both lists ascending).
uint64_t GroupMatches(std::span<const uint32_t> starts, std::span<const uint32_t> ends);

}  // namespace model
