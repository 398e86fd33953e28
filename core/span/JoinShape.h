// How the brute-force join splits its work: sizes that fit the caches, and small ones for tests.
#pragma once

#include <algorithm>
#include <cstddef>

namespace span {

struct JoinShape {
  // At most this many end entries per partition of a 32-bit join: 16384 entries of 8 bytes
  // are a quarter of a 512 KiB L2, so a partition's entries and bucket starts stay there
  // while it is probed.
  size_t partitionEntries = size_t{1} << 14;
  // Start keys resolved together; 0 chooses an eighth of the range (at least 4096), so the
  // scan makes 8 passes over the partitions whatever n is, and a block's buffers (12 bytes a
  // start key and width) stay at 1.5 bytes per range byte per join, small ranges included.
  size_t blockStarts = 0;

  // The block length for a range of n start indices.
  size_t StartsPerBlock(size_t n) const {
    const size_t chosen = blockStarts != 0 ? blockStarts : std::max<size_t>(n / 8, size_t{1} << 12);
    return std::max<size_t>(1, std::min(chosen, n));
  }
};

}  // namespace span
