// The CRC-32 tool's engine: CRC-32/ISO-HDLC, reflected polynomial 0xEDB88320, one table step per byte.
#include "Crc32.h"

#include "CrcSpanScan.h"
#include "CrcTargetsScan.h"
#include "HexFormat.h"
#include "crc/CrcModel.h"
#include "crc/CrcUpdate.h"

// The byte table of the model the fast paths derive their constants from, not built a second time.
constexpr std::array<uint32_t, 256> Crc32Table = crc::Crc32Model::table;
static_assert(Crc32Table[0] == 0x00000000 && Crc32Table[1] == 0x77073096 &&
              Crc32Table[128] == 0xEDB88320 && Crc32Table[255] == 0x2D02EF8D);

uint32_t Crc32Step(uint32_t reg, uint8_t byte) {
  return (reg >> 8) ^ Crc32Table[(byte ^ reg) & 0xFF];
}

namespace {

// Register preset to all ones and the CRC its complement, so 0 for a pass that takes no byte.
constexpr CrcScanKind<uint32_t> kCrc32Kind{0xFFFFFFFF, 0xFFFFFFFF, "crc32", 8};

uint32_t Crc32Chunk(uint32_t reg, const uint8_t* p, size_t n) { return crc::Crc32Update(reg, {p, n}); }

}  // namespace

std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrcSpansFast<uint32_t, crc::Crc32Model, crc::Crc32Model>(range, kCrc32Kind, target, logOnMatch, scanAll,
                                                                      cancel, sink, Crc32Chunk, setup);
}

std::optional<uint32_t> ScanCrc32(ScanRange& range, uint32_t target, bool logOnMatch, const CancelPoll& cancel,
                                  LogSink& sink, const BruteForceSetup& setup) {
  if (range.IsWhole()) return ScanCrc32(range.Whole(), target, logOnMatch, true, cancel, sink, setup);
  return ScanCrc32(range.Stream(), range.Base(), target, logOnMatch, sink);
}

uint32_t ScanCrc32(RangeChunks& chunks, uint32_t base, uint32_t target, bool logOnMatch, LogSink& sink) {
  return ScanCrcPrefixes<uint32_t, crc::Crc32Model>(chunks, base, kCrc32Kind, target, logOnMatch, sink, Crc32Chunk);
}

uint32_t ScanCrc32Targets(RangeChunks& chunks, uint32_t base, std::span<const uint32_t> targets, LogSink& sink) {
  return ScanCrcTargetPrefixes<uint32_t, crc::Crc32Model>(chunks, base, kCrc32Kind, targets, sink, Crc32Chunk);
}

uint32_t ScanCrc32Targets(const RangeBuffer& range, std::span<const uint32_t> targets, const CancelPoll& cancel,
                          LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrcTargetSpans<uint32_t, crc::Crc32Model>(range, kCrc32Kind, targets, cancel, sink, Crc32Chunk, setup);
}

std::string FormatCrc32Result(uint32_t crc) { return FormatHex(crc, 8); }
