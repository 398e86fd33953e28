// The one place where the processor's optional instruction sets are detected.
#pragma once

#include <cstdint>

namespace cpu {

enum Feature : uint32_t {
  kPclmul = 1u << 0,   // PCLMULQDQ with SSE4.1
  kAvx2 = 1u << 1,     // AVX2 (and the OS saves YMM state)
  kVpclmul = 1u << 2,  // VPCLMULQDQ on YMM registers (needs kAvx2)
};

// The features this processor has and the operating system enables, minus those switched
// off with DisableCpuFeatures. Detected once.
uint32_t CpuFeatures();

// For tests and benchmarks: pretend the features in mask are absent, so that every variant
// can run on one machine. Kernels chosen before the call are chosen again on their next use.
void DisableCpuFeatures(uint32_t mask);

// Increases whenever DisableCpuFeatures changes the answer of CpuFeatures.
uint32_t CpuFeaturesGeneration();

}  // namespace cpu
