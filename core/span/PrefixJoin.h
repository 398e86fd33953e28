// Finding, for a block of start keys, every later entry whose end key equals each one: the
// join behind the brute-force scans.
//
// Start a asks for the entries at positions >= a with its key and class, ascending. They are
// always entries of one bucket, which keeps them in position order (past 16, in (key,
// position) order):
// - keys compared in 8 or 16 bits: a bucket per class and key value, filled by a counting sort;
//   a start bisects its bucket for its first match, and every entry after it matches (so the
//   lines, not the joins, are what such a scan costs). An entry is its position and the key's
//   other bits (the sums test them).
// - 32- or 64-bit keys: the bits of h = Mix(key), a bijection, place an entry: the top ones its
//   partition (at most 2^16 entries, JoinShape; fewer, down to 2048, to give each thread eight),
//   the next ones its bucket (about 8 entries), and the entry keeps the rest (16 bits; 32 in
//   joins of fewer than 2^18 entries a class, 64 for 64-bit keys; one of them marks a bucket's
//   last entry) beside its position. Entries are stored in groups of 8, their low parts then
//   their positions, so that a probe compares a bucket's low parts 16 at a time (SSE2) and reads
//   a position only where one equals its own. Each bucket also keeps a filter, a bit for the top
//   5 or 6 bits of each of its low parts (64 or 32 bits; none where memory has no room): a probe
//   tests it first, and only the one in eight (a quarter) it passes reads the bucket.
// Building is a radix partitioning: a counting pass, then a scatter through a line a partition
// that mirrors the cache line it fills and goes out whole with non-temporal stores, then each
// partition (in L2) bucketed through a buffer into its groups in place, its filters beside. A
// block of starts is partitioned the same way, then each partition's probes test its filters
// (in the cache, the next partition's fetched a few lines a probe) a batch at a time, and those
// passed probe the entries, each one's bucket start fetched 16 probes ahead and its groups 8
// ahead; the starts with matches are marked a bit each for the write loops, their runs gathered
// in start order, and a start's only match kept as its position.
// Counting takes the same probes with each group's end found by bisection: O(log) a start,
// whatever the matches.
// Measured on one core here (CRC-32, 64 MiB of random data): probing by a walk of the entries
// took 22 ns a probe (mispredicted walks), comparing 16 low parts at once 7 to 10; a staged
// scatter whose lines were written in place 60 ns a line (each read for ownership first),
// out of line and streamed under 10; probing the entries where they lay, start by start,
// 125 ns a start (a cache and a TLB miss each). Working each probe's bucket out once, 16 probes
// ahead, into a ring for the later stages took 27 % fewer instructions a probe but 11 % more
// time over 16 MiB (one more load in each probe's chain of loads). Fetching the next
// partition took one thread over 16 MiB from 1.11 to 0.94 s; writing a start's only match
// without reading its entry took the write loops of 64 MiB on 15 CPUs from 0.36 to 0.2 s. The
// filters, tested a batch at a time: one thread over 16 MiB 0.66 to 0.57 s (the probes from 14
// to about 5 ns each; tested inside each probe, beside its fetches, they gained 3 %).
// Memory: 6 bytes an entry (8 in small joins, 12 for 64-bit keys), 4 a bucket start (half a
// byte an entry), its filter 8 or 4 (1 or half); a block's probes 6 bytes a start, its runs 4 and two bits
// (two blocks under way); the scratch's counts, lines and sort buffers under 2 bytes an entry.
// The build and the resolution run on a WorkerPool; the order of entries and runs is the one
// a single thread gives.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "span/Allocate.h"
#include "span/JoinShape.h"
#include "span/ReleasePages.h"
#include "span/WorkerPool.h"

namespace span {

__extension__ typedef unsigned __int128 Uint128;

// What a join is over: count end entries (position, key, class), and the starts it resolves.
struct JoinKeys {
  size_t count = 0;          // end entries at most
  size_t items = 0;          // what the build's keys go through (0: count), each giving entries in position order
  uint64_t positions = 1;    // every entry's position, and every start's bound, is below it (at most 2^32)
  int keyBits = 32;          // 8, 16, 32 or 64
  int compareBits = 32;      // keyBits, or the low 8 or 16 of them, the rest kept with each entry as its payload
  unsigned classes = 1;      // entries and starts of different classes never match
  int startShift = 0;        // start j of a block from first takes entries at positions >= (first + j) << startShift
  bool xorHash = false;      // hashed, 32-bit keys: hash by an xorshift (linear over XOR) instead of a multiply
  unsigned filterBits = 64;  // hashed: each bucket's filter (64 or 32 bits, or 0: none), which probes test first
};

// The sizes a join and its scratch take, known before anything is allocated.
struct JoinPlan {
  JoinKeys keys;
  bool direct;           // compareBits <= 16: a bucket per class and compared value, entries in position order
  int posBits;           // bits of a position
  int restBits;          // hashed: the hash bits below the partition's; direct: the payload's
  int lowBits;           // hashed: the hash bits below the bucket's, kept with each entry
  int partBits;          // hashed: 2^partBits partitions a class, by the top bits of the hash
  int bucketBits;        // hashed: 2^bucketBits buckets a partition, by the next bits
  size_t filterBytes;    // hashed: a bucket's filter, 8, 4 or 0 bytes
  int filterShift;       // hashed: a low part's bits above it name its bit in its bucket's filter
  size_t parts;          // partitions (hashed) or buckets (direct), all classes
  size_t buckets;        // buckets, all classes
  size_t lowBytes;       // hashed: an entry's low part, 2 bytes (4 for small joins, 8 for 64-bit keys)
  size_t itemBytes;      // hashed: a scattered item (rest and position), and an entry: lowBytes + 4
  size_t payloadBytes;   // direct: each entry's payload
  size_t maxBlock;       // starts a Resolve takes at most
  size_t buildChunks;    // the build's counting chunks
  size_t resolveStarts;  // direct: the starts of one resolution chunk
  size_t maxPartition;   // hashed: the largest partition sorted through a buffer
  // Hashed, with at most an entry in eight key values a class: found runs are kept as they come
  // (BlockRuns), as few starts will have matches.
  bool compactRuns;

  static JoinPlan For(const JoinKeys& keys, size_t maxBlock, size_t threads, const JoinShape& shape);
  // The bytes the join itself holds.
  uint64_t OwnBytes() const;
  // Hashed: the starts of a block that one chunk of its partitioning takes.
  size_t BlockChunk(size_t m, size_t threads) const;
  // Hashed: the most probing tasks a block has.
  size_t ProbeTasks() const;
};

// The working memory of building and resolving joins, beyond the joins themselves: counts,
// each thread's staging lines, and one buffer that holds either the partition sorts' buffers
// (while building) or a block's probes (while resolving). One serves several joins built and
// resolved one after another; it is planned for all of them and allocated before any is built.
class JoinScratch {
 public:
  void Plan(const JoinPlan& plan, size_t threads);
  // The bytes it allocates: for building alone, and in all.
  uint64_t BuildBytes() const;
  uint64_t Bytes() const;
  // Throws std::bad_alloc when the planned memory cannot be had: everything, or what building
  // needs (then AllocateProbes before the first Resolve, once the caller has freed what it
  // needed only to build).
  void Allocate() {
    AllocateBuild();
    AllocateProbes();
  }
  void AllocateBuild();
  void AllocateProbes();
  // Frees it all, its pages handed back on the pool's threads.
  void ReleasePages(WorkerPool& pool) { span::ReleasePages(pool, m_count, m_lines, m_starts, m_sortBuffer, m_probes); }

 private:
  template <bool kWide>
  friend class BasicPrefixJoin;
  template <class V>
  friend class StagedScatter;
  size_t m_countWords = 0;
  size_t m_parts = 0;  // staging lines a thread
  size_t m_threads = 0;
  size_t m_sortBytes = 0;   // the partition sorts' buffers, each thread's in turn
  size_t m_probeBytes = 0;  // a block's probes
  Array<uint32_t> m_count;
  Array<uint8_t> m_lines;    // m_threads * m_parts staging lines
  Array<uint32_t> m_starts;  // and where each part of a scatter began
  Array<uint8_t> m_sortBuffer;
  Array<uint8_t> m_probes;
};

// Items as integers of stride bytes each, little-endian, read as V (a load of sizeof(V) bytes,
// masked: the array carries that many bytes of slack).
template <class V>
class PackedItems {
 public:
  PackedItems(uint8_t* bytes, size_t stride, V mask) : m_bytes(bytes), m_stride(stride), m_mask(mask) {}
  V Get(size_t i) const {
    V v;
    std::memcpy(&v, m_bytes + i * m_stride, sizeof(V));
    return v & m_mask;
  }
  uint8_t* Address(size_t i) const { return m_bytes + i * m_stride; }
  // Writes item i's bytes alone.
  void Put(size_t i, V v) const {
    unsigned char b[sizeof(V)];
    std::memcpy(b, &v, sizeof(V));
    // The strides the join uses, as fixed-size copies.
    if constexpr (sizeof(V) == 8) {
      if (m_stride == 6) {
        std::memcpy(m_bytes + i * 6, b, 6);
      } else {
        std::memcpy(m_bytes + i * 8, b, 8);
      }
    } else {
      std::memcpy(m_bytes + i * 12, b, 12);
    }
  }

 private:
  uint8_t* m_bytes;
  size_t m_stride;
  V m_mask;
};

// Writes items into the parts of a packed array, item fill[q]++ of part q, through a line per
// part that mirrors the cache line the part writes next: a scatter into 4096 parts would
// otherwise touch a page and a line per item (on the machine measured, 35 ns an item), and
// even a staged one waited for each line it wrote to be read first (60 ns a line). A line
// the part has filled goes out whole with non-temporal stores; the lines a part shares with
// its neighbours, at the ends of its run, are written byte by byte.
// Memory about to be read, fetched a few lines at each step of the work before it: the groups and
// bucket starts of the next partition while one partition's probes run, so that its first
// probes do not each wait on a line from memory.
class FetchAhead {
 public:
  // Up to four regions, their lines spread over steps steps.
  void Add(const void* p, size_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{63};
    m_regions[m_count++] = {reinterpret_cast<const uint8_t*>(at),
                            (reinterpret_cast<uintptr_t>(p) + bytes - at + 63) / 64};
  }
  void Pace(size_t steps) {
    size_t total = 0;
    for (size_t k = 0; k < m_count; ++k) total += m_regions[k].lines;
    m_perStep = total / std::max<size_t>(steps, 1) + 1;
  }
  [[gnu::always_inline]] void Step() {
    for (size_t k = 0; k < m_perStep && m_region < m_count; ++k) {
      __builtin_prefetch(m_regions[m_region].first + 64 * m_line);
      if (++m_line == m_regions[m_region].lines) {
        m_line = 0;
        ++m_region;
      }
    }
  }

 private:
  struct Region {
    const uint8_t* first;
    size_t lines;
  };
  Region m_regions[4] = {};
  size_t m_count = 0;
  size_t m_perStep = 0;
  size_t m_region = 0;
  size_t m_line = 0;
};

template <class V>
class StagedScatter {
 public:
  StagedScatter(uint8_t* out, size_t stride, uint32_t* fill, size_t parts, JoinScratch& scratch, size_t thread)
      : m_out(out),
        m_stride(stride),
        m_fill(fill),
        m_parts(parts),
        m_lines(scratch.m_lines.get() + thread * scratch.m_parts * kLineBytes),
        m_starts(scratch.m_starts.get() + thread * scratch.m_parts) {
    std::copy(fill, fill + parts, m_starts);
  }
  StagedScatter(const StagedScatter&) = delete;
  StagedScatter& operator=(const StagedScatter&) = delete;

  void Put(size_t part, V v) {
    const size_t at = size_t{m_fill[part]++} * m_stride;
    const size_t offset = (reinterpret_cast<uintptr_t>(m_out) + at) & 63;
    uint8_t* line = m_lines + part * kLineBytes;
    // A whole V at the item's place: the bytes past it are the next items' or unused.
    std::memcpy(line + offset, &v, sizeof(V));
    if (offset + m_stride >= 64) Complete(part, at);
  }
  // Writes out what the lines still hold; the array is complete, and seen by other threads,
  // after it.
  void Flush() {
    for (size_t q = 0; q < m_parts; ++q) {
      const uintptr_t end = Address(m_fill[q]);
      const uintptr_t lineStart = end & ~uintptr_t{63};
      if (m_fill[q] == m_starts[q] || end == lineStart) continue;
      const uintptr_t from = std::max(lineStart, Address(m_starts[q]));
      std::memcpy(reinterpret_cast<uint8_t*>(from), m_lines + q * kLineBytes + (from - lineStart), end - from);
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
  }

 private:
  static constexpr size_t kLineBytes = 128;  // a line and room for the item that crosses its end

  uintptr_t Address(uint32_t item) const { return reinterpret_cast<uintptr_t>(m_out) + size_t{item} * m_stride; }

  // The line of the item at byte at is full: out it goes, and what crossed its end moves down.
  void Complete(size_t part, size_t at) {
    uint8_t* line = m_lines + part * kLineBytes;
    const uintptr_t lineStart = (reinterpret_cast<uintptr_t>(m_out) + at) & ~uintptr_t{63};
    const uintptr_t partStart = Address(m_starts[part]);
    if (lineStart >= partStart) {
#if defined(__SSE2__)
      auto* dst = reinterpret_cast<__m128i*>(lineStart);
      const auto* src = reinterpret_cast<const __m128i*>(line);
      for (int k = 0; k < 4; ++k) _mm_stream_si128(dst + k, _mm_loadu_si128(src + k));
#else
      std::memcpy(reinterpret_cast<uint8_t*>(lineStart), line, 64);
#endif
    } else {
      std::memcpy(reinterpret_cast<uint8_t*>(partStart), line + (partStart - lineStart), lineStart + 64 - partStart);
    }
    std::memcpy(line, line + 64, 16);
  }

  uint8_t* m_out;
  size_t m_stride;
  uint32_t* m_fill;
  size_t m_parts;
  uint8_t* m_lines;
  uint32_t* m_starts;  // where each part began
};

// Where the matches of each start of a block begin (and, in a direct join, end), as a Resolve
// finds them: a scan keeps two, the next block resolved into one while the last is read (one on
// a single thread, RunSlots).
// Once the Resolve has marked the starts that have matches, their runs lie in start order,
// those of each range of kRangeStarts starts at the front of the range's own: the k-th start
// with matches of range r has run r * kRangeStarts + k (RunCursor). A write loop then reads
// the runs one after another; read where the starts lie, a run was a cache and a TLB miss each
// (the TLB miss not prefetched on the machine measured), half of a sums brute force's output.
class BlockRuns {
 public:
  static constexpr size_t kRangeStarts = size_t{1} << 18;

  BlockRuns() = default;
  // Room for the plan's blocks; throws std::bad_alloc when it cannot be had.
  explicit BlockRuns(const JoinPlan& plan)
      : m_size(plan.maxBlock),
        m_first(Allocate<uint32_t>(plan.maxBlock)),
        m_end(Allocate<uint32_t>(plan.direct ? plan.maxBlock : 1)),
        m_several(Allocate<uint64_t>(plan.direct ? 1 : (plan.maxBlock + 63) / 64)),
        m_marks(Allocate<uint64_t>((plan.maxBlock + 63) / 64)),
        m_found(Allocate<uint32_t>(FoundCounters(plan))) {}
  static uint64_t Bytes(const JoinPlan& plan) {
    const uint64_t words = (plan.maxBlock + 63) / 64;
    return (plan.direct ? uint64_t{plan.maxBlock} * 8 + 8 + words * 8 : uint64_t{plan.maxBlock} * 4 + 4 + words * 16) +
           FoundCounters(plan) * 4;
  }

  // The starts 64 w .. 64 w + 63 that have matches, a bit each: a scan's write loop reads
  // these, not a run a start, and waits on no memory where no start matches.
  uint64_t Marks(size_t w) const { return m_marks[w]; }

  // Frees them, their pages handed back on the pool's threads.
  void ReleasePages(WorkerPool& pool) { span::ReleasePages(pool, m_first, m_end, m_several, m_marks); }

 private:
  template <bool kWide>
  friend class BasicPrefixJoin;
  bool Several(size_t run) const { return ((m_several[run / 64] >> (run % 64)) & 1) != 0; }
  static size_t FoundCounters(const JoinPlan& plan) {
    return plan.compactRuns ? (plan.maxBlock + kRangeStarts - 1) / kRangeStarts : 1;
  }
  // Compact: the found runs' pairs range r has room for, two words each in its own runs.
  size_t PairRoom(size_t r) const { return (std::min(m_size, (r + 1) * kRangeStarts) - r * kRangeStarts) / 2; }

  size_t m_size = 0;        // runs held
  Array<uint32_t> m_first;  // a run's first match (direct: kNone for none); hashed and alone, its position
  Array<uint32_t> m_end;
  // Hashed: a bit a run, set where its first match is not its only one; SetRun sets it at its start, MarkRuns
  // moves it with the run.
  Array<uint64_t> m_several;
  Array<uint64_t> m_marks;
  // Compact runs (JoinPlan::compactRuns): a probe pass that expects few starts with matches keeps
  // each one's run where it is found, as a pair (start, run) at the front of its range's runs,
  // counted in m_found; MarkRuns then sorts them. Written at their starts, the runs had every
  // page faulted in for a few matches: a third of a sums brute force's pages. A range with more
  // than its room (m_overflow) has the pass run again with each run at its start.
  Array<uint32_t> m_found;
  bool m_compact = false;
  uint32_t m_overflow = 0;
};

// The starts of a block marked in marks(w), the starts 64 w .. 64 w + 63 a bit each, in order.
template <class Marks>
class MarkedStarts {
 public:
  MarkedStarts(Marks marks, size_t m) : m_marks(std::move(marks)), m_words((m + 63) / 64) {
    if (m_words > 0) m_bits = m_marks(0);
  }
  // The next marked start, or at least m once they are all taken.
  size_t Next() {
    while (m_bits == 0) {
      if (++m_word >= m_words) return m_words * 64;
      m_bits = m_marks(m_word);
    }
    const size_t j = m_word * 64 + static_cast<size_t>(std::countr_zero(m_bits));
    m_bits &= m_bits - 1;
    return j;
  }

 private:
  Marks m_marks;
  size_t m_words;
  size_t m_word = 0;
  uint64_t m_bits = 0;
};

// The runs of the first m starts of a Resolve's runs, in start order.
class RunCursor {
 public:
  RunCursor(const BlockRuns& runs, size_t m) : m_starts(Words{&runs}, m), m_m(m) {}
  // The run of the next start with matches, or false once they are all taken.
  bool Next(size_t& run) {
    const size_t j = m_starts.Next();
    if (j >= m_m) return false;
    if (j / BlockRuns::kRangeStarts != m_range) {
      m_range = j / BlockRuns::kRangeStarts;
      m_run = m_range * BlockRuns::kRangeStarts;
    } else {
      ++m_run;
    }
    run = m_run;
    return true;
  }

 private:
  struct Words {
    const BlockRuns* runs;
    uint64_t operator()(size_t w) const { return runs->Marks(w); }
  };
  MarkedStarts<Words> m_starts;
  size_t m_m;
  size_t m_range = SIZE_MAX;
  size_t m_run = 0;
};

// A counting sort's counts become places: count[c * parts + q], chunk c's items of part q, becomes where they go
// (parts in order, chunks in order inside each), bounds[q] where part q begins and bounds[parts] the total. Two
// passes over the parts on the pool's threads around one over their totals: one thread's loop over every count
// had the other threads of a sums brute force on 15 CPUs waiting for about half of each block's resolution.
void PlaceChunkCounts(uint32_t* count, size_t chunks, size_t parts, uint32_t* bounds, WorkerPool& pool);

// The join, of keys of up to 32 bits or (kWide) of 64.
template <bool kWide>
class BasicPrefixJoin {
 public:
  static constexpr uint32_t kNone = ~uint32_t{0};
  // A scattered item: the rest of the hash above the position.
  using Item = std::conditional_t<kWide, Uint128, uint64_t>;
  // Partitions a sorting task takes, probes a probing task.
  static constexpr size_t kPartsPerTask = 16;
  static constexpr size_t kProbesPerTask = size_t{1} << 16;

  // A join as planned (JoinPlan::For): allocates everything it holds; the scratch is apart.
  // Throws std::bad_alloc when that cannot be had.
  explicit BasicPrefixJoin(const JoinPlan& plan);

  const JoinPlan& Plan() const { return m_plan; }
  // Frees what it holds, its pages handed back on the pool's threads: nothing can be asked of it after.
  void ReleasePages(WorkerPool& pool) {
    span::ReleasePages(pool, m_entryBytes, m_payload, m_starts, m_filters, m_bounds, m_stash, m_found);
  }

  // Builds it on the pool's threads: keys(k0, k1, thread, visit) must call visit(position, key,
  // class) for the entries of items k0 .. k1 - 1 (of the plan's items), positions ascending, the
  // same ones whenever asked (it is asked twice), on the pool's thread `thread` (any, but one
  // at a time each); count entries at most in all.
  // scratch must have been planned for this join and allocated (its probes need not be).
  // Throws Abandoned as the pool does.
  template <class Keys>
  void Build(const Keys& keys, JoinScratch& scratch, WorkerPool& pool);

  // For the starts first + j (j < m <= maxBlock): startKeys(j0, j1, visit) must call
  // visit(j, key, class) once for each j = j0 .. j1 - 1, in any order (it is asked more than
  // once for a j), on any thread. After it, start j's matches are the entries at positions
  // >= (first + j) << startShift whose class and compared key bits are its own: HasMatch and
  // ForEachMatch tell them, until the next Resolve. Throws Abandoned as the pool does.
  template <class StartKeys>
  void Resolve(uint64_t first, size_t m, JoinScratch& scratch, WorkerPool& pool, const StartKeys& startKeys,
               BlockRuns& runs) {
    ResolveBlock<false>(first, m, scratch, pool, startKeys, &runs);
  }
  // The number of those matches, summed over the block, without HasMatch and ForEachMatch.
  template <class StartKeys>
  uint64_t CountBlock(uint64_t first, size_t m, JoinScratch& scratch, WorkerPool& pool, const StartKeys& startKeys) {
    return ResolveBlock<true>(first, m, scratch, pool, startKeys, nullptr);
  }

  // The starts first + j, j < m, where start u (u > 0) has the key of the entry at position
  // u - 1 moved: its hash is that entry's plus (or, with xorHash, XOR) moved, and start 0 has
  // the hash moved itself. When the keys move by a constant and the hash is linear for the move,
  // the probes come from the entries as they lie, partition by partition, with no start keys to
  // compute and no scatter: the sums' join (SumSpanSearch.h). Then as Resolve, for one block
  // from start 0 of all the starts (maxBlock >= m), each class its own.
  void ResolveMoved(uint64_t moved, size_t m, WorkerPool& pool, BlockRuns& runs);

  // The hash of a key, for the moves of ResolveMoved.
  uint64_t HashOf(uint64_t key) const { return Mix(key); }
  // A carry-less multiply by an odd polynomial (mod x^32): invertible, linear over XOR, and
  // each bit reaches the top bits that name a partition.
  static uint32_t XorMix(uint32_t x) { return x ^ (x << 5) ^ (x << 11) ^ (x << 17) ^ (x << 23) ^ (x << 29); }

  // Asks for the first matches of a run to be in the cache: an output loop that walks the
  // starts in order asks it some runs ahead, as each is a miss (on the machine measured, half
  // the time of a block's output of random data with 40 lines a block).
  [[gnu::always_inline]] void Prefetch(const BlockRuns& runs, size_t j) const {
    const uint32_t i = runs.m_first[j];
    if (m_plan.direct) {
      // Every line of the run (up to four): a CRC-16 start's run of 32 entries on average crosses a line, and
      // the second line was the walk's largest cost.
      const uint8_t* const first = m_entryBytes.get() + 4 * size_t{i};
      const uint8_t* const end =
          std::min<const uint8_t*>(m_entryBytes.get() + 4 * size_t{runs.m_end[j]}, first + 4 * 64);
      for (const uint8_t* p = first; p < end; p += 64) __builtin_prefetch(p);
      __builtin_prefetch(end - 1);
    } else if (runs.Several(j)) {
      __builtin_prefetch(Group(i));
      __builtin_prefetch(Group(i) + GroupBytes() - 1);
    }
  }

  // f(position, payload) for each match of run j of the Resolve into runs (RunCursor), ascending position.
  template <class F>
  [[gnu::always_inline]] void ForEachMatch(const BlockRuns& runs, size_t j, F&& f) const {
    uint32_t i = runs.m_first[j];
    if (m_plan.direct) {
      for (; i < runs.m_end[j]; ++i) f(uint64_t{Pos(i)}, Payload(i));
      return;
    }
    if (!runs.Several(j)) {
      f(uint64_t{i}, uint64_t{0});
      return;
    }
    // The bucket's entries from the first match on, to its last (flagged): those of the
    // start's low bits are its matches.
    const uint64_t low = Low(i) >> 1;
    for (;; ++i) {
      const uint64_t v = Low(i);
      if ((v >> 1) == low) f(uint64_t{Pos(i)}, uint64_t{0});
      if ((v & 1) != 0) return;
    }
  }

 private:
  // The hash of a key, a bijection: a multiply by an odd number, which is linear over addition,
  // or an xorshift, which is linear over XOR.
  uint64_t Mix(uint64_t key) const {
    if (m_plan.keys.keyBits == 64) return key * 0x9E3779B97F4A7C15u;
    return m_plan.keys.xorHash ? XorMix(static_cast<uint32_t>(key))
                               : uint32_t{static_cast<uint32_t>(key) * 0x9E3779B1u};
  }

  // Where an entry or start of key and class goes: its part (partition or direct bucket),
  // its bucket, and the bits it carries (hashed: the hash below the partition's; direct: the
  // payload).
  struct Placed {
    size_t part;
    size_t bucket;
    Item rest;
  };
  [[gnu::always_inline]] Placed Place(uint64_t key, unsigned cls) const {
    if (m_plan.direct) {
      const uint64_t compared = key & ((uint64_t{1} << m_plan.keys.compareBits) - 1);
      const size_t bucket = (size_t{cls} << m_plan.keys.compareBits) | compared;
      return {bucket, bucket, static_cast<Item>(key >> m_plan.keys.compareBits)};
    }
    const uint64_t mixed = Mix(key);
    const int r = m_plan.restBits;
    const uint64_t top = m_plan.partBits == 0 ? 0 : mixed >> r;
    const uint64_t rest = r == 64 ? mixed : mixed & ((uint64_t{1} << r) - 1);
    const size_t part = (size_t{cls} << m_plan.partBits) | top;
    const size_t bucket = (part << m_plan.bucketBits) | static_cast<size_t>(rest >> m_plan.lowBits);
    return {part, bucket, static_cast<Item>(rest)};
  }
  Item ItemOf(const Placed& placed, uint64_t pos) const { return (placed.rest << m_plan.posBits) | Item{pos}; }

  // Hashed entries: groups of 8, their low parts (lowBytes each), then their positions.
  size_t GroupBytes() const { return 8 * m_plan.itemBytes; }
  const uint8_t* Group(size_t i) const { return m_entryBytes.get() + i / 8 * GroupBytes(); }
  uint64_t Low(size_t i) const {
    const uint8_t* p = Group(i) + i % 8 * m_plan.lowBytes;
    if (kWide) return Load<uint64_t>(p);
    return m_plan.lowBytes == 2 ? uint64_t{Load<uint16_t>(p)} : uint64_t{Load<uint32_t>(p)};
  }
  template <class T>
  static T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
  }
  // Stores an entry's low part as lowBytes bytes.
  void StoreLow(uint8_t* p, uint64_t low) const {
    if (kWide) {
      std::memcpy(p, &low, 8);
    } else if (m_plan.lowBytes == 2) {
      const auto v = static_cast<uint16_t>(low);
      std::memcpy(p, &v, 2);
    } else {
      const auto v = static_cast<uint32_t>(low);
      std::memcpy(p, &v, 4);
    }
  }
  // Direct and hashed entries.
  uint32_t Pos(size_t i) const {
    uint32_t v;
    std::memcpy(&v, m_plan.direct ? m_entryBytes.get() + 4 * i : Group(i) + 8 * m_plan.lowBytes + i % 8 * 4, 4);
    return v;
  }
  uint64_t Payload(size_t i) const {
    uint64_t v = 0;
    const uint8_t* p = m_payload.get() + i * m_plan.payloadBytes;
    if (m_plan.payloadBytes == 2) std::memcpy(&v, p, 2);
    if (m_plan.payloadBytes == 3) std::memcpy(&v, p, 3);
    return v;
  }

  // Sorts partition part into its buckets through temp (tempSize items), writing the groups
  // wholly its own; the entries of the groups it shares with its neighbours go to its stash.
  void SortPartition(size_t part, Item* temp, size_t tempSize);
  // Writes a partition's shared groups' entries from its stash, once every partition is sorted.
  void WriteStash(size_t part);
  void SortInPlace(size_t lo, size_t hi, int bits);
  // Hashed: no start of 0 .. m - 1 marked, on the pool's threads, before SetRun marks those with matches;
  // MarkRuns then moves their runs to the front of their ranges. Only the marks are cleared: the
  // runs of the starts without matches are never read (clearing every run and finding the marked
  // ones among them was a pass over 5 bytes a start each way).
  static void ClearMarks(BlockRuns& runs, size_t m, bool compact, WorkerPool& pool);
  // Hashed: pass() probes starts 0 .. m - 1 into runs (SetRun), compactly where the plan says so
  // and again at their starts where a range overflowed; then MarkRuns.
  template <class Pass>
  void ProbeIntoRuns(BlockRuns& runs, size_t m, WorkerPool& pool, const Pass& pass) const {
    ClearMarks(runs, m, m_plan.compactRuns, pool);
    pass();
    if (runs.m_compact && runs.m_overflow != 0) {
      ClearMarks(runs, m, false, pool);
      pass();
    }
    MarkRuns(runs, m, pool);
  }
  // Start j's run from its probe: its first match i and what Probe said of it, and its mark (the
  // probes of one word of marks may run on different threads); compactly, its pair where it is
  // found (BlockRuns). A start's only match is kept as its position: writing it then reads no
  // entry, which was a cache and a TLB miss a match on the calling thread.
  [[gnu::always_inline]] void SetRun(BlockRuns& runs, size_t j, uint32_t i, uint64_t found) const {
    if (found == 0) return;
    const bool single = found == 1;
    const uint32_t run = single ? Pos(i) : i;
    // The builtins, not std::atomic_ref: the web build's library has none.
    __atomic_fetch_or(&runs.m_marks[j / 64], uint64_t{1} << (j % 64), __ATOMIC_RELAXED);
    if (runs.m_compact) {
      if (__atomic_load_n(&runs.m_overflow, __ATOMIC_RELAXED) != 0) return;
      const size_t r = j / BlockRuns::kRangeStarts;
      const uint32_t k = __atomic_fetch_add(&runs.m_found[r], 1u, __ATOMIC_RELAXED);
      if (k >= runs.PairRoom(r)) {
        __atomic_store_n(&runs.m_overflow, 1u, __ATOMIC_RELAXED);
        return;
      }
      const uint64_t pair = uint64_t{j % BlockRuns::kRangeStarts} << 33 | uint64_t{!single} << 32 | run;
      std::memcpy(&runs.m_first[r * BlockRuns::kRangeStarts + 2 * size_t{k}], &pair, 8);
      return;
    }
    runs.m_first[j] = run;
    if (!single) __atomic_fetch_or(&runs.m_several[j / 64], uint64_t{1} << (j % 64), __ATOMIC_RELAXED);
  }
  void MarkRuns(BlockRuns& runs, size_t m, WorkerPool& pool) const;

  // Whether bucket b's filter lets a start with low bits low through: if not, it has no match there.
  [[gnu::always_inline]] bool Passes(size_t b, uint64_t low) const {
    if (m_plan.filterBytes == 0) return true;
    const uint8_t* f = Filters(b);
    const uint64_t filter = m_plan.filterBytes == 8 ? Load<uint64_t>(f) : uint64_t{Load<uint32_t>(f)};
    return ((filter >> (low >> m_plan.filterShift)) & 1) != 0;
  }
  // Bucket b's filter, filterBytes bytes.
  const uint8_t* Filters(size_t b) const { return m_filters.get() + b * m_plan.filterBytes; }
  // Probes that passed their filters, a batch of n: probe(k) runs probe k, each one's bucket
  // start (bucketOf(k) names its bucket) fetched 16 probes ahead and its groups 8 ahead.
  template <class BucketOf, class ProbeOne>
  [[gnu::always_inline]] void ProbeEach(uint32_t n, const BucketOf& bucketOf, const ProbeOne& probe) const {
    constexpr uint32_t kFar = 16, kNear = 8;
    for (uint32_t k = 0; k < n; ++k) {
      if (k + kFar < n) __builtin_prefetch(&m_starts[bucketOf(k + kFar)]);
      if (k + kNear < n) {
        const uint8_t* g = Group(m_starts[bucketOf(k + kNear)]);
        __builtin_prefetch(g);
        __builtin_prefetch(g + 2 * GroupBytes() - 1);
      }
      probe(k);
    }
  }
  // The probes of a partition taken at once: first each one's filter, then those it passes.
  static constexpr uint32_t kBatch = 1024;
  // The first match of a start in bucket b (low bits low, bound a) into first, and 1 where it is
  // the only one, 2 where more follow, 0 where there is none; counting, the number of its matches.
  template <bool kCount>
  [[gnu::always_inline]] uint64_t Probe(size_t b, uint64_t low, uint32_t a, uint32_t* first) const;

  template <bool kCount, class StartKeys>
  uint64_t ResolveBlock(uint64_t first, size_t m, JoinScratch& scratch, WorkerPool& pool, const StartKeys& startKeys,
                        BlockRuns* runs);

  JoinPlan m_plan;
  Array<uint8_t> m_entryBytes;  // hashed: groups; direct: positions
  Array<uint8_t> m_payload;     // direct: payloads
  Array<uint32_t> m_starts;     // buckets + 1 bucket starts
  Array<uint8_t> m_filters;     // hashed: a bucket's filter, a bit for the top bits of each of its low parts
  Array<uint32_t> m_bounds;     // hashed: parts + 1 partition starts
  struct StashEntry {
    uint64_t low;
    uint32_t pos;
  };
  Array<StashEntry> m_stash;  // hashed: 16 entries a partition
  Array<uint64_t> m_found;    // counting: each task's matches
};

using PrefixJoin = BasicPrefixJoin<false>;
using WidePrefixJoin = BasicPrefixJoin<true>;

template <bool kWide>
template <class Keys>
void BasicPrefixJoin<kWide>::Build(const Keys& keys, JoinScratch& scratch, WorkerPool& pool) {
  const size_t parts = m_plan.parts;
  const size_t chunks = m_plan.buildChunks;
  const size_t items = m_plan.keys.items;
  auto chunkBegin = [&](size_t c) { return items * c / chunks; };
  // A counting sort by part, positions ascending inside each: count[c * parts + q] counts
  // chunk c's entries of part q, then becomes where they go.
  uint32_t* count = scratch.m_count.get();
  std::fill(count, count + chunks * parts, 0);
  const size_t partTasks = (parts + kPartsPerTask - 1) / kPartsPerTask;
  auto forEachPart = [&](auto f) {
    pool.For(partTasks, [&](size_t task, size_t thread) {
      for (size_t q = task * kPartsPerTask; q < std::min(parts, (task + 1) * kPartsPerTask); ++q) f(q, thread);
    });
  };
  pool.NarrowPhase(0, 0.3);
  pool.For(chunks, [&](size_t c, size_t thread) {
    uint32_t* mine = &count[c * parts];
    keys(chunkBegin(c), chunkBegin(c + 1), thread,
         [&](uint64_t, uint64_t key, unsigned cls) { ++mine[Place(key, cls).part]; });
  });
  uint32_t* bounds = m_plan.direct ? m_starts.get() : m_bounds.get();
  pool.NarrowPhase(0.3, 0.36);
  PlaceChunkCounts(count, chunks, parts, bounds, pool);
  pool.NarrowPhase(0.36, m_plan.direct ? 1 : 0.7);
  pool.For(chunks, [&](size_t c, size_t thread) {
    uint32_t* fill = &count[c * parts];
    if (m_plan.direct) {
      uint8_t* positions = m_entryBytes.get();
      uint8_t* payload = m_payload.get();
      const size_t payloadBytes = m_plan.payloadBytes;
      keys(chunkBegin(c), chunkBegin(c + 1), thread, [&](uint64_t pos, uint64_t key, unsigned cls) {
        const Placed placed = Place(key, cls);
        const uint32_t at = fill[placed.part]++;
        const auto p = static_cast<uint32_t>(pos);
        std::memcpy(positions + 4 * size_t{at}, &p, 4);
        const auto extra = static_cast<uint64_t>(placed.rest);
        if (payloadBytes == 2) std::memcpy(payload + 2 * size_t{at}, &extra, 2);
        if (payloadBytes == 3) std::memcpy(payload + 3 * size_t{at}, &extra, 3);
      });
      return;
    }
    StagedScatter<Item> scatter(m_entryBytes.get(), m_plan.itemBytes, fill, parts, scratch, thread);
    keys(chunkBegin(c), chunkBegin(c + 1), thread, [&](uint64_t pos, uint64_t key, unsigned cls) {
      const Placed placed = Place(key, cls);
      scatter.Put(placed.part, ItemOf(placed, pos));
    });
    scatter.Flush();
  });
  if (m_plan.direct) return;  // a bucket per class and value, positions ascending: complete
  // Each partition into its buckets, through its thread's buffer, then the groups partitions share.
  const size_t tempSize = scratch.m_sortBytes / sizeof(Item) / scratch.m_threads;
  pool.NarrowPhase(0.7, 0.98);
  forEachPart([&](size_t q, size_t thread) {
    SortPartition(q, reinterpret_cast<Item*>(scratch.m_sortBuffer.get()) + thread * tempSize, tempSize);
  });
  pool.NarrowPhase(0.98, 1);
  forEachPart([&](size_t q, size_t) { WriteStash(q); });
  m_starts[m_plan.buckets] = bounds[parts];
}

template <bool kWide>
template <bool kCount>
inline uint64_t BasicPrefixJoin<kWide>::Probe(size_t b, uint64_t low, uint32_t a, uint32_t* first) const {
  const uint32_t lo = m_starts[b], hi = m_starts[b + 1];
  const uint32_t n = hi - lo;
  if (n <= 16) {
    // The bucket's entries whose low bits are the start's, and of them those at or past a.
    uint32_t matches;
#if defined(__SSE2__)
    if (!kWide && m_plan.lowBytes == 2) {
      // Its low parts lie in up to three groups: each compared at once, the lanes outside it masked.
      const __m128i want = _mm_set1_epi16(static_cast<int16_t>(low << 1));
      const __m128i drop = _mm_set1_epi16(static_cast<int16_t>(0xFFFE));
      const uint8_t* g = Group(lo);
      uint64_t lanes;
      auto lanesOf = [&](const uint8_t* group) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
        return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(x, drop), want)))};
      };
      lanes = lanesOf(g) | lanesOf(g + 48) << 16 | lanesOf(g + 96) << 32;
      lanes >>= 2 * (lo % 8);
      lanes &= (uint64_t{1} << (2 * n)) - 1;
      matches = 0;
      while (lanes != 0) {
        matches |= 1u << (std::countr_zero(lanes) / 2);
        lanes &= lanes - 1;
        lanes &= lanes - 1;
      }
    } else
#endif
    {
      matches = 0;
      for (uint32_t k = 0; k < n; ++k) matches |= uint32_t{(Low(lo + k) >> 1) == low} << k;
    }
    uint64_t found = 0;
    for (; matches != 0; matches &= matches - 1) {
      const uint32_t i = lo + static_cast<uint32_t>(std::countr_zero(matches));
      if (Pos(i) < a) continue;
      if constexpr (!kCount) {
        *first = i;
        return (matches & (matches - 1)) == 0 ? 1 : 2;
      }
      ++found;
    }
    return found;
  }
  // A large bucket is sorted by (low bits, position): bisection.
  auto below = [&](uint32_t i, uint64_t l, uint32_t p) {
    const uint64_t v = Low(i) >> 1;
    return v != l ? v < l : Pos(i) < p;
  };
  auto lowerBound = [&](uint64_t l, uint32_t p) {
    uint32_t at = lo, count = n;
    while (count > 0) {
      const uint32_t half = count / 2;
      if (below(at + half, l, p)) {
        at += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return at;
  };
  const uint32_t i = lowerBound(low, a);
  if (i == hi || (Low(i) >> 1) != low) return 0;
  *first = i;
  if constexpr (!kCount) {
    return i + 1 < hi && (Low(i + 1) >> 1) == low ? 2 : 1;
  } else {
    const uint32_t end = lowerBound(low + 1, 0);
    return end - i;
  }
}

template <bool kWide>
template <bool kCount, class StartKeys>
uint64_t BasicPrefixJoin<kWide>::ResolveBlock(uint64_t first, size_t m, JoinScratch& scratch, WorkerPool& pool,
                                              const StartKeys& startKeys, BlockRuns* runs) {
  const int shift = m_plan.keys.startShift;
  const size_t threads = pool.Threads();
  uint64_t* found = m_found.get();
  if (m_plan.direct) {
    // A bucket holds its entries in position order: the first at or past the start's bound
    // is found by bisection, and every entry after it matches.
    const size_t step = m_plan.resolveStarts;
    const size_t chunks = (m + step - 1) / step;
    const uint8_t* positions = m_entryBytes.get();
    pool.For(chunks, [&](size_t c, size_t) {
      uint64_t total = 0;
      startKeys(c * step, std::min(m, (c + 1) * step), [&](size_t j, uint64_t key, unsigned cls) {
        const Placed placed = Place(key, cls);
        uint32_t lo = m_starts[placed.bucket];
        const uint32_t hi = m_starts[placed.bucket + 1];
        const auto bound = static_cast<uint32_t>((first + j) << shift);
        for (uint32_t n = hi - lo; n > 0;) {
          const uint32_t half = n / 2;
          uint32_t p;
          std::memcpy(&p, positions + 4 * size_t{lo + half}, 4);
          if (p < bound) {
            lo += half + 1;
            n -= half + 1;
          } else {
            n = half;
          }
        }
        if constexpr (kCount) {
          total += hi - lo;
        } else {
          runs->m_first[j] = lo == hi ? kNone : lo;
          runs->m_end[j] = hi;
        }
      });
      found[c] = total;
    });
    if constexpr (!kCount) MarkRuns(*runs, m, pool);
    return kCount ? std::accumulate(found, found + chunks, uint64_t{0}) : 0;
  }
  // Hashed: the block's probes are partitioned as the entries are, then each partition's
  // probes run against its entries, which stay in the cache while they do.
  const size_t parts = m_plan.parts;
  const size_t step = m_plan.BlockChunk(m, threads);
  const size_t chunks = (m + step - 1) / step;
  uint32_t* count = scratch.m_count.get();
  std::fill(count, count + chunks * parts, 0);
  pool.NarrowPhase(0, 0.2);
  pool.For(chunks, [&](size_t c, size_t) {
    uint32_t* mine = &count[c * parts];
    startKeys(c * step, std::min(m, (c + 1) * step),
              [&](size_t, uint64_t key, unsigned cls) { ++mine[Place(key, cls).part]; });
  });
  // fill[q]: where partition q's probes begin; count[c * parts + q]: where chunk c's go.
  uint32_t* fill = count + chunks * parts;
  PlaceChunkCounts(count, chunks, parts, fill, pool);
  const size_t stride = m_plan.itemBytes;
  const int p = m_plan.posBits;
  const Item itemMask =
      p + m_plan.restBits >= static_cast<int>(8 * sizeof(Item)) ? ~Item{0} : (Item{1} << (p + m_plan.restBits)) - 1;
  const PackedItems<Item> probes(scratch.m_probes.get(), stride, itemMask);
  pool.NarrowPhase(0.2, 0.5);
  pool.For(chunks, [&](size_t c, size_t thread) {
    StagedScatter<Item> scatter(scratch.m_probes.get(), stride, &count[c * parts], parts, scratch, thread);
    startKeys(c * step, std::min(m, (c + 1) * step), [&](size_t j, uint64_t key, unsigned cls) {
      const Placed placed = Place(key, cls);
      scatter.Put(placed.part, ItemOf(placed, j));
    });
    scatter.Flush();
  });
  // Tasks of about 2^16 probes, so that a partition that holds most of them (large groups of
  // equal keys) is shared out too; each takes its partitions in order.
  const size_t tasks = std::min(m_plan.ProbeTasks(), std::max<size_t>(1, (m + kProbesPerTask - 1) / kProbesPerTask));
  const int lowBits = m_plan.lowBits;
  const Item posMask = (Item{1} << p) - 1;
  pool.NarrowPhase(0.5, 1);
  auto pass = [&] {
    pool.For(tasks, [&](size_t task, size_t) {
      uint64_t total = 0;
      const auto i0 = static_cast<uint32_t>(m * task / tasks), i1 = static_cast<uint32_t>(m * (task + 1) / tasks);
      size_t q = static_cast<size_t>(std::upper_bound(fill, fill + parts + 1, i0) - fill) - 1;
      // Each partition's probes a batch at a time: first each bucket's filter, in the cache
      // with the partition, then the probes it passes (about one in eight) against the entries.
      uint32_t passed[kBatch];
      const Item lowMask = (Item{1} << lowBits) - 1;
      for (uint32_t i = i0; i < i1; ++q) {
        const uint32_t end = std::min(fill[q + 1], i1);
        FetchAhead next;
        if (end < i1 && q + 1 < parts) {
          next.Add(Group(m_bounds[q + 1]), static_cast<size_t>(Group(m_bounds[q + 2]) - Group(m_bounds[q + 1])));
          next.Add(&m_starts[(q + 1) << m_plan.bucketBits], size_t{4} << m_plan.bucketBits);
          if (m_plan.filterBytes != 0)
            next.Add(Filters((q + 1) << m_plan.bucketBits), m_plan.filterBytes << m_plan.bucketBits);
          next.Pace(end - i);
        }
        const size_t partBuckets = q << m_plan.bucketBits;
        while (i < end) {
          const uint32_t stop = std::min(end, i + kBatch);
          uint32_t n = 0;
          for (; i < stop; ++i) {
            next.Step();
            const Item rest = probes.Get(i) >> p;
            const size_t b = partBuckets | static_cast<size_t>(rest >> lowBits);
            passed[n] = i;
            n += static_cast<uint32_t>(Passes(b, static_cast<uint64_t>(rest & lowMask)));
          }
          auto bucketOf = [&](uint32_t k) {
            return partBuckets | static_cast<size_t>((probes.Get(passed[k]) >> p) >> lowBits);
          };
          ProbeEach(n, bucketOf, [&](uint32_t k) {
            const Item v = probes.Get(passed[k]);
            const auto j = static_cast<size_t>(v & posMask);
            const Item rest = v >> p;
            const size_t b = partBuckets | static_cast<size_t>(rest >> lowBits);
            const auto low = static_cast<uint64_t>(rest & lowMask);
            const auto a = static_cast<uint32_t>((first + j) << shift);
            uint32_t run;
            if constexpr (kCount) {
              total += Probe<true>(b, low, a, &run);
            } else {
              const uint64_t found = Probe<false>(b, low, a, &run);
              SetRun(*runs, j, run, found);
            }
          });
        }
      }
      found[task] = total;
    });
  };
  if constexpr (kCount) {
    pass();
  } else {
    ProbeIntoRuns(*runs, m, pool, pass);
  }
  return kCount ? std::accumulate(found, found + tasks, uint64_t{0}) : 0;
}

}  // namespace span
