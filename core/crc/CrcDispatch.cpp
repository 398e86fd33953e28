// Chooses each CRC job's kernel from one table of CPU variants: slicing-by-16, PCLMULQDQ and VPCLMULQDQ
// for the plain pass, interleaved tables and AVX2 byte planes for the prefix-compare streams.
#include "cpu/Dispatch.h"
#include "crc/CrcModel.h"
#include "crc/CrcPrefixMatch.h"
#include "crc/CrcSlice.h"
#include "crc/CrcUpdate.h"

#if defined(__x86_64__)
#include "x86/CrcX86.h"
#endif

namespace crc {
namespace {

using UpdateFn = uint32_t (*)(uint32_t, const uint8_t*, size_t);

template <class Model>
uint32_t Portable(uint32_t reg, const uint8_t* p, size_t n) {
  return SliceBy16<Model>(reg, p, n);
}

// Row order matters, as ChooseVariant takes the first row whose needs are met: features 7 picks
// Crc32Vpclmul, while 3, with kVpclmul disabled, fails 3 & 4 and picks Crc32Pclmul.
constexpr cpu::Variant<UpdateFn> kCrc32Updates[] = {
#if defined(__x86_64__)
    {cpu::kVpclmul, x86::Crc32Vpclmul},
    {cpu::kPclmul, x86::Crc32Pclmul},
#endif
    {0, Portable<Crc32Model>},
};
constexpr cpu::Variant<UpdateFn> kCrc16Updates[] = {
#if defined(__x86_64__)
    {cpu::kVpclmul, x86::Crc16Vpclmul},
    {cpu::kPclmul, x86::Crc16Pclmul},
#endif
    {0, Portable<Crc16As32Model>},
};
// The choice here rests on kAvx2 alone, so disabling the PCLMULQDQ bits leaves it unchanged.
constexpr cpu::Variant<PrefixStreamsFn> kCrc32Streams[] = {
#if defined(__x86_64__)
    {cpu::kAvx2, x86::Crc32PrefixStreamsAvx2},
#endif
    {0, PrefixStreamsPortable<Crc32Model>},
};
constexpr cpu::Variant<PrefixStreamsFn> kCrc16Streams[] = {
#if defined(__x86_64__)
    {cpu::kAvx2, x86::Crc16PrefixStreamsAvx2},
#endif
    {0, PrefixStreamsPortable<Crc16As32Model>},
};

// No kernel is chosen yet: the constructor only stores the chooser, and m_generation starts at ~0
// while the counter starts at 0, so the first Get picks one.
cpu::Dispatched<UpdateFn> crc32Update{cpu::ChooseVariant<kCrc32Updates>};
cpu::Dispatched<UpdateFn> crc16Update{cpu::ChooseVariant<kCrc16Updates>};
cpu::Dispatched<PrefixStreamsFn> crc32Streams{cpu::ChooseVariant<kCrc32Streams>};
cpu::Dispatched<PrefixStreamsFn> crc16Streams{cpu::ChooseVariant<kCrc16Streams>};

}  // namespace

uint32_t Crc32Update(uint32_t reg, std::span<const uint8_t> bytes) {
  return crc32Update.Get()(reg, bytes.data(), bytes.size());
}

// FindPrefixMatches asks once per call, so one pass keeps the same kernel to its end.
template <>
PrefixStreamsFn ChosenPrefixStreams<Crc32Model>() {
  return crc32Streams.Get();
}

template <>
PrefixStreamsFn ChosenPrefixStreams<Crc16As32Model>() {
  return crc16Streams.Get();
}

// The cast drops only zero bits: from a start below 2^16, both r >> 8 and the table entries for
// 0x8408 stay below 2^16.
uint16_t Crc16Update(uint16_t reg, std::span<const uint8_t> bytes) {
  return static_cast<uint16_t>(crc16Update.Get()(reg, bytes.data(), bytes.size()));
}

}  // namespace crc
