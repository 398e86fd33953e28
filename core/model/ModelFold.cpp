// The model fold's constants, and its kernel chosen from one table of CPU variants.
#include "model/ModelFold.h"

#include "cpu/Dispatch.h"

#if defined(__x86_64__)
#include "x86/ModelFoldX86.h"
#endif

namespace model {

namespace {

// x^n mod P, the register bit 63 standing for x^0.
uint64_t XPow(uint64_t reflectedPoly, unsigned n) {
  uint64_t r = uint64_t{1} << 63;
  for (unsigned k = 0; k < n; ++k) r = (r >> 1) ^ ((r & 1) ? reflectedPoly : 0);
  return r;
}

size_t NoFold(const FoldConstants&, uint64_t, const uint8_t*, size_t, bool, uint8_t*) { return 0; }

constexpr cpu::Variant<FoldFn> kFolds[] = {
#if defined(__x86_64__)
    {cpu::kPclmul, x86::FoldPclmul},
#endif
    {0, NoFold},
};

cpu::Dispatched<FoldFn> chosenFold{cpu::ChooseVariant<kFolds>};

}  // namespace

FoldConstants MakeFoldConstants(uint64_t reflectedPoly) {
  return {XPow(reflectedPoly, 1024 + 63), XPow(reflectedPoly, 1024 - 1), XPow(reflectedPoly, 128 + 63),
          XPow(reflectedPoly, 128 - 1)};
}

FoldFn ChosenFold() { return chosenFold.Get(); }

}  // namespace model
