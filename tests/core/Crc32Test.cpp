// ScanCrc32 and its result text: check values, match and not-found lines, passes and cancel polls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClosingLines.h"
#include "Crc32.h"
#include "ReadRange.h"
#include "ScanTrace.h"

namespace {

using Lines = std::vector<std::string>;

// Defined above kCases because the table copies it, with kCheck and kMatchAt10, during static
// initialization.
const std::string kNotFound(kNotFoundLine);
const std::string kCheck = "123456789";
// Nine bytes from base 0x10 end at 0x18, as the last offset is inclusive. Rows with another base
// spell out their own line.
const std::string kMatchAt10 = "Get! addr:00000010-00000018 / crc32[CBF43926]\r\n";

// Filled by position in the table. Unlike the CRC-16 cases there is no initial value to choose.
struct Crc32Case {
  const char* what;
  uint32_t base;
  std::string bytes;
  // It has no effect on the lines or the result when neither logging nor brute force is on, so
  // those rows just give 0.
  uint32_t target;
  bool logOnMatch;
  bool scanAll;
  // Counts from 1, with 0 for a scan that is never cancelled.
  int cancelAtPoll;
  Lines lines;
  // 0 after a finished brute force, as that is the CRC-32 of no bytes; the whole range's CRC after
  // one pass or a cancel at the first poll.
  uint32_t result;
  // One poll between two passes: nine bytes give nine, a single pass none.
  int polls;
};

// clang-format off
const Crc32Case kCases[] = {
    {"check value", 0, kCheck, 0, false, false, 0, {}, 0xCBF43926, 0},
    {"one byte 00", 0, std::string(1, '\0'), 0, false, false, 0, {}, 0xD202EF8D, 0},
    {"one match at offsets 10 to 18", 0x10, kCheck, 0xCBF43926, true, false, 0, {kMatchAt10}, 0xCBF43926, 0},
    {"no match in one pass: no line at all", 0x10, kCheck, 0, true, false, 0, {}, 0xCBF43926, 0},
    {"brute force: L + 2 passes, the empty last one returns 0", 0x10, kCheck, 0xCBF43926, true, true, 0,
     {kMatchAt10}, 0, 9},
    {"brute force without logging: not found", 0x10, kCheck, 0xCBF43926, false, true, 0, {kNotFound}, 0, 9},
    {"one byte: two passes, one poll; the empty pass never matches 0", 0, std::string(1, '\0'), 0, true,
     true, 0, {kNotFound}, 0, 1},
    {"cancelled at the first poll: the whole range's CRC, no not-found line", 0x10, kCheck, 0xCBF43926,
     false, true, 1, {}, 0xCBF43926, 1},
    {"a range ending at FFFFFFFF ends like any other", 0xFFFFFFF7, kCheck, 0xCBF43926, true, true, 0,
     {"Get! addr:FFFFFFF7-FFFFFFFF / crc32[CBF43926]\r\n"}, 0, 9},
};
// clang-format on

TEST(ScanCrc32, RunsThePassesAndWritesTheLines) {
  for (const Crc32Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The base only moves the printed offsets: 0xFFFFFFF7 plus 8 is FFFFFFFF, the last offset 32
    // bits can hold, and the CRC stays CBF43926.
    const RangeBuffer range = MakeRange(c.base, {reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()});
    ScanTrace trace;
    trace.cancelAtPoll = c.cancelAtPoll;
    const std::optional<uint32_t> result =
        ScanCrc32(range, c.target, c.logOnMatch, c.scanAll, trace.Cancel(), trace.Sink());
    EXPECT_EQ(result, c.result);
    // Compares whole lines in order, "\r\n" included, so an extra not-found line after a cancel
    // would fail.
    EXPECT_EQ(trace.lines, c.lines);
    EXPECT_EQ(trace.polls, c.polls);
  }
}

TEST(ScanCrc32, MatchLineIs47Characters) {
  ScanTrace trace;
  ScanCrc32(MakeRange(0x10, {reinterpret_cast<const uint8_t*>(kCheck.data()), kCheck.size()}), 0xCBF43926, true, false,
            trace.Cancel(), trace.Sink());
  // An assertion that stops the test, as the next line indexes the first element.
  ASSERT_EQ(trace.lines.size(), 1u);
  // Four more than the CRC-16 line, for a value of 8 digits instead of 4.
  EXPECT_EQ(trace.lines[0].size(), 47u);
}

TEST(FormatCrc32Result, ZeroFillsToEightDigits) {
  EXPECT_EQ(FormatCrc32Result(0xCBF43926), "CBF43926");
  // Even 0 keeps all eight digits, where the CRC-16 text is filled to two only.
  EXPECT_EQ(FormatCrc32Result(0), "00000000");
}

}  // namespace
