// Chooses among the portable paths and the x86 kernels: slicing-by-16, PCLMULQDQ and VPCLMULQDQ
// for the plain pass, interleaved tables and AVX2 byte planes for the prefix-compare streams.
#include "crc/CrcUpdate.h"

#include "cpu/Dispatch.h"
#include "crc/CrcModel.h"
#include "crc/CrcPrefixMatch.h"
#include "crc/CrcSlice.h"

#if defined(__x86_64__)
#include "x86/CrcX86.h"
#endif

namespace crc {
namespace {

using UpdateFn = uint32_t (*)(uint32_t, const uint8_t*, size_t);

// Gives the slicing pass the UpdateFn signature, so a chooser can return it just as it returns a
// kernel.
template <class Model>
uint32_t Portable(uint32_t reg, const uint8_t* p, size_t n) {
  return SliceBy16<Model>(reg, p, n);
}

// The order of the tests is the preference: with both bits set, the first match wins, so testing
// kPclmul first would keep the wider kernel from running. Outside x86-64 nothing reads features.
UpdateFn ChooseCrc32([[maybe_unused]] uint32_t features) {
#if defined(__x86_64__)
  if (features & cpu::kVpclmul) return x86::Crc32Vpclmul;
  if (features & cpu::kPclmul) return x86::Crc32Pclmul;
#endif
  return Portable<Crc32Model>;
}

UpdateFn ChooseCrc16([[maybe_unused]] uint32_t features) {
#if defined(__x86_64__)
  if (features & cpu::kVpclmul) return x86::Crc16Vpclmul;
  if (features & cpu::kPclmul) return x86::Crc16Pclmul;
#endif
  // The 16-bit CRC runs in a 32-bit register here, which lets both widths share UpdateFn and
  // SliceBy16.
  return Portable<Crc16As32Model>;
}

PrefixStreamsFn ChooseCrc32Streams([[maybe_unused]] uint32_t features) {
#if defined(__x86_64__)
  if (features & cpu::kAvx2) return x86::Crc32PrefixStreamsAvx2;
#endif
  return PrefixStreamsPortable<Crc32Model>;
}

PrefixStreamsFn ChooseCrc16Streams([[maybe_unused]] uint32_t features) {
#if defined(__x86_64__)
  if (features & cpu::kAvx2) return x86::Crc16PrefixStreamsAvx2;
#endif
  return PrefixStreamsPortable<Crc16As32Model>;
}

// Each dispatcher is given a chooser, not a chosen function; callers go through Get() for the
// pointer.
cpu::Dispatched<UpdateFn> crc32Update{ChooseCrc32};
cpu::Dispatched<UpdateFn> crc16Update{ChooseCrc16};
cpu::Dispatched<PrefixStreamsFn> crc32Streams{ChooseCrc32Streams};
cpu::Dispatched<PrefixStreamsFn> crc16Streams{ChooseCrc16Streams};

}  // namespace

// An empty span may pass a null pointer with size 0, so a variant must then return reg without
// reading.
uint32_t Crc32Update(uint32_t reg, std::span<const uint8_t> bytes) {
  return crc32Update.Get()(reg, bytes.data(), bytes.size());
}

template <>
PrefixStreamsFn ChosenPrefixStreams<Crc32Model>() {
  return crc32Streams.Get();
}

template <>
PrefixStreamsFn ChosenPrefixStreams<Crc16As32Model>() {
  return crc16Streams.Get();
}

// reg widens with a zero upper half (0xFFFF enters as 0x0000FFFF), and the cast keeps the low 16
// bits of the result.
uint16_t Crc16Update(uint16_t reg, std::span<const uint8_t> bytes) {
  return static_cast<uint16_t>(crc16Update.Get()(reg, bytes.data(), bytes.size()));
}

}  // namespace crc
