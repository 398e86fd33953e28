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
  // target: the checksum wanted, or nothing for the value stored after each span. Throws
  // std::bad_alloc when the join's memory cannot be had; bytes and sum must outlive the finder.
  // The join is built and resolved on threads threads (0: one per core).
  ModSumSpanFinder(const ModSum& sum, std::span<const uint8_t> bytes, std::optional<uint64_t> target,
                   const span::JoinShape& shape, unsigned threads = 1)
      : m_sum(sum),
        m_bytes(bytes),
        m_target(target),
        m_ends(target                                    ? bytes.size()
               : bytes.size() > size_t(sum.ValueBytes()) ? bytes.size() - sum.ValueBytes()
                                                         : 0),
        m_block(shape.StartsPerBlock(std::max<size_t>(m_ends, 1))),
        m_prefix(PrefixSums(sum, bytes)),
        m_join(m_ends, 32, m_block, shape, threads,
               [this](uint32_t* keys, span::WorkerPool&) {
                 for (size_t b = 0; b < m_ends; ++b) keys[b] = Fold(EndKey(b), b + 1);
               }),
        m_keys(new uint32_t[m_block]) {}

  // onMatch(a, b) in ascending a, then b; afterStart(a) after each a, true ends the search.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t step = static_cast<size_t>(m_sum.Parameters().elementBytes);
    for (size_t first = 0; first < m_ends; first += m_block) {
      const size_t m = std::min(m_block, m_ends - first);
      for (size_t j = 0; j < m; ++j) m_keys[j] = Fold(m_prefix[first + j], first + j);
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
  static std::vector<uint64_t> PrefixSums(const ModSum& sum, std::span<const uint8_t> bytes) {
    const size_t step = static_cast<size_t>(sum.Parameters().elementBytes);
    std::vector<uint64_t> q(bytes.size() + 1, 0);
    for (size_t i = step; i <= bytes.size(); ++i) q[i] = sum.Add(q[i - step], sum.Element(&bytes[i - step]));
    return q;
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
  std::vector<uint64_t> m_prefix;  // Q(0) .. Q(n)
  span::PrecomputedJoin m_join;
  std::unique_ptr<uint32_t[]> m_keys;  // a block's start keys, folded
};

}  // namespace model
