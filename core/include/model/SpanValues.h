// The values of chosen spans of a range, each worked out from the family's states at the span's two ends: one pass
// over the range serves any number of spans, where hashing each span afresh would read it whole.
//
// Every family but FNV's is affine in the message, so a span's value follows from the prefix states before and
// after it: a CRC's register r(b + 1) = r(a) x^(8L) + c(a..b) in GF(2)[x] mod P, a sum's difference, Fletcher's
// B(a..b) = B(b + 1) - B(a) - L A(a), a polynomial hash's h(b + 1) - h(a) f^L. Words are read from each span's first
// byte, so the prefixes of spans that start at different offsets mod the word run from the word phase they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/Fletcher.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"
#include "model/PolyHash.h"
#include "model/WideCrc.h"

namespace model {

// A span a..b of range positions, inclusive; it holds whole words of the model (b - a + 1 a multiple of the word's
// bytes, which the caller checks) and lies within the range.
struct SpanRef {
  size_t first = 0;
  size_t last = 0;
};

// The value of each span, in order, as the model's plain pass over the span alone gives it: O(n + spans log n)
// with one state kept per distinct span end (FNV's hashes, which mix by XOR and have no such algebra, hash each
// span: O(the spans' bytes)). Throws std::bad_alloc when the states cannot be had.
std::vector<Wide> CrcSpanValues(const ModelCrc& crc, std::span<const uint8_t> bytes, std::span<const SpanRef> spans);
std::vector<Wide> WideCrcSpanValues(const WideCrc& crc, std::span<const uint8_t> bytes, std::span<const SpanRef> spans);
std::vector<Wide> ModSumSpanValues(const ModSum& sum, std::span<const uint8_t> bytes, std::span<const SpanRef> spans);
std::vector<Wide> FletcherSpanValues(const Fletcher& fletcher, std::span<const uint8_t> bytes,
                                     std::span<const SpanRef> spans);
std::vector<Wide> PolyHashSpanValues(const PolyHash& hash, std::span<const uint8_t> bytes,
                                     std::span<const SpanRef> spans);

}  // namespace model
