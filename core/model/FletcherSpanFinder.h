// FindFletcherSpans's finder: the spans whose Fletcher sum is a target or the value stored after them.
//
// Number the words of a chain (positions s bytes apart, s the word size) by k(p) = p / s, and let
// P and R be the chain's prefix sums of d and of k * d mod M, P(p) and R(p) over the words before
// p. A span of whole words from a to b (words k(a) = u .. e - 1, e = k(b + 1), n = e - u of them)
// has
//   A = a0 + sum d_i = a0 + P(b+1) - P(a),
//   B = b0 + n a0 + sum (e - i) d_i = b0 + n a0 + e (P(b+1) - P(a)) - (R(b+1) - R(a)).
// For wanted sums A* and B*, the first says P(a) = P(b+1) - (A* - a0); with it, e (P(b+1) - P(a))
// is e (A* - a0), and the second becomes
//   R(a) - u a0 = R(b+1) - e A* + (B* - b0),
// where the e a0 and n a0 = (e - u) a0 terms met. So the span has the sums exactly when
//   start key (P(a), R(a) - u a0)  equals  end key (P(b+1) - A* + a0, R(b+1) - e A* + B* - b0),
// each side a function of its own end, and b + 1 - a is a multiple of s. A value stored after b
// gives A* and B* from b alone, so it keeps the form. The pair is one 64-bit key (M <= 2^32),
// folded to 32 bits with the position's chain for the join and compared whole after it. P and R
// are the chains' running sums (ChainPrefix.h), kept for every position: 8 bytes a byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/ChainPrefix.h"
#include "model/Fletcher.h"
#include "model/ModelSpans.h"
#include "span/JoinShape.h"
#include "span/PrecomputedJoin.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace model {

class FletcherSpanFinder {
 public:
  // target: a fixed value (qwCrc) or the one stored after each span, in the sum's bytes. Throws
  // std::bad_alloc when the memory cannot be had; bytes and fletcher must outlive the finder. The
  // prefix sums and end keys are computed, the join built and resolved on threads threads
  // (0: one per core).
  FletcherSpanFinder(const Fletcher& fletcher, std::span<const uint8_t> bytes, const SpanTarget& target,
                     const span::JoinShape& shape, unsigned threads = 1, span::WorkerPool::Interrupt interrupt = {})
      : m_fletcher(fletcher),
        m_mod(fletcher.Modulo()),
        m_bytes(bytes),
        m_target(target),
        m_step(static_cast<size_t>(fletcher.Parameters().words.bytes)),
        m_ends(!target.bStored                                ? bytes.size()
               : bytes.size() > size_t(fletcher.ValueBytes()) ? bytes.size() - fletcher.ValueBytes()
                                                              : 0),
        m_block(shape.StartsPerBlock(std::max<size_t>(m_ends, 1), 4)),
        m_keyChunk(shape.KeyChunk()),
        m_fixed(target.bStored ? std::nullopt : fletcher.SumsOf(target.qwCrc)),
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
    if (!m_target.bStored && !m_fixed) return;  // no sums give the target
    for (size_t first = 0; first < m_ends; first += m_block) {
      const size_t m = std::min(m_block, m_ends - first);
      m_join.Pool().ForRanges(m, m_keyChunk, [&](size_t j0, size_t j1) {
        for (size_t j = j0; j < j1; ++j) m_keys[j] = Fold(StartKey(first + j), first + j);
      });
      m_join.Resolve(first, {m_keys.get(), m});
      for (size_t j = 0; j < m; ++j) {
        const size_t a = first + j;
        if (m_join.HasMatch(j)) {
          const uint64_t start = StartKey(a);
          m_join.ForEachMatch(j, [&](size_t b) {
            if ((b + 1 - a) % m_step == 0 && Wanted(b) && EndKey(b) == start) onMatch(a, b);
          });
        }
        if (afterStart(a)) return;
      }
    }
  }

 private:
  static uint64_t Pack(uint64_t p, uint64_t r) { return p | r << 32; }
  uint64_t Plus(uint64_t x, uint64_t y) const {
    return Pack(m_mod.Add(x & 0xFFFFFFFF, y & 0xFFFFFFFF), m_mod.Add(x >> 32, y >> 32));
  }
  // The word number k(p) mod M.
  uint64_t WordNumber(size_t p) const { return m_mod.Reduce(p / m_step); }

  // P and R of every position 0 .. n, packed.
  void PrefixSums(span::WorkerPool& pool) {
    const size_t n = m_bytes.size();
    std::vector<uint64_t> carry(m_step, 0);
    ChainPrefix<uint64_t>(
        pool, n + 1, m_keyChunk, m_step, std::span<uint64_t>(carry),
        [&](size_t k0, size_t k1, uint64_t* sums) {
          for (size_t k = k0; k < k1; ++k) {
            uint64_t& sum = sums[k % m_step];
            m_prefix[k] = sum;
            if (k + m_step <= n) {
              const uint64_t d = m_fletcher.Word(&m_bytes[k]);
              sum = Plus(sum, Pack(d, m_mod.Mul(WordNumber(k), d)));
            }
          }
        },
        [&](size_t k0, size_t k1, const uint64_t* before) {
          for (size_t k = k0; k < k1; ++k) m_prefix[k] = Plus(m_prefix[k], before[k % m_step]);
        },
        [&](uint64_t x, uint64_t y) { return Plus(x, y); });
  }

  // The sums span ..b must have: none when its stored value is no Fletcher value.
  std::optional<Fletcher::Sums> Wanted(size_t b) const {
    if (!m_target.bStored) return m_fixed;
    return m_fletcher.SumsOf(LoadWord(&m_bytes[b + 1], m_fletcher.ValueBytes(), m_target.bBigEndian));
  }
  uint64_t EndKey(size_t b) const {
    const Fletcher::Sums wanted = Wanted(b).value_or(Fletcher::Sums{});
    const FletcherParameters& params = m_fletcher.Parameters();
    const uint64_t prefix = m_prefix[b + 1];
    const uint64_t p = m_mod.Add(m_mod.Sub(prefix & 0xFFFFFFFF, wanted.a), params.initA);
    const uint64_t r =
        m_mod.Add(m_mod.Sub(prefix >> 32, m_mod.Mul(WordNumber(b + 1), wanted.a)), m_mod.Sub(wanted.b, params.initB));
    return Pack(p, r);
  }
  uint64_t StartKey(size_t a) const {
    const uint64_t prefix = m_prefix[a];
    return Pack(prefix & 0xFFFFFFFF, m_mod.Sub(prefix >> 32, m_mod.Mul(WordNumber(a), m_fletcher.Parameters().initA)));
  }
  // The pair as the number P M + R (below M^2, so one to one), which is the 32-bit key itself
  // for M <= 2^16 and is hashed to 32 bits past that; the chain mixed in. Folding the two halves
  // together instead left 16 bits of keys for Fletcher-32: 2^16 false candidates a start.
  uint32_t Fold(uint64_t key, size_t position) const {
    const uint64_t number = (key & 0xFFFFFFFF) * m_mod.Modulus() + (key >> 32);
    const auto folded = m_mod.Modulus() <= (uint64_t{1} << 16)
                            ? static_cast<uint32_t>(number)
                            : static_cast<uint32_t>((number * 0x9E3779B97F4A7C15u) >> 32);
    return folded ^ static_cast<uint32_t>(position % m_step) * 0x9E3779B9u;
  }

  const Fletcher& m_fletcher;
  const Residues& m_mod;
  std::span<const uint8_t> m_bytes;
  SpanTarget m_target;
  size_t m_step;
  size_t m_ends;
  size_t m_block;
  size_t m_keyChunk;
  std::optional<Fletcher::Sums> m_fixed;  // a fixed target's sums
  std::vector<uint64_t> m_prefix;         // (P, R) of positions 0 .. n
  span::PrecomputedJoin m_join;
  std::unique_ptr<uint32_t[]> m_keys;  // a block's start keys, folded
};

}  // namespace model
