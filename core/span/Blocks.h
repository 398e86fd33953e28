// How a finder goes through its starts a block at a time: writing each block's matches while
// the next is resolved, or counting them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace span {

// The runs a scan keeps: two where the next block is resolved while the last is written, one
// on a single thread (PipelineBlocks), which has nothing to overlap: the second slot's pages
// were a sixteenth of those a 64 MiB CRC-32 brute force faulted in there.
inline size_t RunSlots(size_t threads) { return threads > 1 ? 2 : 1; }
inline std::array<BlockRuns, 2> AllocateRunSlots(const JoinPlan& plan, size_t threads) {
  return {BlockRuns(plan), RunSlots(threads) > 1 ? BlockRuns(plan) : BlockRuns()};
}
inline uint64_t RunSlotsBytes(const JoinPlan& plan, size_t threads) {
  return RunSlots(threads) * BlockRuns::Bytes(plan);
}

// The blocks first = 0, block, 2 block, ... of n starts, m = min(block, n - first) each:
// resolve(first, m, slot) on the pool's threads into the runs of slot (0 or 1, in turn), then
// write(first, m, slot) on the calling thread while the next block's resolve runs in the
// background into the other slot. write returns true to end there. Its writes may ask the
// pool's hook (Tick): Abandoned then leaves once the background is done, as does anything else.
// While the last block is written, spent(slot) runs in the background instead: what only the
// resolutions needed, and the other slot, can be freed then (the pool is otherwise idle, and
// freeing a 64 MiB CRC-32 brute force's memory took 0.07 s on 15 CPUs once it was done).
// On one thread each block is resolved once the one before it is written, into slot 0, and
// spent(0) runs before the last block is written.
template <class Resolve, class Write, class Spent>
void PipelineBlocks(WorkerPool& pool, size_t n, size_t block, const Resolve& resolve, const Write& write,
                    const Spent& spent) {
  if (RunSlots(pool.Threads()) == 1) {
    for (size_t first = 0; first < n; first += block) {
      const size_t m = std::min(block, n - first);
      resolve(first, m, size_t{0});
      if (first + m == n) spent(size_t{0});
      if (write(first, m, size_t{0})) return;
    }
    return;
  }
  // The background's resolve is waited for on every way out.
  struct Pending {
    WorkerPool& pool;
    bool started = false;
    ~Pending() {
      if (started) {
        try {
          pool.FinishBackground();
        } catch (...) {  // what the scan left with is what it reports
        }
      }
    }
  } pending{pool};
  if (n == 0) return;
  resolve(size_t{0}, std::min(block, n), size_t{0});
  for (size_t first = 0, k = 0; first < n; first += block, ++k) {
    const size_t next = first + block;
    if (next < n) {
      pool.StartBackground([&, next, k] { resolve(next, std::min(block, n - next), (k + 1) % 2); });
    } else {
      pool.StartBackground([&, k] { spent(k % 2); });
    }
    pending.started = true;
    if (write(first, std::min(block, n - first), k % 2)) return;
    if (pending.started) {
      pending.started = false;
      pool.FinishBackground();
    }
  }
}

// A block's m starts in order, as a write loop takes them, in runs: a start with matches (or
// the block's first) and the starts after it that have none. For each run j0 .. j1 - 1:
// matches(j0) if j0 has matches, then after(j0, j1), which takes the starts' polls in turn;
// true ends the walk there (then true). Most starts of a random block have no match, and a run
// of them costs the polls alone. marks(w) says which starts have matches (MarkedStarts).
template <class Marks, class Matches, class After>
bool WalkRuns(size_t m, const Marks& marks, Matches&& matches, After&& after) {
  MarkedStarts<const Marks&> walked(marks, m);
  size_t marked = std::min(walked.Next(), m);
  for (size_t j0 = 0; j0 < m;) {
    if (j0 == marked) {
      matches(j0);
      marked = std::min(walked.Next(), m);
    }
    const size_t j1 = marked;
    if (after(j0, j1)) return true;
    j0 = j1;
  }
  return false;
}

// The runs of a block's first m starts, in order, each one's first entries fetched kAhead runs
// ahead: they are a miss each where the starts with matches lie apart.
template <class Join>
class FetchedRuns {
 public:
  FetchedRuns(const Join& join, const BlockRuns& runs, size_t m)
      : m_join(join), m_runs(runs), m_walked(runs, m), m_ahead(runs, m) {
    for (int k = 0; k < kAhead; ++k) FetchNext();
  }
  // The next run; there must be one.
  size_t Next() {
    FetchNext();
    size_t run = 0;
    m_walked.Next(run);
    return run;
  }

 private:
  // A CRC-16 start's run is a few lines long: 16 runs ahead made its 134 million lines over 4 MiB 7 % slower.
  static constexpr int kAhead = 64;
  void FetchNext() {
    size_t run;
    if (m_ahead.Next(run)) m_join.Prefetch(m_runs, run);
  }
  const Join& m_join;
  const BlockRuns& m_runs;
  RunCursor m_walked;
  RunCursor m_ahead;
};

// WalkRuns over the runs a join's Resolve found: matches(j, run) with start j's run.
template <class Join, class Matches, class After>
bool WalkBlock(const Join& join, const BlockRuns& runs, size_t m, Matches&& matches, After&& after) {
  FetchedRuns<Join> fetched(join, runs, m);
  return WalkRuns(
      m, [&](size_t w) { return runs.Marks(w); }, [&](size_t j) { matches(j, fetched.Next()); }, after);
}

// after(j0, j1) for a run of starts of a block of m, cut where a start reaches a multiple of
// 4096: the pool's hook is asked there (Tick), between two starts, with the share of the
// block done.
template <class After>
bool AfterRunTicking(WorkerPool& pool, size_t j0, size_t j1, size_t m, After& after) {
  constexpr size_t kTickStarts = 4096;
  while (j0 < j1) {
    const size_t cut = std::min(j1, (j0 / kTickStarts + 1) * kTickStarts);
    if (after(j0, cut)) return true;
    if (cut % kTickStarts == 0) pool.Tick(static_cast<double>(cut) / static_cast<double>(m));
    j0 = cut;
  }
  return false;
}

// WalkBlock for a block of starts from first whose entries' positions are the spans' ends: onMatch(a, b) for each
// span, afterStart(a) after each start.
template <class Join, class OnMatch, class AfterStart>
bool WalkSpans(const Join& join, const BlockRuns& runs, size_t first, size_t m, OnMatch& onMatch,
               AfterStart& afterStart) {
  return WalkBlock(
      join, runs, m,
      [&](size_t j, size_t run) {
        join.ForEachMatch(runs, run, [&](uint64_t b, uint64_t) { onMatch(first + j, static_cast<size_t>(b)); });
      },
      [&](size_t j0, size_t j1) {
        for (size_t j = j0; j < j1; ++j) {
          if (afterStart(first + j)) return true;
        }
        return false;
      });
}

// What a count of matches found: the matches of starts 0 .. starts - 1.
struct SpanCount {
  uint64_t matches = 0;
  size_t starts = 0;
};

// A count block by block, countBlock(first, m) giving the matches of starts first .. first + m - 1:
// stopAt(starts) is asked with the starts counted so far after each block but the last, and on
// the calling thread whenever the pool's hook is (about every 20 ms); true ends the count
// there, as does Abandoned out of the pool's hook, at the last block counted whole.
template <class StopAt, class CountBlock>
SpanCount CountSpans(WorkerPool& pool, size_t n, size_t block, StopAt& stopAt, const CountBlock& countBlock) {
  SpanCount count;
  pool.SetWatch([&] { return stopAt(count.starts); });
  try {
    for (size_t first = 0; first < n; first += block) {
      const size_t m = std::min(block, n - first);
      count.matches += countBlock(first, m);
      count.starts = first + m;
      if (count.starts < n && stopAt(count.starts)) break;
    }
  } catch (const Abandoned&) {
  }
  pool.SetWatch({});
  return count;
}

}  // namespace span
