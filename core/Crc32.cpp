// The CRC-32 tool's engine: CRC-32/ISO-HDLC, reflected polynomial 0xEDB88320, one table step per byte.
#include "Crc32.h"

#include "CrcSpanScan.h"
#include "CrcTargetsScan.h"
#include "HexFormat.h"
#include "ShapedScans.h"
#include "crc/CrcKinds.h"

// The byte table of the model the fast paths derive their constants from, not built a second time.
constexpr std::array<uint32_t, 256> Crc32Table = crc::Crc32Model::table;
static_assert(Crc32Table[0] == 0x00000000 && Crc32Table[1] == 0x77073096 && Crc32Table[128] == 0xEDB88320 &&
              Crc32Table[255] == 0x2D02EF8D);

uint32_t Crc32Step(uint32_t reg, uint8_t byte) { return (reg >> 8) ^ Crc32Table[(byte ^ reg) & 0xFF]; }

std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                                  const span::JoinShape& shape) {
  return ScanCrcSpansFast(range, crc::Crc32Kind{}, target, logOnMatch, scanAll, cancel, sink, setup, shape);
}

std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrc32(range, target, logOnMatch, scanAll, cancel, sink, setup, span::JoinShape{});
}

std::optional<uint32_t> ScanCrc32(ScanRange& range, uint32_t target, bool logOnMatch, const CancelPoll& cancel,
                                  LogSink& sink, const BruteForceSetup& setup) {
  if (range.IsWhole()) return ScanCrc32(range.Whole(), target, logOnMatch, true, cancel, sink, setup);
  return ScanCrc32(range.Stream(), range.Base(), target, logOnMatch, sink);
}

uint32_t ScanCrc32(RangeChunks& chunks, uint64_t base, uint32_t target, bool logOnMatch, LogSink& sink) {
  return ScanCrcPrefixes(chunks, base, crc::Crc32Kind{}, target, logOnMatch, sink);
}

uint32_t ScanCrc32Targets(RangeChunks& chunks, uint64_t base, std::span<const uint32_t> targets, LogSink& sink) {
  return ScanCrcTargetPrefixes(chunks, base, crc::Crc32Kind{}, targets, sink);
}

uint32_t ScanCrc32Targets(const RangeBuffer& range, std::span<const uint32_t> targets, const CancelPoll& cancel,
                          LogSink& sink, const BruteForceSetup& setup, const span::JoinShape& shape) {
  return ScanCrcTargetSpans(range, crc::Crc32Kind{}, targets, cancel, sink, setup, shape);
}

uint32_t ScanCrc32Targets(const RangeBuffer& range, std::span<const uint32_t> targets, const CancelPoll& cancel,
                          LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrc32Targets(range, targets, cancel, sink, setup, span::JoinShape{});
}

std::string FormatCrc32Result(uint32_t crc) { return FormatHex(crc, 8); }
