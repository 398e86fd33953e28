// The tools' two CRCs as the scans see them: register, arithmetic, plain pass and match-line text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crc/CrcModel.h"
#include "crc/CrcUpdate.h"

namespace crc {

// Polynomial 0x1021 taken bit-reflected, the register itself the CRC, from the user's initial value.
struct Crc16Kind {
  using Reg = uint16_t;
  using KeyModel = Crc16Model;        // the join's keys, modulo the CRC's own polynomial
  using PlainModel = Crc16As32Model;  // the plain pass's tables: the CRC-32 kernels run it
  static constexpr Reg finalXor = 0;
  static constexpr std::string_view tag = "crc16";  // in the match line
  static constexpr int valueDigits = 4;             // the CRC's zero fill in the match line
  static uint32_t Update(uint32_t reg, const uint8_t* p, size_t n) {
    return Crc16Update(static_cast<uint16_t>(reg), {p, n});
  }

  Reg initial;  // the register at the start of every pass
};

// CRC-32/ISO-HDLC: the register preset to all ones and the CRC its complement, so 0 for a pass
// that takes no byte.
struct Crc32Kind {
  using Reg = uint32_t;
  using KeyModel = Crc32Model;
  using PlainModel = Crc32Model;
  static constexpr Reg finalXor = 0xFFFFFFFF;
  static constexpr std::string_view tag = "crc32";
  static constexpr int valueDigits = 8;
  static uint32_t Update(uint32_t reg, const uint8_t* p, size_t n) { return Crc32Update(reg, {p, n}); }

  Reg initial = 0xFFFFFFFF;
};

}  // namespace crc
