// Finding, for a block of start keys, every later element whose end key equals each one: the
// join behind the brute-force scans.
//
// Start index a asks for the end indices k >= a with end key K(k) = s(a), ascending. The
// answer is always one run of consecutive entries, because the entries (K(k), k) are kept
// grouped by key with k ascending inside each group:
// - keys of 8 or 16 bits: one bucket per key value, filled by a counting sort; a query
//   bisects its bucket for the first k >= a (every entry after it is a match line, so the
//   lines, not the queries, are what such a scan costs);
// - 32-bit keys: ordered by (h, k) with h = Mix(K) a bijective hash, with bucket starts for
//   the top d bits of h (about 8 entries a bucket). Queried one at a time in start order,
//   each query would miss the caches and the TLB twice (bucket start, entries): at 64 MiB
//   that measured about 0.4 us a query. So the entries are split into 2^p partitions by the
//   top p bits of h, each small enough for L2 (JoinShape), and a block of start keys is
//   first partitioned the same way, then resolved partition by partition: a partition's
//   probes stay inside its 128 KiB of entries, so they miss no TLB entry, and each probe's
//   entries are fetched a few probes ahead, so the misses overlap.
// A block's matching starts come out in partition order and are sorted back into start order;
// each is one run, so a block needs 8 bytes per start key however many spans match, and the
// degenerate cases (every span a match) stream their lines with the same memory.
// The build (counting sorts from the key array, then the partitions' sorts) and the resolution
// (independent chunks of a block) run on a WorkerPool; the order of entries and runs is the
// one a single thread gives.
// Memory: 8 bytes per entry, 4 per bucket start (half a byte an entry), 12 per start of a
// block; while building, counts of up to 2 bytes per entry; per thread, a line per partition.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "span/Allocate.h"
#include "span/JoinShape.h"
#include "span/WorkerPool.h"

namespace span {

struct JoinEntry {
  uint32_t key;  // the whole 32-bit key, whatever bits the join compares
  uint32_t pos;  // the element index k
};

// The matches of one start: the entries from first on whose compared bits equal first's.
struct StartRun {
  uint32_t start;  // the start's place in its block
  uint32_t first;
};

// The 64-byte lines of one thread's scatter into parts, kept from one scatter to the next.
class ScatterLines {
 public:
  explicit ScatterLines(size_t parts) : m_lines(Allocate<Line>(parts)), m_used(Allocate<uint8_t>(parts, true)) {}

 private:
  template <class T>
  friend class StagedScatter;
  struct alignas(64) Line {
    unsigned char bytes[64];
  };
  std::unique_ptr<Line[]> m_lines;
  std::unique_ptr<uint8_t[]> m_used;  // items in each line
};

// Writes items into the parts of an array, out[fill[q]++] for part q, through a 64-byte line
// per part: a scatter into 2048 parts would otherwise touch a page and a line per item,
// and on the machine measured that cost 35 ns an item (TLB misses).
template <class T>
class StagedScatter {
 public:
  StagedScatter(T* out, uint32_t* fill, size_t parts, ScatterLines& lines)
      : m_out(out), m_fill(fill), m_parts(parts), m_lines(lines.m_lines.get()), m_used(lines.m_used.get()) {}
  StagedScatter(const StagedScatter&) = delete;
  StagedScatter& operator=(const StagedScatter&) = delete;

  void Put(size_t part, const T& item) {
    std::memcpy(m_lines[part].bytes + sizeof(T) * m_used[part]++, &item, sizeof(T));
    if (m_used[part] == kItems) Drain(part);
  }
  // Writes out what the lines still hold and leaves them empty; the array is complete after it.
  void Flush() {
    for (size_t q = 0; q < m_parts; ++q) Drain(q);
  }

 private:
  static constexpr size_t kItems = 64 / sizeof(T);
  static_assert(64 % sizeof(T) == 0);
  void Drain(size_t part) {
    // A full line is one fixed-size copy (two 32-byte moves), the common case.
    if (m_used[part] == kItems) {
      std::memcpy(m_out + m_fill[part], m_lines[part].bytes, 64);
    } else {
      std::memcpy(m_out + m_fill[part], m_lines[part].bytes, sizeof(T) * m_used[part]);
    }
    m_fill[part] += m_used[part];
    m_used[part] = 0;
  }

  T* m_out;
  uint32_t* m_fill;
  size_t m_parts;
  ScatterLines::Line* m_lines;
  uint8_t* m_used;
};

class PrefixJoin;

// The working memory of building joins, beyond the joins themselves: the counts of the
// counting sort, each thread's scatter lines and partition-sort buffer. One serves joins built
// one after another; it is planned for all of them and allocated before any is built.
class JoinScratch {
 public:
  // Makes room for building join on threads threads.
  void Plan(const PrefixJoin& join, size_t threads);
  // Throws std::bad_alloc when the planned memory cannot be had.
  void Allocate();

 private:
  friend class PrefixJoin;
  size_t m_countWords = 0;
  size_t m_parts = 0;
  size_t m_threads = 0;
  size_t m_tempEntries = 0;  // per sorting thread
  size_t m_sorters = 0;      // threads with a sort buffer; the others sort in place
  size_t m_largestCount = 0;
  std::unique_ptr<uint32_t[]> m_count;
  std::vector<ScatterLines> m_lines;
  std::unique_ptr<JoinEntry[]> m_temp;
};

class PrefixJoin {
 public:
  // A join over count end keys, bits (8, 16 or 32) of them compared, resolving blocks of up to
  // maxBlock starts on threads threads: allocates everything it will need but the scratch.
  // Throws std::bad_alloc when that cannot be had, and for 2^32 entries or more (positions
  // and runs are 32-bit; that would be 32 GiB).
  PrefixJoin(size_t count, int bits, size_t maxBlock, size_t threads, const JoinShape& shape);

  // Builds it over the end keys on the pool's threads: keys(k0, k1, visit) must call
  // visit(k, K(k)) for k = k0 .. k1 - 1 in order, on any thread. scratch must have been
  // planned for this join. Throws Abandoned as the pool does.
  template <class Keys>
  void Build(const Keys& keys, JoinScratch& scratch, WorkerPool& pool);

  // For the starts first + j (j < m <= maxBlock): startKeys(j0, j1, out) writes the start keys
  // of j0 .. j1 - 1 into out[j0 .. j1), on any thread; then for each j the entries with
  // pos >= first + j whose compared bits equal its key, ascending pos, as one run for every
  // start that has any, in ascending j. Valid until the next call, as BlockKeys() is.
  // Successive calls must take ascending, non-overlapping blocks of start indices.
  template <class StartKeys>
  std::span<const StartRun> Resolve(uint32_t first, size_t m, WorkerPool& pool, const StartKeys& startKeys);

  // The start keys of the last Resolve's block.
  const uint32_t* BlockKeys() const { return m_blockKeys.get(); }

  // f(entry) for each entry of run, ascending pos.
  template <class F>
  void ForEachMatch(const StartRun& run, F&& f) const {
    const uint32_t bits = m_entries[run.first].key & m_mask;
    for (size_t i = run.first; i < m_count && (m_entries[i].key & m_mask) == bits; ++i) f(m_entries[i]);
  }

 private:
  friend class JoinScratch;
  static uint32_t Mix(uint32_t key) { return key * 0x9E3779B1u; }  // odd multiplier: a bijection
  static bool Before(const JoinEntry& x, const JoinEntry& y) {
    return Mix(x.key) != Mix(y.key) ? Mix(x.key) < Mix(y.key) : x.pos < y.pos;
  }
  // Hashed buckets: bucket of h among 2^m_bucketBits, partition among 2^m_partBits.
  size_t BucketOf(uint32_t h) const { return h >> (32 - m_bucketBits); }
  size_t PartitionOf(uint32_t h) const { return m_partBits == 0 ? 0 : h >> (32 - m_partBits); }
  // The part an entry is counted into while building: its bucket (direct) or partition.
  size_t BuildPartOf(uint32_t key) const { return m_direct ? key & m_mask : PartitionOf(Mix(key)); }
  size_t Parts() const { return m_direct ? m_buckets : size_t{1} << m_partBits; }

  // Sorts partition part, entries first .. last - 1, and fills in its bucket starts.
  void SortPartition(size_t part, size_t first, size_t last, JoinEntry* temp, size_t tempSize);
  size_t ResolveDirect(uint32_t first, size_t j0, size_t j1);
  size_t ResolveHashed(uint32_t first, size_t j0, size_t j1, size_t thread);
  // The first entry with hash h and pos >= from, or none.
  std::optional<uint32_t> Probe(uint32_t h, uint32_t from) const;

  size_t m_count;
  bool m_direct;
  uint32_t m_mask = ~0u;  // the compared bits
  int m_bucketBits = 0;   // hashed buckets: d
  int m_partBits = 0;     // hashed buckets: p <= d
  size_t m_buckets;
  size_t m_buildChunks;
  size_t m_maxPartition;                 // the largest partition sorted through a buffer
  std::unique_ptr<uint32_t[]> m_starts;  // m_buckets + 1 bucket starts
  std::unique_ptr<JoinEntry[]> m_entries;
  // Resolution: a block's start keys, and its runs, chunk by chunk, then gathered; in hashed
  // mode a chunk's place first holds its probes, (start, h) in partition order.
  size_t m_resolveStarts = 1;  // starts per chunk
  std::unique_ptr<uint32_t[]> m_blockKeys;
  std::unique_ptr<StartRun[]> m_found;
  std::unique_ptr<size_t[]> m_chunkFound;
  // Hashed, per thread: 2^p + 1 partition starts of a chunk, and the lines of its scatter.
  std::unique_ptr<uint32_t[]> m_partFill;
  std::vector<ScatterLines> m_resolveLines;
};

template <class Keys>
void PrefixJoin::Build(const Keys& keys, JoinScratch& scratch, WorkerPool& pool) {
  const size_t parts = Parts();
  const size_t chunks = m_buildChunks;
  auto chunkBegin = [&](size_t c) { return m_count * c / chunks; };
  // A counting sort by part (k ascending inside each): count[c * parts + q] counts chunk c's
  // entries of part q, then becomes where they go.
  uint32_t* count = scratch.m_count.get();
  std::fill(count, count + chunks * parts, 0);
  constexpr size_t kPartsPerTask = 64;
  const size_t partTasks = (parts + kPartsPerTask - 1) / kPartsPerTask;
  auto forEachPart = [&](auto f) {
    pool.For(partTasks, [&](size_t task, size_t thread) {
      for (size_t q = task * kPartsPerTask; q < std::min(parts, (task + 1) * kPartsPerTask); ++q) f(q, thread);
    });
  };
  pool.NarrowPhase(0, 0.3);
  pool.For(chunks, [&](size_t c, size_t) {
    uint32_t* mine = &count[c * parts];
    keys(chunkBegin(c), chunkBegin(c + 1), [&](size_t, uint32_t key) { ++mine[BuildPartOf(key)]; });
  });
  // totals[q] (in m_starts at the part's first bucket) and each chunk's place inside part q.
  const size_t bucketsPerPart = m_buckets / parts;
  pool.NarrowPhase(0.3, 0.33);
  forEachPart([&](size_t q, size_t) {
    uint32_t run = 0;
    for (size_t c = 0; c < chunks; ++c) {
      const uint32_t n = count[c * parts + q];
      count[c * parts + q] = run;
      run += n;
    }
    m_starts[q * bucketsPerPart] = run;
  });
  size_t largest = 0;
  uint32_t begin = 0;
  for (size_t q = 0; q < parts; ++q) {
    const uint32_t size = m_starts[q * bucketsPerPart];
    m_starts[q * bucketsPerPart] = begin;
    largest = std::max<size_t>(largest, size);
    begin += size;
  }
  m_starts[m_buckets] = static_cast<uint32_t>(m_count);
  pool.NarrowPhase(0.33, 0.36);
  forEachPart([&](size_t q, size_t) {
    for (size_t c = 0; c < chunks; ++c) count[c * parts + q] += m_starts[q * bucketsPerPart];
  });
  pool.NarrowPhase(0.36, m_direct ? 1 : 0.7);
  pool.For(chunks, [&](size_t c, size_t thread) {
    uint32_t* fill = &count[c * parts];
    if (m_direct) {
      keys(chunkBegin(c), chunkBegin(c + 1), [&](size_t k, uint32_t key) {
        m_entries[fill[key & m_mask]++] = {key, static_cast<uint32_t>(k)};
      });
      return;
    }
    StagedScatter<JoinEntry> scatter(m_entries.get(), fill, parts, scratch.m_lines[thread]);
    keys(chunkBegin(c), chunkBegin(c + 1), [&](size_t k, uint32_t key) {
      scatter.Put(PartitionOf(Mix(key)), {key, static_cast<uint32_t>(k)});
    });
    scatter.Flush();
  });
  if (m_direct) return;  // one bucket per key value, k ascending: complete
  // The partitions' bounds, kept apart: sorting one rewrites its bucket starts, the first of
  // which is where the partition before it ends. Threads without a buffer sort in place.
  uint32_t* bounds = count;
  for (size_t q = 0; q < parts; ++q) bounds[q] = m_starts[q * bucketsPerPart];
  bounds[parts] = static_cast<uint32_t>(m_count);
  const size_t tempSize = std::min(largest, scratch.m_tempEntries);
  pool.NarrowPhase(0.7, 1);
  forEachPart([&](size_t q, size_t thread) {
    const bool buffered = thread < scratch.m_sorters;
    SortPartition(q, bounds[q], bounds[q + 1], buffered ? &scratch.m_temp[thread * scratch.m_tempEntries] : nullptr,
                  buffered ? tempSize : 0);
  });
}

template <class StartKeys>
std::span<const StartRun> PrefixJoin::Resolve(uint32_t first, size_t m, WorkerPool& pool, const StartKeys& startKeys) {
  const size_t chunks = (m + m_resolveStarts - 1) / m_resolveStarts;
  pool.For(chunks, [&](size_t c, size_t thread) {
    const size_t j0 = c * m_resolveStarts, j1 = std::min(m, j0 + m_resolveStarts);
    startKeys(j0, j1, m_blockKeys.get());
    m_chunkFound[c] = m_direct ? ResolveDirect(first, j0, j1) : ResolveHashed(first, j0, j1, thread);
  });
  // Each chunk's runs lie at its own place; gathered, they are in start order.
  size_t found = 0;
  for (size_t c = 0; c < chunks; ++c) {
    const StartRun* runs = &m_found[c * m_resolveStarts];
    if (found != c * m_resolveStarts) std::memmove(&m_found[found], runs, m_chunkFound[c] * sizeof(StartRun));
    found += m_chunkFound[c];
  }
  return {m_found.get(), found};
}

}  // namespace span
