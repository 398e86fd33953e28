// Every span match of the sum tool's brute-force scan in O(n + matches), by prefix sums, and
// their number in O(n log n) without them.
//
// A width's elements are read at start index i from element i on (the dialogs' start index:
// elements at byte positions w*i, w*(i+1), ...) or, strictly, from every byte position a
// (elements at a, a + w, ...). Either way each element u belongs to one chain of elements
// (one chain a width; in strict mode w, by position mod w), and with P(u) the sum (or XOR) of
// its chain's elements before it, the accumulator of the pass that starts at u after element v
// is, modulo 2^8, 2^16 or 2^32,
//   Add: I + K(v) - P(u),   Subtract: I - (K(v) - P(u)),   XOR: I ^ K(v) ^ P(u),
// with K(v) = P(v) + element v, so it equals the target T exactly when the end key K(v) equals
// the start key
//   Add: P(u) - I + T,   Subtract: P(u) + I - T,   XOR: P(u) ^ I ^ T
// in the test's bits. One join per width, over the end keys with their chains as classes,
// compares the fewest bits among the tests the target's guards allow (8 for BYTE, else 16 for
// WORD, else 32): every entry it yields is then a match line of that test, and the wider tests
// are read from the rest of its key, kept with it, so the lines of an element come out as BYTE,
// WORD, DWORD. Counting takes the 32-bit joins for DWORD and, for BYTE and WORD, one sweep a
// width over the starts with a table of the end keys not yet passed.
// The running sums are not kept (an array per width would take the scan past 24 bytes a range
// byte): a first pass on the worker threads keeps them every 4096 elements, and each pass that
// needs keys (the build's two, the start keys) sums from the checkpoint before its chunk.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "SumOperation.h"
#include "span/Allocate.h"
#include "span/CrcSpanSearch.h"
#include "span/JoinShape.h"
#include "span/PrefixJoin.h"
#include "span/WorkerPool.h"
#include "sum/SumElements.h"
#include "sum/SumTests.h"

namespace span {

enum class SumTest { Byte, Word, Dword };

// Where a width's passes start: at the dialogs' start indices, or at every byte position.
enum class SumStarts { Dialog, Strict };

// What a finder is built for: its matches, or their number.
enum class SumPurpose { Enumerate, Count };

// The elements of one width as the scan reads them, and their chains.
struct SumSequence {
  std::span<const uint8_t> bytes;
  unsigned width;
  bool strict;
  bool bXor;

  // Elements: one at each start index, or at each byte position.
  size_t Count() const { return strict ? bytes.size() : sum::ElementCount(bytes, width); }
  unsigned Chains() const { return strict ? width : 1; }
  uint64_t Position(size_t u) const { return strict ? u : uint64_t{width} * u; }
  unsigned ChainOf(size_t u) const { return strict ? static_cast<unsigned>(u & (width - 1)) : 0; }
  // Element u, little-endian, positions past the range read as 0.
  uint32_t Element(size_t u) const {
    const uint64_t x = Position(u);
    if (x + width > bytes.size()) {
      uint32_t v = 0;
      for (uint64_t p = bytes.size(); p-- > x;) v = v << 8 | bytes[p];
      return v;
    }
    const uint8_t* p = bytes.data() + x;
    if (width == 1) return p[0];
    if (width == 2) return uint32_t{p[0]} | uint32_t{p[1]} << 8;
    uint32_t v;
    std::memcpy(&v, p, 4);  // little-endian hosts only: the x86 and ARM builds
    return v;
  }
  uint32_t Accumulate(uint32_t prefix, uint32_t element) const { return bXor ? prefix ^ element : prefix + element; }
};

class SumSpanFinder {
 public:
  // Allocates everything the search needs (BytesNeeded), then builds the joins on the pool's
  // threads. Throws std::bad_alloc, before any work, when that memory cannot be had;
  // Abandoned as the pool does. bytes must outlive the finder.
  SumSpanFinder(std::span<const uint8_t> bytes, SumOperation operation, uint32_t initial, uint32_t target,
                SumStarts starts, SumPurpose purpose, const JoinShape& shape, WorkerPool& pool)
      : m_bytes(bytes),
        m_operation(operation),
        m_initial(initial),
        m_target(target),
        m_byteGuard(sum::ByteTested(target)),
        m_wordGuard(sum::WordTested(target)),
        m_strict(starts == SumStarts::Strict),
        m_purpose(purpose),
        m_bits(JoinBits(target, purpose)),
        m_block(Block(bytes.size(), starts, m_bits, shape)) {
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      const SumSequence seq = Sequence(w);
      const size_t count = seq.Count();
      m_joins[w].emplace(Plan(seq, m_bits, m_block, pool.Threads(), shape));
      m_checkpoints[w] = Allocate<uint32_t>((count + kCheckpoint - 1) / kCheckpoint * seq.Chains());
      m_scratch.Plan(m_joins[w]->Plan(), pool.Threads());
      if (purpose == SumPurpose::Count) {
        for (const int bits : {8, 16}) {
          if ((bits == 8 ? m_byteGuard : m_wordGuard)) {
            m_sweeps[w][bits / 16] = Allocate<uint32_t>(seq.Chains() << bits, true);
          }
        }
      }
    }
    m_scratch.Allocate();
    m_chunkTotals = Allocate<uint32_t>((bytes.size() + kKeyChunk - 1) / kKeyChunk * 4);
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      const double begin = kBuilt * static_cast<double>(w) / 3, end = kBuilt * static_cast<double>(w + 1) / 3;
      pool.SetPhase(begin, begin + (end - begin) / 8);
      ComputeCheckpoints(w, pool);
      pool.SetPhase(begin + (end - begin) / 8, end);
      const SumSequence seq = Sequence(w);
      m_joins[w]->Build(
          [&](size_t u0, size_t u1, size_t, auto visit) {
            ForEachKey(seq, w, u0, u1, [&](size_t u, uint32_t prefix, uint32_t element, unsigned chain) {
              visit(u, seq.Accumulate(prefix, element), chain);
            });
          },
          m_scratch, pool);
    }
  }

  // The bytes a finder allocates for n bytes on threads threads.
  static uint64_t BytesNeeded(size_t n, size_t threads, uint32_t target, SumStarts starts, SumPurpose purpose,
                              const JoinShape& shape = {}) {
    const int bits = JoinBits(target, purpose);
    const size_t block = Block(n, starts, bits, shape);
    JoinScratch scratch;
    uint64_t bytes = (n + kKeyChunk - 1) / kKeyChunk * 16;
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      const SumSequence seq{
          {static_cast<const uint8_t*>(nullptr), n}, sum::kWidths[w], starts == SumStarts::Strict, false};
      const JoinPlan plan = Plan(seq, bits, block, threads, shape);
      scratch.Plan(plan, threads);
      bytes += plan.OwnBytes() + (seq.Count() + kCheckpoint - 1) / kCheckpoint * seq.Chains() * 4;
      if (purpose == SumPurpose::Count) {
        if (sum::ByteTested(target)) bytes += (seq.Chains() << 8) * 4;
        if (sum::WordTested(target)) bytes += (seq.Chains() << 16) * 4;
      }
    }
    return bytes + scratch.Bytes();
  }

  // For each start (the dialogs' start index, or the byte position) u = 0 .. L: onMatch(width,
  // test, start, element) for every test that holds after an element (ascending) of the width-1
  // pass from u, then of width 2 and of width 4, as the scan's passes test them; start and
  // element are the byte positions of the pass's first element and of the element. Between two
  // starts comes afterStart(u); when it returns true the search ends there. Between starts it may
  // ask the pool's hook (Tick); Abandoned leaves it as it leaves the pool.
  template <class OnMatch, class AfterStart>
  void Run(WorkerPool& pool, OnMatch&& onMatch, AfterStart&& afterStart) {
    const size_t n = m_bytes.size();
    // Narrow joins: each start's key, for the wider tests, from running sums a width and chain.
    std::array<std::array<uint32_t, 4>, 3> prefix{};
    for (size_t first = 0; first < n; first += m_block) {
      const size_t m = std::min(m_block, n - first);
      pool.SetPhase(Share(first), Share(first + m));
      for (size_t w = 0; w < sum::kWidths.size(); ++w) {
        // A block's share of the work: the first half its resolution, the second its lines.
        pool.NarrowPhase(static_cast<double>(w) / 6, static_cast<double>(w + 1) / 6);
        if (const size_t resolved = Resolved(w, first, m)) {
          m_joins[w]->Resolve(first, resolved, m_scratch, pool, StartKeys(w, first));
        }
      }
      for (size_t j = 0; j < m; ++j) {
        const size_t u = first + j;
        for (size_t w = 0; w < sum::kWidths.size(); ++w) {
          const SumSequence seq = Sequence(w);
          if (u >= seq.Count()) continue;
          const unsigned chain = seq.ChainOf(u);
          const uint32_t q = StartKey(prefix[w][chain]);
          if (m_bits != 32) prefix[w][chain] = seq.Accumulate(prefix[w][chain], seq.Element(u));
          const unsigned width = sum::kWidths[w];
          const uint64_t start = seq.Position(u);
          m_joins[w]->ForEachMatch(j, [&](uint64_t v, uint64_t payload) {
            const uint64_t element = seq.Position(v);
            if (m_bits == 32) {
              onMatch(width, SumTest::Dword, start, element);
              return;
            }
            const uint32_t mask = m_bits == 8 ? 0xFFu : 0xFFFFu;
            const uint32_t acc = AccumulatorFor(static_cast<uint32_t>(payload << m_bits) | (q & mask), q);
            if (m_byteGuard) onMatch(width, SumTest::Byte, start, element);
            if (m_wordGuard && (acc & 0xFFFF) == (m_target & 0xFFFF)) onMatch(width, SumTest::Word, start, element);
            if (acc == m_target) onMatch(width, SumTest::Dword, start, element);
          });
        }
        if (u + 1 < n && afterStart(u)) return;
        if (j % 4096 == 4095) pool.Tick(0.5 + 0.5 * static_cast<double>(j + 1) / static_cast<double>(m));
      }
    }
  }

  // The number of matches Run would report, without enumerating them (CountSpans); the finder
  // must have been built for counting.
  template <class StopAt>
  SpanCount Count(WorkerPool& pool, StopAt&& stopAt) {
    std::array<std::array<uint32_t, 4>, 3> prefix{};
    for (size_t w = 0; w < sum::kWidths.size(); ++w) FillSweeps(w);
    return CountSpans(pool, m_bytes.size(), m_block, stopAt, [&](size_t first, size_t m) {
      pool.SetPhase(Share(first), Share(first + m));
      uint64_t matches = 0;
      for (size_t w = 0; w < sum::kWidths.size(); ++w) {
        if (const size_t resolved = Resolved(w, first, m)) {
          matches += m_joins[w]->CountBlock(first, resolved, m_scratch, pool, StartKeys(w, first));
          matches += Sweep(w, first, resolved, prefix[w], pool);
        }
      }
      return matches;
    });
  }

 private:
  static constexpr size_t kCheckpoint = 4096;
  static constexpr size_t kKeyChunk = size_t{1} << 18;
  static constexpr double kBuilt = 0.5;  // the share of the work done once the joins are built

  static int JoinBits(uint32_t target, SumPurpose purpose) {
    if (purpose == SumPurpose::Count) return 32;
    return sum::ByteTested(target) ? 8 : sum::WordTested(target) ? 16 : 32;
  }
  // Hashed joins take blocks of a quarter of the starts (an eighth in strict mode, whose three
  // widths hold three entries a byte), direct ones of a sixteenth: a block's buffers, 10 bytes a
  // start and width, then stay under 3 bytes a range byte.
  static size_t Block(size_t n, SumStarts starts, int bits, const JoinShape& shape) {
    return shape.StartsPerBlock(n, bits != 32 ? 16 : starts == SumStarts::Strict ? 8 : 4);
  }
  static JoinPlan Plan(const SumSequence& seq, int bits, size_t block, size_t threads, const JoinShape& shape) {
    const size_t count = seq.Count();
    return JoinPlan::For({count, count, count, 32, bits, seq.Chains(), 0}, std::min(block, count), threads, shape);
  }

  SumSequence Sequence(size_t w) const {
    return {m_bytes, sum::kWidths[w], m_strict, m_operation == SumOperation::Xor};
  }
  size_t Resolved(size_t w, size_t first, size_t m) const {
    const size_t count = Sequence(w).Count();
    return first < count ? std::min(m, count - first) : 0;
  }
  double Share(size_t u) const {
    return kBuilt + (1 - kBuilt) * static_cast<double>(u) / static_cast<double>(m_bytes.size());
  }

  // The sums of each chain before element c * kCheckpoint, in chunks: each chunk's from 0 first,
  // then moved by the sums of the chunks before it.
  void ComputeCheckpoints(size_t w, WorkerPool& pool) {
    const SumSequence seq = Sequence(w);
    const size_t count = seq.Count(), chains = seq.Chains();
    uint32_t* checkpoints = m_checkpoints[w].get();
    constexpr size_t kPerChunk = kKeyChunk / kCheckpoint;
    const size_t points = (count + kCheckpoint - 1) / kCheckpoint;
    const size_t chunks = (points + kPerChunk - 1) / kPerChunk;
    uint32_t* totals = m_chunkTotals.get();
    pool.For(chunks, [&](size_t c, size_t) {
      uint32_t s[4] = {};
      const size_t end = std::min(count, (c + 1) * kKeyChunk);
      for (size_t u = c * kKeyChunk; u < end; ++u) {
        if (u % kCheckpoint == 0) std::copy(s, s + chains, &checkpoints[u / kCheckpoint * chains]);
        const unsigned chain = seq.ChainOf(u);
        s[chain] = seq.Accumulate(s[chain], seq.Element(u));
      }
      std::copy(s, s + chains, &totals[c * 4]);
    });
    uint32_t before[4] = {};
    for (size_t c = 0; c < chunks; ++c) {
      for (size_t p = c * kPerChunk; p < std::min(points, (c + 1) * kPerChunk); ++p) {
        for (size_t r = 0; r < chains; ++r)
          checkpoints[p * chains + r] = seq.Accumulate(before[r], checkpoints[p * chains + r]);
      }
      for (size_t r = 0; r < chains; ++r) before[r] = seq.Accumulate(before[r], totals[c * 4 + r]);
    }
  }

  // f(u, P(u), element u, chain) for u = u0 .. u1 - 1 of width w, P(u) the sum of its chain before it.
  template <class F>
  void ForEachKey(const SumSequence& seq, size_t w, size_t u0, size_t u1, F&& f) const {
    const size_t chains = seq.Chains();
    uint32_t s[4];
    const size_t from = u0 / kCheckpoint * kCheckpoint;
    std::copy_n(&m_checkpoints[w][from / kCheckpoint * chains], chains, s);
    for (size_t u = from; u < u0; ++u) {
      const unsigned chain = seq.ChainOf(u);
      s[chain] = seq.Accumulate(s[chain], seq.Element(u));
    }
    for (size_t u = u0; u < u1; ++u) {
      const unsigned chain = seq.ChainOf(u);
      const uint32_t element = seq.Element(u);
      f(u, s[chain], element, chain);
      s[chain] = seq.Accumulate(s[chain], element);
    }
  }

  // visit(j, start key, chain) for the starts first + j of width w.
  auto StartKeys(size_t w, size_t first) const {
    return [this, w, first](size_t j0, size_t j1, auto visit) {
      ForEachKey(Sequence(w), w, first + j0, first + j1, [&](size_t u, uint32_t prefix, uint32_t, unsigned chain) {
        visit(u - first, StartKey(prefix), chain);
      });
    };
  }

  // The sweeps' tables: the end keys of every element, a chain's own.
  void FillSweeps(size_t w) {
    const SumSequence seq = Sequence(w);
    for (size_t t = 0; t < 2; ++t) {
      uint32_t* table = m_sweeps[w][t].get();
      if (table == nullptr) continue;
      const int bits = t == 0 ? 8 : 16;
      ForEachKey(seq, w, 0, seq.Count(), [&](size_t, uint32_t prefix, uint32_t element, unsigned chain) {
        ++table[(size_t{chain} << bits) | (seq.Accumulate(prefix, element) & ((1u << bits) - 1))];
      });
    }
  }
  // The BYTE and WORD matches of starts first .. first + m - 1 of width w, by the sweeps: each
  // start takes the ends of its key not yet passed, then its own end is passed. prefix holds the
  // running sums of the chains, from start first.
  uint64_t Sweep(size_t w, size_t first, size_t m, std::array<uint32_t, 4>& prefix, WorkerPool& pool) {
    uint32_t* byteTable = m_sweeps[w][0].get();
    uint32_t* wordTable = m_sweeps[w][1].get();
    if (byteTable == nullptr && wordTable == nullptr) return 0;
    const SumSequence seq = Sequence(w);
    uint64_t matches = 0;
    for (size_t u = first; u < first + m; ++u) {
      const unsigned chain = seq.ChainOf(u);
      const uint32_t q = StartKey(prefix[chain]);
      const uint32_t key = seq.Accumulate(prefix[chain], seq.Element(u));
      prefix[chain] = key;
      if (byteTable != nullptr) {
        matches += byteTable[(size_t{chain} << 8) | (q & 0xFF)];
        --byteTable[(size_t{chain} << 8) | (key & 0xFF)];
      }
      if (wordTable != nullptr) {
        matches += wordTable[(size_t{chain} << 16) | (q & 0xFFFF)];
        --wordTable[(size_t{chain} << 16) | (key & 0xFFFF)];
      }
      if ((u - first) % 65536 == 65535) pool.Tick(static_cast<double>(u - first) / static_cast<double>(m));
    }
    return matches;
  }

  uint32_t StartKey(uint32_t s) const {
    switch (m_operation) {
      case SumOperation::Add: return s - m_initial + m_target;
      case SumOperation::Subtract: return s + m_initial - m_target;
      case SumOperation::Xor: break;
    }
    return s ^ m_initial ^ m_target;
  }
  // The 32-bit accumulator from the end key K(v) and the start key q (see above).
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
  bool m_strict;
  SumPurpose m_purpose;
  int m_bits;  // the joins' compared bits
  size_t m_block;
  std::array<std::optional<PrefixJoin>, 3> m_joins;
  JoinScratch m_scratch;
  std::array<Array<uint32_t>, 3> m_checkpoints;            // each chain's sum before every kCheckpoint-th element
  Array<uint32_t> m_chunkTotals;                           // while building: each key chunk's own sums
  std::array<std::array<Array<uint32_t>, 2>, 3> m_sweeps;  // counting: BYTE and WORD tables a width
};

}  // namespace span
