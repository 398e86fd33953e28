// Running sums along the chains of a range's positions, a word apart, computed in chunks on a
// pool's threads: what the span keys of the word-wise families carry, as span/ChunkedXorPrefix.h's
// keys carry one running XOR.
//
// Position k lies on chain k mod step. A span of whole words starts and ends its keys on one
// chain, so each key needs only the sum of its own chain's words before it. A chunk of positions
// computes its keys with every chain's sum begun at zero and reports the chains' sums over it;
// each chunk then takes what its chains held before it, in a second pass.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "span/Allocate.h"
#include "span/WorkerPool.h"

namespace model {

// For the chunks [k0, k1) of 0 .. n - 1, chunk positions at a time: compute(k0, k1, sums) writes
// the chunk's keys with each chain's sum begun at T{} and sets sums[r] (r < step) to chain r's
// sum over the chunk; then add(k0, k1, before) adds before[k mod step] to the key of each k, what
// its chain held before the chunk. carry holds the chains' sums before position 0 and is left
// with those after n - 1. plus(x, y) is the sum. Throws std::bad_alloc, and span::Abandoned as
// the pool does.
template <class T, class Compute, class Add, class Plus>
void ChainPrefix(span::WorkerPool& pool, size_t n, size_t chunk, size_t step, std::span<T> carry,
                 const Compute& compute, const Add& add, const Plus& plus) {
  const size_t chunks = (n + chunk - 1) / chunk;
  span::Array<T> sums = span::Allocate<T>(chunks * step, true);
  pool.NarrowPhase(0, 0.9);
  pool.ForRanges(n, chunk, [&](size_t k0, size_t k1) { compute(k0, k1, &sums[k0 / chunk * step]); });
  for (size_t c = 0; c < chunks; ++c) {
    for (size_t r = 0; r < step; ++r) {
      const T own = sums[c * step + r];
      sums[c * step + r] = carry[r];
      carry[r] = plus(carry[r], own);
    }
  }
  pool.NarrowPhase(0.9, 1);
  pool.ForRanges(n, chunk, [&](size_t k0, size_t k1) { add(k0, k1, &sums[k0 / chunk * step]); });
}

}  // namespace model
