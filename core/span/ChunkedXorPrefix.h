// Keys that carry a running XOR of everything before them, computed in chunks on a pool's
// threads: a chunk starts its sum at 0, and the sums of the chunks before it are added to its
// keys afterwards. A chunk needs only its own starting state besides, which a CRC's keys get
// from their powers by squaring.
#pragma once

#include <cstddef>
#include <memory>

#include "span/Allocate.h"
#include "span/WorkerPool.h"

namespace span {

// For the chunks [k0, k1) of 0 .. n - 1, chunk positions each: compute(k0, k1, sums) writes the
// keys of up to `group` consecutive chunks from k0 (k1 - k0 positions, the last chunk maybe
// shorter), each with its own sum begun at 0, and stores those sums in sums[0], sums[1], ...;
// then add(k0, k1, s) adds to each chunk's keys s, the sum before it (before and the chunks'
// sums before it; never 0). Returns before and all the chunks' sums. The chunks as the first
// 0.9 of the pool's phase, the additions as the rest. Throws std::bad_alloc, and Abandoned as
// the pool does.
template <class T, class Compute, class Add>
T ChunkedXorPrefix(WorkerPool& pool, size_t n, size_t chunk, size_t group, T before, const Compute& compute,
                   const Add& add) {
  const size_t chunks = (n + chunk - 1) / chunk;
  Array<T> sums = Allocate<T>(chunks);
  pool.NarrowPhase(0, 0.9);
  pool.ForRanges(n, chunk * group, [&](size_t k0, size_t k1) { compute(k0, k1, &sums[k0 / chunk]); });
  for (size_t c = 0; c < chunks; ++c) {
    const T own = sums[c];
    sums[c] = before;
    before ^= own;
  }
  pool.NarrowPhase(0.9, 1);
  pool.ForRanges(n, chunk, [&](size_t k0, size_t k1) {
    if (sums[k0 / chunk] != 0) add(k0, k1, sums[k0 / chunk]);
  });
  return before;
}

// The same with a chunk a call: compute(k0, k1) writes one chunk's keys and returns its sum.
template <class T, class Compute, class Add>
T ChunkedXorPrefix(WorkerPool& pool, size_t n, size_t chunk, T before, const Compute& compute, const Add& add) {
  return ChunkedXorPrefix<T>(
      pool, n, chunk, 1, before, [&](size_t k0, size_t k1, T* sums) { *sums = compute(k0, k1); }, add);
}

}  // namespace span
