// A function pointer chosen from the CPU features on first use and again only after
// DisableCpuFeatures has changed them.
#pragma once

#include <atomic>
#include <cstdint>
#include <iterator>

#include "cpu/CpuFeatures.h"

namespace cpu {

// A kernel and the CPU features it needs. A job's table lists its kernels best first and ends
// with the portable one, which needs none.
template <class Fn>
struct Variant {
  uint32_t needs;
  Fn fn;
};

// The first kernel of the table whose features the CPU has: a chooser for Dispatched.
template <auto& kVariants>
decltype(kVariants[0].fn) ChooseVariant(uint32_t features) {
  for (const auto& variant : kVariants) {
    if ((features & variant.needs) == variant.needs) return variant.fn;
  }
  return std::end(kVariants)[-1].fn;
}

template <class Fn>
class Dispatched {
 public:
  using Chooser = Fn (*)(uint32_t features);
  explicit constexpr Dispatched(Chooser choose) : m_choose(choose) {}

  Fn Get() {
    const uint32_t generation = CpuFeaturesGeneration();
    if (m_generation.load(std::memory_order_acquire) != generation) {
      m_fn.store(m_choose(CpuFeatures()), std::memory_order_relaxed);
      m_generation.store(generation, std::memory_order_release);
    }
    return m_fn.load(std::memory_order_relaxed);
  }

 private:
  Chooser m_choose;
  std::atomic<Fn> m_fn{nullptr};
  std::atomic<uint32_t> m_generation{~0u};
};

}  // namespace cpu
