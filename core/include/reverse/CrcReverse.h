// Recovering a CRC's parameters (width, poly, init, refin, refout, xorout) from samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/CrcParameters.h"
#include "reverse/Sample.h"

namespace reverse {

struct CrcReverseOptions {
  // 1..128; 0 tries every width to 64, and past it those up to 16 bits wider than the widest value (a wider CRC
  // gives values that short by chance 2^-16 or less)
  int width = 0;
  // Polynomials beyond this many for one width and reflection are not listed (bTruncated).
  size_t maxPolys = 256;
  // Only polys with a constant term, as every catalogue model has. Without it, every width above
  // the true one also fits with the true poly times a power of x, when the values are given.
  bool bOddPolysOnly = false;
  // Widths and reflections are tried on this many threads (0: one per CPU the process may use);
  // the result is the same with any number.
  unsigned threads = 0;
};

// A change of init and xorout together that leaves every sample's checksum as it is.
template <class Value>
struct BasicCrcFreeDirection {
  Value init, xorout;
};

// Value is the register: uint64_t for widths 1 to 64, model::Wide for 65 to 128.
template <class Value>
struct BasicCrcCandidate {
  // The parameters, check the CRC of "123456789"; name and init and xorout those of the first
  // catalogue model that fits, else the name empty and init with its free bits zero (0 where
  // samples of one length leave it wholly free).
  model::BasicCrcParameters<Value> params;
  // Every catalogue model that gives each sample's checksum.
  std::vector<const model::BasicCrcParameters<Value>*> catalogue;
  // params with init and xorout changed by any sum of these gives every sample's checksum too.
  std::vector<BasicCrcFreeDirection<Value>> freeDirections;
  // How many of those directions no message of any length tells apart: a poly divisible by
  // (x + 1)^k has min(k, 8) (x^8n = 1 modulo (x + 1)^8 for every n).
  int nInherent = 0;
};

using CrcFreeDirection = BasicCrcFreeDirection<uint64_t>;
using CrcCandidate = BasicCrcCandidate<uint64_t>;
using WideCrcCandidate = BasicCrcCandidate<model::Wide>;

struct CrcReverseResult {
  std::vector<CrcCandidate> candidates;          // widths 1 to 64, by width, then refin, refout and poly
  std::vector<WideCrcCandidate> wideCandidates;  // widths 65 to 128, in the same order
  // For some width and reflection no two samples have one length and there are fewer than three
  // lengths (or the samples repeat one another): any poly fits there, and none is listed.
  bool bPolyFree = false;
  bool bTruncated = false;               // some width and reflection had more than maxPolys polys
  uint32_t nextSample = kNoSampleHelps;  // NextSample flags: what one more sample could settle

  size_t Count() const { return candidates.size() + wideCandidates.size(); }
};

// Every parameter set that gives each sample's checksum. A sample whose stored value does not
// fit (or whose value has more bits than the width) rules its width out. Throws std::bad_alloc
// when the polynomials (a few times the samples' size per thread) cannot be had.
CrcReverseResult ReverseCrc(std::span<const Sample> samples, const CrcReverseOptions& options = {});

}  // namespace reverse
