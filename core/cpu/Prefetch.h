// Software prefetch for the streaming kernels, which read each byte once.
#pragma once

#include <cstdint>

namespace cpu {

// Asks for the 128 bytes 2 KiB ahead of p. On a buffer in memory the hardware prefetcher
// alone leaves the 256-bit CRC kernel at 11 GB/s and the lane sums at 10 GB/s here; 2 KiB
// ahead brings both to about 13.5 GB/s, what a plain read loop reaches (512 bytes ahead: 12,
// 1 and 4 KiB: 13.3). A prefetch never faults, so the last rounds may ask past the buffer;
// the address is formed as an integer so that no pointer leaves its object.
inline void Prefetch128Ahead(const uint8_t* p) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(p) + 2048;
  __builtin_prefetch(reinterpret_cast<const void*>(ahead));
  __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
}

}  // namespace cpu
