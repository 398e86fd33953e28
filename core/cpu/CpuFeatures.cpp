// Detection of PCLMULQDQ, AVX2 and VPCLMULQDQ through cpuid and xgetbv.
#include "cpu/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace cpu {
namespace {

uint32_t Detect() {
  uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // __get_cpuid returns 0 when the processor lacks the leaf, and no feature is then reported.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  const bool pclmul = c & (1u << 1), sse41 = c & (1u << 19), osxsave = c & (1u << 27), avx = c & (1u << 28);
  if (pclmul && sse41) features |= kPclmul;
  bool ymmSaved = false;
  // xgetbv faults unless the OS has set OSXSAVE, so this test must come first.
  if (osxsave && avx) {
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    ymmSaved = (lo & 0x6) == 0x6;  // XMM and YMM state
  }
  if (ymmSaved && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    if (b & (1u << 5)) features |= kAvx2;
    // Detection grants kVpclmul only along with kAvx2 and kPclmul.
    if ((b & (1u << 5)) && (c & (1u << 10)) && (features & kPclmul)) features |= kVpclmul;
  }
#endif
  return features;
}

std::atomic<uint32_t> disabled{0};
std::atomic<uint32_t> generation{0};

}  // namespace

uint32_t CpuFeatures() {
  static const uint32_t detected = Detect();
  return detected & ~disabled.load(std::memory_order_relaxed);
}

// The mask replaces the previous one rather than adding to it, so 0 brings back all detected
// features. The new generation makes a Dispatched choose again at its next Get.
void DisableCpuFeatures(uint32_t mask) {
  disabled.store(mask, std::memory_order_relaxed);
  generation.fetch_add(1, std::memory_order_relaxed);
}

uint32_t CpuFeaturesGeneration() { return generation.load(std::memory_order_relaxed); }

}  // namespace cpu
