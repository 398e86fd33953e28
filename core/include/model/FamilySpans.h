// Every span of a range whose Fletcher sum, polynomial hash, CRC over words or CRC up to 128 bits wide
// is a target or the value stored right after the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/Fletcher.h"
#include "model/ModelCrc.h"
#include "model/ModelSpans.h"
#include "model/PolyHash.h"
#include "model/WideCrc.h"
#include "model/Words.h"

namespace model {

// The spans of whole words whose Fletcher value is target.qwCrc, or with target.bStored the value
// stored in the sum's bytes (target.bBigEndian their order) right after the span, in
// O(n + matches): the prefix sums give each start and each end a key, joined as FindCrcSpans's
// are. A fixed target that no sums give (bits past the width, a half not below the modulus)
// finds nothing; so does a stored one. Spans end the sum's bytes before the range does when
// stored. The join is built and resolved on setup's threads (0: one per core), ending with span::Abandoned when
// its interrupt answers true; the spans come as SpanVisitor says. Throws std::bad_alloc when the join's memory (about
// 24 bytes a byte of range) cannot be had.
void FindFletcherSpans(const Fletcher& fletcher, std::span<const uint8_t> bytes, const SpanTarget& target,
                       const BruteForceSetup& setup, SpanVisitor& visitor);

// The spans of whole words whose hash value is target.qwCrc, or the value stored after them, as
// FindFletcherSpans has them, by the search hash.Search() names:
// - Keys (h * f + d, f odd): O(n + matches) through the join, on threads threads; about 24
//   bytes a byte of range, and std::bad_alloc when that cannot be had;
// - Window (f even): O(n L + matches) with L = ceil(width / trailing zero bits of f) <= 64, on
//   the calling thread, with a list of the ends that every long enough span matches;
// - Quadratic (the FNV forms, which mix by XOR and so have no prefix keys): O(n^2), each start
//   hashed through every end on the calling thread, about a nanosecond a span: 64 KiB take
//   about 2 s, 1 MiB about 10 minutes. A front end should say so before it starts.
void FindPolyHashSpans(const PolyHash& hash, std::span<const uint8_t> bytes, const SpanTarget& target,
                       const BruteForceSetup& setup, SpanVisitor& visitor);

// The spans of whole words (CrcWords.h's reading) whose CRC is the target, or the value stored right after the
// span, as FindCrcSpans has them for bytes; crc must be Invertible(). The memory is FindCrcSpans's.
void FindCrcWordSpans(const ModelCrc& crc, const WordOptions& words, std::span<const uint8_t> bytes,
                      const SpanTarget& target, const BruteForceSetup& setup, SpanVisitor& visitor);

// Where each span's target comes from, for a CRC wider than 64 bits.
struct WideSpanTarget {
  bool bStored = false;     // the value in the model's bytes right after the span
  bool bBigEndian = false;  // bStored: its byte order
  Wide crc = 0;             // !bStored: the CRC wanted
};

// FindCrcWordSpans for any width up to 128 (narrower ones too, more slowly than ModelCrc): keys
// of the full width, folded to 32 bits for the join and compared whole after it, so 16 bytes a
// byte of range for the end keys on top of the join's. crc must be Invertible().
void FindWideCrcSpans(const WideCrc& crc, const WordOptions& words, std::span<const uint8_t> bytes,
                      const WideSpanTarget& target, const BruteForceSetup& setup, SpanVisitor& visitor);

}  // namespace model
