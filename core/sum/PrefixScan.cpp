// The portable prefix tests and the choice of variant.
#include "sum/PrefixScan.h"

#include "cpu/Dispatch.h"

namespace sum {
namespace {

static_assert((kPrefixBlock << 3) <= UINT32_MAX, "a hit's index and tests fit 32 bits");

using ScanPrefixesFn = size_t (*)(const uint8_t*, size_t, unsigned, bool, const PrefixTests&, uint32_t&, uint32_t*);

constexpr cpu::Variant<ScanPrefixesFn> kScanPrefixes[] = {
#if defined(__x86_64__)
    {cpu::kAvx2, ScanPrefixesAvx2},
#endif
    {0, ScanPrefixesPortable},
};

cpu::Dispatched<ScanPrefixesFn> scanPrefixes{cpu::ChooseVariant<kScanPrefixes>};

template <unsigned W>
uint32_t Element(const uint8_t* p, size_t k) {
  uint32_t e = 0;
  // Takes the highest byte first, so the value is little-endian on any host; testing b before the
  // decrement ends the unsigned countdown at 0.
  for (unsigned b = W; b-- > 0;) e = e << 8 | p[k * W + b];
  return e;
}

// Without a branch a hit, so the loop runs at the same pace however dense the hits are.
template <unsigned W, bool X>
size_t Scan(const uint8_t* p, size_t n, const PrefixTests& t, uint32_t& running, uint32_t* hits) {
  uint32_t s = running;
  size_t nHits = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t e = Element<W>(p, k);
    s = X ? s ^ e : s + e;
    // Bit t is set when test t holds: tests 0 and 2 give 5, and at k = 10 the hit is 10 << 3 | 5 =
    // 85.
    const uint32_t held = uint32_t{(s & t.mask[0]) == t.want[0]} | uint32_t{(s & t.mask[1]) == t.want[1]} << 1 |
                          uint32_t{(s & t.mask[2]) == t.want[2]} << 2;
    // Stored for every element but kept only if nHits then advances; otherwise the next store
    // overwrites it. As nHits <= k, n slots are enough.
    hits[nHits] = static_cast<uint32_t>(k) << 3 | held;
    nHits += held != 0;
  }
  // Carries the prefix into the next call, whose hit indices start from 0 again.
  running = s;
  return nHits;
}

}  // namespace

size_t ScanPrefixesPortable(const uint8_t* p, size_t n, unsigned width, bool bXor, const PrefixTests& tests,
                            uint32_t& running, uint32_t* hits) {
  // Width and operation become template arguments here, so the loop doesn't choose per element.
  return ForShape(width, bXor, [&]<unsigned W, bool X>() { return Scan<W, X>(p, n, tests, running, hits); });
}

size_t ScanPrefixes(const uint8_t* p, size_t n, unsigned width, bool bXor, const PrefixTests& tests, uint32_t& running,
                    uint32_t* hits) {
  return scanPrefixes.Get()(p, n, width, bXor, tests, running, hits);
}

}  // namespace sum
