// Recovering a modular sum's parameters (accumulator, element, endian, modulus, negate, initial
// value) from samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/ModSum.h"
#include "reverse/Sample.h"

namespace reverse {

struct ModSumReverseOptions {
  int accumulatorBits = 0;  // 8, 16, 32 or 64; 0 tries each
  int elementBytes = 0;     // 1, 2, 4 or 8; 0 tries each
  size_t maxModuli = 64;    // moduli beyond this many for one choice of the rest are not listed (bTruncated)
};

struct ModSumCandidate {
  model::ModSumParameters params;
  // What the sum starts from (the value of the empty message, before negation): ModSum's 0.
  uint64_t qwInit = 0;
};

struct ModSumReverseResult {
  // By accumulator, element, endian, negate, then modulus (2^bits, as 0, first). A modulus
  // below 2^bits is listed with the narrowest accumulator that holds it, unless the values are
  // stored (where each accumulator reads its own bytes); the byte order only where it matters.
  std::vector<ModSumCandidate> candidates;
  bool bModulusFree = false;             // for some choice every modulus above the values fits: none listed there
  bool bTruncated = false;               // more moduli than maxModuli, or a bound on them not factored
  uint32_t nextSample = kNoSampleHelps;  // NextSample flags
};

// Every parameter set that gives each sample's checksum: Value(init + sum of the elements).
ModSumReverseResult ReverseModSum(std::span<const Sample> samples, const ModSumReverseOptions& options = {});

}  // namespace reverse
