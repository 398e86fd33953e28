// A brute force's count of matches on a pool of its own, stopped by its caller or by the scan's interrupt.
#pragma once

#include <cstddef>

#include "BruteForce.h"
#include "span/Blocks.h"
#include "span/WorkerPool.h"

// A count of starts starts taken by count(pool, stopAt) on a pool of setup's: stopped when stop says so (after a
// block, or while setup's interrupt is asked) or when the interrupt abandons a phase; then the starts counted whole.
template <class CountOn>
SpanCount CountOnPool(size_t starts, const SpanCountStop& stop, const BruteForceSetup& setup, const CountOn& count) {
  SpanCount result;
  auto stopAt = [&](size_t counted) { return stop(counted); };
  try {
    span::WorkerPool pool(setup.nThreads, starts, setup.fnInterrupt);
    pool.SetOnInterrupt([] { return true; });
    const span::SpanCount found = count(pool, stopAt);
    result.qwMatches = found.matches;
    result.nStarts = found.starts;
  } catch (const span::Abandoned&) {
  }
  result.bComplete = result.nStarts == starts;
  return result;
}
