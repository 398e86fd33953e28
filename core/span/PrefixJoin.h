// Finding, for a start key, every later element whose end key equals it: the join behind
// the brute-force scans.
//
// A scan asks, for start index a = 0, 1, 2, ... in turn, for the ascending list of end
// indices k >= a with end key K(k) = s(a). The entries (K(k), k) are put into buckets by a
// counting sort that keeps k ascending inside each bucket:
// - keys of 8 or 16 bits: one bucket per key value, and a cursor per bucket that only moves
//   forward (a only grows), so a query costs O(1 + matches);
// - 32-bit keys: 2^d buckets by the top d bits of a bijective multiplicative hash (about 8
//   entries a bucket), each sorted by (hash, k); a query is a binary search in one bucket.
// Memory: 8 bytes per entry plus about 1 byte per entry of bucket starts.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace span {

struct JoinEntry {
  uint32_t key;  // the whole 32-bit key, whatever bits the join compares
  uint32_t pos;  // the element index k
};

class PrefixJoin {
 public:
  // keys(visit) must call visit(k, K(k)) for k = 0 .. count - 1 in order; it is run twice.
  // bits (8, 16 or 32) is how many low bits of the keys are compared. Throws std::bad_alloc
  // when the working memory cannot be had.
  template <class Keys>
  PrefixJoin(size_t count, int bits, const Keys& keys);

  // Calls f(entry) for every entry with pos >= from whose compared bits equal key's, in
  // ascending pos. For 8- and 16-bit keys, from must not decrease between calls with the
  // same key.
  template <class F>
  void ForEach(uint32_t key, uint32_t from, F&& f);

  // Memory-latency hiding for a query some steps ahead: first the bucket, later its entries.
  void PrefetchBucket(uint32_t key) const { __builtin_prefetch(&m_starts[Bucket(key)]); }
  void PrefetchEntries(uint32_t key) const {
    const size_t b = Bucket(key);
    __builtin_prefetch(&m_entries[m_direct ? m_cursors[b] : m_starts[b]]);
  }

 private:
  static uint32_t Mix(uint32_t key) { return key * 0x9E3779B1u; }  // odd multiplier: a bijection
  size_t Bucket(uint32_t key) const {
    return m_direct ? (key & m_mask) : (Mix(key) >> m_shift);
  }

  bool m_direct;
  uint32_t m_mask = 0;
  int m_shift = 0;
  size_t m_buckets;
  std::unique_ptr<size_t[]> m_starts;   // m_buckets + 1 bucket starts
  std::unique_ptr<size_t[]> m_cursors;  // direct buckets: first entry not yet behind every query
  std::unique_ptr<JoinEntry[]> m_entries;
};

template <class Keys>
PrefixJoin::PrefixJoin(size_t count, int bits, const Keys& keys) : m_direct(bits < 32) {
  if (m_direct) {
    m_mask = (1u << bits) - 1;
    m_buckets = size_t{1} << bits;
  } else {
    const int d = std::max(1, static_cast<int>(std::bit_width(count / 8)) - 1);
    m_shift = 32 - d;
    m_buckets = size_t{1} << d;
  }
  m_starts.reset(new size_t[m_buckets + 1]());
  m_entries.reset(new JoinEntry[count]);
  keys([&](uint32_t, uint32_t key) { ++m_starts[Bucket(key) + 1]; });
  for (size_t b = 0; b < m_buckets; ++b) m_starts[b + 1] += m_starts[b];
  {
    std::unique_ptr<size_t[]> fill(new size_t[m_buckets]);
    std::copy(m_starts.get(), m_starts.get() + m_buckets, fill.get());
    keys([&](uint32_t k, uint32_t key) { m_entries[fill[Bucket(key)]++] = {key, k}; });
  }
  if (m_direct) {
    m_cursors.reset(new size_t[m_buckets]);
    std::copy(m_starts.get(), m_starts.get() + m_buckets, m_cursors.get());
    return;
  }
  auto before = [](const JoinEntry& x, const JoinEntry& y) {
    return Mix(x.key) != Mix(y.key) ? Mix(x.key) < Mix(y.key) : x.pos < y.pos;
  };
  for (size_t b = 0; b < m_buckets; ++b) {
    JoinEntry* first = &m_entries[m_starts[b]];
    JoinEntry* last = &m_entries[m_starts[b + 1]];
    if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
  }
}

template <class F>
void PrefixJoin::ForEach(uint32_t key, uint32_t from, F&& f) {
  const size_t b = Bucket(key);
  const size_t end = m_starts[b + 1];
  if (m_direct) {
    size_t c = m_cursors[b];
    while (c < end && m_entries[c].pos < from) ++c;
    m_cursors[b] = c;
    for (; c < end; ++c) f(m_entries[c]);
    return;
  }
  const uint32_t h = Mix(key);
  const JoinEntry* e = std::lower_bound(&m_entries[m_starts[b]], &m_entries[end], h, [&](const JoinEntry& x, uint32_t) {
    return Mix(x.key) != h ? Mix(x.key) < h : x.pos < from;
  });
  for (const JoinEntry* last = &m_entries[0] + end; e != last && e->key == key; ++e) f(*e);
}

// The start keys of queries a = 0, 1, 2, ..., made ahead of their use: a key's bucket is
// fetched 2 * kAhead queries ahead, its entries kAhead ahead, so a query rarely waits on a
// memory miss (each would otherwise cost two).
template <class NextKey>
class PrefetchedKeys {
 public:
  PrefetchedKeys(const PrefixJoin& join, size_t count, NextKey next) : m_join(join), m_count(count), m_next(next) {}

  // The key of query a; a must ascend by one from 0.
  uint32_t operator[](size_t a) {
    for (; m_made < m_count && m_made <= a + 2 * kAhead; ++m_made) {
      m_ring[m_made % kRing] = m_next();
      m_join.PrefetchBucket(m_ring[m_made % kRing]);
    }
    if (a + kAhead < m_made) m_join.PrefetchEntries(m_ring[(a + kAhead) % kRing]);
    return m_ring[a % kRing];
  }

 private:
  static constexpr size_t kAhead = 16, kRing = 64;
  const PrefixJoin& m_join;
  size_t m_count;
  NextKey m_next;
  size_t m_made = 0;
  uint32_t m_ring[kRing];
};

}  // namespace span
