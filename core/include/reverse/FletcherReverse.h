// Recovering a Fletcher sum's parameters (width, modulus, initial values, addout, swap, words) from samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/Fletcher.h"
#include "reverse/Sample.h"

namespace reverse {

struct FletcherReverseOptions {
  int width = 0;          // even, 2 to 64; 0 tries each
  int wordBytes = 0;      // 1, 2, 4 or 8; 0 tries each
  size_t maxModuli = 64;  // moduli found beyond this many for one choice of the rest are not listed (bTruncated)
};

struct FletcherCandidate {
  // The parameters: a catalogue entry's (name included) where one gives every sample's value,
  // else initB holding all of B's constant (addout's B half 0), and initA the value that leaves
  // addout's A half 0 where that fits, else the smallest that fits. Words of one byte are
  // little-endian; words whose byte order the modulus cannot see (it divides 255) are too; a
  // stored value's byte order is the samples'.
  model::FletcherParameters params;
  // Where not 0, initA is settled only modulo this divisor of the modulus: initA + k step, with
  // addout's A half less k step and initB less n k step (n the samples' words), fits as well.
  uint64_t qwInitAStep = 0;
};

struct FletcherReverseResult {
  // By width, word size, word order, signedness, swap, then modulus (ascending).
  std::vector<FletcherCandidate> candidates;
  // One sample: any choice fits, with initA free; only the catalogue entries that give its
  // value are listed.
  bool bAnyFits = false;
  // Fewer than three samples, or for some choice their A sums never wrapped: moduli other than
  // 2^h, 2^h - 1 and the largest primes below 2^8, 2^16 and 2^32 may fit there, and are not sought.
  bool bModulusFree = false;
  bool bTruncated = false;               // more moduli than maxModuli, or a GCD not factored
  uint32_t nextSample = kNoSampleHelps;  // NextSample flags
};

// Every parameter set that gives each sample's checksum (Fletcher.h's definition: initA, initB,
// addout and the halves all modulo the modulus; a last partial word read with zeros to its end,
// as spanscan's --pad reads it). A width whose value bytes a stored sample has no room for, or
// that a given value is too wide for, is not tried.
FletcherReverseResult ReverseFletcher(std::span<const Sample> samples, const FletcherReverseOptions& options = {});

}  // namespace reverse
