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
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "SumScan.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "sum/SumElements.h"

namespace span {

enum class SumTest { Byte, Word, Dword };

class SumSpanFinder {
 public:
  static constexpr std::array<unsigned, 3> kWidths = {1, 2, 4};

  // Builds the three joins; throws std::bad_alloc when their working memory (about 19 bytes
  // per range byte) cannot be had. bytes must outlive the finder.
  SumSpanFinder(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial, uint32_t target,
                const JoinShape& shape)
      : m_bytes(bytes),
        m_operation(operation),
        m_initial(initial),
        m_target(target),
        m_byteGuard((target & 0xFFFF) <= 0xFF),
        m_wordGuard(target <= 0xFFFF),
        m_block(shape.StartsPerBlock(bytes.size())) {
    const int bits = m_byteGuard ? 8 : m_wordGuard ? 16 : 32;
    for (size_t w = 0; w < kWidths.size(); ++w) {
      const size_t count = sum::ElementCount(bytes, kWidths[w]);
      m_joins[w].emplace(count, bits, std::min(m_block, count), shape, [&](auto visit) {
        uint32_t prefix = 0;
        for (size_t k = 0; k < count; ++k) {
          prefix = Accumulate(prefix, sum::ReadElement(bytes, k, kWidths[w]));
          visit(static_cast<uint32_t>(k), prefix);
        }
      });
      m_keys[w].reset(new uint32_t[std::min(m_block, count)]);
    }
  }

  // For start index i = 0 .. L: onMatch(width, i, k, test, value) for every test that holds
  // after element k (ascending) of the width-1 pass from element i, then of width 2 and of
  // width 4, each as the scan's passes test them. Between two start indices comes
  // afterStart(i); when it returns true the search ends there.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t n = m_bytes.size();
    std::array<StartKeys, 3> starts = {StartKeys{this, 1}, StartKeys{this, 2}, StartKeys{this, 4}};
    for (size_t first = 0; first < n; first += m_block) {
      const size_t m = std::min(m_block, n - first);
      std::array<std::span<const StartRun>, 3> runs;
      for (size_t w = 0; w < kWidths.size(); ++w) {
        const size_t count = sum::ElementCount(m_bytes, kWidths[w]);
        const size_t resolved = first < count ? std::min(m, count - first) : 0;
        for (size_t j = 0; j < resolved; ++j) m_keys[w][j] = starts[w]();
        runs[w] = m_joins[w]->Resolve(static_cast<uint32_t>(first), {m_keys[w].get(), resolved});
      }
      std::array<size_t, 3> next{};  // each width's first run not yet written
      for (size_t j = 0; j < m; ++j) {
        const size_t i = first + j;
        for (size_t w = 0; w < kWidths.size(); ++w) {
          if (next[w] == runs[w].size() || runs[w][next[w]].start != j) continue;
          const StartRun& run = runs[w][next[w]++];
          const uint32_t q = m_keys[w][j];
          m_joins[w]->ForEachMatch(run, [&](const JoinEntry& e) {
            const uint32_t acc = AccumulatorFor(e.key, q);
            if (m_byteGuard && (acc & 0xFF) == (m_target & 0xFF)) onMatch(kWidths[w], i, e.pos, SumTest::Byte, acc & 0xFF);
            if (m_wordGuard && (acc & 0xFFFF) == (m_target & 0xFFFF))
              onMatch(kWidths[w], i, e.pos, SumTest::Word, acc & 0xFFFF);
            if (acc == m_target) onMatch(kWidths[w], i, e.pos, SumTest::Dword, acc);
          });
        }
        if (i + 1 < n && afterStart(i)) return;
      }
    }
  }

 private:
  // The start keys of one width in turn: S(i) moved by the initial value and the target.
  struct StartKeys {
    SumSpanFinder* finder;
    unsigned width;
    size_t next = 0;
    uint32_t prefix = 0;
    uint32_t operator()() {
      const uint32_t key = finder->StartKey(prefix);
      prefix = finder->Accumulate(prefix, sum::ReadElement(finder->m_bytes, next++, width));
      return key;
    }
  };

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
  std::array<std::unique_ptr<uint32_t[]>, 3> m_keys;  // a block's start keys of each width
};

}  // namespace span
