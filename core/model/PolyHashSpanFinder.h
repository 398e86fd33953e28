// FindPolyHashSpans's three searches: prefix keys for an odd factor, the last L words for an even
// one, and every start hashed forward for the FNV forms.
//
// Keys. On a chain (positions s bytes apart, s the word size; words numbered k(p) = p / s), with
// g = f^-1 mod 2^w and N(p) = sum of d_i g^(i+1) over the chain's words i before p, a span of the
// words u = k(a) .. e - 1 (e = k(b + 1)) hashes from h0 to
//   H = h0 f^(e-u) + sum d_i f^(e-1-i) = h0 f^(e-u) + f^e (N(b+1) - N(a)),
// so H = T exactly when T g^e = h0 g^u + N(b+1) - N(a), that is when
//   start key N(a) - h0 g^u  equals  end key N(b+1) - T g^e,
// and b + 1 - a is a multiple of s. The keys are folded to 32 bits with the position's chain for
// the join and compared whole after it. N is a chain sum (ChainPrefix.h); the end keys then take
// its place, and a start key is had back from the end key before it: N(a) = E(a-1) + T g^k(a).
// 8 bytes a byte.
//
// Window. With f = 2^t f' (f' odd), f^L = 0 mod 2^w for L = ceil(w / t), so the words L or more
// before a span's end drop out, h0 with them: a span of L words or more hashes to G(b+1), the
// chain's hash from 0 up to its end, whatever its start. So each start tries its spans of fewer
// than L words one by one and takes every end with G(b+1) = T that is L words on or more:
// O(n L + matches).
//
// Quadratic. (h * f) ^ d and (h ^ d) * f mix the word in by XOR, which the multiplication does
// not distribute over: a span's hash is no difference of two prefix values, so each start hashes
// forward through every end, about a nanosecond a span (64 KiB in 2 s, 1 MiB in 10 min).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Power.h"
#include "model/ChainPrefix.h"
#include "model/ModelSpans.h"
#include "model/PolyHash.h"
#include "span/JoinShape.h"
#include "span/PrecomputedJoin.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace model {

// What the three searches share: where spans end, and the hash each end asks for.
class PolyHashTargets {
 public:
  PolyHashTargets(const PolyHash& hash, std::span<const uint8_t> bytes, const SpanTarget& target)
      : m_hash(hash),
        m_bytes(bytes),
        m_target(target),
        m_step(static_cast<size_t>(hash.Parameters().words.bytes)),
        m_ends(!target.bStored                            ? bytes.size()
               : bytes.size() > size_t(hash.ValueBytes()) ? bytes.size() - hash.ValueBytes()
                                                          : 0),
        m_fixed(target.bStored ? std::nullopt : hash.HashOf(target.qwCrc)) {}

  // The hash span ..b must have before addout: none when its stored value has bits past the width.
  std::optional<uint64_t> Wanted(size_t b) const {
    if (!m_target.bStored) return m_fixed;
    return m_hash.HashOf(LoadWord(&m_bytes[b + 1], m_hash.ValueBytes(), m_target.bBigEndian));
  }
  // Whether any end can match: a fixed target with bits past the width cannot.
  bool Possible() const { return m_target.bStored || m_fixed.has_value(); }

 protected:
  const PolyHash& m_hash;
  std::span<const uint8_t> m_bytes;
  SpanTarget m_target;
  size_t m_step;
  size_t m_ends;  // spans end before this
  std::optional<uint64_t> m_fixed;
};

class PolyHashSpanFinder : PolyHashTargets {
 public:
  // The hash's factor must be odd (PolyHashSearch::Keys). Throws std::bad_alloc when the memory
  // cannot be had; bytes and hash must outlive the finder. Keys, join build and resolution on
  // threads threads (0: one per core).
  PolyHashSpanFinder(const PolyHash& hash, std::span<const uint8_t> bytes, const SpanTarget& target,
                     const span::JoinShape& shape, unsigned threads = 1, span::WorkerPool::Interrupt interrupt = {})
      : PolyHashTargets(hash, bytes, target),
        m_mask(hash.Parameters().Mask()),
        m_inverse(InverseOdd(hash.Parameters().factor)),
        m_block(shape.StartsPerBlock(std::max<size_t>(m_ends, 1), 4)),
        m_keyChunk(shape.KeyChunk()),
        m_keys(bytes.size() + 1, 0),
        m_join(m_ends, JoinBits(hash.Parameters().width), m_block, shape, threads, std::move(interrupt),
               [this](uint32_t* keys, span::WorkerPool& pool) { EndKeys(keys, pool); }),
        m_start(new uint64_t[m_block]),
        m_folded(new uint32_t[m_block]) {}

  // onMatch(a, b) in ascending a, then b; afterStart(a) after each a, true ends the search.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    if (!Possible()) return;
    for (size_t first = 0; first < m_ends; first += m_block) {
      const size_t m = std::min(m_block, m_ends - first);
      StartKeys(first, m);
      m_join.Resolve(first, {m_folded.get(), m});
      for (size_t j = 0; j < m; ++j) {
        const size_t a = first + j;
        if (m_join.HasMatch(j)) {
          m_join.ForEachMatch(j, [&](size_t b) {
            if ((b + 1 - a) % m_step == 0 && m_keys[b + 1] == m_start[j] && Wanted(b)) onMatch(a, b);
          });
        }
        if (afterStart(a)) return;
      }
    }
  }

 private:
  static int JoinBits(int width) { return width <= 8 ? 8 : width <= 16 ? 16 : 32; }
  uint32_t Fold(uint64_t key, size_t position) const {
    const auto chain = static_cast<uint32_t>(position % m_step);
    return static_cast<uint32_t>(key ^ (key >> 32)) ^ (chain * 0x9E3779B9u);
  }
  // g^k(p), and the step to g^k(p+1).
  uint64_t PowerAt(size_t p) const { return Power(m_inverse, p / m_step); }
  void Advance(size_t p, uint64_t& power) const {
    if ((p + 1) % m_step == 0) power *= m_inverse;
  }

  // N(0) .. N(n) into m_keys, then E(b) over N(b + 1) for every end, folded into keys too.
  void EndKeys(uint32_t* keys, span::WorkerPool& pool) {
    const size_t n = m_bytes.size();
    std::vector<uint64_t> carry(m_step, 0);
    ChainPrefix<uint64_t>(
        pool, n + 1, m_keyChunk, m_step, std::span<uint64_t>(carry),
        [&](size_t k0, size_t k1, uint64_t* sums) {
          uint64_t weight = PowerAt(k0) * m_inverse;  // g^(k(p) + 1)
          for (size_t k = k0; k < k1; ++k) {
            uint64_t& sum = sums[k % m_step];
            m_keys[k] = sum;
            if (k + m_step <= n) sum += m_hash.Word(&m_bytes[k]) * weight;
            Advance(k, weight);
          }
        },
        [&](size_t k0, size_t k1, const uint64_t* before) {
          for (size_t k = k0; k < k1; ++k) m_keys[k] += before[k % m_step];
        },
        [](uint64_t x, uint64_t y) { return x + y; });
    pool.ForRanges(m_ends, m_keyChunk, [&](size_t b0, size_t b1) {
      uint64_t power = PowerAt(b0 + 1);
      for (size_t b = b0; b < b1; ++b) {
        const uint64_t key = (m_keys[b + 1] - Wanted(b).value_or(0) * power) & m_mask;
        m_keys[b + 1] = key;
        keys[b] = Fold(key, b + 1);
        Advance(b + 1, power);
      }
    });
  }

  // S(first) .. S(first + m - 1) into m_start and m_folded.
  void StartKeys(size_t first, size_t m) {
    const uint64_t h0 = m_hash.Initial();
    m_join.Pool().ForRanges(m, m_keyChunk, [&](size_t j0, size_t j1) {
      uint64_t power = PowerAt(first + j0);
      for (size_t j = j0; j < j1; ++j) {
        const size_t a = first + j;
        // N(a) - h0 g^k(a), with N(a) = E(a-1) + T(a-1) g^k(a) (N(0) = 0).
        const uint64_t key = a == 0 ? 0 - h0 : m_keys[a] + (Wanted(a - 1).value_or(0) - h0) * power;
        m_start[j] = key & m_mask;
        m_folded[j] = Fold(m_start[j], a);
        Advance(a, power);
      }
    });
  }

  uint64_t m_mask;
  uint64_t m_inverse;  // g = f^-1
  size_t m_block;
  size_t m_keyChunk;
  std::vector<uint64_t> m_keys;  // N(0) .. N(n), then E(b) at b + 1 for every end
  span::PrecomputedJoin m_join;
  std::unique_ptr<uint64_t[]> m_start;   // a block's start keys
  std::unique_ptr<uint32_t[]> m_folded;  // and as the join compares them
};

class PolyHashWindowSearch : PolyHashTargets {
 public:
  // The hash's form must be h * f + d with f even (PolyHashSearch::Window).
  PolyHashWindowSearch(const PolyHash& hash, std::span<const uint8_t> bytes, const SpanTarget& target)
      : PolyHashTargets(hash, bytes, target), m_window(Window(hash.Parameters())) {}

  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    if (!Possible()) return;
    // The ends whose chain hash from 0 is their target, by chain, ascending.
    std::vector<std::vector<size_t>> whole(m_step);
    std::vector<uint64_t> chain(m_step, 0);  // G at the chain's last word boundary
    for (size_t b = 0; b < m_ends; ++b) {
      // G(b + 1) takes the word that ends at b.
      uint64_t& g = chain[(b + 1) % m_step];
      if (b + 1 >= m_step) g = m_hash.Mix(g, m_hash.Word(&m_bytes[b + 1 - m_step]));
      if (b + 1 >= m_step * m_window && g == Wanted(b)) whole[(b + 1) % m_step].push_back(b);
    }
    std::vector<size_t> next(m_step, 0);
    const size_t longest = m_step * m_window;  // the bytes of L words
    for (size_t a = 0; a < m_ends; ++a) {
      uint64_t h = m_hash.Initial();
      for (size_t b = a + m_step - 1; b < m_ends && b + 1 - a < longest; b += m_step) {
        h = m_hash.Mix(h, m_hash.Word(&m_bytes[b + 1 - m_step]));
        if (h == Wanted(b)) onMatch(a, b);
      }
      const std::vector<size_t>& ends = whole[a % m_step];
      size_t& i = next[a % m_step];
      while (i < ends.size() && ends[i] + 1 - a < longest) ++i;
      for (size_t j = i; j < ends.size(); ++j) onMatch(a, ends[j]);
      if (afterStart(a)) return;
    }
  }

 private:
  // L: the fewest words whose factor power is 0 mod 2^w.
  static size_t Window(const PolyHashParameters& params) {
    const uint64_t f = params.factor & params.Mask();
    if (f == 0) return 1;
    const auto t = static_cast<size_t>(__builtin_ctzll(f));
    return (static_cast<size_t>(params.width) + t - 1) / t;
  }

  size_t m_window;
};

class PolyHashQuadraticSearch : PolyHashTargets {
 public:
  PolyHashQuadraticSearch(const PolyHash& hash, std::span<const uint8_t> bytes, const SpanTarget& target)
      : PolyHashTargets(hash, bytes, target) {}

  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    if (!Possible()) return;
    switch (m_hash.Parameters().form) {
      case PolyHashForm::MultiplyXor: Starts<PolyHashForm::MultiplyXor>(onMatch, afterStart); break;
      case PolyHashForm::XorMultiply: Starts<PolyHashForm::XorMultiply>(onMatch, afterStart); break;
      default: Starts<PolyHashForm::MultiplyAdd>(onMatch, afterStart); break;
    }
  }

 private:
  // Starts hashed side by side: one hash is a chain of a multiply (3 cycles) and an XOR a word,
  // four independent ones keep the multiplier busy. The later starts' spans wait in m_held until
  // the first one's are out. Measured here (FNV-1a/32 over 64 KiB): 3.1 ns a span one start at a
  // time, 1.0 ns four at a time.
  static constexpr size_t kLanes = 4;

  template <PolyHashForm kForm>
  static uint64_t Mix(uint64_t h, uint64_t d, uint64_t f) {
    if constexpr (kForm == PolyHashForm::MultiplyXor) return (h * f) ^ d;
    if constexpr (kForm == PolyHashForm::XorMultiply) return (h ^ d) * f;
    return h * f + d;
  }

  template <PolyHashForm kForm, class OnMatch, class AfterStart>
  void Starts(OnMatch& onMatch, AfterStart& afterStart) {
    // Each word and each end's target once, not once a start. The hashes run unreduced (mod
    // 2^64 reduces to mod 2^w); a target is compared with the hash's low bits, and a stored value
    // past the width is ~0, which no hash narrower than 64 bits is (a 64-bit one has none).
    const uint64_t mask = m_hash.Parameters().Mask();
    const uint64_t f = m_hash.Parameters().factor;
    std::vector<uint64_t> words(m_ends);
    std::vector<uint64_t> wanted(m_ends);
    for (size_t b = 0; b < m_ends; ++b) {
      wanted[b] = Wanted(b).value_or(~uint64_t{0});
      if (b + 1 >= m_step) words[b] = m_hash.Word(&m_bytes[b + 1 - m_step]);  // the word that ends at b
    }
    for (size_t a = 0; a < m_ends; a += kLanes) {
      const size_t lanes = std::min(kLanes, m_ends - a);
      uint64_t h[kLanes];
      for (size_t j = 0; j < kLanes; ++j) h[j] = m_hash.Initial();
      for (auto& held : m_held) held.clear();
      // Lane j ends at b = a + j + step - 1 + t * step: all lanes together while all have ends.
      size_t b = a + m_step - 1;
      for (; b + kLanes - 1 < m_ends; b += m_step) {
#if !defined(__clang__)  // clang (the page's build) unrolls by itself, and fails the build where it cannot
#pragma GCC unroll 4
#endif
        for (size_t j = 0; j < kLanes; ++j) {
          h[j] = Mix<kForm>(h[j], words[b + j], f);
          if ((h[j] & mask) == wanted[b + j]) Take(j, a, b + j, onMatch);
        }
      }
      for (size_t j = 0; j < lanes; ++j) {
        for (size_t e = b + j; e < m_ends; e += m_step) {
          h[j] = Mix<kForm>(h[j], words[e], f);
          if ((h[j] & mask) == wanted[e]) Take(j, a, e, onMatch);
        }
      }
      for (size_t j = 0; j < lanes; ++j) {
        if (j != 0) {
          for (const size_t e : m_held[j - 1]) onMatch(a + j, e);
        }
        if (afterStart(a + j)) return;
      }
    }
  }

  template <class OnMatch>
  void Take(size_t lane, size_t a, size_t b, OnMatch& onMatch) {
    if (lane == 0) {
      onMatch(a, b);
    } else {
      m_held[lane - 1].push_back(b);
    }
  }

  std::vector<size_t> m_held[kLanes - 1];  // the later lanes' ends
};

}  // namespace model
