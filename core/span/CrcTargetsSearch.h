// Every span of a range whose CRC register equals one of several targets, in one pass over the
// start offsets.
//
// The start key S(a) = A^-a (I ^ P(a-1)) of CrcSpanSearch.h does not depend on the target, only
// the end keys E(b) = A^-(b+1) (T ^ P(b)) do. So one stream of start keys serves every target:
// each block of them is resolved against one join per target's end keys, and the spans of each
// start come out merged by their end. Memory: a join per target (about 10 bytes per byte each).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "span/CrcSpanSearch.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"

namespace span {

template <class Model>
class CrcTargetsFinder {
 public:
  // Builds a join per target (targets not empty); throws std::bad_alloc when their memory
  // cannot be had. bytes must outlive the finder.
  CrcTargetsFinder(std::span<const uint8_t> bytes, uint32_t initial, std::span<const uint32_t> targets,
                   const JoinShape& shape)
      : m_bytes(bytes),
        m_initial(initial),
        m_firstTarget(targets[0]),
        m_block(shape.StartsPerBlock(bytes.size())),
        m_keys(new uint32_t[m_block]) {
    m_joins.reserve(targets.size());
    for (const uint32_t target : targets) {
      m_joins.emplace_back(bytes.size(), Model::width, m_block, shape, [&](auto visit) {
        CrcKeyStream<Model> keys(bytes, initial, target);
        for (size_t k = 0; k < bytes.size(); ++k) visit(static_cast<uint32_t>(k), keys.NextEndKey());
      });
    }
  }

  // Calls onMatch(a, b, t) for the spans in ascending a, for each a in ascending b (two targets
  // never share a span: its CRC is one value), t the index of the target. After the spans of
  // each a comes afterStart(a); when it returns true the search ends there.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t n = m_bytes.size();
    const size_t targets = m_joins.size();
    // Any target's stream gives the start keys, which are every target's.
    CrcKeyStream<Model> stream(m_bytes, m_initial, m_firstTarget);
    std::vector<std::span<const StartRun>> runs(targets);
    std::vector<size_t> next(targets);
    std::vector<std::pair<uint32_t, size_t>> ends;  // (b, t) of one start
    for (size_t first = 0; first < n; first += m_block) {
      const size_t m = std::min(m_block, n - first);
      for (size_t j = 0; j < m; ++j) m_keys[j] = stream.NextStartKey();
      for (size_t t = 0; t < targets; ++t) {
        runs[t] = m_joins[t].Resolve(static_cast<uint32_t>(first), {m_keys.get(), m});
        next[t] = 0;
      }
      for (size_t j = 0; j < m; ++j) {
        ends.clear();
        for (size_t t = 0; t < targets; ++t) {
          if (next[t] == runs[t].size() || runs[t][next[t]].start != j) continue;
          m_joins[t].ForEachMatch(runs[t][next[t]++], [&](const JoinEntry& e) { ends.emplace_back(e.pos, t); });
        }
        std::sort(ends.begin(), ends.end());
        for (const auto& [b, t] : ends) onMatch(first + j, size_t{b}, t);
        if (afterStart(first + j)) return;
      }
    }
  }

 private:
  std::span<const uint8_t> m_bytes;
  uint32_t m_initial;
  uint32_t m_firstTarget;
  size_t m_block;
  std::vector<PrefixJoin> m_joins;
  std::unique_ptr<uint32_t[]> m_keys;  // a block's start keys
};

}  // namespace span
