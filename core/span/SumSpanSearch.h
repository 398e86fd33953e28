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
#include <optional>
#include <span>

#include "SumScan.h"
#include "span/PrefixJoin.h"
#include "sum/SumElements.h"

namespace span {

enum class SumTest { Byte, Word, Dword };

class SumSpanFinder {
 public:
  static constexpr std::array<unsigned, 3> kWidths = {1, 2, 4};

  // Builds the three joins; throws std::bad_alloc when their working memory (about 16 bytes
  // per range byte) cannot be had. bytes must outlive the finder.
  SumSpanFinder(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial, uint32_t target)
      : m_bytes(bytes),
        m_operation(operation),
        m_initial(initial),
        m_target(target),
        m_byteGuard((target & 0xFFFF) <= 0xFF),
        m_wordGuard(target <= 0xFFFF) {
    const int bits = m_byteGuard ? 8 : m_wordGuard ? 16 : 32;
    for (size_t w = 0; w < kWidths.size(); ++w) {
      const size_t count = sum::ElementCount(bytes, kWidths[w]);
      m_joins[w].emplace(count, bits, [&](auto visit) {
        uint32_t prefix = 0;
        for (size_t k = 0; k < count; ++k) {
          prefix = Accumulate(prefix, sum::ReadElement(bytes, k, kWidths[w]));
          visit(static_cast<uint32_t>(k), prefix);
        }
      });
    }
  }

  // For start index i = 0 .. L: onMatch(width, i, k, test, value) for every test that holds
  // after element k (ascending) of the width-1 pass from element i, then of width 2 and of
  // width 4, each as the scan's passes test them. Between two start indices comes
  // afterStart(i); when it returns true the search ends there.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t n = m_bytes.size();
    for (size_t w = 0; w < kWidths.size(); ++w) {
      const size_t count = sum::ElementCount(m_bytes, kWidths[w]);
      m_starts[w].emplace(*m_joins[w], count, StartKeys{this, kWidths[w]});
    }
    for (size_t i = 0; i < n; ++i) {
      for (size_t w = 0; w < kWidths.size(); ++w) {
        if (i >= sum::ElementCount(m_bytes, kWidths[w])) break;
        const uint32_t q = (*m_starts[w])[i];
        m_joins[w]->ForEach(q, static_cast<uint32_t>(i), [&](const JoinEntry& e) {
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
  std::array<std::optional<PrefixJoin>, 3> m_joins;
  std::array<std::optional<PrefetchedKeys<StartKeys>>, 3> m_starts;
};

}  // namespace span
