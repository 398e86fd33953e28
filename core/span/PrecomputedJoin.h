// A prefix join over end keys that are computed whole before it is built, rather than by one
// formula per position as the join reads them: the keys, the join's build and its blocks'
// resolution all on one pool's threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "span/Allocate.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace span {

class PrecomputedJoin {
 public:
  // A join over count end keys, bits of them compared, resolving blocks of up to maxBlock starts
  // on threads threads (0: one per core, 1: the calling thread alone). endKeys(keys, pool)
  // writes the keys of 0 .. count - 1 into keys, on the pool's threads as it chooses; they are
  // held only while the join is built. When interrupt (may be empty) answers true, the phase
  // under way throws Abandoned. Throws std::bad_alloc when the memory cannot be had.
  template <class EndKeys>
  PrecomputedJoin(size_t count, int bits, size_t maxBlock, const JoinShape& shape, unsigned threads,
                  WorkerPool::Interrupt interrupt, EndKeys&& endKeys)
      : m_pool(threads, count, std::move(interrupt)), m_join(count, bits, maxBlock, m_pool.Threads(), shape) {
    m_pool.SetOnInterrupt([] { return true; });
    std::unique_ptr<uint32_t[]> keys = Allocate<uint32_t>(std::max<size_t>(count, 1));
    endKeys(keys.get(), m_pool);
    JoinScratch scratch;
    scratch.Plan(m_join, m_pool.Threads());
    scratch.Allocate();
    const uint32_t* held = keys.get();
    m_join.Build(
        [held](size_t k0, size_t k1, auto visit) {
          for (size_t k = k0; k < k1; ++k) visit(k, held[k]);
        },
        scratch, m_pool);
  }

  // The join's threads, for the start keys too.
  WorkerPool& Pool() { return m_pool; }

  // The starts of a block (first, first + 1, ...; their keys in order) that have matches.
  std::span<const StartRun> Resolve(uint32_t first, std::span<const uint32_t> startKeys) {
    return m_join.Resolve(first, startKeys.size(), m_pool, [&](size_t j0, size_t j1, uint32_t* out) {
      std::copy(startKeys.begin() + static_cast<std::ptrdiff_t>(j0),
                startKeys.begin() + static_cast<std::ptrdiff_t>(j1), out + j0);
    });
  }

  template <class F>
  void ForEachMatch(const StartRun& run, F&& f) const {
    m_join.ForEachMatch(run, std::forward<F>(f));
  }

 private:
  WorkerPool m_pool;
  PrefixJoin m_join;
};

}  // namespace span
