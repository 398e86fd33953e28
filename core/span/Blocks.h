// How a finder goes through its starts a block at a time: writing each block's matches while
// the next is resolved, or counting them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace span {

// The blocks first = 0, block, 2 block, ... of n starts, m = min(block, n - first) each:
// resolve(first, m, slot) on the pool's threads into the runs of slot (0 or 1, in turn), then
// write(first, m, slot) on the calling thread while the next block's resolve runs in the
// background into the other slot. write returns true to end there. Its writes may ask the
// pool's hook (Tick): Abandoned then leaves once the background is done, as does anything else.
template <class Resolve, class Write>
void PipelineBlocks(WorkerPool& pool, size_t n, size_t block, const Resolve& resolve, const Write& write) {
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
      pending.started = true;
    }
    if (write(first, std::min(block, n - first), k % 2)) return;
    if (pending.started) {
      pending.started = false;
      pool.FinishBackground();
    }
  }
}

// A block's starts in order, as a write loop takes them: matches(j) for each start j that has
// matches, then after(j) for every start, until after returns true (then true). The starts'
// marks say which have matches; their first entries are fetched a word of starts ahead.
template <class Join, class Matches, class After>
bool WalkBlock(const Join& join, const BlockRuns& runs, size_t m, Matches&& matches, After&& after) {
  const size_t words = (m + 63) / 64;
  auto fetch = [&](size_t w) {
    for (uint64_t bits = runs.Marks(w); bits != 0; bits &= bits - 1) {
      join.Prefetch(runs, w * 64 + static_cast<size_t>(std::countr_zero(bits)));
    }
  };
  if (words > 0) fetch(0);
  for (size_t w = 0; w < words; ++w) {
    if (w + 1 < words) fetch(w + 1);
    uint64_t bits = runs.Marks(w);
    for (size_t j = w * 64; j < std::min(m, w * 64 + 64); ++j, bits >>= 1) {
      if ((bits & 1) != 0) matches(j);
      if (after(j)) return true;
    }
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
      [&](size_t j) {
        join.ForEachMatch(runs, j, [&](uint64_t b, uint64_t) { onMatch(first + j, static_cast<size_t>(b)); });
      },
      [&](size_t j) { return afterStart(first + j); });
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
