// The brute force's allocations: nothrow, so that a refusal is the same under the sanitizers,
// whose throwing operator new ends the program instead of throwing; large ones on huge pages.
#pragma once

#include <cstddef>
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

template <class T>
struct HugeDelete {
  bool bHuge = false;
  void operator()(T* p) const {
    if (bHuge) {
      ::operator delete[](p, std::align_val_t{kHugePage});
    } else {
      delete[] p;
    }
  }
};

template <class T>
using Array = std::unique_ptr<T[], HugeDelete<T>>;

// n default-initialised Ts (zeroed when zeroed); throws std::bad_alloc when they cannot be had.
template <class T>
Array<T> Allocate(size_t n, bool zeroed = false) {
  static_assert(std::is_trivial_v<T>);
  const size_t bytes = n * sizeof(T);
  if (n != 0 && bytes / n != sizeof(T)) throw std::bad_alloc();
  if (bytes >= kHugeFrom) {
    void* raw = ::operator new[](bytes, std::align_val_t{kHugePage}, std::nothrow);
    if (raw == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(raw, bytes, MADV_HUGEPAGE);
#endif
    if (zeroed) std::memset(raw, 0, bytes);
    return Array<T>(static_cast<T*>(raw), HugeDelete<T>{true});
  }
  T* p = zeroed ? new (std::nothrow) T[n]() : new (std::nothrow) T[n];
  if (p == nullptr) throw std::bad_alloc();
  return Array<T>(p, HugeDelete<T>{false});
}

}  // namespace span
