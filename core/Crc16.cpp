// The CRC-16 tool's engine: polynomial 0x1021 taken bit-reflected (0x8408), one table step per byte.
#include "Crc16.h"

#include "CrcSpanScan.h"
#include "HexFormat.h"
#include "ShapedScans.h"
#include "crc/CrcKinds.h"

// Binds the shared CRC scan templates to the CRC-16 kind: the scan functions wrap the caller's
// initial value in a Crc16Kind and forward it, keeping no state between calls. Overloads without a
// shape pass a default JoinShape. The table is checked at compile time: entry 128 must be the
// reflected polynomial, since 0x80 shifts down to 1 in seven steps and the eighth XORs 0x8408 in.
static_assert(crc::Crc16Model::table[0] == 0x0000 && crc::Crc16Model::table[1] == 0x1189 &&
              crc::Crc16Model::table[128] == 0x8408 && crc::Crc16Model::table[255] == 0x0F78);

// With scanAll false, cancel, setup and shape go unused. With logOnMatch false no target is
// compared, yet brute force still polls cancel after each start.
std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                                  const span::JoinShape& shape) {
  return ScanCrcLines(range, crc::Crc16Kind{initial}, target, logOnMatch, scanAll, cancel, sink, setup, shape);
}

std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrc16(range, initial, target, logOnMatch, scanAll, cancel, sink, setup, span::JoinShape{});
}

// A range held whole gets brute force; otherwise one plain pass runs over the stream and cancel is
// not asked.
std::optional<uint16_t> ScanCrc16Range(ScanRange& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                       const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup) {
  return ScanCrcRangeLines(range, crc::Crc16Kind{initial}, target, logOnMatch, cancel, sink, setup);
}

uint16_t Crc16PlainPass(RangeChunks& chunks, uint16_t initial, std::span<const uint16_t> targets, ScanEvents& events) {
  return ScanCrcPrefixes(chunks, crc::Crc16Kind{initial}, targets, events);
}

std::optional<uint16_t> Crc16BruteForce(std::span<const uint8_t> bytes, uint16_t initial,
                                        std::span<const uint16_t> targets, const CancelPoll& cancel, ScanEvents& events,
                                        const BruteForceSetup& setup, const span::JoinShape& shape) {
  return ScanCrcSpans(bytes, crc::Crc16Kind{initial}, targets, cancel, events, setup, shape);
}

std::optional<uint16_t> Crc16BruteForce(std::span<const uint8_t> bytes, uint16_t initial,
                                        std::span<const uint16_t> targets, const CancelPoll& cancel, ScanEvents& events,
                                        const BruteForceSetup& setup) {
  return Crc16BruteForce(bytes, initial, targets, cancel, events, setup, span::JoinShape{});
}

// Throws std::bad_alloc when the join's memory cannot be had, where Crc16BruteForce returns
// nothing. Without targets the count is zero and complete.
SpanCount Crc16CountSpans(std::span<const uint8_t> bytes, uint16_t initial, std::span<const uint16_t> targets,
                          const SpanCountStop& stop, const BruteForceSetup& setup) {
  return CountCrcSpans(bytes, crc::Crc16Kind{initial}, targets, stop, setup, span::JoinShape{});
}

// Two is the least width: 0x5 gives 05, while 0x1D0F keeps its four digits.
std::string FormatCrc16Result(uint16_t reg) { return FormatHex(reg, 2); }
