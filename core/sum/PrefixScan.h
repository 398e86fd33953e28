// The running sum or XOR of a run of elements, tested against three masked targets after
// every element: the hot loop of the sum tool's passes with logging.
//
// With add, subtract and XOR, the BYTE and WORD accumulators of a width are the low 8 and 16
// bits of what the DWORD one would be from the same seed, and each accumulator after element
// k is its start combined with the prefix S_k of the elements (their sum, or XOR). So one
// 32-bit prefix serves all three tests, each a compare of masked bits of S_k with a constant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sum {

// Test t holds for a prefix s when (s & mask[t]) == want[t]; mask 0 with want 1 never does.
struct PrefixTests {
  uint32_t mask[3];
  uint32_t want[3];
};

// The most elements one call takes: a hit keeps the index in the bits above its three tests.
inline constexpr size_t kPrefixBlock = 4096;

// Folds the n full elements of width w (1, 2 or 4, little-endian) at p into running, adding
// them or (bXor) XORing them. For every element whose prefix passes a test, in order, writes
// index << 3 | (bit t for each test t that holds) to hits, which has room for n values (it
// may be written past the hits returned). Returns the number of hits. n <= kPrefixBlock.
size_t ScanPrefixes(const uint8_t* p, size_t n, unsigned width, bool bXor, const PrefixTests& tests, uint32_t& running,
                    uint32_t* hits);

// The variants; the x86 one needs AVX2.
size_t ScanPrefixesPortable(const uint8_t* p, size_t n, unsigned width, bool bXor, const PrefixTests& tests,
                            uint32_t& running, uint32_t* hits);
#if defined(__x86_64__)
size_t ScanPrefixesAvx2(const uint8_t* p, size_t n, unsigned width, bool bXor, const PrefixTests& tests,
                        uint32_t& running, uint32_t* hits);
#endif

// Calls scan.template operator()<W, X>() for width w and the operation (X: XOR), so that each
// variant's loop is compiled for each shape.
template <class Scan>
size_t ForShape(unsigned width, bool bXor, Scan&& scan) {
  switch (width) {
    case 1: return bXor ? scan.template operator()<1, true>() : scan.template operator()<1, false>();
    case 2: return bXor ? scan.template operator()<2, true>() : scan.template operator()<2, false>();
    default: return bXor ? scan.template operator()<4, true>() : scan.template operator()<4, false>();
  }
}

}  // namespace sum
