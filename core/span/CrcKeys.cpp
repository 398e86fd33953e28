// The CRC brute force's end-key kernels for the tools' two CRCs: the portable one, and the
// x86 one chosen when the processor has PCLMULQDQ.
#include "span/CrcKeys.h"

#include "cpu/Dispatch.h"
#include "crc/CrcModel.h"

#if defined(__x86_64__)
#include "x86/SpanKeysX86.h"
#endif

namespace span {
namespace {

template <class Model>
struct PortableMul {
  static uint32_t Mul(uint8_t b, uint32_t h) { return Model::MulByte(b, h); }
};

template <class Model>
void EndKeysPortable(const CrcKeyChunks& chunks) {
  CrcEndKeyLanes<Model, PortableMul<Model>>(chunks);
}

constexpr cpu::Variant<CrcEndKeysFn> kCrc32Keys[] = {
#if defined(__x86_64__)
    {cpu::kPclmul, x86::Crc32EndKeysPclmul},
#endif
    {0, EndKeysPortable<crc::Crc32Model>},
};
constexpr cpu::Variant<CrcEndKeysFn> kCrc16Keys[] = {
#if defined(__x86_64__)
    {cpu::kPclmul, x86::Crc16EndKeysPclmul},
#endif
    {0, EndKeysPortable<crc::Crc16Model>},
};

cpu::Dispatched<CrcEndKeysFn> crc32Keys{cpu::ChooseVariant<kCrc32Keys>};
cpu::Dispatched<CrcEndKeysFn> crc16Keys{cpu::ChooseVariant<kCrc16Keys>};

}  // namespace

CrcEndKeysFn Crc32EndKeys() { return crc32Keys.Get(); }
CrcEndKeysFn Crc16EndKeys() { return crc16Keys.Get(); }

}  // namespace span
