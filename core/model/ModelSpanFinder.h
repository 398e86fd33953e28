// FindCrcSpans's and CountCrcSpans's finder. The key equation of span/CrcSpanSearch.h, on the
// reflected register of ModelCrc.h: with Y(k) = A^-k P(k-1) (P the register after bytes 0..k-1
// from zero),
//   start key S(a) = Y(a) ^ A^-a I,   end key E(b) = Y(b+1) ^ A^-(b+1) T(b),
// and the span a..b has register T(b) exactly when S(a) = E(b). The targets are the model's
// raw register of the CRC wanted (reflection and xorout undone), so any model goes through the
// same join. A fixed target's term is a chain of inverse steps; a value stored after the span
// is multiplied by x^-8(b+1) byte by byte (Horner, one table step and one byte product a byte).
// The join compares keys whole, 8, 16, 32 or 64 bits, so its matches need no check. Y(k) is a
// running XOR, so the keys come in chunks on the join's threads (span/ChunkedXorPrefix.h): a
// chunk's powers x^(W-8-8k) and terms start at A^-k0 of the first ones, by squaring.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "model/ModelCrc.h"
#include "model/ModelSpans.h"
#include "span/ChunkedXorPrefix.h"
#include "span/CrcSpanSearch.h"
#include "span/JoinShape.h"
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

// The spans a..b with b < ends, where ends is bytes.size() less the stored value's bytes (or
// bytes.size()); the model must be Invertible(). bytes and crc must outlive the finder. The keys
// are computed, the join built and resolved on threads threads (0: one per usable CPU); the
// matches come on the calling thread. interrupt, when given, is asked about every 20 ms while
// the finder works (computing keys, building its join, resolving a block), with the share of
// the work done; true ends the work: Abandoned, out of the constructor, Run or Count.
class ModelSpanFinder {
 public:
  // Throws std::bad_alloc when the join's memory cannot be had.
  ModelSpanFinder(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target,
                  const span::JoinShape& shape, unsigned threads = 1, span::WorkerPool::Interrupt interrupt = {})
      : m_crc(crc),
        m_bytes(bytes),
        m_target(target),
        m_ends(Ends(crc, bytes.size(), target)),
        m_block(Block(crc.Parameters().width, m_ends, shape)),
        m_keyChunk(shape.KeyChunk()),
        m_pool(threads, m_ends, std::move(interrupt)) {
    m_pool.SetOnInterrupt([] { return true; });
    const span::JoinPlan plan = Plan(crc.Parameters().width, m_ends, m_block, m_pool.Threads(), shape);
    if (plan.keys.keyBits == 64) {
      Build(m_wide.emplace(plan));
    } else {
      Build(m_narrow.emplace(plan));
    }
  }

  // The bytes a finder allocates at most for n bytes on threads threads (0: as the finder takes them).
  static uint64_t BytesNeeded(int width, bool stored, size_t n, unsigned threads, const span::JoinShape& shape = {}) {
    const size_t ends = stored ? (n > size_t(width + 7) / 8 ? n - size_t(width + 7) / 8 : 0) : n;
    const size_t used = span::WorkerPool::ThreadsFor(threads, ends);
    const size_t block = Block(width, ends, shape);
    const span::JoinPlan plan = Plan(width, ends, block, used, shape);
    span::JoinScratch scratch;
    scratch.Plan(plan, used);
    // While building: the end keys; after it, the probes and a block's start keys.
    const uint64_t building = uint64_t{ends} * 8 + scratch.BuildBytes();
    const uint64_t resolving =
        scratch.Bytes() - scratch.BuildBytes() + uint64_t{block} * 8 + span::RunSlotsBytes(plan, used);
    return plan.OwnBytes() + std::max(building, resolving + scratch.BuildBytes());
  }

  // onMatch(a, b) for the spans in ascending a, and for each a in ascending b; afterStart(a)
  // after each a's spans, which ends the search when it returns true.
  template <class OnMatch, class AfterStart>
  void Run(OnMatch&& onMatch, AfterStart&& afterStart) {
    WithJoin([&](auto& join) {
      uint64_t y = 0;  // Y(first) of the block resolved next
      span::PipelineBlocks(
          m_pool, m_ends, m_block,
          [&](size_t first, size_t m, size_t slot) { y = ResolveBlock(join, first, m, y, &m_runs[slot]); },
          [&](size_t first, size_t m, size_t slot) {
            return span::WalkSpans(join, m_runs[slot], first, m, onMatch, afterStart);
          },
          [](size_t) {});
    });
  }

  // The number of spans Run would report, without enumerating them: stopAt(starts) is asked
  // with the starts counted so far after each block but the last and about every 20 ms; true
  // ends the count there (as does the interrupt), at the last block counted whole.
  template <class StopAt>
  span::SpanCount Count(StopAt&& stopAt) {
    return WithJoin([&](auto& join) {
      uint64_t y = 0;
      return span::CountSpans(m_pool, m_ends, m_block, stopAt, [&](size_t first, size_t m) {
        uint64_t count = 0;
        y = ResolveBlock(join, first, m, y, nullptr, &count);
        return count;
      });
    });
  }

 private:
  static size_t Ends(const ModelCrc& crc, size_t n, const SpanTarget& target) {
    if (!target.bStored) return n;
    const size_t stored = static_cast<size_t>(crc.Parameters().Bytes());
    return n > stored ? n - stored : 0;
  }
  // Blocks of a quarter of the starts, or of a sixty-fourth for direct joins (keys of 16 bits or
  // fewer), whose blocks cost no pass over the entries.
  static size_t Block(int width, size_t ends, const span::JoinShape& shape) {
    return shape.StartsPerBlock(std::max<size_t>(ends, 1), KeyBits(width) <= 16 ? 64 : 4);
  }
  static int KeyBits(int width) { return width <= 8 ? 8 : width <= 16 ? 16 : width <= 32 ? 32 : 64; }
  static span::JoinPlan Plan(int width, size_t ends, size_t block, size_t threads, const span::JoinShape& shape) {
    const int bits = KeyBits(width);
    // 64-bit keys' entries (12 bytes) leave room for the smaller filters alone.
    const span::JoinKeys keys{ends, ends, std::max<size_t>(ends, 1), bits, bits, 1, 0, false, bits == 64 ? 32u : 64u};
    return span::JoinPlan::For(keys, block, threads, shape);
  }
  template <class F>
  decltype(auto) WithJoin(F&& f) {
    if (m_wide) return f(*m_wide);
    return f(*m_narrow);
  }

  // The end keys, then the join over them: each entry's key is E(b), but a stored value wider
  // than the model is no CRC of it, whatever its low bits say, so its span has no entry.
  template <class Join>
  void Build(Join& join) {
    span::JoinScratch& scratch = m_scratch;
    scratch.Plan(join.Plan(), m_pool.Threads());
    scratch.AllocateBuild();
    {
      span::Array<uint64_t> keys = span::Allocate<uint64_t>(std::max<size_t>(m_ends, 1));
      m_pool.SetPhase(0, 0.3);
      EndKeys(keys.get());
      m_pool.SetPhase(0.3, 0.5);
      const int storedBytes = m_crc.Parameters().Bytes();
      const uint64_t mask = m_crc.Parameters().Mask();
      const uint64_t* held = keys.get();
      join.Build(
          [&](size_t k0, size_t k1, size_t, auto visit) {
            for (size_t k = k0; k < k1; ++k) {
              if (m_target.bStored && LoadWord(&m_bytes[k + 1], storedBytes, m_target.bBigEndian) > mask) continue;
              visit(k, held[k], 0u);
            }
          },
          scratch, m_pool);
    }
    scratch.AllocateProbes();
    m_startKeys = span::Allocate<uint64_t>(m_block);
    m_runs = span::AllocateRunSlots(join.Plan(), m_pool.Threads());
  }

  // E(0) .. E(m_ends - 1) into keys.
  void EndKeys(uint64_t* keys) {
    span::ChunkedXorPrefix<uint64_t>(
        m_pool, m_ends, m_keyChunk, 0,
        [&](size_t k0, size_t k1) {
          ModelKeyStream stream(m_crc, m_bytes, m_target, k0);
          for (size_t k = k0; k < k1; ++k) keys[k] = stream.NextEndKey();
          return stream.Sum();
        },
        [&](size_t k0, size_t k1, uint64_t before) {
          for (size_t k = k0; k < k1; ++k) keys[k] ^= before;
        });
  }

  // The start keys S(first) .. S(first + m - 1), given y = Y(first), and the block resolved into
  // runs (or, without them, its matches counted into *count); returns Y(first + m).
  template <class Join>
  uint64_t ResolveBlock(Join& join, size_t first, size_t m, uint64_t y, span::BlockRuns* runs,
                        uint64_t* count = nullptr) {
    auto share = [&](size_t a) { return 0.5 + 0.5 * static_cast<double>(a) / static_cast<double>(m_ends); };
    m_pool.SetPhase(share(first), share(first + m));
    m_pool.NarrowPhase(0, 0.3);
    uint64_t* keys = m_startKeys.get();
    const uint64_t next = span::ChunkedXorPrefix<uint64_t>(
        m_pool, m, m_keyChunk, y,
        [&](size_t j0, size_t j1) {
          ModelKeyStream stream(m_crc, m_bytes, m_target, first + j0);
          for (size_t j = j0; j < j1; ++j) keys[j] = stream.NextStartKey();
          return stream.Sum();
        },
        [&](size_t j0, size_t j1, uint64_t before) {
          for (size_t j = j0; j < j1; ++j) keys[j] ^= before;
        });
    m_pool.SetPhase(share(first), share(first + m));
    m_pool.NarrowPhase(0.3, 1);
    auto startKeys = [keys](size_t j0, size_t j1, auto visit) {
      for (size_t j = j0; j < j1; ++j) visit(j, keys[j], 0u);
    };
    if (runs == nullptr) {
      *count = join.CountBlock(first, m, m_scratch, m_pool, startKeys);
    } else {
      join.Resolve(first, m, m_scratch, m_pool, startKeys, *runs);
    }
    return next;
  }

  const ModelCrc& m_crc;
  std::span<const uint8_t> m_bytes;
  SpanTarget m_target;
  size_t m_ends;
  size_t m_block;
  size_t m_keyChunk;
  span::WorkerPool m_pool;
  std::optional<span::PrefixJoin> m_narrow;    // keys of up to 32 bits
  std::optional<span::WidePrefixJoin> m_wide;  // and up to 64
  span::JoinScratch m_scratch;
  span::Array<uint64_t> m_startKeys;      // a block's
  std::array<span::BlockRuns, 2> m_runs;  // the block written, and the next one resolved meanwhile
};

}  // namespace model
