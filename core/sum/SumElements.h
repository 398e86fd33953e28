// The elements of a reading width: little-endian numbers of 1, 2 or 4 bytes, positions after
// the range's last one counting 0, so a partial final element never reads past the range.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sum {

// Element k of width w: positions k*w .. k*w+w-1 of bytes.
inline uint32_t ReadElement(std::span<const uint8_t> bytes, uint64_t k, unsigned width) {
  const uint64_t first = k * width;
  const uint64_t stop = std::min<uint64_t>(first + width, bytes.size());
  uint32_t value = 0;
  for (uint64_t p = stop; p-- > first;) value = (value << 8) | bytes[p];
  return value;
}

// The number of elements of width w: floor(L / w) + 1 for a range of L + 1 bytes.
inline size_t ElementCount(std::span<const uint8_t> bytes, unsigned width) { return (bytes.size() - 1) / width + 1; }

}  // namespace sum
