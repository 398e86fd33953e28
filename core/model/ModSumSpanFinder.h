// The spans whose modular sum is a target or the value stored right after them, by prefix sums.
//
// With Q(i) the sum of the elements at i - s, i - 2s, ... (s the element size; Q(i) = 0 for
// i < s), the span a..b of whole elements sums to Q(b+1) - Q(a), so it sums to T(b) exactly
// when the start key Q(a) equals the end key Q(b+1) - T(b) and b + 1 - a is a multiple of s.
// The join takes the residue mod s as the keys' class and compares them whole (8 to 64 bits),
// so its matches need no check: each costs what a CRC match does. The sums are not kept: a
// first pass keeps the s chains' sums every 4096 positions, and each pass over keys sums from
// the one before its chunk.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "model/ModSum.h"
#include "span/Allocate.h"
#include "span/CrcSpanSearch.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace model {

class ModSumSpanFinder {
 public:
  // target: the checksum wanted, or nothing for the value stored after each span. Throws
  // std::bad_alloc when the join's memory cannot be had; bytes and sum must outlive the finder.
  // The sums and keys are computed, the join built and resolved on threads threads (0: one per
  // usable CPU); interrupt as ModelSpanFinder's.
  ModSumSpanFinder(const ModSum& sum, std::span<const uint8_t> bytes, std::optional<uint64_t> target,
                   const span::JoinShape& shape, unsigned threads = 1, span::WorkerPool::Interrupt interrupt = {})
      : m_sum(sum),
        m_bytes(bytes),
        m_target(target),
        m_step(static_cast<size_t>(sum.Parameters().elementBytes)),
        m_ends(Ends(sum, bytes.size(), target)),
        m_block(Block(sum, m_ends, shape)),
        m_pool(threads, m_ends, std::move(interrupt)) {
    m_pool.SetOnInterrupt([] { return true; });
    const span::JoinPlan plan = Plan(sum, m_ends, m_block, m_pool.Threads(), shape);
    m_checkpoints = span::Allocate<uint64_t>((bytes.size() / kCheckpoint + 1) * m_step);
    if (plan.keys.keyBits == 64) {
      Build(m_wide.emplace(plan));
    } else {
      Build(m_narrow.emplace(plan));
    }
  }

  // The bytes a finder allocates for n bytes on threads threads (0: as the finder takes them).
  static uint64_t BytesNeeded(const ModSumParameters& params, bool stored, size_t n, unsigned threads,
                              const span::JoinShape& shape = {}) {
    const ModSum sum(params);
    const size_t ends = Ends(sum, n, stored ? std::nullopt : std::optional<uint64_t>(0));
    const size_t used = span::WorkerPool::ThreadsFor(threads, ends);
    const span::JoinPlan plan = Plan(sum, ends, Block(sum, ends, shape), used, shape);
    span::JoinScratch scratch;
    scratch.Plan(plan, used);
    return plan.OwnBytes() + span::RunSlotsBytes(plan, used) + scratch.Bytes() +
           (n / kCheckpoint + 1) * size_t(params.elementBytes) * 8;
  }

  // onMatch(a, b) in ascending a, then b; afterStart(a) after each a, true ends the search.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    WithJoin([&](auto& join) {
      span::PipelineBlocks(
          m_pool, m_ends, m_block,
          [&](size_t first, size_t m, size_t slot) {
            SetBlockPhase(first, m);
            join.Resolve(first, m, m_scratch, m_pool, StartKeys(first), m_runs[slot]);
          },
          [&](size_t first, size_t m, size_t slot) {
            return span::WalkSpans(join, m_runs[slot], first, m, onMatch, afterStart);
          },
          [](size_t) {});
    });
  }

  // The number of spans Run would report, without enumerating them, as ModelSpanFinder::Count.
  template <class StopAt>
  span::SpanCount Count(StopAt&& stopAt) {
    return WithJoin([&](auto& join) {
      return span::CountSpans(m_pool, m_ends, m_block, stopAt, [&](size_t first, size_t m) {
        SetBlockPhase(first, m);
        return join.CountBlock(first, m, m_scratch, m_pool, StartKeys(first));
      });
    });
  }

 private:
  static constexpr size_t kCheckpoint = 4096;

  static size_t Ends(const ModSum& sum, size_t n, std::optional<uint64_t> target) {
    if (target) return n;
    const auto stored = static_cast<size_t>(sum.ValueBytes());
    return n > stored ? n - stored : 0;
  }
  // As ModelSpanFinder's: a quarter of the starts, a sixty-fourth for direct joins.
  static size_t Block(const ModSum& sum, size_t ends, const span::JoinShape& shape) {
    return shape.StartsPerBlock(std::max<size_t>(ends, 1), sum.Parameters().accumulatorBits <= 16 ? 64 : 4);
  }
  static span::JoinPlan Plan(const ModSum& sum, size_t ends, size_t block, size_t threads,
                             const span::JoinShape& shape) {
    const int bits = sum.Parameters().accumulatorBits;
    const auto classes = static_cast<unsigned>(sum.Parameters().elementBytes);
    return span::JoinPlan::For({ends, ends, std::max<size_t>(ends, 1), bits, bits, classes, 0}, block, threads, shape);
  }
  template <class F>
  decltype(auto) WithJoin(F&& f) {
    if (m_wide) return f(*m_wide);
    return f(*m_narrow);
  }
  void SetBlockPhase(size_t first, size_t m) {
    auto share = [&](size_t a) { return 0.5 + 0.5 * static_cast<double>(a) / static_cast<double>(m_ends); };
    m_pool.SetPhase(share(first), share(first + m));
  }

  // The chains' sums every kCheckpoint positions, then the join over the end keys of the spans
  // whose wanted sum exists.
  template <class Join>
  void Build(Join& join) {
    m_scratch.Plan(join.Plan(), m_pool.Threads());
    m_scratch.Allocate();
    m_runs = span::AllocateRunSlots(join.Plan(), m_pool.Threads());
    m_pool.SetPhase(0, 0.05);
    ComputeCheckpoints();
    m_pool.SetPhase(0.05, 0.5);
    join.Build(
        [&](size_t b0, size_t b1, size_t, auto visit) {
          ForEachPrefix(b0 + 1, b1 + 1, [&](size_t i, uint64_t q) {
            const size_t b = i - 1;
            if (const std::optional<uint64_t> wanted = WantedSum(b)) {
              visit(b, m_sum.Add(q, m_sum.Negate(*wanted)), static_cast<unsigned>(i % m_step));
            }
          });
        },
        m_scratch, m_pool);
  }

  // The sums of the s chains before every kCheckpoint-th position, in chunks: each chunk's own
  // from 0, then moved by those of the chunks before it.
  void ComputeCheckpoints() {
    const size_t n = m_bytes.size();
    const size_t points = n / kCheckpoint + 1;
    constexpr size_t kPerChunk = 64;
    const size_t chunks = (points + kPerChunk - 1) / kPerChunk;
    uint64_t* checkpoints = m_checkpoints.get();
    span::Array<uint64_t> totals = span::Allocate<uint64_t>(chunks * m_step);
    m_pool.For(chunks, [&](size_t c, size_t) {
      uint64_t s[8] = {};
      // The positions whose checkpoints the chunk keeps, n included.
      const size_t begin = c * kPerChunk * kCheckpoint, end = std::min(n + 1, (c + 1) * kPerChunk * kCheckpoint);
      for (size_t p = begin; p < end; ++p) {
        if (p % kCheckpoint == 0) std::copy(s, s + m_step, &checkpoints[p / kCheckpoint * m_step]);
        if (p + m_step <= n) s[p % m_step] = m_sum.Add(s[p % m_step], m_sum.Element(&m_bytes[p]));
      }
      std::copy(s, s + m_step, &totals[c * m_step]);
    });
    uint64_t before[8] = {};
    for (size_t c = 0; c < chunks; ++c) {
      for (size_t p = c * kPerChunk; p < std::min(points, (c + 1) * kPerChunk); ++p) {
        for (size_t r = 0; r < m_step; ++r)
          checkpoints[p * m_step + r] = m_sum.Add(before[r], checkpoints[p * m_step + r]);
      }
      for (size_t r = 0; r < m_step; ++r) before[r] = m_sum.Add(before[r], totals[c * m_step + r]);
    }
  }

  // f(i, Q(i)) for i = i0 .. i1 - 1 (i1 <= n + 1).
  template <class F>
  void ForEachPrefix(size_t i0, size_t i1, F&& f) const {
    const size_t n = m_bytes.size();
    uint64_t s[8];
    const size_t from = i0 / kCheckpoint * kCheckpoint;
    std::copy_n(&m_checkpoints[from / kCheckpoint * m_step], m_step, s);
    for (size_t p = from; p < i0; ++p) {
      if (p + m_step <= n) s[p % m_step] = m_sum.Add(s[p % m_step], m_sum.Element(&m_bytes[p]));
    }
    for (size_t i = i0; i < i1; ++i) {
      f(i, s[i % m_step]);
      if (i + m_step <= n) s[i % m_step] = m_sum.Add(s[i % m_step], m_sum.Element(&m_bytes[i]));
    }
  }

  // visit(j, start key, chain) for the starts first + j (a named type, not a lambda: the calls above it must
  // know what it returns).
  struct StartKeysOf {
    const ModSumSpanFinder* finder;
    size_t first;
    template <class Visit>
    void operator()(size_t j0, size_t j1, Visit visit) const {
      finder->ForEachPrefix(first + j0, first + j1, [&](size_t a, uint64_t q) {
        visit(a - first, q, static_cast<unsigned>(a % finder->m_step));
      });
    }
  };
  StartKeysOf StartKeys(size_t first) const { return {this, first}; }

  // The sum span ..b must have; nothing when its stored value is no checksum.
  std::optional<uint64_t> WantedSum(size_t b) const {
    return m_sum.SumOf(m_target ? *m_target : m_sum.Stored(&m_bytes[b + 1]));
  }

  const ModSum& m_sum;
  std::span<const uint8_t> m_bytes;
  std::optional<uint64_t> m_target;
  size_t m_step;
  size_t m_ends;
  size_t m_block;
  span::WorkerPool m_pool;
  span::Array<uint64_t> m_checkpoints;         // the chains' sums before every kCheckpoint-th position
  std::optional<span::PrefixJoin> m_narrow;    // sums of up to 32 bits
  std::optional<span::WidePrefixJoin> m_wide;  // and of 64
  span::JoinScratch m_scratch;
  std::array<span::BlockRuns, 2> m_runs;  // the block written, and the next one resolved meanwhile
};

}  // namespace model
