// Recovering a polynomial hash's parameters (width, form, factor, init, addout, words) from samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/PolyHash.h"
#include "reverse/Sample.h"

namespace reverse {

struct PolyHashReverseOptions {
  int width = 0;      // 8 to 64; 0 tries each
  int wordBytes = 0;  // 1, 2, 4 or 8; 0 tries each
  // A choice of form and words whose factors still open pass this many at some bit is given up
  // (bTruncated): that happens where the samples hardly constrain the factor (all-zero messages).
  size_t maxOpen = 256;
  // The choices are tried on this many threads (0: one per CPU the process may use); the result
  // is the same with any number.
  unsigned threads = 0;
};

struct PolyHashCandidate {
  // The parameters: a catalogue entry's (name included) where one gives every sample's value,
  // else the init with addout 0 where the free bits allow it, else init with its free bits 0.
  // Words of one byte are little-endian; a stored value's byte order is the samples'.
  model::PolyHashParameters params;
  // init is settled only modulo 2^(width - nFreeInitBits): init + k 2^(width - nFreeInitBits),
  // with addout less that times the first sample's weight, fits as well. The weight of n words is
  // f^n; FNV over signed words negates it once for each negative word, and FNV's free bits are
  // its top one and bits past the words' only. Each init outside those is a candidate of its own.
  int nFreeInitBits = 0;
  // How many of those bits no message of any length tells apart: for an odd f, init + k and
  // addout - k give every message's hash when k (f - 1) = 0 modulo 2^width, which leaves the top
  // min(v2(f - 1), width) bits of init to addout (djb2's 33: 5), FNV's within its rule (at least
  // the top bit; over signed words that bit alone).
  int nInherent = 0;
};

struct PolyHashReverseResult {
  // By width, form (multiply-add, FNV-1's multiply-xor, FNV-1a's xor-multiply), word size, word
  // order, signedness, then factor.
  std::vector<PolyHashCandidate> candidates;
  // For some choice of form and words the samples leave the factor free: one sample, or for
  // h * f + d two of different lengths, for FNV two of any lengths (init and addout take up what
  // the others say). None is listed there, but catalogue entries that fit are.
  bool bFactorFree = false;
  bool bTruncated = false;               // some choice given up at maxOpen
  uint32_t nextSample = kNoSampleHelps;  // NextSample flags
};

// Every parameter set that gives each sample's checksum: h * f + d with any factor, and FNV-1 and
// FNV-1a (multiply-xor, xor-multiply) with odd factors (an even factor shifts init and the early
// words out of the hash, and every one of their bits fits: not sought); a last partial word read
// with zeros to its end, as spanscan's --pad reads it. The widths: the one asked
// for; else for given values from the widest value's bits to the next multiple of 8 (wider ones
// fit as well as the true one, so values alone cannot tell them), for stored values each width
// whose bytes they take. A width that a value is too wide for, or whose bytes a stored sample has
// no room for, is not tried. Throws std::bad_alloc when the words' copies (the samples' size a
// thread) cannot be had.
PolyHashReverseResult ReversePolyHash(std::span<const Sample> samples, const PolyHashReverseOptions& options = {});

}  // namespace reverse
