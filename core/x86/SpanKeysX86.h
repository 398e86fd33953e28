// The x86 variants of the brute force's key kernels; each needs the CPU feature in its name.
#pragma once

#include "span/CrcKeys.h"

namespace span::x86 {

// As span::Crc32EndKeys and span::Crc16EndKeys, with the byte product on PCLMULQDQ.
void Crc32EndKeysPclmul(const CrcKeyChunks& chunks);
void Crc16EndKeysPclmul(const CrcKeyChunks& chunks);

}  // namespace span::x86
