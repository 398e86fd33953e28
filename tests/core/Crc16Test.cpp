// ScanCrc16 and its result text: check values, match and not-found lines, passes and cancel polls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClosingLines.h"
#include "Crc16.h"
#include "ReadRange.h"
#include "ScanTrace.h"

namespace {

using Lines = std::vector<std::string>;

// A std::string copy, so that it can stand in the expected lines of kCases. The table is built
// during static initialization in the order of definition, so this and kCheck must stay above it.
const std::string kNotFound(kNotFoundLine);
// The nine ASCII digits that CRC catalogues use for their check values.
const std::string kCheck = "123456789";

// The table fills this by position, so a new or moved field means changing every row.
struct Crc16Case {
  const char* what;
  uint32_t base;
  std::string bytes;
  uint16_t initial;
  uint16_t target;
  // Without it a brute force reports no match, and the scan ends with the not-found line even
  // though the target is there.
  bool logOnMatch;
  // False runs one pass over the whole range; true tries every start offset.
  bool scanAll;
  // 0 never cancels; 1 cancels at the first poll.
  int cancelAtPoll;
  Lines lines;
  // A finished brute force ends on the empty pass and so returns the initial value; one cancelled
  // at the first poll returns the whole range's CRC.
  uint16_t result;
  // Polls fall between passes: nine bytes make ten passes and nine polls, one byte makes two
  // passes and one poll, and a single pass asks none.
  int polls;
};

// clang-format off
const Crc16Case kCases[] = {
    {"check value, MCRF4XX", 0, kCheck, 0xFFFF, 0, false, false, 0, {}, 0x6F91, 0},
    {"check value, KERMIT", 0, kCheck, 0x0000, 0, false, false, 0, {}, 0x2189, 0},
    {"check value, initial 1234", 0, kCheck, 0x1234, 0, false, false, 0, {}, 0x46D6, 0},
    {"one byte 00", 0, std::string(1, '\0'), 0xFFFF, 0, false, false, 0, {}, 0x0F87, 0},
    {"one match, the whole range", 0, kCheck, 0xFFFF, 0x6F91, true, false, 0,
     {"Get! addr:00000000-00000008 / crc16[6F91]\r\n"}, 0x6F91, 0},
    {"match value zero-filled to 4 digits", 0, std::string(1, '\0'), 0xFFFF, 0x0F87, true, false, 0,
     {"Get! addr:00000000-00000000 / crc16[0F87]\r\n"}, 0x0F87, 0},
    {"no match in one pass: no line at all", 0, kCheck, 0xFFFF, 0x0000, true, false, 0, {}, 0x6F91, 0},
    {"brute force: L + 2 passes, the empty last one returns the initial value", 0, kCheck, 0xFFFF, 0x6F91,
     true, true, 0, {"Get! addr:00000000-00000008 / crc16[6F91]\r\n"}, 0xFFFF, 9},
    {"brute force without logging: not found", 0, kCheck, 0xFFFF, 0x6F91, false, true, 0, {kNotFound},
     0xFFFF, 9},
    {"one byte: two passes, one poll; the empty pass never matches the initial value", 0,
     std::string(1, '\0'), 0xFFFF, 0xFFFF, true, true, 0, {kNotFound}, 0xFFFF, 1},
    {"cancelled at the first poll: the whole range's CRC, no not-found line", 0, kCheck, 0xFFFF, 0x6F91,
     false, true, 1, {}, 0x6F91, 1},
    {"a range ending at FFFFFFFF ends like any other", 0xFFFFFFF7, kCheck, 0xFFFF, 0x6F91, true, true, 0,
     {"Get! addr:FFFFFFF7-FFFFFFFF / crc16[6F91]\r\n"}, 0xFFFF, 9},
};
// clang-format on

TEST(ScanCrc16, RunsThePassesAndWritesTheLines) {
  for (const Crc16Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const RangeBuffer range = MakeRange(c.base, {reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()});
    // A fresh trace for each case, since lines and polls add up in it.
    ScanTrace trace;
    trace.cancelAtPoll = c.cancelAtPoll;
    const std::optional<uint16_t> result =
        ScanCrc16(range, c.initial, c.target, c.logOnMatch, c.scanAll, trace.Cancel(), trace.Sink());
    // An empty optional is unequal to every value, so a scan without a result fails here too.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(trace.lines, c.lines);
    EXPECT_EQ(trace.polls, c.polls);
  }
}

TEST(ScanCrc16, MatchLineIs43Characters) {
  ScanTrace trace;
  ScanCrc16(MakeRange(0, {reinterpret_cast<const uint8_t*>(kCheck.data()), kCheck.size()}), 0xFFFF, 0x6F91, true, false,
            trace.Cancel(), trace.Sink());
  ASSERT_EQ(trace.lines.size(), 1u);
  // 10 characters for "Get! addr:", 17 for the offsets, 3 for " / ", 11 for "crc16[6F91]" and 2
  // for the line end make 43.
  EXPECT_EQ(trace.lines[0].size(), 43u);
}

TEST(FormatCrc16Result, ZeroFillsToTwoDigitsOnly) {
  EXPECT_EQ(FormatCrc16Result(0x6F91), "6F91");
  // The result text drops the zero that the match line keeps: 0x0F87 is F87 here but crc16[0F87]
  // there.
  EXPECT_EQ(FormatCrc16Result(0x0F87), "F87");
  EXPECT_EQ(FormatCrc16Result(0x0005), "05");
}

}  // namespace
