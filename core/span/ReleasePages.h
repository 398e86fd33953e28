// Freeing a brute force's arrays with its pool's threads: their pages are handed back to the
// system a slice a thread, then the arrays are freed with nothing left to unmap. One thread
// took 0.14 to 0.21 s to free the 1 GiB of a 64 MiB CRC-32 brute force, a fifth of the whole
// scan on 15 CPUs.
#pragma once

#include <cstddef>
#include <span>

#include "span/Allocate.h"
#include "span/WorkerPool.h"

namespace span {

struct PageRegion {
  void* p;
  size_t bytes;
};

// Hands the whole pages of regions back, on the pool's threads (without asking its hook: a
// release is not work to stop); where the system has no such call, or the pool one thread, nothing.
void ReleaseRegions(WorkerPool& pool, std::span<const PageRegion> regions);

// Frees arrays, their pages handed back first.
template <class... T>
void ReleasePages(WorkerPool& pool, Array<T>&... arrays) {
  const PageRegion regions[] = {{arrays.get(), arrays.get_deleter().bytes}...};
  ReleaseRegions(pool, regions);
  (arrays.reset(), ...);
}

}  // namespace span
