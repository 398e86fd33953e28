// The prefix join's non-template parts: its plan, the scratch, the partition sorts.
#include "span/PrefixJoin.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace span {

namespace {

// Partitions a class at most: 2^11 staging lines of 128 bytes (256 KiB a thread) is what a
// scatter can still keep near the core; past that, partitions grow instead.
constexpr int kMaxPartBits = 11;
// The smallest partition planned for many threads.
constexpr size_t kMinPartition = 2048;
// Entries a bucket of the hashed join on average: a probe compares them at once.
constexpr size_t kBucketEntries = 8;
// Slack past the entries: a probe loads three groups from a bucket's first.
constexpr size_t kGroupsSlack = 3;

size_t CeilDiv(size_t a, size_t b) { return (a + b - 1) / b; }

}  // namespace

JoinPlan JoinPlan::For(const JoinKeys& keys, size_t maxBlock, size_t threads, const JoinShape& shape) {
  if (uint64_t{keys.count} >= (uint64_t{1} << 32) || keys.positions > (uint64_t{1} << 32)) throw std::bad_alloc();
  JoinPlan plan{};
  plan.keys = keys;
  if (plan.keys.items == 0) plan.keys.items = keys.count;
  plan.keys.classes = std::max(keys.classes, 1u);
  const size_t classes = plan.keys.classes;
  plan.direct = keys.compareBits <= 16;
  plan.compactRuns =
      !plan.direct && (keys.compareBits >= 48 || uint64_t{keys.count} <= (uint64_t{classes} << (keys.compareBits - 3)));
  plan.posBits = std::max(1, static_cast<int>(std::bit_width(std::max<uint64_t>(keys.positions, 1) - 1)));
  threads = std::max<size_t>(threads, 1);
  const size_t shapeEntries = std::max<size_t>(shape.partitionEntries, 1);
  plan.maxBlock = std::max<size_t>(maxBlock, 1);
  if (plan.direct) {
    plan.restBits = keys.keyBits - keys.compareBits;
    plan.payloadBytes = static_cast<size_t>(CeilDiv(static_cast<size_t>(plan.restBits), 8));
    plan.parts = plan.buckets = classes << keys.compareBits;
  } else {
    const int hashBits = keys.keyBits;
    const size_t perClass = CeilDiv(std::max<size_t>(keys.count, 1), classes);
    // Eight partitions a thread at least, down to 2048 entries each: the sorts share out, and
    // their buffers (two partitions a thread) stay under 2 bytes an entry.
    const size_t perPartition = std::min(shapeEntries, std::max(kMinPartition, perClass / (8 * threads)));
    // 16-bit low parts need 2^17 buckets a class (the bucket starts of 2^15 entries a class at
    // least): below 2^18 entries a class, 32-bit ones cost less.
    plan.lowBytes = hashBits == 64 ? 8 : perClass >= (size_t{1} << 18) ? 2 : 4;
    plan.itemBytes = plan.lowBytes + 4;
    const int lowLimit = 8 * static_cast<int>(plan.lowBytes) - 1;  // an entry's low bits, less its flag bit
    // An item (rest and position) fits an entry's bytes: the partitions name enough bits.
    const int itemBits = std::min(8 * static_cast<int>(plan.itemBytes), hashBits == 64 ? 128 : 64);
    while (plan.partBits < kMaxPartBits && (perClass >> plan.partBits) > perPartition) ++plan.partBits;
    plan.partBits = std::max(plan.partBits, hashBits + plan.posBits - itemBits);
    const size_t partitionSize = CeilDiv(perClass, size_t{1} << plan.partBits);
    plan.restBits = hashBits - plan.partBits;
    const int bucketBits = std::max(0, static_cast<int>(std::bit_width(partitionSize / kBucketEntries)) - 1);
    plan.bucketBits = std::min(plan.restBits, std::max(bucketBits, plan.restBits - lowLimit));
    plan.lowBits = plan.restBits - plan.bucketBits;
    plan.filterBytes = keys.filterBits / 8;
    plan.filterShift = std::max(0, plan.lowBits - (keys.filterBits == 32 ? 5 : 6));
    plan.parts = classes << plan.partBits;
    plan.buckets = plan.parts << plan.bucketBits;
    // A partition up to twice the planned size is sorted through a buffer; a larger one (only
    // large groups of equal keys make one) in place.
    plan.maxPartition = 2 * partitionSize;
  }
  plan.buildChunks = shape.BuildChunks(keys.count, plan.parts, threads);
  plan.resolveStarts = shape.ResolveStarts(plan.maxBlock, threads);
  return plan;
}

size_t JoinPlan::BlockChunk(size_t m, size_t threads) const {
  // Chunks of about 2^16 starts, at least one a thread, with counts (4 bytes a partition and
  // chunk) of at most a byte a start.
  size_t chunks = std::max(CeilDiv(m, size_t{1} << 16), threads);
  chunks = std::min(chunks, std::max<size_t>(1, m / (4 * parts)));
  return CeilDiv(std::max<size_t>(m, 1), chunks);
}

uint64_t JoinPlan::OwnBytes() const {
  uint64_t bytes = (buckets + 1) * 4;  // bucket starts
  if (direct) {
    bytes += uint64_t{keys.count} * (4 + payloadBytes) + 8;
    bytes += CeilDiv(maxBlock, resolveStarts) * 8;
  } else {
    bytes += (CeilDiv(keys.count, 8) + kGroupsSlack) * 8 * itemBytes;
    bytes += buckets * filterBytes;
    bytes += (parts + 1) * 4;
    bytes += parts * 16 * 16;  // stash
    bytes += ProbeTasks() * 8;
  }
  return bytes;
}

size_t JoinPlan::ProbeTasks() const { return CeilDiv(maxBlock, PrefixJoin::kProbesPerTask); }

void JoinScratch::Plan(const JoinPlan& plan, size_t threads) {
  threads = std::max<size_t>(threads, 1);
  m_threads = std::max(m_threads, threads);
  m_countWords = std::max(m_countWords, plan.buildChunks * plan.parts + 1);
  if (plan.direct) return;
  const size_t block = plan.maxBlock;
  const size_t chunks = CeilDiv(block, plan.BlockChunk(block, threads));
  m_countWords = std::max(m_countWords, chunks * plan.parts + plan.parts + 1);
  m_parts = std::max(m_parts, plan.parts);
  const size_t itemBytes = plan.lowBytes == 8 ? 16 : 8;
  const size_t sortEntries = std::min(plan.maxPartition, std::max<size_t>(plan.keys.count, 1));
  m_sortBytes = std::max(m_sortBytes, threads * sortEntries * itemBytes);
  m_probeBytes = std::max(m_probeBytes, block * plan.itemBytes + itemBytes);
}

uint64_t JoinScratch::BuildBytes() const {
  return uint64_t{m_countWords} * 4 + uint64_t{m_threads} * m_parts * (128 + 4) + m_sortBytes;
}

uint64_t JoinScratch::Bytes() const { return BuildBytes() + m_probeBytes; }

void JoinScratch::AllocateBuild() {
  m_count = span::Allocate<uint32_t>(std::max<size_t>(m_countWords, 1));
  m_lines = span::Allocate<uint8_t>(std::max<size_t>(m_threads * m_parts * 128, 1));
  m_starts = span::Allocate<uint32_t>(std::max<size_t>(m_threads * m_parts, 1));
  m_sortBuffer = span::Allocate<uint8_t>(std::max<size_t>(m_sortBytes, 1));
}

void JoinScratch::AllocateProbes() { m_probes = span::Allocate<uint8_t>(std::max<size_t>(m_probeBytes, 1)); }

template <bool kWide>
BasicPrefixJoin<kWide>::BasicPrefixJoin(const JoinPlan& plan) : m_plan(plan) {
  m_starts = Allocate<uint32_t>(plan.buckets + 1, true);
  if (plan.direct) {
    m_entryBytes = Allocate<uint8_t>(plan.keys.count * 4 + 8);
    m_payload = Allocate<uint8_t>(plan.keys.count * plan.payloadBytes + 8);
    m_found = Allocate<uint64_t>(CeilDiv(plan.maxBlock, plan.resolveStarts));
  } else {
    // The groups past the entries are read by probes (their lanes masked): zeros, not garbage.
    const size_t used = CeilDiv(plan.keys.count, 8) * 8 * plan.itemBytes;
    m_entryBytes = Allocate<uint8_t>(used + kGroupsSlack * 8 * plan.itemBytes);
    std::fill(m_entryBytes.get() + std::max<size_t>(used, 8 * plan.itemBytes) - 8 * plan.itemBytes,
              m_entryBytes.get() + used + kGroupsSlack * 8 * plan.itemBytes, uint8_t{0});
    m_filters = Allocate<uint8_t>(std::max<size_t>(plan.buckets * plan.filterBytes, 1));
    m_bounds = Allocate<uint32_t>(plan.parts + 1, true);
    m_stash = Allocate<StashEntry>(plan.parts * 16);
    m_found = Allocate<uint64_t>(plan.ProbeTasks());
  }
}

template <bool kWide>
void BasicPrefixJoin<kWide>::SortPartition(size_t part, Item* temp, size_t tempSize) {
  const size_t lo = m_bounds[part], hi = m_bounds[part + 1], n = hi - lo;
  const size_t nb = size_t{1} << m_plan.bucketBits;
  uint32_t* starts = &m_starts[part << m_plan.bucketBits];
  const int p = m_plan.posBits;
  const int lowShift = p + m_plan.lowBits;
  const Item itemMask = (Item{1} << (p + m_plan.restBits)) - 1;
  const PackedItems<Item> items(m_entryBytes.get(), m_plan.itemBytes, itemMask);
  auto bucketOf = [&](Item v) { return static_cast<size_t>(v >> lowShift) & (nb - 1); };
  const Item lowMask = (Item{1} << m_plan.lowBits) - 1;
  // Each bucket's filter: a bit for the top bits of each of its entries' low parts.
  const size_t filterBytes = m_plan.filterBytes;
  uint8_t* filters = m_filters.get() + (part << m_plan.bucketBits) * filterBytes;
  std::fill(filters, filters + nb * filterBytes, uint8_t{0});
  auto addToFilter = [&](size_t b, Item v) {
    const uint64_t bit = uint64_t{1} << (static_cast<uint64_t>((v >> p) & lowMask) >> m_plan.filterShift);
    uint8_t* f = filters + b * filterBytes;
    if (filterBytes == 8) {
      uint64_t word;
      std::memcpy(&word, f, 8);
      word |= bit;
      std::memcpy(f, &word, 8);
    } else if (filterBytes == 4) {
      uint32_t word;
      std::memcpy(&word, f, 4);
      word |= static_cast<uint32_t>(bit);
      std::memcpy(f, &word, 4);
    }
  };
  const bool buffered = n <= tempSize;
  if (buffered) {
    // A counting sort by bucket through temp keeps positions ascending inside each bucket;
    // a bucket too large for a probe to compare at once is then sorted by value, which is
    // (low bits, position) order.
    std::fill(starts, starts + nb, 0);
    for (size_t i = 0; i < n; ++i) {
      const size_t b = bucketOf(items.Get(lo + i));
      if (b + 1 < nb) ++starts[b + 1];
    }
    for (size_t b = 1; b < nb; ++b) starts[b] += starts[b - 1];
    for (size_t i = 0; i < n; ++i) {
      const Item v = items.Get(lo + i);
      const size_t b = bucketOf(v);
      temp[starts[b]++] = v;
      addToFilter(b, v);
    }
    // Each starts[b] is now the end of bucket b, which is where bucket b + 1 starts.
    size_t begin = 0;
    for (size_t b = 0; b < nb; ++b) {
      const size_t end = b + 1 < nb ? starts[b] : n;
      if (end - begin > 16) std::sort(temp + begin, temp + end);
      starts[b] = static_cast<uint32_t>(lo + begin);
      begin = end;
    }
  } else {
    bool sorted = true;
    for (size_t i = lo + 1; i < hi && sorted; ++i) sorted = items.Get(i - 1) < items.Get(i);
    if (!sorted) SortInPlace(lo, hi, p + m_plan.restBits);
    for (size_t i = lo; i < hi; ++i) {
      const Item v = items.Get(i);
      addToFilter(bucketOf(v), v);
    }
    size_t i = lo;
    for (size_t b = 0; b < nb; ++b) {
      while (i < hi && bucketOf(items.Get(i)) < b) ++i;
      starts[b] = static_cast<uint32_t>(i);
    }
  }
  auto value = [&](size_t i) { return buffered ? temp[i - lo] : items.Get(i); };
  const Item posMask = (Item{1} << p) - 1;
  // The entries: a group at a time where it is wholly the partition's, in the stash where not.
  auto entryOf = [&](size_t i, Item v) {
    const bool last = i + 1 == hi || bucketOf(value(i + 1)) != bucketOf(v);
    return StashEntry{(static_cast<uint64_t>((v >> p) & lowMask) << 1) | uint64_t{last},
                      static_cast<uint32_t>(v & posMask)};
  };
  StashEntry* stash = &m_stash[part * 16];
  const size_t ownFirst = std::min(hi, (lo + 7) / 8 * 8), ownLast = std::max(ownFirst, hi / 8 * 8);
  for (size_t i = lo; i < ownFirst; ++i) *stash++ = entryOf(i, value(i));
  for (size_t i = ownLast; i < hi; ++i) *stash++ = entryOf(i, value(i));
  for (size_t g = ownFirst; g < ownLast; g += 8) {
    StashEntry group[8];
    for (size_t k = 0; k < 8; ++k) group[k] = entryOf(g + k, value(g + k));
    // Read before it is written (in place, the group's items are its own bytes); written
    // directly: a group put together on the stack and copied waited on its stores' forwarding.
    uint8_t* to = m_entryBytes.get() + g / 8 * GroupBytes();
    const size_t lowBytes = m_plan.lowBytes;
    for (size_t k = 0; k < 8; ++k) {
      StoreLow(to + k * lowBytes, group[k].low);
      std::memcpy(to + 8 * lowBytes + 4 * k, &group[k].pos, 4);
    }
  }
}

template <bool kWide>
void BasicPrefixJoin<kWide>::WriteStash(size_t part) {
  const size_t lo = m_bounds[part], hi = m_bounds[part + 1];
  const size_t ownFirst = std::min(hi, (lo + 7) / 8 * 8), ownLast = std::max(ownFirst, hi / 8 * 8);
  const StashEntry* stash = &m_stash[part * 16];
  auto write = [&](size_t i) {
    uint8_t* group = m_entryBytes.get() + i / 8 * GroupBytes();
    StoreLow(group + i % 8 * m_plan.lowBytes, stash->low);
    std::memcpy(group + 8 * m_plan.lowBytes + i % 8 * 4, &stash->pos, 4);
    ++stash;
  };
  for (size_t i = lo; i < ownFirst; ++i) write(i);
  for (size_t i = ownLast; i < hi; ++i) write(i);
}

template <bool kWide>
void BasicPrefixJoin<kWide>::SortInPlace(size_t lo, size_t hi, int bits) {
  // Most significant digit first, 8 bits at a time, each digit's items put in place by
  // following the cycles of the permutation (American flag sort); short runs by insertion.
  const PackedItems<Item> items(m_entryBytes.get(), m_plan.itemBytes,
                                (Item{1} << (m_plan.posBits + m_plan.restBits)) - 1);
  if (hi - lo > 32 && bits > 0) {
    const int shift = std::max(0, bits - 8);
    const size_t digits = size_t{1} << (bits - shift);
    auto digit = [&](Item v) { return static_cast<size_t>(v >> shift) & (digits - 1); };
    size_t next[257] = {};
    for (size_t i = lo; i < hi; ++i) ++next[digit(items.Get(i)) + 1];
    next[0] = lo;
    for (size_t d = 0; d < digits; ++d) next[d + 1] += next[d];
    size_t ends[256];
    std::copy(next + 1, next + digits + 1, ends);
    for (size_t d = 0; d < digits; ++d) {
      while (next[d] < ends[d]) {
        Item v = items.Get(next[d]);
        for (size_t dv = digit(v); dv != d; dv = digit(v)) {
          const size_t at = next[dv]++;
          const Item moved = items.Get(at);
          items.Put(at, v);
          v = moved;
        }
        items.Put(next[d]++, v);
      }
    }
    size_t begin = lo;
    for (size_t d = 0; d < digits; ++d) {
      SortInPlace(begin, ends[d], shift);
      begin = ends[d];
    }
    return;
  }
  for (size_t i = lo + 1; i < hi; ++i) {
    const Item v = items.Get(i);
    size_t j = i;
    for (; j > lo && items.Get(j - 1) > v; --j) items.Put(j, items.Get(j - 1));
    items.Put(j, v);
  }
}

template <bool kWide>
void BasicPrefixJoin<kWide>::ResolveMoved(uint64_t moved, size_t m, WorkerPool& pool, BlockRuns& runs) {
  const int r = m_plan.restBits, lowBits = m_plan.lowBits, bucketBits = m_plan.bucketBits;
  const uint64_t hashMask = m_plan.keys.keyBits == 64 ? ~uint64_t{0} : (uint64_t{1} << m_plan.keys.keyBits) - 1;
  const uint64_t restMask = r == 64 ? ~uint64_t{0} : (uint64_t{1} << r) - 1;
  const bool byXor = m_plan.keys.xorHash;
  // A probe with the hash h: its bucket and low bits.
  auto bucketOf = [&](uint64_t h, size_t cls) {
    const uint64_t top = m_plan.partBits == 0 ? 0 : h >> r;
    const uint64_t rest = h & restMask;
    const size_t q = (cls << m_plan.partBits) | static_cast<size_t>(top);
    return std::pair{(q << bucketBits) | static_cast<size_t>(rest >> lowBits), rest & ((uint64_t{1} << lowBits) - 1)};
  };
  // Start u probes with the hash h: its first match, if any, is its run. (Its filter is the
  // caller's to test, as a shortcut: the probe finds the same without it.)
  auto probe = [&](uint64_t h, size_t cls, uint32_t u) {
    const auto [b, low] = bucketOf(h, cls);
    uint32_t run = 0;
    const uint64_t found = Probe<false>(b, low, u, &run);
    SetRun(runs, u, run, found);
  };
  const size_t parts = m_plan.parts;
  const size_t perClass = size_t{1} << m_plan.partBits;
  const size_t nb = size_t{1} << bucketBits;
  // A source partition's probes land in one partition (XOR) or two (the sum's carry): the
  // partition its top bits moved by the top bits of moved names, and the next.
  const uint64_t shift = m_plan.partBits == 0 ? 0 : (moved >> r) & (perClass - 1);
  auto targetOf = [&](size_t q, size_t k) {
    const size_t top = q & (perClass - 1);
    return (q & ~(perClass - 1)) | (byXor ? top ^ shift : (top + shift + k) & (perClass - 1));
  };
  auto pass = [&] {
    for (size_t cls = 0; cls < m_plan.keys.classes; ++cls) {
      if (m > 0) probe(moved & hashMask, cls, 0);
    }
    pool.For((parts + kPartsPerTask - 1) / kPartsPerTask, [&](size_t task, size_t) {
      for (size_t q = task * kPartsPerTask; q < std::min(parts, (task + 1) * kPartsPerTask); ++q) {
        // The next source partition's targets' bucket starts and filters are fetched while this
        // one's entries probe, as ResolveBlock fetches its next partition; not their groups, which
        // the probes the filters pass fetch themselves: two partitions' groups beside the source's
        // entries crowded L2 (16 MiB of sums on one thread, 1.45 s against 1.0 s).
        FetchAhead next;
        if (q + 1 < parts) {
          for (size_t k = 0; k < (byXor ? 1u : 2u); ++k) {
            const size_t t = targetOf(q + 1, k);
            next.Add(&m_starts[t << bucketBits], size_t{4} << bucketBits);
            if (m_plan.filterBytes != 0) next.Add(Filters(t << bucketBits), m_plan.filterBytes << bucketBits);
          }
          next.Pace(m_bounds[q + 1] - m_bounds[q]);
        }
        // Its entries' probes a batch at a time: those their buckets' filters pass, then those
        // against the entries (ProbeEach).
        const uint64_t top = q & (perClass - 1);
        const size_t cls = q / perClass;
        struct Pending {
          uint64_t h;
          uint32_t u;
        };
        Pending pending[kBatch];
        uint32_t n = 0;
        auto probeAll = [&] {
          ProbeEach(
              n, [&](uint32_t k) { return bucketOf(pending[k].h, cls).first; },
              [&](uint32_t k) { probe(pending[k].h, cls, pending[k].u); });
          n = 0;
        };
        for (size_t b = 0; b < nb; ++b) {
          const uint32_t lo = m_starts[(q << bucketBits) | b], hi = m_starts[((q << bucketBits) | b) + 1];
          const uint64_t high = (top << r) | (uint64_t{b} << lowBits);
          for (uint32_t e = lo; e < hi; ++e) {
            next.Step();
            const uint64_t u = uint64_t{Pos(e)} + 1;
            const uint64_t own = high | (Low(e) >> 1);
            const uint64_t h = (byXor ? own ^ moved : own + moved) & hashMask;
            const auto [to, low] = bucketOf(h, cls);
            pending[n] = {h, static_cast<uint32_t>(u)};
            n += static_cast<uint32_t>(u < m && Passes(to, low));
            if (n == kBatch) probeAll();
          }
        }
        probeAll();
      }
    });
  };
  ProbeIntoRuns(runs, m, pool, pass);
}

template <bool kWide>
void BasicPrefixJoin<kWide>::ClearMarks(BlockRuns& runs, size_t m, bool compact, WorkerPool& pool) {
  pool.ForRanges((m + 63) / 64, size_t{1} << 16, [&](size_t w0, size_t w1) {
    std::fill(&runs.m_marks[w0], &runs.m_marks[0] + w1, uint64_t{0});
    std::fill(&runs.m_several[w0], &runs.m_several[0] + w1, uint64_t{0});
  });
  runs.m_compact = compact;
  runs.m_overflow = 0;
  if (compact) std::fill_n(runs.m_found.get(), (m + BlockRuns::kRangeStarts - 1) / BlockRuns::kRangeStarts, 0u);
}

template <bool kWide>
void BasicPrefixJoin<kWide>::MarkRuns(BlockRuns& runs, size_t m, WorkerPool& pool) const {
  constexpr size_t kRangeWords = BlockRuns::kRangeStarts / 64;
  const bool direct = m_plan.direct;
  pool.ForRanges((m + 63) / 64, kRangeWords, [&](size_t w0, size_t w1) {
    if (runs.m_compact) {
      // The range's pairs in start order, each run then written over pairs already read.
      typedef uint64_t __attribute__((may_alias)) Pair;
      const size_t base = w0 * 64;
      Pair* pairs = reinterpret_cast<Pair*>(&runs.m_first[base]);
      const size_t found = runs.m_found[base / BlockRuns::kRangeStarts];
      std::sort(pairs, pairs + found);
      for (size_t k = 0; k < found; ++k) {
        const uint64_t pair = pairs[k];
        runs.m_first[base + k] = static_cast<uint32_t>(pair);
        if (((pair >> 32) & 1) != 0) runs.m_several[(base + k) / 64] |= uint64_t{1} << ((base + k) % 64);
      }
      return;
    }
    // A range's runs moved to its front in order: each goes to or before where it was. A direct
    // Resolve wrote every start's run, none where it has no match; a hashed one marked its starts.
    size_t to = w0 * 64;
    for (size_t w = w0; w < w1; ++w) {
      if (direct) {
        uint64_t bits = 0;
        for (size_t j = w * 64; j < std::min(m, w * 64 + 64); ++j) {
          if (runs.m_first[j] == kNone) continue;
          bits |= uint64_t{1} << (j % 64);
          runs.m_first[to] = runs.m_first[j];
          runs.m_end[to] = runs.m_end[j];
          ++to;
        }
        runs.m_marks[w] = bits;
        continue;
      }
      // Run to's bit is written after run j's is read: the bits before j's are read already.
      for (uint64_t bits = runs.m_marks[w]; bits != 0; bits &= bits - 1) {
        const size_t j = w * 64 + static_cast<size_t>(std::countr_zero(bits));
        runs.m_first[to] = runs.m_first[j];
        const uint64_t bit = uint64_t{1} << (to % 64);
        uint64_t& word = runs.m_several[to / 64];
        word = runs.Several(j) ? word | bit : word & ~bit;
        ++to;
      }
    }
  });
}

void PlaceChunkCounts(uint32_t* count, size_t chunks, size_t parts, uint32_t* bounds, WorkerPool& pool) {
  constexpr size_t kPartsPerTask = PrefixJoin::kPartsPerTask;
  auto forEachPart = [&](auto f) {
    pool.For((parts + kPartsPerTask - 1) / kPartsPerTask, [&](size_t task, size_t) {
      for (size_t q = task * kPartsPerTask; q < std::min(parts, (task + 1) * kPartsPerTask); ++q) f(q);
    });
  };
  // Each part's total, and each chunk's place inside its part.
  forEachPart([&](size_t q) {
    uint32_t run = 0;
    for (size_t c = 0; c < chunks; ++c) {
      const uint32_t n = count[c * parts + q];
      count[c * parts + q] = run;
      run += n;
    }
    bounds[q] = run;
  });
  uint32_t begin = 0;
  for (size_t q = 0; q < parts; ++q) {
    const uint32_t size = bounds[q];
    bounds[q] = begin;
    begin += size;
  }
  bounds[parts] = begin;
  forEachPart([&](size_t q) {
    for (size_t c = 0; c < chunks; ++c) count[c * parts + q] += bounds[q];
  });
}

template class BasicPrefixJoin<false>;
template class BasicPrefixJoin<true>;

}  // namespace span
