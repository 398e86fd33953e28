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
// products from an 8 x W carry-less product; about 10 cycles a byte in all. The end keys are
// computed once, in chunks on the worker threads: a chunk starts its powers at A^-k0 (by
// squaring) and its sum at 0, and the sums of the chunks before it are added afterwards.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "span/Allocate.h"
#include "span/ChunkedXorPrefix.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace span {

// Arithmetic modulo the CRC's polynomial beyond one step: products and powers of A^-1.
template <class Model>
struct CrcPowers {
  // a * b mod P.
  static uint32_t Mul(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int i = 0; i < Model::width; ++i) {
      if ((a >> (Model::width - 1 - i)) & 1) r ^= b;
      b = Model::MulX(b);
    }
    return r;
  }
  // A^-k (r).
  static uint32_t Unstep(uint32_t r, uint64_t k) {
    uint32_t power = Model::Unstep(Model::one);
    for (; k != 0; k >>= 1) {
      if (k & 1) r = Mul(r, power);
      power = Mul(power, power);
    }
    return r;
  }
};

// The end keys E(0) .. E(n-1) of bytes into keys, on the pool's threads.
template <class Model>
void ComputeCrcEndKeys(std::span<const uint8_t> bytes, uint32_t target, uint32_t* keys, WorkerPool& pool) {
  using Powers = CrcPowers<Model>;
  constexpr size_t kChunk = size_t{1} << 18;
  ChunkedXorPrefix<uint32_t>(
      pool, bytes.size(), kChunk, 0,
      [&](size_t k0, size_t k1) {
        uint32_t y = 0;
        uint32_t h = Powers::Unstep(0x80, k0);        // x^(W-8): the register of a byte c is c(x) * x^(W-8)
        uint32_t g = Powers::Unstep(target, k0 + 1);  // A^-(k+1) T
        for (size_t k = k0; k < k1; ++k) {
          y ^= Model::MulByte(bytes[k], h);
          h = Model::Unstep(h);
          keys[k] = y ^ g;
          g = Model::Unstep(g);
        }
        return y;
      },
      [&](size_t k0, size_t k1, uint32_t before) {
        for (size_t k = k0; k < k1; ++k) keys[k] ^= before;
      });
}

// The end keys of target into keys, then the join over them, on the pool's threads: the keys
// as the share keyed .. of the phase set, the build up to built.
template <class Model>
void BuildCrcJoin(std::span<const uint8_t> bytes, uint32_t target, uint32_t* keys, PrefixJoin& join,
                  JoinScratch& scratch, WorkerPool& pool, double begin, double keyed, double built) {
  pool.SetPhase(begin, keyed);
  ComputeCrcEndKeys<Model>(bytes, target, keys, pool);
  pool.SetPhase(keyed, built);
  join.Build(
      [keys](size_t k0, size_t k1, auto visit) {
        for (size_t k = k0; k < k1; ++k) visit(k, keys[k]);
      },
      scratch, pool);
}

// The start keys of starts first+j0 .. first+j1-1 into out[j0 .. j1-1] from the end keys of a
// target T: S(0) = I, S(a) = E(a-1) ^ A^-a (I ^ T). unstartedKey is I ^ T.
template <class Model>
void CrcStartKeys(const uint32_t* endKeys, uint32_t initial, uint32_t unstartedKey, size_t first, size_t j0, size_t j1,
                  uint32_t* out) {
  uint32_t d = CrcPowers<Model>::Unstep(unstartedKey, first + j0);
  for (size_t j = j0; j < j1; ++j) {
    const size_t a = first + j;
    out[j] = a == 0 ? initial : endKeys[a - 1] ^ d;
    d = Model::Unstep(d);
  }
}

// Every span a..b (0 <= a <= b < bytes.size()) whose register from initial equals target.
template <class Model>
class CrcSpanFinder {
 public:
  // Allocates everything the search needs (about 14 bytes per byte), then computes the end
  // keys and builds the join over them on the pool's threads. Throws std::bad_alloc, before
  // any work, when that memory cannot be had; Abandoned as the pool does. bytes must outlive
  // the finder.
  CrcSpanFinder(std::span<const uint8_t> bytes, uint32_t initial, uint32_t target, const JoinShape& shape,
                WorkerPool& pool)
      : m_bytes(bytes),
        m_initial(initial),
        m_unstartedKey(initial ^ target),
        m_block(shape.StartsPerBlock(bytes.size())),
        m_endKeys(Allocate<uint32_t>(bytes.size())),
        m_join(bytes.size(), Model::width, m_block, pool.Threads(), shape) {
    JoinScratch scratch;
    scratch.Plan(m_join, pool.Threads());
    scratch.Allocate();
    BuildCrcJoin<Model>(bytes, target, m_endKeys.get(), m_join, scratch, pool, 0, kKeyed, kBuilt);
  }

  // Calls onMatch(a, b) for the spans in ascending a, and for each a in ascending b. After
  // the spans of each a comes afterStart(a); when it returns true the search ends there.
  // Between starts it may ask the pool's hook (Tick); Abandoned leaves it as it leaves the pool.
  template <class OnMatch, class AfterStart>
  void Run(WorkerPool& pool, OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t n = m_bytes.size();
    auto share = [&](size_t a) { return kBuilt + (1 - kBuilt) * static_cast<double>(a) / static_cast<double>(n); };
    for (size_t first = 0; first < n; first += m_block) {
      const size_t m = std::min(m_block, n - first);
      auto startKeys = [&](size_t j0, size_t j1, uint32_t* out) {
        CrcStartKeys<Model>(m_endKeys.get(), m_initial, m_unstartedKey, first, j0, j1, out);
      };
      // A block's share of the work: the first half its resolution, the second its lines.
      pool.SetPhase(share(first), share(first + m));
      pool.NarrowPhase(0, 0.5);
      const std::span<const StartRun> runs = m_join.Resolve(static_cast<uint32_t>(first), m, pool, startKeys);
      auto run = runs.begin();
      for (size_t j = 0; j < m; ++j) {
        if (run != runs.end() && run->start == j) {
          m_join.ForEachMatch(*run, [&](const JoinEntry& e) { onMatch(first + j, size_t{e.pos}); });
          ++run;
        }
        if (afterStart(first + j)) return;
        if (j % 4096 == 4095) pool.Tick(0.5 + 0.5 * static_cast<double>(j + 1) / static_cast<double>(m));
      }
    }
  }

 private:
  // The shares of the work done once the keys are computed and once the join is built.
  static constexpr double kKeyed = 0.15, kBuilt = 0.5;

  std::span<const uint8_t> m_bytes;
  uint32_t m_initial;
  uint32_t m_unstartedKey;  // I ^ T, which A^-a takes to S(a) ^ E(a-1)
  size_t m_block;
  std::unique_ptr<uint32_t[]> m_endKeys;  // E(k), k < n
  PrefixJoin m_join;
};

}  // namespace span
