// The CRC-16 tool's engine: polynomial 0x1021 taken bit-reflected (0x8408), one table step per byte.
#include "Crc16.h"

#include "CrcSpanScan.h"
#include "CrcTargetsScan.h"
#include "HexFormat.h"
#include "ShapedScans.h"
#include "crc/CrcKinds.h"

// The byte table of the model the fast paths use, narrowed to the register's 16 bits.
constexpr std::array<uint16_t, 256> Crc16Table = [] {
  std::array<uint16_t, 256> table{};
  for (size_t n = 0; n < table.size(); ++n) table[n] = static_cast<uint16_t>(crc::Crc16Model::table[n]);
  return table;
}();
static_assert(Crc16Table[0] == 0x0000 && Crc16Table[1] == 0x1189 && Crc16Table[128] == 0x8408 &&
              Crc16Table[255] == 0x0F78);

uint16_t Crc16Step(uint16_t reg, uint8_t byte) {
  return static_cast<uint16_t>((reg >> 8) ^ Crc16Table[(byte ^ reg) & 0xFF]);
}

std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                                  const span::JoinShape& shape) {
  return ScanCrcSpansFast(range, crc::Crc16Kind{initial}, target, logOnMatch, scanAll, cancel, sink, setup, shape);
}

std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrc16(range, initial, target, logOnMatch, scanAll, cancel, sink, setup, span::JoinShape{});
}

std::optional<uint16_t> ScanCrc16(ScanRange& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  if (range.IsWhole()) return ScanCrc16(range.Whole(), initial, target, logOnMatch, true, cancel, sink, setup);
  return ScanCrc16(range.Stream(), range.Base(), initial, target, logOnMatch, sink);
}

uint16_t ScanCrc16(RangeChunks& chunks, uint64_t base, uint16_t initial, uint16_t target, bool logOnMatch,
                   LogSink& sink) {
  return ScanCrcPrefixes(chunks, base, crc::Crc16Kind{initial}, target, logOnMatch, sink);
}

uint16_t ScanCrc16Targets(RangeChunks& chunks, uint64_t base, uint16_t initial, std::span<const uint16_t> targets,
                          LogSink& sink) {
  return ScanCrcTargetPrefixes(chunks, base, crc::Crc16Kind{initial}, targets, sink);
}

uint16_t ScanCrc16Targets(const RangeBuffer& range, uint16_t initial, std::span<const uint16_t> targets,
                          const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                          const span::JoinShape& shape) {
  return ScanCrcTargetSpans(range, crc::Crc16Kind{initial}, targets, cancel, sink, setup, shape);
}

uint16_t ScanCrc16Targets(const RangeBuffer& range, uint16_t initial, std::span<const uint16_t> targets,
                          const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrc16Targets(range, initial, targets, cancel, sink, setup, span::JoinShape{});
}

std::string FormatCrc16Result(uint16_t reg) { return FormatHex(reg, 2); }
