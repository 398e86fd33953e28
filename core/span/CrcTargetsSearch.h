// Every span of a range whose CRC register equals one of several targets, in one pass over the
// start offsets.
//
// The start key S(a) = A^-a (I ^ P(a-1)) of CrcSpanSearch.h does not depend on the target, only
// the end keys E(b) = A^-(b+1) (T ^ P(b)) do. So one stream of start keys serves every target:
// each block of them is resolved against one join per target's end keys, and the spans of each
// start come out merged by their end. Memory: end keys and a join per target (about 14 bytes
// per byte each).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "span/Allocate.h"
#include "span/CrcSpanSearch.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace span {

template <class Model>
class CrcTargetsFinder {
 public:
  // Allocates end keys and a join per target (targets not empty), then computes and builds them
  // on the pool's threads. Throws std::bad_alloc, before any work, when that memory cannot be
  // had; Abandoned as the pool does. bytes must outlive the finder.
  CrcTargetsFinder(std::span<const uint8_t> bytes, uint32_t initial, std::span<const uint32_t> targets,
                   const JoinShape& shape, WorkerPool& pool)
      : m_bytes(bytes),
        m_initial(initial),
        m_unstartedKey(initial ^ targets[0]),
        m_block(shape.StartsPerBlock(bytes.size())) {
    m_endKeys.reserve(targets.size());
    m_joins.reserve(targets.size());
    for (size_t t = 0; t < targets.size(); ++t) {
      m_endKeys.push_back(Allocate<uint32_t>(bytes.size()));
      m_joins.emplace_back(bytes.size(), Model::width, m_block, pool.Threads(), shape);
    }
    // The joins are of one size, so one scratch serves them in turn.
    JoinScratch scratch;
    scratch.Plan(m_joins[0], pool.Threads());
    scratch.Allocate();
    const double each = kBuilt / static_cast<double>(targets.size());
    for (size_t t = 0; t < targets.size(); ++t) {
      const double begin = each * static_cast<double>(t);
      BuildCrcJoin<Model>(bytes, targets[t], m_endKeys[t].get(), m_joins[t], scratch, pool, begin, begin + each / 3,
                          begin + each);
    }
  }

  // Calls onMatch(a, b, t) for the spans in ascending a, for each a in ascending b (two targets
  // never share a span: its CRC is one value), t the index of the target. After the spans of
  // each a comes afterStart(a); when it returns true the search ends there.
  template <class OnMatch, class AfterStart>
  void Run(WorkerPool& pool, OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t n = m_bytes.size();
    const size_t targets = m_joins.size();
    // Target 0's end keys give the start keys, which are every target's.
    const uint32_t* endKeys0 = m_endKeys[0].get();
    std::vector<std::span<const StartRun>> runs(targets);
    std::vector<size_t> next(targets);
    std::vector<std::pair<uint32_t, size_t>> ends;  // (b, t) of one start
    for (size_t first = 0; first < n; first += m_block) {
      const size_t m = std::min(m_block, n - first);
      auto startKeys = [&](size_t j0, size_t j1, uint32_t* out) {
        CrcStartKeys<Model>(endKeys0, m_initial, m_unstartedKey, first, j0, j1, out);
      };
      const double done = kBuilt + (1 - kBuilt) * static_cast<double>(first) / static_cast<double>(n);
      pool.SetPhase(done, kBuilt + (1 - kBuilt) * static_cast<double>(first + m) / static_cast<double>(n));
      for (size_t t = 0; t < targets; ++t) {
        runs[t] = m_joins[t].Resolve(static_cast<uint32_t>(first), m, pool, startKeys);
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
  // The share of the work done once every join is built.
  static constexpr double kBuilt = 0.5;

  std::span<const uint8_t> m_bytes;
  uint32_t m_initial;
  uint32_t m_unstartedKey;  // I ^ T0, which A^-a takes to S(a) ^ E0(a-1)
  size_t m_block;
  std::vector<std::unique_ptr<uint32_t[]>> m_endKeys;  // per target: E(k), k < n
  std::vector<PrefixJoin> m_joins;
};

}  // namespace span
