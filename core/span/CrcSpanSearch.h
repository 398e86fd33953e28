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
// The powers A^-k come from chains of inverse steps (one table lookup each) and the byte
// products from an 8 x W carry-less product; about 10 cycles a byte in all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "span/JoinShape.h"
#include "span/PrefixJoin.h"

namespace span {

// The end keys E(0), E(1), ... in order, then the start keys along them.
template <class Model>
class CrcKeyStream {
 public:
  CrcKeyStream(std::span<const uint8_t> bytes, uint32_t initial, uint32_t target)
      : m_bytes(bytes), m_initial(initial), m_g(Model::Unstep(target)), m_d(initial ^ target) {}

  // E(m_next) and moves on.
  uint32_t NextEndKey() {
    m_y ^= Model::MulByte(m_bytes[m_next++], m_h);
    m_h = Model::Unstep(m_h);
    const uint32_t e = m_y ^ m_g;
    m_g = Model::Unstep(m_g);
    return e;
  }

  // S(0), S(1), ... in turn, each a step along the end keys.
  uint32_t NextStartKey() {
    if (m_startsGiven++ == 0) return m_initial;
    m_d = Model::Unstep(m_d);
    return NextEndKey() ^ m_d;
  }

 private:
  std::span<const uint8_t> m_bytes;
  uint32_t m_initial;
  size_t m_next = 0;
  uint32_t m_y = 0;
  uint32_t m_h = 0x80;  // x^(W-8): the register of a byte c is c(x) * x^(W-8)
  uint32_t m_g;         // A^-(m_next+1) T
  uint32_t m_d;         // A^-a (I ^ T) for the last start key a handed out
  size_t m_startsGiven = 0;
};

// Every span a..b (0 <= a <= b < bytes.size()) whose register from initial equals target.
template <class Model>
class CrcSpanFinder {
 public:
  // Builds the join over the end keys; throws std::bad_alloc when its working memory (about
  // 10 bytes per byte) cannot be had. bytes must outlive the finder.
  CrcSpanFinder(std::span<const uint8_t> bytes, uint32_t initial, uint32_t target, const JoinShape& shape)
      : m_bytes(bytes),
        m_initial(initial),
        m_target(target),
        m_block(shape.StartsPerBlock(bytes.size())),
        m_join(bytes.size(), Model::width, m_block, shape,
               [&](auto visit) {
                 CrcKeyStream<Model> keys(bytes, initial, target);
                 for (size_t k = 0; k < bytes.size(); ++k) visit(static_cast<uint32_t>(k), keys.NextEndKey());
               }),
        m_keys(new uint32_t[m_block]) {}

  // Calls onMatch(a, b) for the spans in ascending a, and for each a in ascending b. After
  // the spans of each a comes afterStart(a); when it returns true the search ends there.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t n = m_bytes.size();
    CrcKeyStream<Model> stream(m_bytes, m_initial, m_target);
    for (size_t first = 0; first < n; first += m_block) {
      const size_t m = std::min(m_block, n - first);
      for (size_t j = 0; j < m; ++j) m_keys[j] = stream.NextStartKey();
      const std::span<const StartRun> runs = m_join.Resolve(static_cast<uint32_t>(first), {m_keys.get(), m});
      auto run = runs.begin();
      for (size_t j = 0; j < m; ++j) {
        if (run != runs.end() && run->start == j) {
          m_join.ForEachMatch(*run, [&](const JoinEntry& e) { onMatch(first + j, size_t{e.pos}); });
          ++run;
        }
        if (afterStart(first + j)) return;
      }
    }
  }

 private:
  std::span<const uint8_t> m_bytes;
  uint32_t m_initial;
  uint32_t m_target;
  size_t m_block;
  PrefixJoin m_join;
  std::unique_ptr<uint32_t[]> m_keys;  // a block's start keys
};

}  // namespace span
