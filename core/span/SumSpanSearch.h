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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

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

// The elements of one width as the scan reads them, and their chains, with the width, the
// starts and the operation fixed at compile time: the key loops run a billion elements.
template <unsigned kWidth, bool kStrict, bool kXor>
struct SumChains {
  static constexpr unsigned kChains = kStrict ? kWidth : 1;
  std::span<const uint8_t> bytes;

  // Elements: one at each start index, or at each byte position.
  size_t Count() const { return kStrict ? bytes.size() : sum::ElementCount(bytes, kWidth); }
  // The elements wholly inside the range; past them only the last few, read with zeros.
  size_t WholeCount() const {
    const size_t n = bytes.size();
    return kStrict ? (n >= kWidth ? n - kWidth + 1 : 0) : n / kWidth;
  }
  static uint64_t Position(size_t u) { return kStrict ? u : uint64_t{kWidth} * u; }
  static unsigned ChainOf(size_t u) { return kStrict ? static_cast<unsigned>(u & (kWidth - 1)) : 0; }
  // Element u (u < WholeCount()), little-endian.
  uint32_t WholeElement(size_t u) const {
    const uint8_t* p = bytes.data() + Position(u);
    if constexpr (kWidth == 1) {
      return p[0];
    } else if constexpr (kWidth == 2) {
      return uint32_t{p[0]} | uint32_t{p[1]} << 8;
    } else {
      uint32_t v;
      std::memcpy(&v, p, 4);  // little-endian hosts only: the x86 and ARM builds
      return v;
    }
  }
  // Element u, positions past the range read as 0.
  uint32_t Element(size_t u) const {
    if (u < WholeCount()) return WholeElement(u);
    uint32_t v = 0;
    for (uint64_t p = bytes.size(); p-- > Position(u);) v = v << 8 | bytes[p];
    return v;
  }
  static uint32_t Accumulate(uint32_t prefix, uint32_t element) { return kXor ? prefix ^ element : prefix + element; }

  // f(u, P(u), element u, chain) for u = u0 .. u1 - 1, P(u) the sum of its chain before it,
  // from checkpoints (each chain's sum before every 4096th element).
  template <class F>
  void ForEachKey(const uint32_t* checkpoints, size_t u0, size_t u1, F&& f) const {
    constexpr size_t kCheckpoint = 4096;
    uint32_t s[kChains];
    const size_t from = u0 / kCheckpoint * kCheckpoint;
    std::copy_n(&checkpoints[from / kCheckpoint * kChains], kChains, s);
    const size_t whole = WholeCount();
    for (size_t u = from; u < u0; ++u) {
      s[ChainOf(u)] = Accumulate(s[ChainOf(u)], u < whole ? WholeElement(u) : Element(u));
    }
    const size_t bulk = std::max(u0, std::min(u1, whole));
    for (size_t u = u0; u < bulk; ++u) {
      const unsigned chain = ChainOf(u);
      const uint32_t element = WholeElement(u);
      f(u, s[chain], element, chain);
      s[chain] = Accumulate(s[chain], element);
    }
    for (size_t u = bulk; u < u1; ++u) {
      const unsigned chain = ChainOf(u);
      const uint32_t element = Element(u);
      f(u, s[chain], element, chain);
      s[chain] = Accumulate(s[chain], element);
    }
  }
};

// One width's elements, chosen at run time.
struct SumSequence {
  std::span<const uint8_t> bytes;
  unsigned width;
  bool strict;
  bool bXor;

  // f(chains) with the SumChains of this width, starts and operation.
  template <class F>
  decltype(auto) Visit(F&& f) const {
    auto withXor = [&](auto width, auto strict) -> decltype(auto) {
      if (bXor) return f(SumChains<decltype(width)::value, decltype(strict)::value, true>{bytes});
      return f(SumChains<decltype(width)::value, decltype(strict)::value, false>{bytes});
    };
    auto withStrict = [&](auto width) -> decltype(auto) {
      if (strict) return withXor(width, std::true_type{});
      return withXor(width, std::false_type{});
    };
    if (width == 1) return withStrict(std::integral_constant<unsigned, 1>{});
    if (width == 2) return withStrict(std::integral_constant<unsigned, 2>{});
    return withStrict(std::integral_constant<unsigned, 4>{});
  }
  size_t Count() const { return strict ? bytes.size() : sum::ElementCount(bytes, width); }
  unsigned Chains() const { return strict ? width : 1; }
  uint64_t Position(size_t u) const { return strict ? u : uint64_t{width} * u; }
  unsigned ChainOf(size_t u) const { return strict ? static_cast<unsigned>(u & (width - 1)) : 0; }
  uint32_t Element(size_t u) const {
    return Visit([&](auto chains) { return chains.Element(u); });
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
      : m_pool(pool),
        m_bytes(bytes),
        m_operation(operation),
        m_initial(initial),
        m_target(target),
        m_byteGuard(sum::ByteTested(target)),
        m_wordGuard(sum::WordTested(target)),
        m_strict(starts == SumStarts::Strict),
        m_bits(JoinBits(target, purpose)),
        m_moved(Moved(starts, m_bits, purpose)),
        m_block(Block(bytes.size(), starts, m_bits, m_moved, shape)) {
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      const SumSequence seq = Sequence(w);
      const size_t count = seq.Count();
      m_counts[w] = count;
      m_joins[w].emplace(Plan(seq, m_bits, purpose, m_block, pool.Threads(), shape));
      if (purpose == SumPurpose::Enumerate) {
        m_runs[w][0] = BlockRuns(m_joins[w]->Plan());
        if (!m_moved && RunSlots(pool.Threads()) > 1) m_runs[w][1] = BlockRuns(m_joins[w]->Plan());
      }
      if (m_moved) m_moves[w] = m_joins[w]->HashOf(StartKey(0));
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
    if (m_moved) {
      m_scratch.AllocateBuild();
    } else {
      m_scratch.Allocate();
    }
    m_chunkTotals = Allocate<uint32_t>((bytes.size() + kKeyChunk - 1) / kKeyChunk * 4);
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      const double begin = kBuilt * static_cast<double>(w) / 3, end = kBuilt * static_cast<double>(w + 1) / 3;
      pool.SetPhase(begin, begin + (end - begin) / 8);
      ComputeCheckpoints(w, pool);
      pool.SetPhase(begin + (end - begin) / 8, end);
      const uint32_t* checkpoints = m_checkpoints[w].get();
      m_joins[w]->Build(
          [&](size_t u0, size_t u1, size_t, auto visit) {
            Sequence(w).Visit([&](auto chains) {
              chains.ForEachKey(checkpoints, u0, u1, [&](size_t u, uint32_t prefix, uint32_t element, unsigned chain) {
                visit(u, chains.Accumulate(prefix, element), chain);
              });
            });
          },
          m_scratch, pool);
    }
  }

  SumSpanFinder(const SumSpanFinder&) = delete;
  SumSpanFinder& operator=(const SumSpanFinder&) = delete;
  ~SumSpanFinder() {
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      m_joins[w]->ReleasePages(m_pool);
      for (BlockRuns& runs : m_runs[w]) runs.ReleasePages(m_pool);
      ReleasePages(m_pool, m_checkpoints[w]);
    }
    m_scratch.ReleasePages(m_pool);
  }

  // The bytes a finder allocates for n bytes on threads threads.
  static uint64_t BytesNeeded(size_t n, size_t threads, uint32_t target, SumStarts starts, SumPurpose purpose,
                              const JoinShape& shape = {}) {
    const int bits = JoinBits(target, purpose);
    const bool moved = Moved(starts, bits, purpose);
    const size_t block = Block(n, starts, bits, moved, shape);
    JoinScratch scratch;
    uint64_t bytes = (n + kKeyChunk - 1) / kKeyChunk * 16;
    for (size_t w = 0; w < sum::kWidths.size(); ++w) {
      const SumSequence seq{
          {static_cast<const uint8_t*>(nullptr), n}, sum::kWidths[w], starts == SumStarts::Strict, false};
      const JoinPlan plan = Plan(seq, bits, purpose, block, threads, shape);
      scratch.Plan(plan, threads);
      bytes += plan.OwnBytes() + (seq.Count() + kCheckpoint - 1) / kCheckpoint * seq.Chains() * 4;
      if (purpose == SumPurpose::Enumerate) bytes += (moved ? 1 : RunSlots(threads)) * BlockRuns::Bytes(plan);
      if (purpose == SumPurpose::Count) {
        if (sum::ByteTested(target)) bytes += (seq.Chains() << 8) * 4;
        if (sum::WordTested(target)) bytes += (seq.Chains() << 16) * 4;
      }
    }
    return bytes + (moved ? scratch.BuildBytes() : scratch.Bytes());
  }

  // For each start (the dialogs' start index, or the byte position) u = 0 .. L: onMatch(width,
  // test, start, element) for every test that holds after an element (ascending) of the width-1
  // pass from u, then of width 2 and of width 4, as the scan's passes test them; start and
  // element are the byte positions of the pass's first element and of the element. The starts
  // come in runs u0 .. u1 - 1 of which only u0 may have matches: after them, afterStarts(u0, u1)
  // takes each start of the run in turn, but L, after which there is no poll (u1 <= L); when it
  // returns true the search ends there. Between runs it may ask the pool's hook (Tick);
  // Abandoned leaves it as it leaves the pool. Once, as it frees what its last block's lines do
  // not need.
  template <class OnMatch, class AfterStarts>
  void Run(WorkerPool& pool, OnMatch&& onMatch, AfterStarts&& afterStarts) {
    const size_t n = m_bytes.size();
    // Narrow joins: each width and chain's running sum before element cursor[w], for the start
    // keys the wider tests are read with, brought up to a start with matches when it comes.
    std::array<std::array<uint32_t, 4>, 3> prefix{};
    std::array<size_t, 3> cursor{};
    auto advance = [&](size_t w, size_t u) {
      Sequence(w).Visit([&](auto chains) {
        for (size_t v = cursor[w]; v < u; ++v) {
          const unsigned chain = chains.ChainOf(v);
          prefix[w][chain] = chains.Accumulate(prefix[w][chain], chains.Element(v));
        }
      });
      cursor[w] = u;
    };
    // A block's share of the work: the first half its resolution, the second its lines.
    auto resolve = [&](size_t first, size_t m, size_t slot) {
      pool.SetPhase(Share(first), Share(first + m / 2));
      for (size_t w = 0; w < sum::kWidths.size(); ++w) {
        pool.NarrowPhase(static_cast<double>(w) / 3, static_cast<double>(w + 1) / 3);
        if (const size_t resolved = Resolved(w, first, m)) {
          if (m_moved) {
            m_joins[w]->ResolveMoved(m_moves[w], resolved, pool, m_runs[w][slot]);
          } else {
            m_joins[w]->Resolve(first, resolved, m_scratch, pool, StartKeys(w, first), m_runs[w][slot]);
          }
        }
      }
    };
    auto write = [&](size_t first, size_t m, size_t slot) {
      pool.SetPhase(Share(first + m / 2), Share(first + m));
      std::array<size_t, 3> resolved;
      for (size_t w = 0; w < sum::kWidths.size(); ++w) resolved[w] = Resolved(w, first, m);
      // A start has matches where one of the widths' runs has them.
      auto marks = [&](size_t w, size_t word) { return 64 * word < resolved[w] ? m_runs[w][slot].Marks(word) : 0; };
      auto marked = [&](size_t w, size_t j) { return ((marks(w, j / 64) >> (j % 64)) & 1) != 0; };
      auto anyMarks = [&](size_t word) { return marks(0, word) | marks(1, word) | marks(2, word); };
      auto fetchedOf = [&](size_t w) { return FetchedRuns<PrefixJoin>(*m_joins[w], m_runs[w][slot], resolved[w]); };
      std::array<FetchedRuns<PrefixJoin>, 3> fetched = {fetchedOf(0), fetchedOf(1), fetchedOf(2)};
      auto matches = [&](size_t j) {
        const size_t u = first + j;
        for (size_t w = 0; w < sum::kWidths.size(); ++w) {
          if (!marked(w, j)) continue;
          const SumSequence seq = Sequence(w);
          const unsigned width = sum::kWidths[w];
          const uint64_t start = seq.Position(u);
          const BlockRuns& runs = m_runs[w][slot];
          const size_t run = fetched[w].Next();
          if (m_bits == 32) {
            // Every entry of a 32-bit join is a DWORD match, the only test.
            m_joins[w]->ForEachMatch(
                runs, run, [&](uint64_t v, uint64_t) { onMatch(width, SumTest::Dword, start, seq.Position(v)); });
            continue;
          }
          advance(w, u);
          const uint32_t q = StartKey(prefix[w][seq.ChainOf(u)]);
          m_joins[w]->ForEachMatch(runs, run, [&](uint64_t v, uint64_t payload) {
            const uint64_t element = seq.Position(v);
            const uint32_t mask = m_bits == 8 ? 0xFFu : 0xFFFFu;
            const uint32_t acc = AccumulatorFor(static_cast<uint32_t>(payload << m_bits) | (q & mask), q);
            if (m_byteGuard) onMatch(width, SumTest::Byte, start, element);
            if (m_wordGuard && (acc & 0xFFFF) == (m_target & 0xFFFF)) onMatch(width, SumTest::Word, start, element);
            if (acc == m_target) onMatch(width, SumTest::Dword, start, element);
          });
        }
      };
      auto after = [&](size_t j0, size_t j1) { return afterStarts(first + j0, std::min(first + j1, n - 1)); };
      return WalkRuns(m, anyMarks, matches,
                      [&](size_t j0, size_t j1) { return AfterRunTicking(pool, j0, j1, m, after); });
    };
    // The last block's lines need only the joins and its runs.
    auto spent = [&](size_t slot) {
      m_scratch.ReleasePages(pool);
      for (size_t w = 0; w < sum::kWidths.size(); ++w) {
        m_runs[w][1 - slot].ReleasePages(pool);
        ReleasePages(pool, m_checkpoints[w]);
      }
    };
    PipelineBlocks(pool, n, m_block, resolve, write, spent);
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
  // In the dialogs' starts, start u's key is element u - 1's end key moved by the constant
  // StartKey(0), and the 32-bit join's hash is linear for the move (a multiply for sums, an
  // xorshift for XOR), so its probes come from its entries (PrefixJoin::ResolveMoved) in one
  // block: no start keys, no scatter, 4 bytes a start for its run. That halves a block's work.
  static bool Moved(SumStarts starts, int bits, SumPurpose purpose) {
    return starts == SumStarts::Dialog && bits == 32 && purpose == SumPurpose::Enumerate;
  }
  // Otherwise hashed joins take blocks of a quarter of the starts (a sixteenth in strict mode,
  // whose three widths hold three entries a byte), direct ones of a sixty-fourth: the buffers of
  // the two blocks under way, 14 bytes a start and width hashed, 16 direct, then stay under
  // 2 bytes a range byte.
  static size_t Block(size_t n, SumStarts starts, int bits, bool moved, const JoinShape& shape) {
    if (moved) return std::max<size_t>(n, 1);
    return shape.StartsPerBlock(n, bits != 32 ? 64 : starts == SumStarts::Strict ? 16 : 4);
  }
  // The buckets' filters at half size, and none for strict enumeration: its three widths' hashed
  // joins and their two blocks' runs leave no more room under 24 bytes a range byte.
  static JoinPlan Plan(const SumSequence& seq, int bits, SumPurpose purpose, size_t block, size_t threads,
                       const JoinShape& shape) {
    const size_t count = seq.Count();
    const unsigned filterBits = seq.strict && purpose == SumPurpose::Enumerate ? 0 : 32;
    const JoinKeys keys{count, count, count, 32, bits, seq.Chains(), 0, seq.bXor, filterBits};
    return JoinPlan::For(keys, std::min(block, count), threads, shape);
  }

  SumSequence Sequence(size_t w) const {
    return {m_bytes, sum::kWidths[w], m_strict, m_operation == SumOperation::Xor};
  }
  size_t Resolved(size_t w, size_t first, size_t m) const {
    return first < m_counts[w] ? std::min(m, m_counts[w] - first) : 0;
  }
  double Share(size_t u) const {
    return kBuilt + (1 - kBuilt) * static_cast<double>(u) / static_cast<double>(m_bytes.size());
  }

  // The sums of each chain before element c * kCheckpoint, in chunks: each chunk's from 0 first,
  // then moved by the sums of the chunks before it.
  void ComputeCheckpoints(size_t w, WorkerPool& pool) {
    Sequence(w).Visit([&](auto chains) {
      const size_t count = chains.Count();
      constexpr size_t kChains = decltype(chains)::kChains;
      uint32_t* checkpoints = m_checkpoints[w].get();
      constexpr size_t kPerChunk = kKeyChunk / kCheckpoint;
      const size_t points = (count + kCheckpoint - 1) / kCheckpoint;
      const size_t chunks = (points + kPerChunk - 1) / kPerChunk;
      uint32_t* totals = m_chunkTotals.get();
      pool.For(chunks, [&](size_t c, size_t) {
        uint32_t s[kChains] = {};
        const size_t end = std::min(count, (c + 1) * kKeyChunk);
        for (size_t u = c * kKeyChunk; u < end; u += kCheckpoint) {
          std::copy(s, s + kChains, &checkpoints[u / kCheckpoint * kChains]);
          const size_t stop = std::min(end, u + kCheckpoint);
          for (size_t v = u; v < stop; ++v)
            s[chains.ChainOf(v)] = chains.Accumulate(s[chains.ChainOf(v)], chains.Element(v));
        }
        std::copy(s, s + kChains, &totals[c * 4]);
      });
      uint32_t before[kChains] = {};
      for (size_t c = 0; c < chunks; ++c) {
        for (size_t p = c * kPerChunk; p < std::min(points, (c + 1) * kPerChunk); ++p) {
          for (size_t r = 0; r < kChains; ++r) {
            checkpoints[p * kChains + r] = chains.Accumulate(before[r], checkpoints[p * kChains + r]);
          }
        }
        for (size_t r = 0; r < kChains; ++r) before[r] = chains.Accumulate(before[r], totals[c * 4 + r]);
      }
    });
  }

  // visit(j, start key, chain) for the starts first + j of width w (a named type, not a lambda: the calls
  // above it must know what it returns).
  struct StartKeysOf {
    const SumSpanFinder* finder;
    size_t w;
    size_t first;
    template <class Visit>
    void operator()(size_t j0, size_t j1, Visit visit) const {
      finder->Sequence(w).Visit([&](auto chains) {
        chains.ForEachKey(finder->m_checkpoints[w].get(), first + j0, first + j1,
                          [&](size_t u, uint32_t prefix, uint32_t, unsigned chain) {
                            visit(u - first, finder->StartKey(prefix), chain);
                          });
      });
    }
  };
  StartKeysOf StartKeys(size_t w, size_t first) const { return {this, w, first}; }

  // The sweeps' tables: the end keys of every element, a chain's own.
  void FillSweeps(size_t w) {
    for (size_t t = 0; t < 2; ++t) {
      uint32_t* table = m_sweeps[w][t].get();
      if (table == nullptr) continue;
      const int bits = t == 0 ? 8 : 16;
      Sequence(w).Visit([&](auto chains) {
        chains.ForEachKey(
            m_checkpoints[w].get(), 0, chains.Count(), [&](size_t, uint32_t prefix, uint32_t element, unsigned chain) {
              ++table[(size_t{chain} << bits) | (chains.Accumulate(prefix, element) & ((1u << bits) - 1))];
            });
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

  WorkerPool& m_pool;  // the pool it was built on, which outlives it
  std::span<const uint8_t> m_bytes;
  SumOperation m_operation;
  uint32_t m_initial;
  uint32_t m_target;
  bool m_byteGuard;
  bool m_wordGuard;
  bool m_strict;
  int m_bits;    // the joins' compared bits
  bool m_moved;  // probes from the entries (Moved)
  size_t m_block;
  std::array<uint64_t, 3> m_moves{};  // the hash of StartKey(0) a width
  std::array<size_t, 3> m_counts;     // each width's elements
  std::array<std::optional<PrefixJoin>, 3> m_joins;
  std::array<std::array<BlockRuns, 2>, 3> m_runs;  // enumerating: a width's block written, and the next one
  JoinScratch m_scratch;
  std::array<Array<uint32_t>, 3> m_checkpoints;            // each chain's sum before every kCheckpoint-th element
  Array<uint32_t> m_chunkTotals;                           // while building: each key chunk's own sums
  std::array<std::array<Array<uint32_t>, 2>, 3> m_sweeps;  // counting: BYTE and WORD tables a width
};

}  // namespace span
