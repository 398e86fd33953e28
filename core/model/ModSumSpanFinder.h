// The spans whose modular sum is a target or the value stored right after them, by prefix sums.
//
// With Q(i) the sum of the elements at i - s, i - 2s, ... (s the element size; Q(i) = 0 for
// i < s), the span a..b of whole elements sums to Q(b+1) - Q(a), so it sums to T(b) exactly
// when the start key Q(a) equals the end key Q(b+1) - T(b) and b + 1 - a is a multiple of s.
// Keys are folded to 32 bits with the position's residue mod s for the join and compared
// whole after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/ModSum.h"
#include "span/JoinShape.h"
#include "span/PrecomputedJoin.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace model {

class ModSumSpanFinder {
 public:
  // target: the checksum wanted, or nothing for the value stored after each span (in sum's stored order). Throws
  // std::bad_alloc when the join's memory cannot be had; bytes and sum must outlive the finder.
  // The prefix sums and end keys are computed, the join built and resolved on threads threads
  // (0: one per core).
  ModSumSpanFinder(const ModSum& sum, std::span<const uint8_t> bytes, std::optional<uint64_t> target,
                   const span::JoinShape& shape, unsigned threads = 1, span::WorkerPool::Interrupt interrupt = {})
      : m_sum(sum),
        m_bytes(bytes),
        m_target(target),
        m_ends(target                                    ? bytes.size()
               : bytes.size() > size_t(sum.ValueBytes()) ? bytes.size() - sum.ValueBytes()
                                                         : 0),
        m_block(shape.StartsPerBlock(std::max<size_t>(m_ends, 1))),
        m_keyChunk(shape.KeyChunk()),
        m_prefix(bytes.size() + 1, 0),
        m_join(m_ends, 32, m_block, shape, threads, std::move(interrupt),
               [this](uint32_t* keys, span::WorkerPool& pool) {
                 PrefixSums(pool);  // on the join's threads, before the end keys that read them
                 pool.ForRanges(m_ends, m_keyChunk, [&](size_t b0, size_t b1) {
                   for (size_t b = b0; b < b1; ++b) keys[b] = Fold(EndKey(b), b + 1);
                 });
               }),
        m_keys(new uint32_t[m_block]) {}

  // onMatch(a, b) in ascending a, then b; afterStart(a) after each a, true ends the search.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t step = static_cast<size_t>(m_sum.Parameters().elementBytes);
    for (size_t first = 0; first < m_ends; first += m_block) {
      const size_t m = std::min(m_block, m_ends - first);
      m_join.Pool().ForRanges(m, m_keyChunk, [&](size_t j0, size_t j1) {
        for (size_t j = j0; j < j1; ++j) m_keys[j] = Fold(m_prefix[first + j], first + j);
      });
      const std::span<const span::StartRun> runs = m_join.Resolve(static_cast<uint32_t>(first), {m_keys.get(), m});
      auto run = runs.begin();
      for (size_t j = 0; j < m; ++j) {
        const size_t a = first + j;
        if (run != runs.end() && run->start == j) {
          m_join.ForEachMatch(*run, [&](const span::JoinEntry& e) {
            const size_t b = e.pos;
            if ((b + 1 - a) % step == 0 && EndKey(b) == m_prefix[a] && WantedSum(b)) onMatch(a, b);
          });
          ++run;
        }
        if (afterStart(a)) return;
      }
    }
  }

 private:
  // Q(0) .. Q(n) into m_prefix, in chunks on the pool: each chain of a chunk (its positions
  // an element apart) sums from 0, then takes the sum the chain had before the chunk.
  void PrefixSums(span::WorkerPool& pool) {
    const size_t step = static_cast<size_t>(m_sum.Parameters().elementBytes);
    const size_t n = m_prefix.size();
    // Whole elements a chunk, so that chain r of a chunk continues chain r of the one before.
    const size_t chunk = (m_keyChunk + step - 1) / step * step;
    uint64_t* q = m_prefix.data();
    pool.ForRanges(n, chunk, [&](size_t i0, size_t i1) {
      for (size_t i = std::max(i0, step); i < i1; ++i)
        q[i] = m_sum.Add(i - step >= i0 ? q[i - step] : 0, m_sum.Element(&m_bytes[i - step]));
    });
    // before[c * step + r]: what chain r of chunk c continues, Q at its last place in chunk c - 1.
    const size_t chunks = (n + chunk - 1) / chunk;
    std::vector<uint64_t> before(chunks * step, 0);
    for (size_t c = 1; c < chunks; ++c)
      for (size_t r = 0; r < step; ++r)
        before[c * step + r] = m_sum.Add(before[(c - 1) * step + r], q[c * chunk - step + r]);
    pool.ForRanges(n, chunk, [&](size_t i0, size_t i1) {
      if (i0 == 0) return;
      const uint64_t* add = &before[i0 / chunk * step];
      for (size_t i = i0; i < i1; i += step)
        for (size_t r = 0; r < step && i + r < i1; ++r) q[i + r] = m_sum.Add(q[i + r], add[r]);
    });
  }
  // The sum span ..b must have; nothing when its stored value is no checksum.
  std::optional<uint64_t> WantedSum(size_t b) const {
    return m_sum.SumOf(m_target ? *m_target : m_sum.Stored(&m_bytes[b + 1]));
  }
  uint64_t EndKey(size_t b) const {
    const std::optional<uint64_t> wanted = WantedSum(b);
    return m_sum.Add(m_prefix[b + 1], m_sum.Negate(wanted.value_or(0)));
  }
  uint32_t Fold(uint64_t key, size_t position) const {
    const auto residue = static_cast<uint32_t>(position % static_cast<size_t>(m_sum.Parameters().elementBytes));
    return static_cast<uint32_t>(key ^ (key >> 32)) ^ (residue * 0x9E3779B9u);
  }

  const ModSum& m_sum;
  std::span<const uint8_t> m_bytes;
  std::optional<uint64_t> m_target;
  size_t m_ends;
  size_t m_block;
  size_t m_keyChunk;
  std::vector<uint64_t> m_prefix;  // Q(0) .. Q(n)
  span::PrecomputedJoin m_join;
  std::unique_ptr<uint32_t[]> m_keys;  // a block's start keys, folded
};

}  // namespace model
