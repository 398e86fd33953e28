// Handing pages back: madvise(MADV_DONTNEED) on Linux, which takes the address space's lock
// shared, so that the threads' slices go in parallel.
#include "span/ReleasePages.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace span {

void ReleaseRegions(WorkerPool& pool, std::span<const PageRegion> regions) {
#if defined(__linux__)
  if (pool.Threads() < 2) return;
  // Slices of 8 MiB: few enough that each one's flush of the other CPUs' TLBs costs little.
  constexpr uintptr_t kSlice = uintptr_t{8} << 20;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // A region's whole pages; regions under a slice are freed as they are.
  auto pagesOf = [&](const PageRegion& region) {
    const auto at = reinterpret_cast<uintptr_t>(region.p);
    const uintptr_t begin = (at + page - 1) / page * page, end = (at + region.bytes) / page * page;
    return region.bytes < kSlice || end <= begin ? std::pair<uintptr_t, uintptr_t>{0, 0} : std::pair{begin, end};
  };
  size_t slices = 0;
  for (const PageRegion& region : regions) {
    const auto [begin, end] = pagesOf(region);
    slices += static_cast<size_t>((end - begin + kSlice - 1) / kSlice);
  }
  // Nothing allocated: a release runs as the arrays are freed, where a failure could only end the program.
  pool.ForUnasked(slices, [&](size_t k, size_t) {
    for (const PageRegion& region : regions) {
      const auto [begin, end] = pagesOf(region);
      const auto count = static_cast<size_t>((end - begin + kSlice - 1) / kSlice);
      if (k < count) {
        const uintptr_t at = begin + k * kSlice;
        madvise(reinterpret_cast<void*>(at), static_cast<size_t>(std::min(kSlice, end - at)), MADV_DONTNEED);
        return;
      }
      k -= count;
    }
  });
#else
  (void)pool;
  (void)regions;
#endif
}

}  // namespace span
