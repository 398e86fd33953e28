// The CRC-16 tool's engine: polynomial 0x1021 taken bit-reflected (0x8408), one table step per byte.
#include "Crc16.h"

#include "CrcSpanScan.h"
#include "CrcTargetsScan.h"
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

namespace {

uint32_t Crc16Chunk(uint32_t reg, const uint8_t* p, size_t n) {
  return crc::Crc16Update(static_cast<uint16_t>(reg), {p, n});
}

// No final XOR: the register itself is the CRC.
CrcScanKind<uint16_t> Crc16Kind(uint16_t initial) { return {initial, 0, "crc16", 4}; }

}  // namespace

std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink,
                                  const BruteForceSetup& setup) {
  return ScanCrcSpansFast<uint16_t, crc::Crc16Model, crc::Crc16As32Model>(
      range, Crc16Kind(initial), target, logOnMatch, scanAll, cancel, sink, Crc16Chunk, setup);
}

std::optional<uint16_t> ScanCrc16(ScanRange& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  if (range.IsWhole()) return ScanCrc16(range.Whole(), initial, target, logOnMatch, true, cancel, sink, setup);
  return ScanCrc16(range.Stream(), range.Base(), initial, target, logOnMatch, sink);
}

uint16_t ScanCrc16(RangeChunks& chunks, uint32_t base, uint16_t initial, uint16_t target, bool logOnMatch,
                   LogSink& sink) {
  return ScanCrcPrefixes<uint16_t, crc::Crc16As32Model>(chunks, base, Crc16Kind(initial), target,
                                                        logOnMatch, sink, Crc16Chunk);
}

uint16_t ScanCrc16Targets(RangeChunks& chunks, uint32_t base, uint16_t initial, std::span<const uint16_t> targets,
                          LogSink& sink) {
  return ScanCrcTargetPrefixes<uint16_t, crc::Crc16As32Model>(chunks, base, Crc16Kind(initial), targets, sink,
                                                              Crc16Chunk);
}

uint16_t ScanCrc16Targets(const RangeBuffer& range, uint16_t initial, std::span<const uint16_t> targets,
                          const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrcTargetSpans<uint16_t, crc::Crc16Model>(range, Crc16Kind(initial), targets, cancel, sink, Crc16Chunk,
                                                       setup);
}

std::string FormatCrc16Result(uint16_t reg) { return FormatHex(reg, 2); }
