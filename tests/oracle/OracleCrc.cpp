// The CRC span scans as their steps are defined, with the CRCs computed bit by bit from the polynomial.
#include <cinttypes>
#include <string>

#include "ClosingLines.h"
#include "Oracle.h"
#include "OracleFormat.h"

namespace {

// One byte into a reflected register, bit by bit, least significant bit first.
template <typename Reg>
Reg BitwiseStep(Reg reg, uint8_t byte, Reg reflectedPolynomial) {
  reg = static_cast<Reg>(reg ^ byte);
  for (int bit = 0; bit < 8; ++bit) {
    reg = static_cast<Reg>((reg & 1) ? (reg >> 1) ^ reflectedPolynomial : reg >> 1);
  }
  return reg;
}

struct OracleCrc {
  uint32_t initial;
  uint32_t finalXor;
  uint32_t reflectedPolynomial;
  const char* matchFormat;  // takes S + i, S + p and the span's CRC
};

// CRC-16 is this with no final XOR: its step 4 (the complement) is then the identity.
template <typename Reg>
Reg OracleScan(const OracleCrc& crc, const RangeBuffer& range, Reg target, bool logOnMatch, bool scanAll,
               const CancelPoll& cancel, LogSink& sink) {
  const uint64_t S = range.dwBase;
  const uint64_t L = range.dwLast;
  const uint64_t end = S + L;
  bool found = false;
  uint64_t i = 0;
  for (;;) {
    auto R = static_cast<Reg>(crc.initial);
    for (uint64_t p = i; p <= L; ++p) {
      R = BitwiseStep<Reg>(R, range.pBytes[p], static_cast<Reg>(crc.reflectedPolynomial));
      const auto value = static_cast<Reg>(R ^ crc.finalXor);
      if (logOnMatch && value == target) {
        sink.AppendMatchLines(
            OraclePrintf(crc.matchFormat, static_cast<uint32_t>(S + i), static_cast<uint32_t>(S + p), uint32_t{value}));
        found = true;
      }
    }
    R = static_cast<Reg>(R ^ crc.finalXor);
    if (!scanAll) return R;
    if (S + i > end) {
      if (!found) sink.AppendLine(kNotFoundLine);
      return R;
    }
    if (cancel()) return R;
    i = i + 1;
  }
}

}  // namespace

uint16_t OracleScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch, bool scanAll,
                         const CancelPoll& cancel, LogSink& sink) {
  const OracleCrc crc{initial, 0, 0x8408, "Get! addr:%08" PRIX32 "-%08" PRIX32 " / crc16[%04" PRIX32 "]\r\n"};
  return OracleScan<uint16_t>(crc, range, target, logOnMatch, scanAll, cancel, sink);
}

uint32_t OracleScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                         const CancelPoll& cancel, LogSink& sink) {
  const OracleCrc crc{0xFFFFFFFF, 0xFFFFFFFF, 0xEDB88320,
                      "Get! addr:%08" PRIX32 "-%08" PRIX32 " / crc32[%08" PRIX32 "]\r\n"};
  return OracleScan<uint32_t>(crc, range, target, logOnMatch, scanAll, cancel, sink);
}
