// Every span of a range whose CRC register equals a target, in O(n + matches), by normalised
// prefix keys.
//
// With A the zero-byte step (r -> r * x^8 mod P) and P(k) the register after bytes 0..k from
// a zero register (P(-1) = 0), the register of the span a..b from initial value I is
//   R(a, b) = A^(b-a+1) (I ^ P(a-1)) ^ P(b),
// so R(a, b) = T exactly when the start key S(a) = A^-a (I ^ P(a-1)) equals the end key
// E(b) = A^-(b+1) (T ^ P(b)). Both come from one running sum: since a byte c steps into
// the register as A(c), Y(k) = A^-k P(k-1) grows by c_k * x^(W-8-8k) mod P for byte k, and
//   E(b) = Y(b+1) ^ A^-(b+1) T,   S(a) = E(a-1) ^ A^-a (I ^ T),   S(0) = I.
// The powers A^-k come from chains of inverse steps (two table lookups each) and the byte
// products from an 8 x W carry-less product (span/CrcKeys.h: four chunks in lockstep, the
// product on PCLMULQDQ where there is one; about 2.5 ns a byte). The end keys are computed
// once, in chunks on the worker threads: a chunk starts its powers at A^-k0 (by squaring) and
// its sum at 0, and the sums of the chunks before it are added afterwards. Once the join is
// built, the end keys become the start keys in place, the start keys of every block being read
// twice (to count and to scatter the block's probes).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "span/Allocate.h"
#include "span/Blocks.h"
#include "span/ChunkedXorPrefix.h"
#include "span/CrcKeys.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace span {

// The end keys E(0) .. E(n-1) of bytes into keys, on the pool's threads, each thread four
// chunks at a time (span/CrcKeys.h).
template <class Model>
void ComputeCrcEndKeys(std::span<const uint8_t> bytes, uint32_t target, uint32_t* keys, WorkerPool& pool) {
  constexpr size_t kChunk = size_t{1} << 16;
  const CrcEndKeysFn kernel = Model::width == 32 ? Crc32EndKeys() : Crc16EndKeys();
  ChunkedXorPrefix<uint32_t>(
      pool, bytes.size(), kChunk, kCrcKeyLanes, 0,
      [&](size_t k0, size_t k1, uint32_t* sums) {
        kernel({bytes.data(), k0, k1, kChunk, target, keys, sums});
      },
      [&](size_t k0, size_t k1, uint32_t before) {
        for (size_t k = k0; k < k1; ++k) keys[k] ^= before;
      });
}

// The end keys of target into keys, then the join over them, on the pool's threads: the keys
// as the share keyed .. of the phase set, the build up to built.
template <class Model>
void BuildCrcJoin(std::span<const uint8_t> bytes, uint32_t target, uint32_t* keys, PrefixJoin& join,
                  JoinScratch& scratch, WorkerPool& pool, double begin, double keyed, double built) {
  pool.SetPhase(begin, keyed);
  ComputeCrcEndKeys<Model>(bytes, target, keys, pool);
  pool.SetPhase(keyed, built);
  join.Build(
      [keys](size_t k0, size_t k1, size_t, auto visit) {
        for (size_t k = k0; k < k1; ++k) visit(k, keys[k], 0u);
      },
      scratch, pool);
}

// Turns the end keys E(0) .. E(n-1) of a target T into the start keys S(0) .. S(n-1) in place,
// on the pool's threads: S(0) = I, S(a) = E(a-1) ^ A^-a (I ^ T); unstartedKey is I ^ T. A chunk
// runs down from its end, so that each E(a-1) is read before it is replaced, with the zero-byte
// step A (one table step) from A^-a (I ^ T) to A^-(a-1) (I ^ T); the key before each chunk is
// kept first.
template <class Model>
void CrcStartKeysInPlace(uint32_t* keys, size_t n, uint32_t initial, uint32_t unstartedKey, WorkerPool& pool) {
  constexpr size_t kChunk = size_t{1} << 16;
  const size_t chunks = (n + kChunk - 1) / kChunk;
  Array<uint32_t> before = Allocate<uint32_t>(chunks);
  for (size_t c = 1; c < chunks; ++c) before[c] = keys[c * kChunk - 1];
  pool.ForRanges(n, kChunk, [&](size_t a0, size_t a1) {
    uint32_t d = CrcPowers<Model>::Unstep(unstartedKey, a1 - 1);
    for (size_t a = a1 - 1; a > a0; --a) {
      keys[a] = keys[a - 1] ^ d;
      d = (d >> 8) ^ Model::table[d & 0xFF];
    }
    keys[a0] = a0 == 0 ? initial : before[a0 / kChunk] ^ d;
  });
}

// Frees what a CRC finder's last block of lines does not need, the pages handed back on the pool's threads: the
// start keys, the other block's runs and the scratch.
inline void ReleaseSpent(WorkerPool& pool, Array<uint32_t>& keys, BlockRuns& otherRuns, JoinScratch& scratch) {
  ReleasePages(pool, keys);
  otherRuns.ReleasePages(pool);
  scratch.ReleasePages(pool);
}

// Frees what a CRC finder holds, the pages handed back on the pool's threads.
inline void ReleaseCrcJoin(WorkerPool& pool, Array<uint32_t>& keys, PrefixJoin& join, std::array<BlockRuns, 2>& runs,
                           JoinScratch& scratch) {
  join.ReleasePages(pool);
  runs[0].ReleasePages(pool);
  ReleaseSpent(pool, keys, runs[1], scratch);
}

// The join of a CRC's end keys: their width compared, positions as they are.
template <class Model>
JoinPlan CrcJoinPlan(size_t n, size_t block, size_t threads, const JoinShape& shape) {
  return JoinPlan::For({n, n, n, Model::width, Model::width, 1, 0}, block, threads, shape);
}

// Every span a..b (0 <= a <= b < bytes.size()) whose register from initial equals target.
template <class Model>
class CrcSpanFinder {
 public:
  // Allocates everything the search needs (BytesNeeded), then computes the end keys and builds
  // the join over them on the pool's threads. Throws std::bad_alloc, before any work, when
  // that memory cannot be had; Abandoned as the pool does. bytes must outlive the finder.
  CrcSpanFinder(std::span<const uint8_t> bytes, uint32_t initial, uint32_t target, const JoinShape& shape,
                WorkerPool& pool)
      : m_pool(pool),
        m_bytes(bytes),
        m_unstartedKey(initial ^ target),
        m_block(Block(bytes.size(), shape)),
        m_keys(Allocate<uint32_t>(bytes.size())),
        m_join(CrcJoinPlan<Model>(bytes.size(), m_block, pool.Threads(), shape)),
        m_runs(AllocateRunSlots(m_join.Plan(), pool.Threads())) {
    m_scratch.Plan(m_join.Plan(), pool.Threads());
    m_scratch.Allocate();
    BuildCrcJoin<Model>(bytes, target, m_keys.get(), m_join, m_scratch, pool, 0, kKeyed, kBuilt);
    CrcStartKeysInPlace<Model>(m_keys.get(), bytes.size(), initial, m_unstartedKey, pool);
  }

  CrcSpanFinder(const CrcSpanFinder&) = delete;
  CrcSpanFinder& operator=(const CrcSpanFinder&) = delete;
  ~CrcSpanFinder() { ReleaseCrcJoin(m_pool, m_keys, m_join, m_runs, m_scratch); }

  // The bytes the finder allocates for n bytes on threads threads.
  static uint64_t BytesNeeded(size_t n, size_t threads, const JoinShape& shape = {}) {
    const JoinPlan plan = CrcJoinPlan<Model>(n, Block(n, shape), threads, shape);
    JoinScratch scratch;
    scratch.Plan(plan, threads);
    return uint64_t{n} * 4 + plan.OwnBytes() + RunSlotsBytes(plan, threads) + scratch.Bytes();
  }

  // Calls onMatch(a, b) for the spans in ascending a, and for each a in ascending b. The starts
  // come in runs a0 .. a1 - 1 of which only a0 may have spans: after them, afterStarts(a0, a1)
  // takes each start of the run in turn; when it returns true the search ends there. Between
  // runs it may ask the pool's hook (Tick); Abandoned leaves it as it leaves the pool. Once, as
  // it frees what its last block's lines do not need.
  template <class OnMatch, class AfterStarts>
  void Run(WorkerPool& pool, OnMatch&& onMatch, AfterStarts&& afterStarts) {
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
                m_join.ForEachMatch(runs, run,
                                    [&](uint64_t b, uint64_t) { onMatch(first + j, static_cast<size_t>(b)); });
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
  // The shares of the work done once the keys are computed and once the join is built.
  static constexpr double kKeyed = 0.15, kBuilt = 0.5;

  // Blocks of a quarter of the starts (direct joins, whose blocks cost no pass over the entries,
  // of a sixty-fourth): two blocks under way hold 14 bytes a start.
  static size_t Block(size_t n, const JoinShape& shape) { return shape.StartsPerBlock(n, Model::width < 32 ? 64 : 4); }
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
  uint32_t m_unstartedKey;  // I ^ T, which A^-a takes to S(a) ^ E(a-1)
  size_t m_block;
  Array<uint32_t> m_keys;  // E(k), k < n, while the join is built; S(a), a < n, after
  PrefixJoin m_join;
  std::array<BlockRuns, 2> m_runs;  // the block written, and the next one resolved meanwhile
  JoinScratch m_scratch;
};

}  // namespace span
