// The brute force's allocations: nothrow, so that a refusal is the same under the sanitizers,
// whose throwing operator new ends the program instead of throwing; large ones on huge pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace span {

// Arrays from 4 MiB up are, on Linux, asked to live on transparent huge pages: a join's scatters
// and probes touch thousands of pages at a time, and with 4 KiB pages each touch was a TLB miss
// (measured: the 64 MiB CRC-32 brute force took a third longer; the faults' cost varies more).
inline constexpr size_t kHugeFrom = size_t{4} << 20;

template <class T>
using Array = std::unique_ptr<T[]>;

// n default-initialised Ts (zeroed when zeroed); throws std::bad_alloc when they cannot be had.
template <class T>
Array<T> Allocate(size_t n, bool zeroed = false) {
  static_assert(std::is_trivial_v<T>);
  if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  T* p = zeroed ? new (std::nothrow) T[n]() : new (std::nothrow) T[n];
  if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The huge pages are the 2 MiB extents inside the array's pages: no need to align it.
  const size_t bytes = n * sizeof(T);
  if (bytes >= kHugeFrom) {
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t{4095};
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t{4095};
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#endif
  return Array<T>(p);
}

}  // namespace span
