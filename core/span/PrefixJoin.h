// Finding, for a block of start keys, every later element whose end key equals each one: the
// join behind the brute-force scans.
//
// Start index a asks for the end indices k >= a with end key K(k) = s(a), ascending. The
// answer is always one run of consecutive entries, because the entries (K(k), k) are kept
// grouped by key with k ascending inside each group:
// - keys of 8 or 16 bits: one bucket per key value, filled by a counting sort, and a cursor
//   per bucket that only moves forward (a only grows), so a query costs O(1 + skipped);
// - 32-bit keys: ordered by (h, k) with h = Mix(K) a bijective hash, with bucket starts for
//   the top d bits of h (about 8 entries a bucket). Queried one at a time in start order,
//   each query would miss the caches and the TLB twice (bucket start, entries): at 64 MiB
//   that measured about 0.4 us a query. So the entries are split into 2^p partitions by the
//   top p bits of h, each small enough for L2 (JoinShape), and a block of start keys is
//   first partitioned the same way, then resolved partition by partition: a partition's
//   probes stay inside its 256 KiB of entries, so they miss no TLB entry, and each probe's
//   entries are fetched a few probes ahead, so the misses overlap.
// A block's matching starts come out in partition order and are sorted back into start order;
// each is one run, so a block needs 8 bytes per start key however many spans match, and the
// degenerate cases (every span a match) stream their lines with the same memory.
// Memory: 8 bytes per entry, 4 per bucket start (half a byte an entry), 8 per start of a block.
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

#include "span/JoinShape.h"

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

// Writes items into the parts of an array, out[fill[q]++] for part q, through a 64-byte line
// per part: a scatter into 2048 parts would otherwise touch a page and a line per item,
// and on the machine measured that cost 35 ns an item (TLB misses).
template <class T>
class StagedScatter {
 public:
  StagedScatter(T* out, uint32_t* fill, size_t parts)
      : m_out(out), m_fill(fill), m_parts(parts), m_lines(new Line[parts]), m_used(new uint8_t[parts]()) {}
  StagedScatter(const StagedScatter&) = delete;
  StagedScatter& operator=(const StagedScatter&) = delete;

  void Put(size_t part, const T& item) {
    m_lines[part].items[m_used[part]++] = item;
    if (m_used[part] == kItems) Drain(part);
  }
  // Writes out what the lines still hold; the array is complete after it.
  void Flush() {
    for (size_t q = 0; q < m_parts; ++q) Drain(q);
  }

 private:
  static constexpr size_t kItems = 64 / sizeof(T);
  struct alignas(64) Line {
    T items[kItems];
  };
  void Drain(size_t part) {
    // A full line is one fixed-size copy (two 32-byte moves), the common case.
    if (m_used[part] == kItems) {
      std::memcpy(m_out + m_fill[part], m_lines[part].items, sizeof(Line));
    } else {
      std::copy(m_lines[part].items, m_lines[part].items + m_used[part], m_out + m_fill[part]);
    }
    m_fill[part] += m_used[part];
    m_used[part] = 0;
  }

  T* m_out;
  uint32_t* m_fill;
  size_t m_parts;
  std::unique_ptr<Line[]> m_lines;
  std::unique_ptr<uint8_t[]> m_used;
};

class PrefixJoin {
 public:
  // keys(visit) must call visit(k, K(k)) for k = 0 .. count - 1 in order; it is run twice.
  // bits (8, 16 or 32) is how many low bits of the keys are compared; Resolve takes at most
  // maxBlock start keys at a time. Throws std::bad_alloc when the working memory cannot be
  // had, and for 2^32 entries or more (positions and runs are 32-bit; that would be 32 GiB).
  template <class Keys>
  PrefixJoin(size_t count, int bits, size_t maxBlock, const JoinShape& shape, const Keys& keys);

  // For the starts first + j (j < keys.size() <= maxBlock) with start keys keys[j]: the
  // entries with pos >= first + j whose compared bits equal keys[j], ascending pos, as one
  // run for every start that has any, in ascending j. Valid until the next call. Successive
  // calls must take ascending, non-overlapping blocks of start indices.
  std::span<const StartRun> Resolve(uint32_t first, std::span<const uint32_t> keys);

  // f(entry) for each entry of run, ascending pos.
  template <class F>
  void ForEachMatch(const StartRun& run, F&& f) const {
    const uint32_t bits = m_entries[run.first].key & m_mask;
    for (size_t i = run.first; i < m_count && (m_entries[i].key & m_mask) == bits; ++i) f(m_entries[i]);
  }

 private:
  static uint32_t Mix(uint32_t key) { return key * 0x9E3779B1u; }  // odd multiplier: a bijection
  static bool Before(const JoinEntry& x, const JoinEntry& y) {
    return Mix(x.key) != Mix(y.key) ? Mix(x.key) < Mix(y.key) : x.pos < y.pos;
  }
  // Hashed buckets: bucket of h among 2^m_bucketBits, partition among 2^m_partBits.
  size_t BucketOf(uint32_t h) const { return h >> (32 - m_bucketBits); }
  size_t PartitionOf(uint32_t h) const { return m_partBits == 0 ? 0 : h >> (32 - m_partBits); }

  template <class Keys>
  void BuildDirect(const Keys& keys);
  template <class Keys>
  void BuildHashed(size_t maxPartition, const Keys& keys);
  void SortPartition(size_t part, JoinEntry* temp, size_t tempSize);
  size_t ResolveDirect(uint32_t first, std::span<const uint32_t> keys);
  size_t ResolveHashed(uint32_t first, std::span<const uint32_t> keys);
  // The first entry with hash h and pos >= from, or none.
  std::optional<uint32_t> Probe(uint32_t h, uint32_t from) const;

  size_t m_count;
  bool m_direct;
  uint32_t m_mask = ~0u;  // the compared bits
  int m_bucketBits = 0;  // hashed buckets: d
  int m_partBits = 0;    // hashed buckets: p <= d
  size_t m_buckets;
  std::unique_ptr<uint32_t[]> m_starts;   // m_buckets + 1 bucket starts
  std::unique_ptr<uint32_t[]> m_cursors;  // direct buckets: first entry not yet behind every query
  std::unique_ptr<JoinEntry[]> m_entries;
  // A block's runs; in hashed mode first its probes, (start, h) in partition order.
  std::unique_ptr<StartRun[]> m_found;
  std::unique_ptr<uint32_t[]> m_partFill;  // hashed: 2^p + 1 partition starts of a block
};

template <class Keys>
PrefixJoin::PrefixJoin(size_t count, int bits, size_t maxBlock, const JoinShape& shape, const Keys& keys)
    : m_count(count), m_direct(bits < 32) {
  if (count >= (uint64_t{1} << 32)) throw std::bad_alloc();
  m_entries.reset(new JoinEntry[count]);
  m_found.reset(new StartRun[std::max<size_t>(maxBlock, 1)]);
  if (m_direct) {
    m_mask = (1u << bits) - 1;
    BuildDirect(keys);
    return;
  }
  // Partitions of about shape.partitionEntries, buckets of about 8 entries inside them.
  const size_t perPartition = std::max<size_t>(shape.partitionEntries, 1);
  while (m_partBits < 32 && (count >> m_partBits) > perPartition) ++m_partBits;
  const int bucketsPerPartition = std::max(1, static_cast<int>(std::bit_width(perPartition / 8)) - 1);
  m_bucketBits = std::min(32, m_partBits + bucketsPerPartition);
  m_partFill.reset(new uint32_t[(size_t{1} << m_partBits) + 1]);
  // A partition up to 4 times the planned size is sorted through a buffer; a larger one
  // (only low-entropy keys make one) in place.
  BuildHashed(4 * perPartition, keys);
}

template <class Keys>
void PrefixJoin::BuildDirect(const Keys& keys) {
  m_buckets = size_t{m_mask} + 1;
  m_starts.reset(new uint32_t[m_buckets + 1]());
  keys([&](uint32_t, uint32_t key) { ++m_starts[(key & m_mask) + 1]; });
  for (size_t b = 0; b < m_buckets; ++b) m_starts[b + 1] += m_starts[b];
  m_cursors.reset(new uint32_t[m_buckets]);
  std::copy(m_starts.get(), m_starts.get() + m_buckets, m_cursors.get());
  keys([&](uint32_t k, uint32_t key) { m_entries[m_cursors[key & m_mask]++] = {key, k}; });
  std::copy(m_starts.get(), m_starts.get() + m_buckets, m_cursors.get());
}

template <class Keys>
void PrefixJoin::BuildHashed(size_t maxPartition, const Keys& keys) {
  m_buckets = size_t{1} << m_bucketBits;
  m_starts.reset(new uint32_t[m_buckets + 1]());
  const size_t parts = size_t{1} << m_partBits;
  // Counting sort by partition, k ascending inside each; the start of each partition's first
  // bucket holds the partition's start until SortPartition fills in its buckets.
  std::unique_ptr<uint32_t[]> fill(new uint32_t[parts + 1]());
  keys([&](uint32_t, uint32_t key) { ++fill[PartitionOf(Mix(key)) + 1]; });
  for (size_t q = 0; q < parts; ++q) fill[q + 1] += fill[q];
  const size_t bucketsPerPart = m_buckets >> m_partBits;
  size_t largest = 0;
  for (size_t q = 0; q < parts; ++q) {
    m_starts[q * bucketsPerPart] = fill[q];
    largest = std::max<size_t>(largest, fill[q + 1] - fill[q]);
  }
  m_starts[m_buckets] = static_cast<uint32_t>(m_count);
  {
    StagedScatter<JoinEntry> scatter(m_entries.get(), fill.get(), parts);
    keys([&](uint32_t k, uint32_t key) { scatter.Put(PartitionOf(Mix(key)), {key, k}); });
    scatter.Flush();
  }
  fill.reset();
  const size_t tempSize = std::min(largest, maxPartition);
  std::unique_ptr<JoinEntry[]> temp(new JoinEntry[tempSize]);
  for (size_t q = 0; q < parts; ++q) SortPartition(q, temp.get(), tempSize);
}

inline void PrefixJoin::SortPartition(size_t part, JoinEntry* temp, size_t tempSize) {
  const size_t bucketsPerPart = m_buckets >> m_partBits;
  uint32_t* starts = &m_starts[part * bucketsPerPart];
  const size_t first = starts[0];
  const size_t last = part + 1 < (size_t{1} << m_partBits) ? starts[bucketsPerPart] : m_count;
  JoinEntry* entries = &m_entries[first];
  const size_t n = last - first;
  if (n > tempSize) {
    // In place: sorted by (h, k), then each bucket's start is the first entry of its bucket or later.
    if (!std::is_sorted(entries, entries + n, Before)) std::sort(entries, entries + n, Before);
    size_t i = 0;
    for (size_t b = 0; b < bucketsPerPart; ++b) {
      const size_t bucket = part * bucketsPerPart + b;
      while (i < n && BucketOf(Mix(entries[i].key)) < bucket) ++i;
      starts[b] = static_cast<uint32_t>(first + i);
    }
    return;
  }
  // A counting sort by bucket through temp keeps k ascending inside each bucket, so sorting a
  // bucket by h alone (insertion, stable) gives (h, k) order.
  const size_t base = part * bucketsPerPart;
  std::fill(starts, starts + bucketsPerPart, 0);
  for (size_t i = 0; i < n; ++i) {
    const size_t b = BucketOf(Mix(entries[i].key)) - base;
    if (b + 1 < bucketsPerPart) ++starts[b + 1];
  }
  for (size_t b = 1; b < bucketsPerPart; ++b) starts[b] += starts[b - 1];
  for (size_t i = 0; i < n; ++i) temp[starts[BucketOf(Mix(entries[i].key)) - base]++] = entries[i];
  // Each starts[b] is now the end of bucket b, which is where bucket b + 1 starts.
  size_t begin = 0;
  for (size_t b = 0; b < bucketsPerPart; ++b) {
    const size_t end = b + 1 < bucketsPerPart ? starts[b] : n;
    JoinEntry* bucket = temp + begin;
    const size_t size = end - begin;
    if (size <= 16) {
      for (size_t i = 1; i < size; ++i) {
        const JoinEntry e = bucket[i];
        size_t j = i;
        for (; j > 0 && Mix(bucket[j - 1].key) > Mix(e.key); --j) bucket[j] = bucket[j - 1];
        bucket[j] = e;
      }
    } else if (!std::is_sorted(bucket, bucket + size, Before)) {
      std::sort(bucket, bucket + size, Before);
    }
    starts[b] = static_cast<uint32_t>(first + begin);
    begin = end;
  }
  std::copy(temp, temp + n, entries);
}

inline std::span<const StartRun> PrefixJoin::Resolve(uint32_t first, std::span<const uint32_t> keys) {
  return {m_found.get(), m_direct ? ResolveDirect(first, keys) : ResolveHashed(first, keys)};
}

inline size_t PrefixJoin::ResolveDirect(uint32_t first, std::span<const uint32_t> keys) {
  // The cursor of a key 16 queries ahead and its entry 8 ahead are fetched early: each would
  // otherwise be a miss the query waits on.
  constexpr size_t kAhead = 8;
  const size_t m = keys.size();
  size_t found = 0;
  for (size_t j = 0; j < m; ++j) {
    if (j + 2 * kAhead < m) __builtin_prefetch(&m_cursors[keys[j + 2 * kAhead] & m_mask]);
    if (j + kAhead < m) __builtin_prefetch(&m_entries[m_cursors[keys[j + kAhead] & m_mask]]);
    const size_t b = keys[j] & m_mask;
    const uint32_t end = m_starts[b + 1];
    uint32_t c = m_cursors[b];
    while (c < end && m_entries[c].pos < first + j) ++c;
    m_cursors[b] = c;
    if (c < end) m_found[found++] = {static_cast<uint32_t>(j), c};
  }
  return found;
}

inline std::optional<uint32_t> PrefixJoin::Probe(uint32_t h, uint32_t from) const {
  const size_t b = BucketOf(h);
  const JoinEntry* lo = &m_entries[0] + m_starts[b];
  const JoinEntry* hi = &m_entries[0] + m_starts[b + 1];
  auto below = [&](const JoinEntry& e) { return Mix(e.key) != h ? Mix(e.key) < h : e.pos < from; };
  const JoinEntry* e = lo;
  if (hi - lo <= 16) {
    while (e != hi && below(*e)) ++e;
  } else {
    e = std::partition_point(lo, hi, below);
  }
  if (e == hi || Mix(e->key) != h) return std::nullopt;
  return static_cast<uint32_t>(e - &m_entries[0]);
}

inline size_t PrefixJoin::ResolveHashed(uint32_t first, std::span<const uint32_t> keys) {
  const size_t parts = size_t{1} << m_partBits;
  uint32_t* fill = m_partFill.get();
  std::fill(fill, fill + parts + 1, 0);
  for (uint32_t key : keys) ++fill[PartitionOf(Mix(key)) + 1];
  for (size_t q = 0; q < parts; ++q) fill[q + 1] += fill[q];
  {
    StagedScatter<StartRun> scatter(m_found.get(), fill, parts);
    for (size_t j = 0; j < keys.size(); ++j) {
      const uint32_t h = Mix(keys[j]);
      scatter.Put(PartitionOf(h), {static_cast<uint32_t>(j), h});
    }
    scatter.Flush();
  }
  // The probes run in partition order, so the bucket starts they read stay in the cache; the
  // entries of the probe kAhead later are fetched early, as each probe's first read of its
  // bucket would otherwise be a miss it waits on. Their runs replace them (never ahead of the
  // probe being read) and are then put back in start order.
  constexpr size_t kAhead = 32;
  size_t found = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + kAhead < keys.size()) __builtin_prefetch(&m_entries[m_starts[BucketOf(m_found[i + kAhead].first)]]);
    const StartRun probe = m_found[i];
    if (const auto run = Probe(probe.first, first + probe.start)) m_found[found++] = {probe.start, *run};
  }
  std::sort(m_found.get(), m_found.get() + found, [](const StartRun& x, const StartRun& y) { return x.start < y.start; });
  return found;
}

}  // namespace span
