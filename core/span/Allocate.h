// The brute force's allocations: nothrow, so that a refusal is the same under the sanitizers,
// whose throwing operator new ends the program instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace span {

// An array's deleter knows the bytes it holds, so that its pages can be handed back apart
// (span/ReleasePages.h).
struct ArrayDelete {
  size_t bytes = 0;
  template <class T>
  void operator()(T* p) const {
    delete[] p;
  }
};
template <class T>
using Array = std::unique_ptr<T[], ArrayDelete>;

// n default-initialised Ts (zeroed when zeroed); throws std::bad_alloc when they cannot be had.
// No huge-page hint (MADV_HUGEPAGE): where the kernel compacts memory for such a region on its
// first touch (defrag "madvise", the default), a whole 64 MiB CRC-32 brute force on one thread
// took 11.7 s, 8 s of it in the kernel, when memory was fragmented, against 3.8-4.5 s without
// the hint; with free huge pages at hand the hint gained 15-25 %.
template <class T>
Array<T> Allocate(size_t n, bool zeroed = false) {
  static_assert(std::is_trivial_v<T>);
  if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  T* p = zeroed ? new (std::nothrow) T[n]() : new (std::nothrow) T[n];
  if (p == nullptr) throw std::bad_alloc();
  return Array<T>(p, ArrayDelete{n * sizeof(T)});
}

}  // namespace span
