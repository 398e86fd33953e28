// FindCrcSpans's finder. The key equation of span/CrcSpanSearch.h, on the reflected register of ModelCrc.h: with
// Y(k) = A^-k P(k-1) (P the register after bytes 0..k-1 from zero),
//   start key S(a) = Y(a) ^ A^-a I,   end key E(b) = Y(b+1) ^ A^-(b+1) T(b),
// and the span a..b has register T(b) exactly when S(a) = E(b). The targets are the model's
// raw register of the CRC wanted (reflection and xorout undone), so any model goes through the
// same join. A fixed target's term is a chain of inverse steps; a value stored after the span
// is multiplied by x^-8(b+1) byte by byte (Horner, one table step and one byte product a byte).
// Keys past 32 bits are folded to 32 for the join and compared whole after it. Y(k) is a running
// XOR, so the keys come in chunks on the join's threads (span/ChunkedXorPrefix.h): a chunk's
// powers x^(W-8-8k) and terms start at A^-k0 of the first ones, by squaring.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/ModelCrc.h"
#include "model/ModelSpans.h"
#include "span/ChunkedXorPrefix.h"
#include "span/JoinShape.h"
#include "span/PrecomputedJoin.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"

namespace model {

// The join's keys in position order from a position first on: the end keys E(first), ... or the
// start keys S(first), ..., each short of the running sum of the bytes before first, Y(first),
// which the caller adds.
class ModelKeyStream {
 public:
  ModelKeyStream(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target, size_t first)
      : m_crc(crc), m_bytes(bytes), m_target(target), m_next(first) {
    const int w = crc.Parameters().width;
    const uint64_t back = crc.Unstep(crc.XPow(0), first);  // A^-first, by which every term is behind
    m_h = crc.Mul(crc.XPow(w - 8), back);
    m_initialTerm = crc.Mul(crc.ReflectedInitial(), back);
    m_targetTerm = crc.Mul(target.bStored ? crc.XPow(w - 8 * crc.Parameters().Bytes() - 8)
                                          : crc.Unstep(crc.ReflectedRegisterOf(target.qwCrc)),
                           back);
  }

  // E(first), E(first + 1), ... in turn.
  uint64_t NextEndKey() {
    const size_t b = m_next;
    Advance();
    const uint64_t term = m_target.bStored ? StoredTerm(b) : m_targetTerm;
    m_targetTerm = m_crc.Unstep(m_targetTerm);
    return m_y ^ term;
  }

  // S(first), S(first + 1), ... in turn.
  uint64_t NextStartKey() {
    const uint64_t s = m_y ^ m_initialTerm;
    Advance();
    m_initialTerm = m_crc.Unstep(m_initialTerm);
    return s;
  }

  // The bytes' share of Y at the next position: Y(next) ^ Y(first).
  uint64_t Sum() const { return m_y; }

 private:
  // Y(k) to Y(k+1) with byte k.
  void Advance() {
    m_y ^= m_crc.MulByte(m_crc.InByte(m_bytes[m_next++]), m_h);
    m_h = m_crc.Unstep(m_h);
  }
  // A^-(b+1) of the register the value after b stands for: Horner over its bytes, with
  // m_targetTerm = x^(W - 8 * bytes - 8 - 8b).
  uint64_t StoredTerm(size_t b) const {
    const int n = m_crc.Parameters().Bytes();
    const uint64_t wanted = m_crc.ReflectedRegisterOf(LoadWord(m_bytes.data() + b + 1, n, m_target.bBigEndian));
    uint64_t acc = 0;
    for (int j = 0; j < n; ++j)
      acc = m_crc.ZeroStep(acc) ^ m_crc.MulByte(static_cast<uint8_t>(wanted >> (8 * j)), m_targetTerm);
    return acc;
  }

  const ModelCrc& m_crc;
  std::span<const uint8_t> m_bytes;
  SpanTarget m_target;
  size_t m_next;
  uint64_t m_y = 0;
  uint64_t m_h;            // x^(W-8-8k): where byte k's polynomial stands
  uint64_t m_initialTerm;  // A^-a I for the next start key
  uint64_t m_targetTerm;   // fixed: A^-(b+1) T; stored: the Horner factor of the next end
};

class ModelSpanFinder {
 public:
  // The spans a..b with b < ends, where ends is bytes.size() less the stored value's bytes
  // (or bytes.size()). Throws std::bad_alloc when the join's memory cannot be had; the model
  // must be Invertible(). bytes and crc must outlive the finder. The keys are computed, the
  // join built and resolved on threads threads (0: one per core); the matches come on the
  // calling thread.
  ModelSpanFinder(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target,
                  const span::JoinShape& shape, unsigned threads = 1, span::WorkerPool::Interrupt interrupt = {})
      : m_crc(crc),
        m_bytes(bytes),
        m_target(target),
        m_ends(Ends(crc, bytes.size(), target)),
        m_block(shape.StartsPerBlock(std::max<size_t>(m_ends, 1))),
        m_keyChunk(shape.KeyChunk()),
        m_wide(crc.Parameters().width > 32),
        m_fullEnds(m_wide ? m_ends : 0),
        m_join(m_ends, JoinBits(crc.Parameters().width), m_block, shape, threads, std::move(interrupt),
               [this](uint32_t* keys, span::WorkerPool& pool) { EndKeys(keys, pool); }),
        m_keys(new uint64_t[m_block]),
        m_folded(new uint32_t[m_block]) {}

  // onMatch(a, b) for the spans in ascending a, and for each a in ascending b; afterStart(a)
  // after each a's spans, which ends the search when it returns true.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    const int storedBytes = m_crc.Parameters().Bytes();
    const uint64_t mask = m_crc.Parameters().Mask();
    uint64_t y = 0;  // Y(first)
    for (size_t first = 0; first < m_ends; first += m_block) {
      const size_t m = std::min(m_block, m_ends - first);
      y = StartKeys(first, m, y);
      const std::span<const span::StartRun> runs = m_join.Resolve(static_cast<uint32_t>(first), {m_folded.get(), m});
      auto run = runs.begin();
      for (size_t j = 0; j < m; ++j) {
        if (run != runs.end() && run->start == j) {
          m_join.ForEachMatch(*run, [&](const span::JoinEntry& e) {
            if (m_wide && m_fullEnds[e.pos] != m_keys[j]) return;
            // A stored value wider than the model is no CRC of it, whatever its low bits say.
            if (m_target.bStored && LoadWord(&m_bytes[e.pos + 1], storedBytes, m_target.bBigEndian) > mask) return;
            onMatch(first + j, size_t{e.pos});
          });
          ++run;
        }
        if (afterStart(first + j)) return;
      }
    }
  }

 private:
  static size_t Ends(const ModelCrc& crc, size_t n, const SpanTarget& target) {
    if (!target.bStored) return n;
    const size_t stored = static_cast<size_t>(crc.Parameters().Bytes());
    return n > stored ? n - stored : 0;
  }
  static int JoinBits(int width) { return width <= 8 ? 8 : width <= 16 ? 16 : 32; }
  // Linear, so a folded key takes a sum added to the whole one folded too.
  static uint32_t Fold(uint64_t key) { return static_cast<uint32_t>(key ^ (key >> 32)); }

  // E(0) .. E(m_ends - 1), folded into keys and whole into m_fullEnds.
  void EndKeys(uint32_t* keys, span::WorkerPool& pool) {
    span::ChunkedXorPrefix<uint64_t>(
        pool, m_ends, m_keyChunk, 0,
        [&](size_t k0, size_t k1) {
          ModelKeyStream stream(m_crc, m_bytes, m_target, k0);
          for (size_t k = k0; k < k1; ++k) {
            const uint64_t key = stream.NextEndKey();
            if (m_wide) m_fullEnds[k] = key;
            keys[k] = Fold(key);
          }
          return stream.Sum();
        },
        [&](size_t k0, size_t k1, uint64_t before) {
          if (m_wide) {
            for (size_t k = k0; k < k1; ++k) m_fullEnds[k] ^= before;
          }
          for (size_t k = k0; k < k1; ++k) keys[k] ^= Fold(before);
        });
  }

  // S(first) .. S(first + m - 1) into m_keys and m_folded, given y = Y(first); returns Y(first + m).
  uint64_t StartKeys(size_t first, size_t m, uint64_t y) {
    return span::ChunkedXorPrefix<uint64_t>(
        m_join.Pool(), m, m_keyChunk, y,
        [&](size_t j0, size_t j1) {
          ModelKeyStream stream(m_crc, m_bytes, m_target, first + j0);
          for (size_t j = j0; j < j1; ++j) {
            m_keys[j] = stream.NextStartKey();
            m_folded[j] = Fold(m_keys[j]);
          }
          return stream.Sum();
        },
        [&](size_t j0, size_t j1, uint64_t before) {
          for (size_t j = j0; j < j1; ++j) {
            m_keys[j] ^= before;
            m_folded[j] ^= Fold(before);
          }
        });
  }

  const ModelCrc& m_crc;
  std::span<const uint8_t> m_bytes;
  SpanTarget m_target;
  size_t m_ends;
  size_t m_block;
  size_t m_keyChunk;
  bool m_wide;
  std::vector<uint64_t> m_fullEnds;  // past 32 bits: the end keys whole
  span::PrecomputedJoin m_join;
  std::unique_ptr<uint64_t[]> m_keys;    // a block's start keys
  std::unique_ptr<uint32_t[]> m_folded;  // and as the join compares them
};

}  // namespace model
