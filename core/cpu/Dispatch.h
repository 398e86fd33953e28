// A function pointer chosen from the CPU features on first use and again only after
// DisableCpuFeatures has changed them.
#pragma once

#include <atomic>
#include <cstdint>

#include "cpu/CpuFeatures.h"

namespace cpu {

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
