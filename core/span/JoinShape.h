// How the brute-force join splits its work: sizes that fit the caches, and small ones for tests.
#pragma once

#include <algorithm>
#include <cstddef>

namespace span {

struct JoinShape {
  // At most this many end entries per partition of a hashed join: 2^16 entries of 6 bytes
  // (384 KiB) and their bucket starts stay in a 1 MiB L2 while they are sorted and probed, and
  // the scatters into 1024 partitions (at 64 MiB) keep their lines there too. Measured on one
  // core, CRC-32 over 64 MiB: 2^14 entries 3.0 s, 2^15 2.8 s, 2^16 2.55 s (16 MiB: all 0.58 s).
  size_t partitionEntries = size_t{1} << 16;
  // Start keys resolved together; 0 lets the finder choose a share of the range (at least 4096).
  size_t blockStarts = 0;
  // Chunks of the build's counting sorts; 0 chooses about 2^20 entries each, at least one per
  // thread when each gets 2^16, with counts (4 bytes a part and chunk) of at most 2 bytes an entry.
  size_t buildChunks = 0;
  // Starts a thread resolves at a time; 0 chooses a thread's share of a block, at most 2^19
  // (about 20 ms on one core), so the calling thread asks the interrupt hook often enough.
  size_t resolveStarts = 0;
  // Positions whose keys a thread computes from one starting state, where the keys come in
  // chunks; 0 chooses 2^16 (about 0.3 ms of keys on one core, beside a few microseconds for the
  // state's powers).
  size_t keyChunk = 0;

  // The block length for a range of n start indices, by default 1 / blocks of it.
  size_t StartsPerBlock(size_t n, size_t blocks) const {
    const size_t chosen = blockStarts != 0 ? blockStarts : std::max<size_t>((n + blocks - 1) / blocks, size_t{1} << 12);
    return std::max<size_t>(1, std::min(chosen, n));
  }

  size_t KeyChunk() const { return keyChunk != 0 ? keyChunk : size_t{1} << 16; }

  // The build's chunks for count entries counted into parts parts.
  size_t BuildChunks(size_t count, size_t parts, size_t threads) const {
    if (buildChunks != 0) return std::max<size_t>(1, std::min(buildChunks, count));
    size_t chosen = (count + (size_t{1} << 20) - 1) >> 20;
    if (count >= threads << 16) chosen = std::max(chosen, threads);
    return std::max<size_t>(1, std::min(chosen, count / (2 * parts)));
  }

  // The starts of one resolution chunk, for blocks of block starts.
  size_t ResolveStarts(size_t block, size_t threads) const {
    if (resolveStarts != 0) return resolveStarts;
    return std::clamp<size_t>((block + threads - 1) / threads, 1, size_t{1} << 19);
  }
};

}  // namespace span
