// The brute force's allocations: nothrow, so that a refusal is the same under the sanitizers,
// whose throwing operator new ends the program instead of throwing.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace span {

// n default-initialised Ts (zeroed when zeroed); throws std::bad_alloc when they cannot be had.
template <class T>
std::unique_ptr<T[]> Allocate(size_t n, bool zeroed = false) {
  T* p = zeroed ? new (std::nothrow) T[n]() : new (std::nothrow) T[n];
  if (p == nullptr) throw std::bad_alloc();
  return std::unique_ptr<T[]>(p);
}

}  // namespace span
