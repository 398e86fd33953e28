// Every span of a range whose CRC register equals one of several targets, in one pass over the
// start offsets.
//
// The start key S(a) = A^-a (I ^ P(a-1)) of CrcSpanSearch.h does not depend on the target, only
// the end keys E_t(b) = A^-(b+1) (T_t ^ P(b)) do. So one join holds the end entries of every
// target, entry (b, t) at position b * 2^s + t (2^s targets or more), and each start is probed
// once: its matches come out ordered by end, then target, as the lines want them. A target's
// keys are target 0's moved by A^-(b+1) (T_t ^ T_0), a chain of inverse steps a target. Memory:
// the keys of target 0 (4 bytes a byte) and 6.5 bytes an entry, 6.5 t bytes a byte in all,
// where a join a target took 14 t.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "span/Allocate.h"
#include "span/CrcSpanSearch.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace span {

template <class Model>
class CrcTargetsFinder {
 public:
  // Allocates the keys and the join (targets not empty; at most 2^32 entries, positions shifted
  // included), then computes and builds them on the pool's threads. Throws std::bad_alloc, before
  // any work, when that memory cannot be had; Abandoned as the pool does. bytes must outlive the
  // finder.
  CrcTargetsFinder(std::span<const uint8_t> bytes, uint32_t initial, std::span<const uint32_t> targets,
                   const JoinShape& shape, WorkerPool& pool)
      : m_pool(pool),
        m_bytes(bytes),
        m_unstartedKey(initial ^ targets[0]),
        m_shift(Shift(targets.size())),
        m_block(Block(bytes.size(), shape)),
        m_keys(Allocate<uint32_t>(bytes.size())),
        m_join(Plan(bytes.size(), targets.size(), m_block, pool.Threads(), shape)),
        m_runs(AllocateRunSlots(m_join.Plan(), pool.Threads())) {
    m_scratch.Plan(m_join.Plan(), pool.Threads());
    m_scratch.Allocate();
    // Each thread's row of moves A^-(b+1) (T_t ^ T_0), one a target.
    const size_t t = targets.size();
    Array<uint32_t> moves = Allocate<uint32_t>(t * pool.Threads());
    pool.SetPhase(0, kKeyed);
    ComputeCrcEndKeys<Model>(bytes, targets[0], m_keys.get(), pool);
    pool.SetPhase(kKeyed, kBuilt);
    const uint32_t* keys = m_keys.get();
    m_join.Build(
        [&](size_t b0, size_t b1, size_t thread, auto visit) {
          uint32_t* move = &moves[thread * t];
          for (size_t i = 0; i < t; ++i) move[i] = CrcPowers<Model>::Unstep(targets[i] ^ targets[0], b0 + 1);
          for (size_t b = b0; b < b1; ++b) {
            const uint32_t key = keys[b];
            for (size_t i = 0; i < t; ++i) {
              visit((uint64_t{b} << m_shift) | i, key ^ move[i], 0u);
              move[i] = Model::Unstep(move[i]);
            }
          }
        },
        m_scratch, pool);
    CrcStartKeysInPlace<Model>(m_keys.get(), bytes.size(), initial, m_unstartedKey, pool);
  }

  CrcTargetsFinder(const CrcTargetsFinder&) = delete;
  CrcTargetsFinder& operator=(const CrcTargetsFinder&) = delete;
  ~CrcTargetsFinder() { ReleaseCrcJoin(m_pool, m_keys, m_join, m_runs, m_scratch); }

  // The bytes the finder allocates for n bytes, t targets, on threads threads.
  static uint64_t BytesNeeded(size_t n, size_t t, size_t threads, const JoinShape& shape = {}) {
    const JoinPlan plan = Plan(n, t, Block(n, shape), threads, shape);
    JoinScratch scratch;
    scratch.Plan(plan, threads);
    return uint64_t{n} * 4 + plan.OwnBytes() + RunSlotsBytes(plan, threads) + scratch.Bytes();
  }

  // Calls onMatch(a, b, t) for the spans in ascending a, for each a in ascending b, then t, t
  // the index of the target (two targets share a span only when they are equal). The starts
  // come in runs as CrcSpanFinder's do, afterStarts(a0, a1) after each. Once, as CrcSpanFinder's.
  template <class OnMatch, class AfterStarts>
  void Run(WorkerPool& pool, OnMatch&& onMatch, AfterStarts&& afterStarts) {
    const uint64_t targetMask = (uint64_t{1} << m_shift) - 1;
    PipelineBlocks(
        pool, m_bytes.size(), m_block,
        // A block's share of the work: the first half its resolution, the second its lines.
        [&](size_t first, size_t m, size_t slot) {
          pool.SetPhase(Share(first), Share(first + m / 2));
          m_join.Resolve(first, m, m_scratch, pool, StartKeys(first), m_runs[slot]);
        },
        [&](size_t first, size_t m, size_t slot) {
          const BlockRuns& runs = m_runs[slot];
          pool.SetPhase(Share(first + m / 2), Share(first + m));
          return WalkBlock(
              m_join, runs, m,
              [&](size_t j, size_t run) {
                m_join.ForEachMatch(runs, run, [&](uint64_t pos, uint64_t) {
                  onMatch(first + j, static_cast<size_t>(pos >> m_shift), static_cast<size_t>(pos & targetMask));
                });
              },
              [&](size_t j0, size_t j1) {
                auto after = [&](size_t k0, size_t k1) { return afterStarts(first + k0, first + k1); };
                return AfterRunTicking(pool, j0, j1, m, after);
              });
        },
        [&](size_t slot) { ReleaseSpent(pool, m_keys, m_runs[1 - slot], m_scratch); });
  }

  // The number of spans Run would report, without enumerating them (CountSpans).
  template <class StopAt>
  SpanCount Count(WorkerPool& pool, StopAt&& stopAt) {
    return CountSpans(pool, m_bytes.size(), m_block, stopAt, [&](size_t first, size_t m) {
      pool.SetPhase(Share(first), Share(first + m));
      return m_join.CountBlock(first, m, m_scratch, pool, StartKeys(first));
    });
  }

 private:
  // The share of the work done once the keys of target 0 are computed, and once the join is built.
  static constexpr double kKeyed = 0.1, kBuilt = 0.5;

  static int Shift(size_t targets) { return static_cast<int>(std::bit_width(std::max<size_t>(targets, 1) - 1)); }
  static size_t Block(size_t n, const JoinShape& shape) { return shape.StartsPerBlock(n, Model::width < 32 ? 64 : 4); }
  static JoinPlan Plan(size_t n, size_t targets, size_t block, size_t threads, const JoinShape& shape) {
    const int shift = Shift(targets);
    if (n > 0 && (uint64_t{n} << shift) > (uint64_t{1} << 32)) throw std::bad_alloc();
    // No filters: the targets' entries, one a target and position, leave no room for them.
    JoinKeys keys{n * targets, n, uint64_t{n} << shift, Model::width, Model::width, 1, shift, false, 0};
    return JoinPlan::For(keys, block, threads, shape);
  }
  double Share(size_t a) const {
    return kBuilt + (1 - kBuilt) * static_cast<double>(a) / static_cast<double>(m_bytes.size());
  }
  auto StartKeys(size_t first) const {
    return [keys = m_keys.get() + first](size_t j0, size_t j1, auto visit) {
      for (size_t j = j0; j < j1; ++j) visit(j, keys[j], 0u);
    };
  }
  WorkerPool& m_pool;  // the pool it was built on, which outlives it
  std::span<const uint8_t> m_bytes;
  uint32_t m_unstartedKey;  // I ^ T_0
  int m_shift;              // entries a position: 2^m_shift
  size_t m_block;
  Array<uint32_t> m_keys;  // E_0(k), k < n, while the join is built; S(a), a < n, after
  PrefixJoin m_join;
  std::array<BlockRuns, 2> m_runs;  // the block written, and the next one resolved meanwhile
  JoinScratch m_scratch;
};

}  // namespace span
