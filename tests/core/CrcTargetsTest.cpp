// Several CRC targets at once against one scan per target: the same lines, merged in log order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ClosingLines.h"
#include "CollectingSink.h"
#include "Crc16.h"
#include "Crc32.h"
#include "DialogLog.h"
#include "RangeChunks.h"
#include "ReadRange.h"
#include "ShapedScans.h"

namespace {

// For scans that must run to their end.
const CancelPoll kNever = [] { return false; };

// The dialogs' lines of several targets at once: brute force, or the plain pass over chunks.
uint32_t ScanCrc32Targets(const RangeBuffer& range, const std::vector<uint32_t>& targets, const CancelPoll& cancel,
                          LogSink& sink, const BruteForceSetup& setup = {}, const span::JoinShape& shape = {}) {
  // The log gets its own widened copy of the targets, in the same order as the engine's, whatever
  // the CRC's width.
  const std::vector<model::Wide> lineTargets(targets.begin(), targets.end());
  DialogLog log = DialogLog::ForCrc(sink, range.dwBase, "crc32", 8, lineTargets);
  return Crc32BruteForce(range.Bytes(), targets, cancel, log, setup, shape).value();
}
// The same log over the plain pass, which reads the range in chunks and takes neither a cancel
// poll nor a join shape.
uint32_t ScanCrc32Targets(RangeChunks& chunks, uint64_t base, const std::vector<uint32_t>& targets, LogSink& sink) {
  const std::vector<model::Wide> lineTargets(targets.begin(), targets.end());
  DialogLog log = DialogLog::ForCrc(sink, base, "crc32", 8, lineTargets);
  return Crc32PlainPass(chunks, targets, log);
}
uint16_t ScanCrc16Targets(const RangeBuffer& range, uint16_t initial, const std::vector<uint16_t>& targets,
                          const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                          const span::JoinShape& shape) {
  const std::vector<model::Wide> lineTargets(targets.begin(), targets.end());
  // Four digits for the value here, eight for CRC-32, so that the lines can equal those of
  // ScanCrc16.
  DialogLog log = DialogLog::ForCrc(sink, range.dwBase, "crc16", 4, lineTargets);
  return Crc16BruteForce(range.Bytes(), initial, targets, cancel, log, setup, shape).value();
}

// The match lines of the single-target runs, merged: at a fixed 8 digits each, the text orders
// them as the offsets do.
std::vector<std::string> MergedLines(const std::vector<CollectingSink>& singles) {
  std::vector<std::string> lines;
  for (const CollectingSink& sink : singles) {
    for (size_t i = 0; i < sink.lines.size(); ++i) {
      // Not-found lines are left out: a target without a match writes one in its own scan, but the
      // joint scan writes none as long as another target matches.
      if (sink.matchLine[i]) lines.push_back(sink.lines[i]);
    }
  }
  // Lines sort by first offset, then by last. A span has one CRC, so two different targets never
  // share a span and no tie is left to chance.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Not sorted, unlike MergedLines: the order the joint scan wrote is part of what is compared.
std::vector<std::string> MatchLines(const CollectingSink& sink) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < sink.lines.size(); ++i) {
    if (sink.matchLine[i]) lines.push_back(sink.lines[i]);
  }
  return lines;
}

// A source of test bytes: random data, or only 00 and FF, where equal stretches are far more
// common.
struct Fill {
  const char* name;
  std::function<uint8_t(std::mt19937&)> byte;
};

TEST(CrcTargets, EveryTargetsLinesInLogOrder) {
  const Fill fills[] = {{"random", [](std::mt19937& g) { return static_cast<uint8_t>(g()); }},
                        {"two values", [](std::mt19937& g) { return static_cast<uint8_t>(g() & 1 ? 0xFF : 0); }}};
  // Small blocks and partitions, so that the joins are resolved in many blocks and partitions.
  const BruteForceSetup setup;
  span::JoinShape shape;
  // 97 starts to a block split the 3000 starts into 31 blocks, the last one short.
  shape.blockStarts = 97;
  shape.partitionEntries = 64;
  for (const Fill& fill : fills) {
    // Seeded anew with a fixed number for each fill, so a failure repeats and one fill does not
    // depend on the other.
    std::mt19937 generator(11);
    std::vector<uint8_t> bytes(3000);
    for (uint8_t& byte : bytes) byte = fill.byte(generator);
    // The base is added to the printed offsets, so the span from 5 to 2000 shows as
    // 00000105-000008D0.
    const RangeBuffer range = MakeRange(0x100, bytes);
    // Both ends are inclusive: (0, 17) covers 18 bytes. One pass without logging gives the CRC, so
    // the target of 0 plays no part.
    const auto spanCrc32 = [&](size_t a, size_t b) {
      CollectingSink none;
      return *ScanCrc32(MakeRange(0, std::span(bytes).subspan(a, b - a + 1)), 0, false, false, kNever, none);
    };
    // Two targets with spans from offset 5, the later end first: their lines must come out by end.
    const std::vector<uint32_t> targets32 = {spanCrc32(5, 2000), spanCrc32(0, 17), 0x12345678, spanCrc32(100, 2999),
                                             spanCrc32(5, 100)};

    CollectingSink all;
    const uint32_t result = ScanCrc32Targets(range, targets32, kNever, all, setup, shape);
    // One sink per target, each filled by a full scan with the same setup and shape, gives the
    // expected lines.
    std::vector<CollectingSink> singles(targets32.size());
    for (size_t t = 0; t < targets32.size(); ++t)
      ScanCrc32(range, targets32[t], true, true, kNever, singles[t], setup, shape);
    EXPECT_EQ(MatchLines(all), MergedLines(singles)) << fill.name;
    // The brute force ends on the empty pass, whose CRC-32 is 0, with several targets as with one.
    EXPECT_EQ(result, 0u) << fill.name;
    // Two empty lists would also compare equal, so this makes sure that matches were really found.
    EXPECT_FALSE(MatchLines(all).empty()) << fill.name;

    BufferChunks chunks(range.Bytes());
    CollectingSink plain;
    std::vector<CollectingSink> plainSingles(targets32.size());
    const uint32_t plainResult = ScanCrc32Targets(chunks, range.dwBase, targets32, plain);
    // Brute force is off here, so each scan tests only the CRC of the whole range, as the pass
    // over chunks does.
    for (size_t t = 0; t < targets32.size(); ++t) ScanCrc32(range, targets32[t], true, false, kNever, plainSingles[t]);
    EXPECT_EQ(MatchLines(plain), MergedLines(plainSingles)) << fill.name;
    EXPECT_EQ(plainResult, *ScanCrc32(range, 0, false, false, kNever, plain)) << fill.name;

    // These need not come from spans: 3000 bytes have 4,501,500 spans, about 69 for each 16-bit
    // value on random data.
    const std::vector<uint16_t> targets16 = {0x1D0F, 0xFFFF, 0x0000};
    CollectingSink all16;
    ScanCrc16Targets(range, 0x1234, targets16, kNever, all16, setup, shape);
    std::vector<CollectingSink> singles16(targets16.size());
    for (size_t t = 0; t < targets16.size(); ++t) {
      ScanCrc16(range, 0x1234, targets16[t], true, true, kNever, singles16[t], setup, shape);
    }
    EXPECT_EQ(MatchLines(all16), MergedLines(singles16)) << fill.name;
  }
}

TEST(CrcTargets, NotFoundOnlyWhenNoTargetMatchedAndCancelAsOneScan) {
  const std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const RangeBuffer range = MakeRange(0, digits);
  // None of the 45 spans of the nine digits has either value.
  const std::vector<uint32_t> none = {1, 2};
  CollectingSink notFound;
  ScanCrc32Targets(range, none, kNever, notFound);
  // Two targets without a match still give one not-found line, not one each. The check also guards
  // the index on the next line.
  ASSERT_EQ(notFound.lines.size(), 1u);
  EXPECT_EQ(notFound.lines[0], kNotFoundLine);

  // Cancelled after start offset 0: the lines of that offset, then the CRC from there, as one target's scan gives.
  const std::vector<uint32_t> some = {1, 0xCBF43926};
  // Counts the polls; the lambdas answer true at the first one only, which falls between start
  // offsets 0 and 1.
  int polls = 0;
  CollectingSink cancelled;
  const uint32_t result = ScanCrc32Targets(
      range, some, [&] { return ++polls == 1; }, cancelled);
  // Both lambdas share the counter. Without the reset the second scan would start at 2, never be
  // cancelled and run to its end.
  polls = 0;
  CollectingSink single;
  EXPECT_EQ(result, ScanCrc32(
                        range, 0xCBF43926, true, true, [&] { return ++polls == 1; }, single));
  // All lines are compared, not just the matches, so a not-found line in only one of the two
  // cancelled scans would show.
  EXPECT_EQ(cancelled.lines, single.lines);
}

}  // namespace
