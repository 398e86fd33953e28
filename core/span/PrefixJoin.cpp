// The prefix join's non-template parts: sizing, scratch planning, partition sorts and block resolution.
#include "span/PrefixJoin.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace span {

PrefixJoin::PrefixJoin(size_t count, int bits, size_t maxBlock, size_t threads, const JoinShape& shape)
    : m_count(count), m_direct(bits < 32) {
  if (static_cast<uint64_t>(count) >= (uint64_t{1} << 32)) throw std::bad_alloc();
  // Partitions of about shape.partitionEntries, buckets of about 8 entries inside them; a
  // partition up to 4 times the planned size is sorted through a buffer, a larger one (only
  // low-entropy keys make one) in place.
  const size_t perPartition = std::max<size_t>(shape.partitionEntries, 1);
  m_maxPartition = 4 * perPartition;
  if (m_direct) {
    m_mask = (1u << bits) - 1;
    m_buckets = size_t{m_mask} + 1;
  } else {
    while (m_partBits < 32 && (count >> m_partBits) > perPartition) ++m_partBits;
    const int bucketsPerPartition = std::max(1, static_cast<int>(std::bit_width(perPartition / 8)) - 1);
    m_bucketBits = std::min(32, m_partBits + bucketsPerPartition);
    m_buckets = size_t{1} << m_bucketBits;
  }
  m_buildChunks = shape.BuildChunks(count, Parts(), threads);
  m_entries = Allocate<JoinEntry>(count);
  m_starts = Allocate<uint32_t>(m_buckets + 1, true);
  maxBlock = std::max<size_t>(maxBlock, 1);
  m_resolveStarts = shape.ResolveStarts(maxBlock, threads);
  m_blockKeys = Allocate<uint32_t>(maxBlock);
  m_found = Allocate<StartRun>(maxBlock);
  m_chunkFound = Allocate<size_t>((maxBlock + m_resolveStarts - 1) / m_resolveStarts);
  if (m_direct) return;
  m_partFill = Allocate<uint32_t>((Parts() + 1) * threads);
  m_resolveLines.reserve(threads);
  for (size_t t = 0; t < threads; ++t) m_resolveLines.emplace_back(Parts());
}

void JoinScratch::Plan(const PrefixJoin& join, size_t threads) {
  // The counts, then the partitions' bounds.
  m_countWords = std::max(m_countWords, std::max(join.m_buildChunks, size_t{1}) * join.Parts() + 1);
  m_threads = std::max(m_threads, threads);
  if (join.m_direct) return;
  m_parts = std::max(m_parts, join.Parts());
  // Sort buffers of at most a quarter of an entry per entry (2 bytes a range byte), at least
  // one; a partition larger than the buffer is sorted in place.
  m_tempEntries = std::max(m_tempEntries, std::min(join.m_maxPartition, std::max<size_t>(join.m_count / 4, 1)));
  m_largestCount = std::max(m_largestCount, join.m_count);
  m_sorters = std::clamp<size_t>(m_largestCount / 4 / m_tempEntries, 1, m_threads);
}

void JoinScratch::Allocate() {
  m_count = span::Allocate<uint32_t>(std::max<size_t>(m_countWords, 1));
  m_lines.reserve(m_threads);
  if (m_parts != 0) {
    for (size_t t = 0; t < m_threads; ++t) m_lines.emplace_back(m_parts);
  }
  m_temp = span::Allocate<JoinEntry>(std::max<size_t>(m_tempEntries * m_sorters, 1));
}

void PrefixJoin::SortPartition(size_t part, size_t first, size_t last, JoinEntry* temp, size_t tempSize) {
  const size_t bucketsPerPart = m_buckets >> m_partBits;
  uint32_t* starts = &m_starts[part * bucketsPerPart];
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

size_t PrefixJoin::ResolveDirect(uint32_t first, size_t j0, size_t j1) {
  // A bucket holds its entries in pos order: the first at or after the start is found by
  // bisection (a walk for short buckets). Every match of a run is a line, so this is not
  // what a scan over a direct join waits on.
  StartRun* found = &m_found[j0];
  for (size_t j = j0; j < j1; ++j) {
    const size_t b = m_blockKeys[j] & m_mask;
    const JoinEntry* lo = &m_entries[0] + m_starts[b];
    const JoinEntry* hi = &m_entries[0] + m_starts[b + 1];
    const uint32_t from = first + static_cast<uint32_t>(j);
    const JoinEntry* e = lo;
    if (hi - lo <= 16) {
      while (e != hi && e->pos < from) ++e;
    } else {
      e = std::partition_point(lo, hi, [&](const JoinEntry& x) { return x.pos < from; });
    }
    if (e != hi) *found++ = {static_cast<uint32_t>(j), static_cast<uint32_t>(e - &m_entries[0])};
  }
  return static_cast<size_t>(found - &m_found[j0]);
}

std::optional<uint32_t> PrefixJoin::Probe(uint32_t h, uint32_t from) const {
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

size_t PrefixJoin::ResolveHashed(uint32_t first, size_t j0, size_t j1, size_t thread) {
  const size_t parts = size_t{1} << m_partBits;
  const size_t m = j1 - j0;
  uint32_t* fill = &m_partFill[thread * (parts + 1)];
  StartRun* probes = &m_found[j0];
  std::fill(fill, fill + parts + 1, 0);
  for (size_t j = j0; j < j1; ++j) ++fill[PartitionOf(Mix(m_blockKeys[j])) + 1];
  for (size_t q = 0; q < parts; ++q) fill[q + 1] += fill[q];
  {
    StagedScatter<StartRun> scatter(probes, fill, parts, m_resolveLines[thread]);
    for (size_t j = j0; j < j1; ++j) {
      const uint32_t h = Mix(m_blockKeys[j]);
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
  for (size_t i = 0; i < m; ++i) {
    if (i + kAhead < m) __builtin_prefetch(&m_entries[m_starts[BucketOf(probes[i + kAhead].first)]]);
    const StartRun probe = probes[i];
    if (const auto run = Probe(probe.first, first + probe.start)) probes[found++] = {probe.start, *run};
  }
  std::sort(probes, probes + found, [](const StartRun& x, const StartRun& y) { return x.start < y.start; });
  return found;
}

}  // namespace span
