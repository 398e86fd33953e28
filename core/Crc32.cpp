// The CRC-32 tool's engine: CRC-32/ISO-HDLC, reflected polynomial 0xEDB88320, one table step per byte.
#include "Crc32.h"

#include "CrcSpanScan.h"
#include "HexFormat.h"
#include "ShapedScans.h"
#include "crc/CrcKinds.h"

// Runs the shared CRC templates with Crc32Kind, which takes no initial value from the caller.
// ScanCrc32 and ScanCrc32Range write dialog lines to a LogSink, Crc32PlainPass and Crc32BruteForce
// report matches as ScanEvents, and Crc32CountSpans yields only totals. A wrong table entry among
// the four checked here stops the build.
static_assert(crc::Crc32Model::table[0] == 0x00000000 && crc::Crc32Model::table[1] == 0x77073096 &&
              crc::Crc32Model::table[128] == 0xEDB88320 && crc::Crc32Model::table[255] == 0x2D02EF8D);

// Target and result are complemented values: the templates undo the final XOR on the target once,
// so 00000000 is sought as register FFFFFFFF.
std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                                  const span::JoinShape& shape) {
  return ScanCrcLines(range, crc::Crc32Kind{}, target, logOnMatch, scanAll, cancel, sink, setup, shape);
}

std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrc32(range, target, logOnMatch, scanAll, cancel, sink, setup, span::JoinShape{});
}

std::optional<uint32_t> ScanCrc32Range(ScanRange& range, uint32_t target, bool logOnMatch, const CancelPoll& cancel,
                                       LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrcRangeLines(range, crc::Crc32Kind{}, target, logOnMatch, cancel, sink, setup);
}

// The register carries over from chunk to chunk, so matches may span chunk borders. A failed read
// still returns a value, so ask chunks.Failed() before using it.
uint32_t Crc32PlainPass(RangeChunks& chunks, std::span<const uint32_t> targets, ScanEvents& events) {
  return ScanCrcPrefixes(chunks, crc::Crc32Kind{}, targets, events);
}

// An empty result means the join's memory was refused, not that nothing matched. After a cancel at
// start i, the value is the CRC of bytes i to the end.
std::optional<uint32_t> Crc32BruteForce(std::span<const uint8_t> bytes, std::span<const uint32_t> targets,
                                        const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup,
                                        const span::JoinShape& shape) {
  return ScanCrcSpans(bytes, crc::Crc32Kind{}, targets, cancel, events, setup, shape);
}

std::optional<uint32_t> Crc32BruteForce(std::span<const uint8_t> bytes, std::span<const uint32_t> targets,
                                        const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup) {
  return Crc32BruteForce(bytes, targets, cancel, events, setup, span::JoinShape{});
}

// When stop ends the count early, nStarts falls short of bytes.size() and bComplete is false.
SpanCount Crc32CountSpans(std::span<const uint8_t> bytes, std::span<const uint32_t> targets, const SpanCountStop& stop,
                          const BruteForceSetup& setup) {
  return CountCrcSpans(bytes, crc::Crc32Kind{}, targets, stop, setup, span::JoinShape{});
}

// Eight digits keep the leading zeros: 0x1 gives 00000001.
std::string FormatCrc32Result(uint32_t crc) { return FormatHex(crc, 8); }
