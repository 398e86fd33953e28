// Test parameters that run a suite once per kernel variant, by switching CPU features off.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/CpuFeatures.h"

struct CpuVariant {
  const char* name;
  uint32_t needs;     // features the variant uses; skipped when the CPU lacks them
  uint32_t disabled;  // features switched off to reach it
};

inline std::vector<CpuVariant> AllCpuVariants() {
  return {
      {"Portable", 0, cpu::kPclmul | cpu::kAvx2 | cpu::kVpclmul},
      {"Pclmul", cpu::kPclmul, cpu::kAvx2 | cpu::kVpclmul},
      {"Avx2", cpu::kAvx2 | cpu::kPclmul, cpu::kVpclmul},
      {"Vpclmul", cpu::kVpclmul | cpu::kAvx2 | cpu::kPclmul, 0},
  };
}

// Switches the features off, or skips the test when this CPU cannot run the variant.
inline void ApplyCpuVariant(const CpuVariant& v) {
  cpu::DisableCpuFeatures(0);
  if ((cpu::CpuFeatures() & v.needs) != v.needs) GTEST_SKIP() << v.name << " not supported by this CPU";
  cpu::DisableCpuFeatures(v.disabled);
}

inline std::string CpuVariantName(const testing::TestParamInfo<CpuVariant>& info) { return info.param.name; }

// Names the variant in test output instead of dumping its bytes.
inline void PrintTo(const CpuVariant& v, std::ostream* os) { *os << v.name; }
