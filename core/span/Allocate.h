// The brute force's allocations: nothrow, so that a refusal is the same under the sanitizers,
// whose throwing operator new ends the program instead of throwing; large ones on huge pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace span {

// Arrays from 4 MiB up are aligned to 2 MiB and, on Linux, asked to live on transparent huge
// pages: a join's scatter and probes touch thousands of pages at a time, and with 4 KiB pages
// each touch was a TLB miss (measured: the 64 MiB CRC-32 join's scatters took 40 % longer).
inline constexpr size_t kHugePage = size_t{2} << 20;
inline constexpr size_t kHugeFrom = size_t{4} << 20;

// Frees an array: a large one from the allocation it was aligned inside.
template <class T>
struct HugeDelete {
  unsigned char* raw = nullptr;
  void operator()(T* p) const {
    if (raw != nullptr) {
      delete[] raw;
    } else {
      delete[] p;
    }
  }
};

template <class T>
using Array = std::unique_ptr<T[], HugeDelete<T>>;

// n default-initialised Ts (zeroed when zeroed); throws std::bad_alloc when they cannot be had.
// A large array is aligned by hand inside a plain nothrow allocation (its first and last
// partial huge pages stay untouched): the sanitizers end the program on an aligned one.
template <class T>
Array<T> Allocate(size_t n, bool zeroed = false) {
  static_assert(std::is_trivial_v<T>);
  const size_t bytes = n * sizeof(T);
  if (n != 0 && bytes / n != sizeof(T)) throw std::bad_alloc();
  if (bytes >= kHugeFrom) {
    if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
    auto* raw = new (std::nothrow) unsigned char[bytes + kHugePage];
    if (raw == nullptr) throw std::bad_alloc();
    const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    void* aligned = raw + (at - reinterpret_cast<uintptr_t>(raw));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
    if (zeroed) std::memset(aligned, 0, bytes);
    return Array<T>(static_cast<T*>(aligned), HugeDelete<T>{raw});
  }
  T* p = zeroed ? new (std::nothrow) T[n]() : new (std::nothrow) T[n];
  if (p == nullptr) throw std::bad_alloc();
  return Array<T>(p, HugeDelete<T>{});
}

}  // namespace span
