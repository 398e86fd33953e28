// The CRC-16 tool's engine: polynomial 0x1021 taken bit-reflected (0x8408), one table step per byte.
#include "Crc16.h"

#include "CrcSpanScan.h"
#include "CrcTable.h"
#include "HexFormat.h"
#include "crc/CrcModel.h"
#include "crc/CrcUpdate.h"

constexpr std::array<uint16_t, 256> Crc16Table = MakeReflectedCrcTable<uint16_t>(0x8408);
static_assert(Crc16Table[0] == 0x0000 && Crc16Table[1] == 0x1189 && Crc16Table[128] == 0x8408 &&
              Crc16Table[255] == 0x0F78);

uint16_t Crc16Step(uint16_t reg, uint8_t byte) {
  return static_cast<uint16_t>((reg >> 8) ^ Crc16Table[(byte ^ reg) & 0xFF]);
}

std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink,
                                  const BruteForceSetup& setup) {
  // No final XOR: the register itself is the CRC.
  const CrcScanKind<uint16_t> kind{initial, 0, "crc16", 4};
  auto update = [](uint32_t reg, const uint8_t* p, size_t n) -> uint32_t {
    return crc::Crc16Update(static_cast<uint16_t>(reg), {p, n});
  };
  return ScanCrcSpansFast<uint16_t, crc::Crc16Model, crc::Crc16As32Model>(range, kind, target, logOnMatch, scanAll,
                                                                          cancel, sink, update, setup);
}

std::string FormatCrc16Result(uint16_t reg) { return FormatHex(reg, 2); }
