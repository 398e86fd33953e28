// The inclusive offset range of a file, loaded into memory for one calculation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "RangeStatus.h"

// Frees the bytes of a range, which start lead bytes into a block aligned to kRangeAlign.
struct RangeBytesDeleter {
  static constexpr size_t kRangeAlign = 64;
  size_t lead = 0;
  void operator()(uint8_t* p) const;
};

struct RangeBuffer {
  uint32_t dwBase = 0;  // start offset in the file
  uint32_t dwLast = 0;  // end offset - start offset; the range holds dwLast + 1 bytes
  // Positions 0..dwLast hold the range, then one spare position (dwLast + 1).
  // Positions the file does not have, and the spare one, hold 0.
  // Position 0 lies at the file offset's place in a cache line (see ReadRange).
  std::unique_ptr<uint8_t[], RangeBytesDeleter> pBytes;

  // The range's bytes, without the spare position.
  std::span<const uint8_t> Bytes() const { return {pBytes.get(), size_t{dwLast} + 1}; }
};
