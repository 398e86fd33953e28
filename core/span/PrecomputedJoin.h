// A prefix join over end keys that are computed whole before it is built, rather than by one
// formula per position as the join reads them: the keys, the join's build and its blocks'
// resolution all on one pool's threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "span/Allocate.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace span {

class PrecomputedJoin {
 public:
  // A join over count end keys, bits of them compared (8, 16 or 32), resolving blocks of up to
  // maxBlock starts on threads threads (0: one per usable CPU, 1: the calling thread alone).
  // endKeys(keys, pool) writes the keys of 0 .. count - 1 into keys, on the pool's threads as it
  // chooses; they are held only while the join is built. When interrupt (may be empty) answers
  // true, the phase under way throws Abandoned. Throws std::bad_alloc when the memory cannot be
  // had.
  template <class EndKeys>
  PrecomputedJoin(size_t count, int bits, size_t maxBlock, const JoinShape& shape, unsigned threads,
                  WorkerPool::Interrupt interrupt, EndKeys&& endKeys)
      : m_pool(threads, count, std::move(interrupt)),
        m_join(JoinPlan::For({count, count, std::max<size_t>(count, 1), bits, bits, 1, 0}, maxBlock, m_pool.Threads(),
                             shape)),
        m_runs(m_join.Plan()) {
    m_pool.SetOnInterrupt([] { return true; });
    m_scratch.Plan(m_join.Plan(), m_pool.Threads());
    m_scratch.AllocateBuild();
    {
      Array<uint32_t> keys = Allocate<uint32_t>(std::max<size_t>(count, 1));
      endKeys(keys.get(), m_pool);
      const uint32_t* held = keys.get();
      m_join.Build(
          [held](size_t k0, size_t k1, size_t, auto visit) {
            for (size_t k = k0; k < k1; ++k) visit(k, held[k], 0u);
          },
          m_scratch, m_pool);
    }
    m_scratch.AllocateProbes();
  }

  // The join's threads, for the start keys too.
  WorkerPool& Pool() { return m_pool; }

  // Resolves the starts first, first + 1, ... (their keys in order): HasMatch and ForEachMatch
  // then tell start j's matches, until the next Resolve.
  void Resolve(uint64_t first, std::span<const uint32_t> startKeys) {
    m_join.Resolve(
        first, startKeys.size(), m_scratch, m_pool,
        [&](size_t j0, size_t j1, auto visit) {
          for (size_t j = j0; j < j1; ++j) visit(j, startKeys[j], 0u);
        },
        m_runs);
    m_next.emplace(m_runs, startKeys.size());
  }

  bool HasMatch(size_t j) const { return ((m_runs.Marks(j / 64) >> (j % 64)) & 1) != 0; }

  // f(end) for each entry whose key is start j's, at or after the start, ascending; asked for
  // each start that has matches, in order.
  template <class F>
  void ForEachMatch(size_t, F&& f) {
    size_t run = 0;
    m_next->Next(run);
    m_join.ForEachMatch(m_runs, run, [&](uint64_t end, uint64_t) { f(static_cast<size_t>(end)); });
  }

 private:
  WorkerPool m_pool;
  PrefixJoin m_join;
  JoinScratch m_scratch;
  BlockRuns m_runs;
  std::optional<RunCursor> m_next;  // the run of the next start with matches
};

}  // namespace span
