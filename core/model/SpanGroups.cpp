// The groups of equal start and end keys behind GroupSpans.
//
// The span finders match a start a with an end b exactly when their keys agree, S(a) = E(b), on one chain (b + 1 - a
// a multiple of the element size), and a <= b. So the starts and ends with one (chain, key) form a group, and the
// spans are every start of a group with every end at or after it: positions grouped by key are the whole answer,
// in O(n) numbers however many spans there are (16 MiB under a 16-bit CRC: 2.1e9 spans, 65536 groups).
// The keys are the finders' own (ModelKeyStream for a CRC, the chains' prefix sums for a modular sum), computed in
// chunks on the pool's threads. Keys of up to 16 bits (and 8 chains) are grouped by a counting sort: a bucket per
// (chain, key), starts and ends scattered in position order, so each bucket's lists come out ascending. Wider keys
// go through a radix sort of (chain, key, position) entries, 8 bits a pass, least significant first and stable,
// which leaves each run of equal keys in ascending positions; passes whose digit is the same everywhere are
// skipped. Either way the groups with a span (first start <= last end) are then ordered by their first start.
#include "model/SpanGroups.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "AvailableMemory.h"
#include "model/ChainPrefix.h"
#include "model/ModelSpanFinder.h"
#include "span/Allocate.h"
#include "span/ChunkedXorPrefix.h"
#include "span/WorkerPool.h"

namespace model {

namespace {

// Positions a key chunk: the finders' own (span::JoinShape::KeyChunk).
constexpr size_t kKeyChunk = size_t{1} << 16;
// Positions between two asks of the interrupt in the single-threaded passes (about 2 ms each).
constexpr size_t kTickEvery = size_t{1} << 20;
// Keys of up to this many bits are grouped by counting.
constexpr int kCountingBits = 16;

// Which positions take part, and how their keys are told apart.
struct GroupShape {
  size_t nStarts = 0;    // starts 0 .. nStarts - 1
  size_t nEndsFrom = 0;  // ends nEndsFrom .. nEnds - 1
  size_t nEnds = 0;
  int keyBits = 0;
  size_t step = 1;  // chains: a start a is on chain a mod step, an end b on (b + 1) mod step

  size_t EndCount() const { return nEnds - nEndsFrom; }
};

int KeyBitsOf(const GroupFamily& family) {
  return family.pCrc != nullptr ? family.pCrc->Parameters().width : family.pSum->Parameters().accumulatorBits;
}

size_t StepOf(const GroupFamily& family) {
  return family.pCrc != nullptr ? 1 : static_cast<size_t>(family.pSum->Parameters().elementBytes);
}

size_t StoredBytesOf(const GroupFamily& family) {
  return static_cast<size_t>(family.pCrc != nullptr ? family.pCrc->Parameters().Bytes() : family.pSum->ValueBytes());
}

GroupShape ShapeOf(const GroupFamily& family, size_t n, bool stored, const GroupWindow& window) {
  GroupShape shape;
  const size_t storedBytes = StoredBytesOf(family);
  shape.nEnds = !stored ? n : n > storedBytes ? n - storedBytes : 0;
  shape.nStarts = window.nStartsTo < shape.nEnds ? window.nStartsTo + 1 : shape.nEnds;
  shape.nEndsFrom = std::min(window.nEndsFrom, shape.nEnds);
  shape.keyBits = KeyBitsOf(family);
  shape.step = StepOf(family);
  return shape;
}

bool Counting(const GroupShape& shape) { return shape.keyBits <= kCountingBits; }

// A group found: its starts [sBegin, sEnd) and ends [eBegin, eEnd) in the position arrays.
struct GroupRecord {
  size_t sBegin, sEnd, eBegin, eEnd;
};

// A radix path's entry: what it is sorted by, and the position it stands for.
struct KeyEntry {
  uint64_t key;
  uint32_t pos;
  uint32_t chain;
};

template <class K>
uint64_t BytesOf(const GroupShape& shape) {
  const uint64_t s = shape.nStarts, e = shape.EndCount();
  const uint64_t records = uint64_t{sizeof(GroupRecord)} * std::min(s, e);
  if (Counting(shape)) {
    const uint64_t buckets = uint64_t{shape.step} << shape.keyBits;
    return sizeof(K) * (s + e) + 4 * (s + e) + 2 * 8 * (buckets + 1) + std::min(records, buckets * 32);
  }
  // The keys beside the entries while they are made; then the entries and the sort's scratch; then the entries
  // beside the positions and the records.
  const uint64_t entries = sizeof(KeyEntry) * (s + e);
  return entries + std::max({sizeof(K) * (s + e), sizeof(KeyEntry) * std::max(s, e), 4 * (s + e) + records});
}

void AskInterrupt(span::WorkerPool& pool, size_t done, size_t total) {
  if (done % kTickEvery == 0) pool.Tick(total == 0 ? 1 : static_cast<double>(done) / static_cast<double>(total));
}

// The stable counting sort's scatter of a pass: entries from in to out by digit(entry), 256 buckets.
template <class Digit>
bool RadixPass(span::WorkerPool& pool, const KeyEntry* in, KeyEntry* out, size_t n, Digit digit) {
  size_t counts[257] = {};
  for (size_t i = 0; i < n; ++i) {
    ++counts[digit(in[i]) + 1];
    AskInterrupt(pool, i, 2 * n);
  }
  if (std::any_of(counts + 1, counts + 257, [n](size_t c) { return c == n; })) return false;
  for (size_t d = 1; d < 257; ++d) counts[d] += counts[d - 1];
  for (size_t i = 0; i < n; ++i) {
    out[counts[digit(in[i])]++] = in[i];
    AskInterrupt(pool, n + i, 2 * n);
  }
  return true;
}

// Sorts entries by (chain, key), stable, with scratch of n entries; the result is back in entries.
void RadixSort(span::WorkerPool& pool, KeyEntry* entries, KeyEntry* scratch, size_t n, const GroupShape& shape) {
  KeyEntry* in = entries;
  KeyEntry* out = scratch;
  for (int shift = 0; shift < shape.keyBits; shift += 8) {
    if (RadixPass(pool, in, out, n, [shift](const KeyEntry& e) { return size_t(e.key >> shift) & 0xFF; })) {
      std::swap(in, out);
    }
  }
  if (shape.step > 1 && RadixPass(pool, in, out, n, [](const KeyEntry& e) { return size_t{e.chain}; })) {
    std::swap(in, out);
  }
  if (in != entries) std::memcpy(entries, in, n * sizeof(KeyEntry));
}

// The position arrays and the groups with a span, as either path leaves them.
struct Grouped {
  span::Array<uint32_t> starts, ends;
  span::Array<GroupRecord> records;
  size_t nRecords = 0;
};

// Counting: a bucket per (chain, key).
template <class K, class EndValid>
Grouped GroupByCounting(span::WorkerPool& pool, const GroupShape& shape, const K* startKeys, const K* endKeys,
                        const EndValid& valid) {
  const size_t buckets = shape.step << shape.keyBits;
  const auto startBucket = [&](size_t a) { return (a % shape.step) << shape.keyBits | startKeys[a]; };
  const auto endBucket = [&](size_t i) {
    const size_t b = shape.nEndsFrom + i;
    return ((b + 1) % shape.step) << shape.keyBits | endKeys[i];
  };
  span::Array<size_t> sOff = span::Allocate<size_t>(buckets + 1, true),
                      eOff = span::Allocate<size_t>(buckets + 1, true);
  const size_t endCount = shape.EndCount(), total = shape.nStarts + endCount;
  for (size_t a = 0; a < shape.nStarts; ++a) {
    ++sOff[startBucket(a) + 1];
    AskInterrupt(pool, a, 2 * total);
  }
  size_t validEnds = 0;
  for (size_t i = 0; i < endCount; ++i) {
    if (valid(shape.nEndsFrom + i)) {
      ++eOff[endBucket(i) + 1];
      ++validEnds;
    }
    AskInterrupt(pool, shape.nStarts + i, 2 * total);
  }
  for (size_t k = 1; k <= buckets; ++k) {
    sOff[k] += sOff[k - 1];
    eOff[k] += eOff[k - 1];
  }
  Grouped grouped;
  grouped.starts = span::Allocate<uint32_t>(std::max<size_t>(shape.nStarts, 1));
  grouped.ends = span::Allocate<uint32_t>(std::max<size_t>(validEnds, 1));
  for (size_t a = 0; a < shape.nStarts; ++a) {
    grouped.starts[sOff[startBucket(a)]++] = static_cast<uint32_t>(a);
    AskInterrupt(pool, total + a, 2 * total);
  }
  for (size_t i = 0; i < endCount; ++i) {
    if (valid(shape.nEndsFrom + i)) grouped.ends[eOff[endBucket(i)]++] = static_cast<uint32_t>(shape.nEndsFrom + i);
    AskInterrupt(pool, total + shape.nStarts + i, 2 * total);
  }
  // Each offset is now its bucket's end, the next one's beginning.
  grouped.records = span::Allocate<GroupRecord>(std::min(buckets, std::max<size_t>(shape.nStarts, 1)));
  for (size_t k = 0; k < buckets; ++k) {
    const GroupRecord r{k == 0 ? 0 : sOff[k - 1], sOff[k], k == 0 ? 0 : eOff[k - 1], eOff[k]};
    if (r.sBegin != r.sEnd && r.eBegin != r.eEnd && grouped.starts[r.sBegin] <= grouped.ends[r.eEnd - 1]) {
      grouped.records[grouped.nRecords++] = r;
    }
  }
  return grouped;
}

// Radix: (chain, key, position) entries sorted, then runs of equal (chain, key) in both.
template <class K, class EndValid>
Grouped GroupByRadix(span::WorkerPool& pool, const GroupShape& shape, span::Array<K>& startKeys,
                     span::Array<K>& endKeys, const EndValid& valid) {
  const size_t s = shape.nStarts, endCount = shape.EndCount();
  span::Array<KeyEntry> starts = span::Allocate<KeyEntry>(std::max<size_t>(s, 1));
  span::Array<KeyEntry> ends = span::Allocate<KeyEntry>(std::max<size_t>(endCount, 1));
  for (size_t a = 0; a < s; ++a)
    starts[a] = {startKeys[a], static_cast<uint32_t>(a), static_cast<uint32_t>(a % shape.step)};
  size_t e = 0;
  for (size_t i = 0; i < endCount; ++i) {
    const size_t b = shape.nEndsFrom + i;
    if (valid(b)) ends[e++] = {endKeys[i], static_cast<uint32_t>(b), static_cast<uint32_t>((b + 1) % shape.step)};
  }
  startKeys.reset();
  endKeys.reset();
  {
    span::Array<KeyEntry> scratch = span::Allocate<KeyEntry>(std::max<size_t>(std::max(s, e), 1));
    RadixSort(pool, starts.get(), scratch.get(), s, shape);
    RadixSort(pool, ends.get(), scratch.get(), e, shape);
  }
  Grouped grouped;
  grouped.starts = span::Allocate<uint32_t>(std::max<size_t>(s, 1));
  grouped.ends = span::Allocate<uint32_t>(std::max<size_t>(e, 1));
  grouped.records = span::Allocate<GroupRecord>(std::max<size_t>(std::min(s, e), 1));
  for (size_t a = 0; a < s; ++a) grouped.starts[a] = starts[a].pos;
  for (size_t i = 0; i < e; ++i) grouped.ends[i] = ends[i].pos;
  const auto before = [](const KeyEntry& x, const KeyEntry& y) {
    return x.chain != y.chain ? x.chain < y.chain : x.key < y.key;
  };
  for (size_t i = 0, j = 0; i < s && j < e;) {
    if (before(starts[i], ends[j])) {
      ++i;
    } else if (before(ends[j], starts[i])) {
      ++j;
    } else {
      GroupRecord r{i, i, j, j};
      while (r.sEnd < s && !before(starts[i], starts[r.sEnd])) ++r.sEnd;
      while (r.eEnd < e && !before(ends[j], ends[r.eEnd])) ++r.eEnd;
      if (grouped.starts[r.sBegin] <= grouped.ends[r.eEnd - 1]) grouped.records[grouped.nRecords++] = r;
      i = r.sEnd;
      j = r.eEnd;
    }
  }
  return grouped;
}

// The groups in order of their first start, to the visitor.
GroupStatus VisitGroups(const Grouped& grouped, SpanGroupVisitor& visitor) {
  GroupRecord* records = grouped.records.get();
  std::sort(records, records + grouped.nRecords, [&](const GroupRecord& x, const GroupRecord& y) {
    return grouped.starts[x.sBegin] < grouped.starts[y.sBegin];
  });
  for (size_t g = 0; g < grouped.nRecords; ++g) {
    const GroupRecord& r = records[g];
    if (visitor.OnGroup({&grouped.starts[r.sBegin], r.sEnd - r.sBegin}, {&grouped.ends[r.eBegin], r.eEnd - r.eBegin}))
      return GroupStatus::GROUP_STOPPED;
  }
  return GroupStatus::GROUP_DONE;
}

// A CRC's keys: ModelSpanFinder's start and end keys, each a running XOR in chunks.
template <class K>
void CrcKeys(span::WorkerPool& pool, const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTarget& target,
             const GroupShape& shape, K* startKeys, K* endKeys) {
  pool.SetPhase(0, 0.25);
  span::ChunkedXorPrefix<K>(
      pool, shape.nStarts, kKeyChunk, K{0},
      [&](size_t k0, size_t k1) {
        ModelKeyStream stream(crc, bytes, target, k0);
        for (size_t k = k0; k < k1; ++k) startKeys[k] = static_cast<K>(stream.NextStartKey());
        return static_cast<K>(stream.Sum());
      },
      [&](size_t k0, size_t k1, K before) {
        for (size_t k = k0; k < k1; ++k) startKeys[k] ^= before;
      });
  // The end keys from position 0: each carries the sum of every byte before it.
  pool.SetPhase(0.25, 0.5);
  const size_t from = shape.nEndsFrom;
  span::ChunkedXorPrefix<K>(
      pool, shape.nEnds, kKeyChunk, K{0},
      [&](size_t k0, size_t k1) {
        ModelKeyStream stream(crc, bytes, target, k0);
        for (size_t k = k0; k < k1; ++k) {
          const auto key = static_cast<K>(stream.NextEndKey());
          if (k >= from) endKeys[k - from] = key;
        }
        return static_cast<K>(stream.Sum());
      },
      [&](size_t k0, size_t k1, K before) {
        for (size_t k = std::max(k0, from); k < k1; ++k) endKeys[k - from] ^= before;
      });
}

// A modular sum's keys: ModSumSpanFinder's, the start key Q(a) and the end key Q(b + 1) - T(b), Q the sum of the
// chain's elements before a position; an end whose stored value is no checksum gets 0, and no place in a group.
template <class K>
void ModSumKeys(span::WorkerPool& pool, const ModSum& sum, std::span<const uint8_t> bytes,
                const std::optional<uint64_t>& target, const GroupShape& shape, K* startKeys, K* endKeys) {
  const size_t n = bytes.size(), step = shape.step, from = shape.nEndsFrom;
  auto wanted = [&](size_t b) { return sum.SumOf(target ? *target : sum.Stored(&bytes[b + 1])); };
  uint64_t carry[8] = {};
  pool.SetPhase(0, 0.5);
  ChainPrefix<uint64_t>(
      pool, shape.nEnds, kKeyChunk, step, std::span<uint64_t>(carry, step),
      [&](size_t k0, size_t k1, uint64_t* sums) {
        uint64_t s[8] = {};
        for (size_t p = k0; p < k1; ++p) {
          if (p < shape.nStarts) startKeys[p] = static_cast<K>(s[p % step]);
          if (p + step <= n) s[p % step] = sum.Add(s[p % step], sum.Element(&bytes[p]));
          if (p >= from) {
            const std::optional<uint64_t> w = wanted(p);
            endKeys[p - from] = w ? static_cast<K>(sum.Add(s[(p + 1) % step], sum.Negate(*w))) : K{0};
          }
        }
        std::copy(s, s + step, sums);
      },
      [&](size_t k0, size_t k1, const uint64_t* before) {
        for (size_t p = k0; p < k1; ++p) {
          if (p < shape.nStarts) startKeys[p] = static_cast<K>(sum.Add(startKeys[p], before[p % step]));
          if (p >= from) endKeys[p - from] = static_cast<K>(sum.Add(endKeys[p - from], before[(p + 1) % step]));
        }
      },
      [&](uint64_t x, uint64_t y) { return sum.Add(x, y); });
}

template <class K>
GroupStatus GroupWith(const GroupFamily& family, std::span<const uint8_t> bytes, const SpanTarget& target,
                      const GroupShape& shape, const BruteForceSetup& setup, SpanGroupVisitor& visitor) {
  if (BytesOf<K>(shape) > AvailableMemory()) return GroupStatus::GROUP_TOO_LARGE;
  Grouped grouped;
  try {
    span::WorkerPool pool(setup.nThreads, shape.nEnds, setup.fnInterrupt);
    pool.SetOnInterrupt([] { return true; });
    span::Array<K> startKeys = span::Allocate<K>(std::max<size_t>(shape.nStarts, 1));
    span::Array<K> endKeys = span::Allocate<K>(std::max<size_t>(shape.EndCount(), 1));
    // A stored ModSum value's order is the target's, as FindModSumSpans reads it.
    std::optional<ModSum> sum;
    if (family.pSum != nullptr) {
      ModSumParameters params = family.pSum->Parameters();
      if (target.bStored) params.storedBigEndian = target.bBigEndian;
      sum.emplace(params);
    }
    const std::optional<uint64_t> fixed = target.bStored ? std::nullopt : std::optional(target.qwCrc);
    if (family.pCrc != nullptr) {
      CrcKeys(pool, *family.pCrc, bytes, target, shape, startKeys.get(), endKeys.get());
    } else {
      ModSumKeys(pool, *sum, bytes, fixed, shape, startKeys.get(), endKeys.get());
    }
    // The ends whose span can have the checksum: a stored value out of the checksum's range has no span.
    const auto valid = [&](size_t b) {
      if (!target.bStored) return true;
      if (family.pCrc != nullptr) {
        const CrcParameters& p = family.pCrc->Parameters();
        return LoadWord(&bytes[b + 1], p.Bytes(), target.bBigEndian) <= p.Mask();
      }
      return sum->SumOf(sum->Stored(&bytes[b + 1])).has_value();
    };
    pool.SetPhase(0.5, 1);
    grouped = Counting(shape) ? GroupByCounting(pool, shape, startKeys.get(), endKeys.get(), valid)
                              : GroupByRadix(pool, shape, startKeys, endKeys, valid);
  } catch (const std::bad_alloc&) {
    return GroupStatus::GROUP_TOO_LARGE;
  } catch (const span::Abandoned&) {
    return GroupStatus::GROUP_STOPPED;
  }
  return VisitGroups(grouped, visitor);
}

// f(K{}) with K the narrowest unsigned type that holds the keys.
template <class F>
decltype(auto) WithKeyType(int bits, F&& f) {
  if (bits <= 16) return f(uint16_t{});
  if (bits <= 32) return f(uint32_t{});
  return f(uint64_t{});
}

}  // namespace

uint64_t GroupBytesNeeded(const GroupFamily& family, size_t n, bool stored) {
  const GroupShape shape = ShapeOf(family, n, stored, {});
  return WithKeyType(shape.keyBits, [&](auto key) { return BytesOf<decltype(key)>(shape); });
}

GroupStatus GroupSpans(const GroupFamily& family, std::span<const uint8_t> bytes, const SpanTarget& target,
                       const GroupWindow& window, const BruteForceSetup& setup, SpanGroupVisitor& visitor) {
  const GroupShape shape = ShapeOf(family, bytes.size(), target.bStored, window);
  if (shape.nStarts == 0 || shape.EndCount() == 0) return GroupStatus::GROUP_DONE;
  return WithKeyType(shape.keyBits,
                     [&](auto key) { return GroupWith<decltype(key)>(family, bytes, target, shape, setup, visitor); });
}

uint64_t GroupMatches(std::span<const uint32_t> starts, std::span<const uint32_t> ends) {
  uint64_t matches = 0;
  size_t before = 0;  // the starts at or before the end
  for (const uint32_t b : ends) {
    while (before < starts.size() && starts[before] <= b) ++before;
    matches += before;
  }
  return matches;
}

}  // namespace model
