// The span search of a CRC over words, for any register type: ModelCrc's 64 bits over words of 1
// to 8 bytes, and WideCrc's 128 bits.
//
// The key equation is ModelSpanFinder.h's: with Y(k) the sum of every byte's term
// c(p, d) = d(x) x^(W-8-8p) (reflected, as the byte enters the register) over the bytes before k,
//   start key S(a) = Y(a) ^ A^-a I,   end key E(b) = Y(b+1) ^ A^-(b+1) T(b),
// and the span a..b has register T(b) exactly when S(a) = E(b). A span of whole words also needs
// b + 1 - a to be a multiple of the word size s.
//
// Reading a word in its byte order and sending its most significant byte first (reflected whole
// with refin) sends its bytes in the file's order or in reverse: in reverse exactly when refin
// is bInBigEndian. In the file's order the bytes keep their terms, and Y is the plain prefix. In
// reverse, the byte j of a word starting at e (j < s) enters at e + s - 1 - j, so a span's words
// are those that start on its chain (positions s apart), and Y(k) is the sum, along k's chain, of
// the word terms before k: W(e) = sum over j of c(e + s - 1 - j, d(e + j)). Sliding the window
// one byte on moves each byte left in it two positions later, a factor x^-16 (A^-2):
//   W(e + 1) = A^-2 (W(e) ^ c(e + s - 1, d(e))) ^ c(e + 1, d(e + s)),
// two byte products and four inverse steps a position. The chains' sums are carried from chunk to
// chunk (ChainPrefix.h). Keys are folded to 32 bits (XOR of their 32-bit pieces, linear, so a
// chunk's carry folds too) with the chain mixed in for the join, and compared whole after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/ChainPrefix.h"
#include "model/CrcWords.h"
#include "span/JoinShape.h"
#include "span/PrecomputedJoin.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace model {

// Where each span's target comes from, in the CRC's register type.
template <class Register>
struct CrcWordTarget {
  bool bStored = false;     // the value in the model's bytes right after the span
  bool bBigEndian = false;  // bStored: its byte order
  Register value = 0;       // !bStored: the CRC wanted
};

// The stored value of the CRC's bytes at p.
template <class Register>
Register LoadRegister(const uint8_t* p, int bytes, bool bigEndian) {
  Register v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[bigEndian ? i : bytes - 1 - i];
  return v;
}

// The keys of positions k = from, from + 1, ... in turn: a start key S(k) or an end key E(k - 1),
// each short of what its chain held before from (the caller adds it). The chain sums are the
// stream's own.
template <class Crc>
class CrcWordKeyStream {
 public:
  using Register = decltype(std::declval<Crc>().ReflectedInitial());

  CrcWordKeyStream(const Crc& crc, const WordOptions& words, std::span<const uint8_t> bytes,
                   const CrcWordTarget<Register>& target, size_t from)
      : m_crc(crc),
        m_bytes(bytes),
        m_target(target),
        m_step(static_cast<size_t>(words.bytes)),
        m_reversed(ReversesWords(crc.Parameters().refin, words)),
        m_next(from),
        m_sums(m_reversed ? m_step : 1, Register{0}) {
    const int w = crc.Parameters().width;
    const Register back = crc.Unstep(crc.XPow(0), from);  // A^-from, by which every term is behind
    m_initialTerm = crc.Mul(crc.ReflectedInitial(), back);
    m_targetTerm = crc.Mul(
        target.bStored ? crc.XPow(w - 8 * crc.Parameters().Bytes()) : crc.ReflectedRegisterOf(target.value), back);
    // Position k adds the byte k - 1's term, or the word term W(k - s), to its chain.
    if (!m_reversed) {
      m_in = from == 0 ? crc.XPow(w - 8) : crc.Mul(crc.XPow(w), back);  // x^(W-8-8(from-1))
      return;
    }
    // W(e) for the first position k that adds one, and the powers the slide takes next: at
    // e + s - 1 (out) and e + 1 (in).
    const size_t k = std::max(from, m_step);
    if (k > bytes.size()) return;  // no position adds a word
    const size_t e = k - m_step;
    Register power = crc.Mul(crc.XPow(w - 8), crc.Unstep(crc.XPow(0), e));  // x^(W-8-8e)
    for (size_t j = 0; j < m_step; ++j) {
      if (j == 1) m_in = power;
      if (j + 1 == m_step) m_out = power;
      m_window ^= crc.MulByte(crc.InByte(m_bytes[e + m_step - 1 - j]), power);
      power = crc.Unstep(power);
    }
    m_windowAt = k;
  }

  // S(next), then on.
  Register NextStartKey() {
    const Register key = Sum() ^ m_initialTerm;
    m_initialTerm = m_crc.Unstep(m_initialTerm);
    ++m_next;
    return key;
  }
  // E(next - 1), then on; next must be at least 1.
  Register NextEndKey() {
    const Register sum = Sum();
    const Register key = sum ^ (m_target.bStored ? StoredTerm(m_next - 1) : m_targetTerm);
    m_targetTerm = m_crc.Unstep(m_targetTerm);
    ++m_next;
    return key;
  }
  // What each chain of the positions so far took (chain k mod step for the reversed form, one
  // chain otherwise).
  const std::vector<Register>& Sums() const { return m_sums; }

 private:
  // Adds the element position m_next takes to its chain, and returns the chain's sum.
  Register Sum() {
    const size_t k = m_next;
    if (!m_reversed) {
      if (k >= 1) {
        m_sums[0] ^= m_crc.MulByte(m_crc.InByte(m_bytes[k - 1]), m_in);
        m_in = m_crc.Unstep(m_in);
      }
      return m_sums[0];
    }
    Register& sum = m_sums[k % m_step];
    if (k >= m_step) {
      if (k > m_windowAt) {
        // W(e - 1) to W(e), e = k - s.
        const size_t e = k - m_step;
        m_window = m_crc.Unstep(m_crc.Unstep(m_window ^ m_crc.MulByte(m_crc.InByte(m_bytes[e - 1]), m_out))) ^
                   m_crc.MulByte(m_crc.InByte(m_bytes[e + m_step - 1]), m_in);
        m_out = m_crc.Unstep(m_out);
        m_in = m_crc.Unstep(m_in);
        m_windowAt = k;
      }
      sum ^= m_window;
    }
    return sum;
  }
  // A^-(b+1) of the register the value after b stands for, by Horner over its bytes, with
  // m_targetTerm = x^(W - 8 bytes - 8 - 8b).
  Register StoredTerm(size_t b) const {
    const int n = m_crc.Parameters().Bytes();
    const Register wanted = m_crc.ReflectedRegisterOf(LoadRegister<Register>(&m_bytes[b + 1], n, m_target.bBigEndian));
    Register acc = 0;
    for (int j = 0; j < n; ++j)
      acc = m_crc.ZeroStep(acc) ^ m_crc.MulByte(static_cast<uint8_t>(wanted >> (8 * j)), m_targetTerm);
    return acc;
  }

  const Crc& m_crc;
  std::span<const uint8_t> m_bytes;
  CrcWordTarget<Register> m_target;
  size_t m_step;
  bool m_reversed;
  size_t m_next;
  std::vector<Register> m_sums;
  Register m_initialTerm;
  Register m_targetTerm;  // fixed: A^-(b+1) T; stored: the Horner factor of the next end
  Register m_in = 0;      // the power of the byte that enters next
  Register m_out = 0;     // reversed: the power of the byte that leaves next
  Register m_window = 0;  // reversed: the word term that position m_windowAt adds
  size_t m_windowAt = 0;
};

template <class Crc>
class CrcWordSpanFinder {
 public:
  using Register = typename CrcWordKeyStream<Crc>::Register;

  // The spans a..b of whole words with b < ends, where ends is bytes.size() less the stored
  // value's bytes (or bytes.size()). The model must be Invertible(). Throws std::bad_alloc when
  // the join's memory cannot be had. bytes and crc must outlive the finder. Keys, join build and
  // resolution on threads threads (0: one per core); the matches come on the calling thread.
  CrcWordSpanFinder(const Crc& crc, const WordOptions& words, std::span<const uint8_t> bytes,
                    const CrcWordTarget<Register>& target, const span::JoinShape& shape, unsigned threads = 1,
                    span::WorkerPool::Interrupt interrupt = {})
      : m_crc(crc),
        m_words(words),
        m_bytes(bytes),
        m_target(target),
        m_step(static_cast<size_t>(words.bytes)),
        m_chains(ReversesWords(crc.Parameters().refin, words) ? m_step : 1),
        m_ends(Ends(crc, bytes.size(), target)),
        m_block(shape.StartsPerBlock(std::max<size_t>(m_ends, 1), 4)),
        m_keyChunk(shape.KeyChunk()),
        m_wide(crc.Parameters().width > 32),
        m_fullEnds(m_wide ? m_ends : 0),
        m_join(m_ends, JoinBits(crc.Parameters().width), m_block, shape, threads, std::move(interrupt),
               [this](uint32_t* keys, span::WorkerPool& pool) { EndKeys(keys, pool); }),
        m_keys(new Register[m_block]),
        m_folded(new uint32_t[m_block]),
        m_carry(m_chains, Register{0}) {}

  // onMatch(a, b) for the spans in ascending a, and for each a in ascending b; afterStart(a)
  // after each a's spans, which ends the search when it returns true.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    const int storedBytes = m_crc.Parameters().Bytes();
    const Register mask = m_crc.Parameters().Mask();
    for (size_t first = 0; first < m_ends; first += m_block) {
      const size_t m = std::min(m_block, m_ends - first);
      StartKeys(first, m);
      m_join.Resolve(first, {m_folded.get(), m});
      for (size_t j = 0; j < m; ++j) {
        const size_t a = first + j;
        if (m_join.HasMatch(j)) {
          m_join.ForEachMatch(j, [&](size_t b) {
            if ((b + 1 - a) % m_step != 0) return;
            if (m_wide && m_fullEnds[b] != m_keys[j]) return;
            // A stored value wider than the model is no CRC of it, whatever its low bits say.
            if (m_target.bStored && LoadRegister<Register>(&m_bytes[b + 1], storedBytes, m_target.bBigEndian) > mask)
              return;
            onMatch(a, b);
          });
        }
        if (afterStart(a)) return;
      }
    }
  }

 private:
  static size_t Ends(const Crc& crc, size_t n, const CrcWordTarget<Register>& target) {
    if (!target.bStored) return n;
    const auto stored = static_cast<size_t>(crc.Parameters().Bytes());
    return n > stored ? n - stored : 0;
  }
  static int JoinBits(int width) { return width <= 8 ? 8 : width <= 16 ? 16 : 32; }
  // Linear, so a folded key takes a carry folded too.
  static uint32_t Fold(Register key) {
    uint32_t folded = 0;
    for (size_t i = 0; i < sizeof(Register); i += 4) folded ^= static_cast<uint32_t>(key >> (8 * i));
    return folded;
  }
  uint32_t Chain(size_t position) const { return static_cast<uint32_t>(position % m_step) * 0x9E3779B9u; }

  // The keys of positions from .. from + count - 1 on the pool: key(k, i, K) takes position
  // k's key K (i = k - from), add(i, carry) adds its chain's carry.
  template <class Key, class Add>
  void Keys(span::WorkerPool& pool, size_t from, size_t count, bool ends, std::vector<Register>& carry, const Key& key,
            const Add& add) {
    ChainPrefix<Register>(
        pool, count, m_keyChunk, m_chains, std::span<Register>(carry),
        [&](size_t i0, size_t i1, Register* sums) {
          CrcWordKeyStream<Crc> stream(m_crc, m_words, m_bytes, m_target, from + i0);
          for (size_t i = i0; i < i1; ++i) key(i, ends ? stream.NextEndKey() : stream.NextStartKey());
          // The stream's chains are numbered by position; the carry's too.
          for (size_t r = 0; r < m_chains; ++r) sums[r] = stream.Sums()[r];
        },
        [&](size_t i0, size_t i1, const Register* before) {
          for (size_t i = i0; i < i1; ++i) add(i, before[(from + i) % m_chains]);
        },
        [](Register x, Register y) { return x ^ y; });
  }

  // E(0) .. E(ends - 1): positions 1 .. ends, folded into keys and whole into m_fullEnds.
  void EndKeys(uint32_t* keys, span::WorkerPool& pool) {
    std::vector<Register> carry(m_chains, Register{0});
    // Position 0 adds nothing to any chain: the carry into position 1 starts at 0.
    Keys(
        pool, 1, m_ends, true, carry,
        [&](size_t i, Register key) {
          if (m_wide) m_fullEnds[i] = key;
          keys[i] = Fold(key) ^ Chain(i + 1);
        },
        [&](size_t i, Register before) {
          if (m_wide) m_fullEnds[i] ^= before;
          keys[i] ^= Fold(before);
        });
  }

  // S(first) .. S(first + m - 1) into m_keys and m_folded, taking the chains' carry at first
  // and leaving the one at first + m.
  void StartKeys(size_t first, size_t m) {
    Keys(
        m_join.Pool(), first, m, false, m_carry,
        [&](size_t j, Register key) {
          m_keys[j] = key;
          m_folded[j] = Fold(key) ^ Chain(first + j);
        },
        [&](size_t j, Register before) {
          m_keys[j] ^= before;
          m_folded[j] ^= Fold(before);
        });
  }

  const Crc& m_crc;
  WordOptions m_words;
  std::span<const uint8_t> m_bytes;
  CrcWordTarget<Register> m_target;
  size_t m_step;
  size_t m_chains;  // the chains the key sums run along: the word size when words are reversed, else 1
  size_t m_ends;
  size_t m_block;
  size_t m_keyChunk;
  bool m_wide;
  std::vector<Register> m_fullEnds;  // past 32 bits: the end keys whole
  span::PrecomputedJoin m_join;
  std::unique_ptr<Register[]> m_keys;    // a block's start keys
  std::unique_ptr<uint32_t[]> m_folded;  // and as the join compares them
  std::vector<Register> m_carry;         // the chains' sums at the next block's first start
};

}  // namespace model
