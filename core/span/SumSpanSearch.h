// Every span match of the sum tool's brute-force scan in O(n + matches), by prefix sums.
//
// With S(k) the sum (or XOR) of elements 0..k-1 of one reading width, the accumulator of
// start index i after element k is, modulo 2^8, 2^16 or 2^32,
//   Add: I + S(k+1) - S(i),   Subtract: I - (S(k+1) - S(i)),   XOR: I ^ S(k+1) ^ S(i),
// so it equals the target T exactly when S(k+1) equals the start key
//   Add: S(i) - I + T,   Subtract: S(i) + I - T,   XOR: S(i) ^ I ^ T.
// One join per width, over the end keys S(k+1), compares the fewest bits among the tests
// the target's guards allow (8 for BYTE, else 16 for WORD, else 32): every entry it yields
// is then a match line of that test, so checking the wider tests on the same entries costs
// no more than the lines written, and the lines of one element come out as BYTE, WORD, DWORD.
// The running sums are not kept (an array per width would take the scan past 24 bytes a
// range byte): a first pass on the worker threads keeps them every 4096 elements, and each
// pass that needs keys (the build's two, the start keys) sums from the checkpoint before its
// chunk, one addition an element.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "SumOperation.h"
#include "span/Allocate.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"
#include "sum/SumElements.h"
#include "sum/SumTests.h"

namespace span {

enum class SumTest { Byte, Word, Dword };

class SumSpanFinder {
 public:
  // Allocates everything the search needs (about 21 bytes per range byte), then builds the
  // three joins on the pool's threads. Throws std::bad_alloc, before any work, when that
  // memory cannot be had; Abandoned as the pool does. bytes must outlive the finder.
  SumSpanFinder(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial, uint32_t target,
                const JoinShape& shape, WorkerPool& pool)
      : m_bytes(bytes),
        m_operation(operation),
        m_initial(initial),
        m_target(target),
        m_byteGuard(sum::ByteTested(target)),
        m_wordGuard(sum::WordTested(target)),
        m_block(shape.StartsPerBlock(bytes.size())) {
    const int bits = m_byteGuard ? 8 : m_wordGuard ? 16 : 32;
    JoinScratch scratch;
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      const size_t count = sum::ElementCount(bytes, sum::kWidths[w]);
      m_joins[w].emplace(count, bits, std::min(m_block, count), pool.Threads(), shape);
      m_checkpoints[w] = Allocate<uint32_t>((count + kCheckpoint - 1) / kCheckpoint);
      scratch.Plan(*m_joins[w], pool.Threads());
    }
    scratch.Allocate();
    m_chunkTotals = Allocate<uint32_t>((sum::ElementCount(bytes, 1) + kKeyChunk - 1) / kKeyChunk);
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      const double begin = kBuilt * static_cast<double>(w) / 3, end = kBuilt * static_cast<double>(w + 1) / 3;
      pool.SetPhase(begin, begin + (end - begin) / 8);
      ComputeCheckpoints(w, pool);
      pool.SetPhase(begin + (end - begin) / 8, end);
      m_joins[w]->Build([&](size_t k0, size_t k1, auto visit) { EndKeys(w, k0, k1, visit); }, scratch, pool);
    }
  }

  // For start index i = 0 .. L: onMatch(width, i, k, test, value) for every test that holds
  // after element k (ascending) of the width-1 pass from element i, then of width 2 and of
  // width 4, each as the scan's passes test them. Between two start indices comes
  // afterStart(i); when it returns true the search ends there. Between starts it may ask the
  // pool's hook (Tick); Abandoned leaves it as it leaves the pool.
  template <class OnMatch, class AfterStart>
  void Run(WorkerPool& pool, OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t n = m_bytes.size();
    auto share = [&](size_t i) { return kBuilt + (1 - kBuilt) * static_cast<double>(i) / static_cast<double>(n); };
    for (size_t first = 0; first < n; first += m_block) {
      const size_t m = std::min(m_block, n - first);
      std::array<std::span<const StartRun>, 3> runs;
      pool.SetPhase(share(first), share(first + m));
      for (size_t w = 0; w < sum::kWidths.size(); ++w) {
        const size_t count = sum::ElementCount(m_bytes, sum::kWidths[w]);
        const size_t resolved = first < count ? std::min(m, count - first) : 0;
        // A block's share of the work: the first half its resolution, the second its lines.
        pool.NarrowPhase(static_cast<double>(w) / 6, static_cast<double>(w + 1) / 6);
        runs[w] = m_joins[w]->Resolve(static_cast<uint32_t>(first), resolved, pool,
                                      [&](size_t j0, size_t j1, uint32_t* out) { StartKeys(w, first, j0, j1, out); });
      }
      std::array<size_t, 3> next{};  // each width's first run not yet written
      for (size_t j = 0; j < m; ++j) {
        const size_t i = first + j;
        for (size_t w = 0; w < sum::kWidths.size(); ++w) {
          if (next[w] == runs[w].size() || runs[w][next[w]].start != j) continue;
          const StartRun& run = runs[w][next[w]++];
          const uint32_t q = m_joins[w]->BlockKeys()[j];
          m_joins[w]->ForEachMatch(run, [&](const JoinEntry& e) {
            const uint32_t acc = AccumulatorFor(e.key, q);
            if (m_byteGuard && (acc & 0xFF) == (m_target & 0xFF))
              onMatch(sum::kWidths[w], i, e.pos, SumTest::Byte, acc & 0xFF);
            if (m_wordGuard && (acc & 0xFFFF) == (m_target & 0xFFFF))
              onMatch(sum::kWidths[w], i, e.pos, SumTest::Word, acc & 0xFFFF);
            if (acc == m_target) onMatch(sum::kWidths[w], i, e.pos, SumTest::Dword, acc);
          });
        }
        if (i + 1 < n && afterStart(i)) return;
        if (j % 4096 == 4095) pool.Tick(0.5 + 0.5 * static_cast<double>(j + 1) / static_cast<double>(m));
      }
    }
  }

 private:
  static constexpr size_t kCheckpoint = 4096;
  static constexpr size_t kKeyChunk = size_t{1} << 18;
  static constexpr double kBuilt = 0.5;  // the share of the work done once the joins are built

  // The running sums S(c * kCheckpoint) of width w, in chunks: each chunk's from 0 first,
  // then moved by the sum of the chunks before it.
  void ComputeCheckpoints(size_t w, WorkerPool& pool) {
    const unsigned width = sum::kWidths[w];
    const size_t count = sum::ElementCount(m_bytes, width);
    uint32_t* checkpoints = m_checkpoints[w].get();
    const size_t points = (count + kCheckpoint - 1) / kCheckpoint;
    constexpr size_t kPerChunk = kKeyChunk / kCheckpoint;
    const size_t chunks = (points + kPerChunk - 1) / kPerChunk;
    uint32_t* totals = m_chunkTotals.get();
    pool.For(chunks, [&](size_t c, size_t) {
      uint32_t s = 0;
      const size_t end = std::min(count, (c + 1) * kKeyChunk);
      for (size_t k = c * kKeyChunk; k < end; ++k) {
        if (k % kCheckpoint == 0) checkpoints[k / kCheckpoint] = s;
        s = Accumulate(s, Element(k, width));
      }
      totals[c] = s;
    });
    uint32_t before = 0;
    for (size_t c = 0; c < chunks; ++c) {
      for (size_t p = c * kPerChunk; p < std::min(points, (c + 1) * kPerChunk); ++p)
        checkpoints[p] = Accumulate(before, checkpoints[p]);
      before = Accumulate(before, totals[c]);
    }
  }

  // visit(k, S(k+1)) for the end keys k0 .. k1 - 1 of width w.
  template <class Visit>
  void EndKeys(size_t w, size_t k0, size_t k1, Visit&& visit) const {
    const unsigned width = sum::kWidths[w];
    uint32_t s = m_checkpoints[w][k0 / kCheckpoint];
    for (size_t k = k0 / kCheckpoint * kCheckpoint; k < k0; ++k) s = Accumulate(s, Element(k, width));
    for (size_t k = k0; k < k1; ++k) {
      s = Accumulate(s, Element(k, width));
      visit(k, s);
    }
  }

  // The start keys of starts first + j0 .. first + j1 - 1 of width w into out[j0 .. j1):
  // S(i) moved by the initial value and the target.
  void StartKeys(size_t w, size_t first, size_t j0, size_t j1, uint32_t* out) const {
    const unsigned width = sum::kWidths[w];
    const size_t i0 = first + j0;
    uint32_t s = m_checkpoints[w][i0 / kCheckpoint];
    for (size_t k = i0 / kCheckpoint * kCheckpoint; k < i0; ++k) s = Accumulate(s, Element(k, width));
    for (size_t j = j0; j < j1; ++j) {
      out[j] = StartKey(s);
      s = Accumulate(s, Element(first + j, width));
    }
  }

  // Element k of a width: one load where it lies wholly inside the range.
  uint32_t Element(uint64_t k, unsigned width) const {
    if ((k + 1) * width > m_bytes.size()) return sum::ReadElement(m_bytes, k, width);
    const uint8_t* p = m_bytes.data() + k * width;
    if (width == 1) return p[0];
    if (width == 2) return uint32_t{p[0]} | uint32_t{p[1]} << 8;
    uint32_t v;
    std::memcpy(&v, p, 4);  // little-endian hosts only: the x86 and ARM builds
    return v;
  }

  uint32_t Accumulate(uint32_t prefix, uint32_t element) const {
    return m_operation == SumOperation::Xor ? prefix ^ element : prefix + element;
  }
  uint32_t StartKey(uint32_t s) const {
    switch (m_operation) {
      case SumOperation::Add: return s - m_initial + m_target;
      case SumOperation::Subtract: return s + m_initial - m_target;
      case SumOperation::Xor: break;
    }
    return s ^ m_initial ^ m_target;
  }
  // The 32-bit accumulator from the end key S(k+1) and the start key q (see above).
  uint32_t AccumulatorFor(uint32_t end, uint32_t q) const {
    switch (m_operation) {
      case SumOperation::Add: return end - q + m_target;
      case SumOperation::Subtract: return q - end + m_target;
      case SumOperation::Xor: break;
    }
    return end ^ q ^ m_target;
  }

  std::span<const uint8_t> m_bytes;
  SumOperation m_operation;
  uint32_t m_initial;
  uint32_t m_target;
  bool m_byteGuard;
  bool m_wordGuard;
  size_t m_block;
  std::array<std::optional<PrefixJoin>, 3> m_joins;
  std::array<std::unique_ptr<uint32_t[]>, 3> m_checkpoints;  // S(c * kCheckpoint) of each width
  std::unique_ptr<uint32_t[]> m_chunkTotals;                 // while building: each key chunk's own sum
};

}  // namespace span
