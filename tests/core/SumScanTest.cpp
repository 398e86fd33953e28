// RunSumScan's lines, in order, for the worked examples, the target guards and brute-force mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClosingLines.h"
#include "ReadRange.h"
#include "ScanTrace.h"
#include "SumScan.h"
#include "WorkedExample.h"

namespace {

using Lines = std::vector<std::string>;

// Runs RunSumScan over a table of cases and compares every line it writes, in order, together with
// the number of times it asks whether to cancel. Each SumCase holds the scan's arguments and the
// expected result; ScanTrace supplies the cancel callback and collects the lines. Ordinary scans
// end with a summary for widths 1, 2 and 4, brute-force scans with kNotice. The expected lines are
// spelled out or joined from the shared pieces by Concat and Summary.
const std::string kNotice(kBruteForceNoticeLine);

struct SumCase {
  const char* what;
  // Match lines print base + element index * width, for the end as well. At base 100, element 3 of
  // width 2 is shown as 106, its first byte, though it also covers 107.
  uint32_t base;
  // A last element that runs past the range is filled up with zeros: bytes 24 01 read at width 4
  // give 00000124.
  std::vector<uint8_t> bytes;
  SumOperation operation;
  // BYTE, WORD and DWORD start from the low 8, the low 16 and all 32 bits, then run separately.
  // From 1234FFFE, adding 1 and 2 gives BYTE 01, WORD 0001 and DWORD 12350001.
  uint32_t initial;
  // A target too wide for an accumulator can silence its lines. Target 124 gives no BYTE line
  // although BYTE reaches 24, and target 10024 gives no WORD line although WORD reaches 0024.
  // Target 10024 does still match BYTE 24, so the BYTE guard is not a plain test for a target
  // above FF.
  uint32_t target;
  // Controls the match lines alone: when false, the summary or the brute-force notice is still
  // written.
  bool logOnMatch;
  // Brute force restarts the sums at every start index and writes the notice in place of the
  // summary.
  bool scanAll;
  // Counts from 1: with 1 the scan stops after start index 0, with 2 after start index 1. 0 never
  // cancels.
  int cancelAtPoll;
  Lines lines;
  // The poll falls between start indexes, so 8 bytes give 7 polls and a single byte none. An
  // ordinary scan does not poll.
  int polls;
};

// clang-format off
const Lines kBruteForceLinesOfStart0 = {
    "Get:offset(10-14) 読込幅[1byte] BYTE[0F]\r\n",
    "Get:offset(10-14) 読込幅[1byte] WORD[000F]\r\n",
    "Get:offset(10-14) 読込幅[1byte] DWORD[000F]\r\n",
};
// clang-format on
// Start index 1: the width-2 pass sums elements 1..3, so its start field is 10 + 2*1.
const std::string kBruteForceLineOfStart1 = "Get:offset(12-16) 読込幅[2bytes] BYTE[0F]\r\n";
// clang-format off
const Lines kBruteForceLinesFromStart3 = {
    "Get:offset(13-15) 読込幅[1byte] BYTE[0F]\r\n",
    "Get:offset(13-15) 読込幅[1byte] WORD[000F]\r\n",
    "Get:offset(13-15) 読込幅[1byte] DWORD[000F]\r\n",
    "Get:offset(16-17) 読込幅[1byte] BYTE[0F]\r\n",
    "Get:offset(16-17) 読込幅[1byte] WORD[000F]\r\n",
    "Get:offset(16-17) 読込幅[1byte] DWORD[000F]\r\n",
};
// clang-format on

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Has to stay above kCases, as do kNotice and the line lists: namespace-scope objects that need
// run-time initialisation are set up in order of definition within a file, and kCases copies from
// them.
const std::vector<uint8_t> kOneToEight(std::begin(kWorkedBytes), std::end(kWorkedBytes));

// The worked example's summary: the heading and the three width lines.
Lines Summary(const WorkedSum& sum) {
  Lines lines{std::string(kWorkedHeading)};
  lines.insert(lines.end(), std::begin(sum.widths), std::end(sum.widths));
  return lines;
}

// clang-format off
const SumCase kCases[] = {
    {"worked example, Add", 0, kOneToEight, SumOperation::Add, 0, 0, false, false, 0, Summary(kWorkedAdd), 0},
    {"worked example, Subtract", 0, kOneToEight, SumOperation::Subtract, 0, 0, false, false, 0,
     Summary(kWorkedSubtract), 0},
    {"worked example, Xor", 0, kOneToEight, SumOperation::Xor, 0, 0, false, false, 0, Summary(kWorkedXor), 0},
    {"worked example, Add, target 24", 0, kOneToEight, SumOperation::Add, 0, 0x24, true, false, 0,
     Concat({Lines(std::begin(kWorkedAddMatches), std::end(kWorkedAddMatches)), Summary(kWorkedAdd)}), 0},
    {"target 10024: BYTE passes its guard, WORD never, DWORD on all 32 bits", 0, {0x24, 0x00, 0x01, 0x00},
     SumOperation::Add, 0, 0x10024, true, false, 0,
     {"Get:offset(0-0) 読込幅[1byte] BYTE[24]\r\n",
      "Get:offset(0-1) 読込幅[1byte] BYTE[24]\r\n",
      "Get:offset(0-0) 読込幅[2bytes] BYTE[24]\r\n",
      "Get:offset(0-0) 読込幅[4bytes] BYTE[24]\r\n",
      "Get:offset(0-0) 読込幅[4bytes] DWORD[10024]\r\n",
      "== オフセット0-3 計算結果 ==\r\n",
      "読込幅1バイト:BYTE[25] WORD[0025] DWORD[00000025]\r\n",
      "読込幅2バイト:BYTE[25] WORD[0025] DWORD[00000025]\r\n",
      "読込幅4バイト:BYTE[24] WORD[0024] DWORD[00010024]\r\n"},
     0},
    {"target 124: no BYTE line; the partial element takes 0 after the range", 0, {0x24, 0x01},
     SumOperation::Add, 0, 0x124, true, false, 0,
     {"Get:offset(0-0) 読込幅[2bytes] WORD[0124]\r\n",
      "Get:offset(0-0) 読込幅[2bytes] DWORD[0124]\r\n",
      "Get:offset(0-0) 読込幅[4bytes] WORD[0124]\r\n",
      "Get:offset(0-0) 読込幅[4bytes] DWORD[0124]\r\n",
      "== オフセット0-1 計算結果 ==\r\n",
      "読込幅1バイト:BYTE[25] WORD[0025] DWORD[00000025]\r\n",
      "読込幅2バイト:BYTE[24] WORD[0124] DWORD[00000124]\r\n",
      "読込幅4バイト:BYTE[24] WORD[0124] DWORD[00000124]\r\n"},
     0},
    {"end fields at base 100: width 2 element 3, width 4 element 1", 0x100,
     {0x00, 0x00, 0x01, 0x00, 0x34, 0x12, 0x01, 0x00}, SumOperation::Xor, 0, 0x1234, true, false, 0,
     {"Get:offset(100-106) 読込幅[2bytes] WORD[1234]\r\n",
      "Get:offset(100-106) 読込幅[2bytes] DWORD[1234]\r\n",
      "Get:offset(100-104) 読込幅[4bytes] WORD[1234]\r\n",
      "Get:offset(100-104) 読込幅[4bytes] DWORD[1234]\r\n",
      "== オフセット100-107 計算結果 ==\r\n",
      "読込幅1バイト:BYTE[26] WORD[0026] DWORD[00000026]\r\n",
      "読込幅2バイト:BYTE[34] WORD[1234] DWORD[00001234]\r\n",
      "読込幅4バイト:BYTE[34] WORD[1234] DWORD[00001234]\r\n"},
     0},
    {"target 0: every zero accumulator matches; elements are little-endian", 0, {0x00, 0x01},
     SumOperation::Add, 0, 0, true, false, 0,
     {"Get:offset(0-0) 読込幅[1byte] BYTE[00]\r\n",
      "Get:offset(0-0) 読込幅[1byte] WORD[0000]\r\n",
      "Get:offset(0-0) 読込幅[1byte] DWORD[0000]\r\n",
      "Get:offset(0-0) 読込幅[2bytes] BYTE[00]\r\n",
      "Get:offset(0-0) 読込幅[4bytes] BYTE[00]\r\n",
      "== オフセット0-1 計算結果 ==\r\n",
      "読込幅1バイト:BYTE[01] WORD[0001] DWORD[00000001]\r\n",
      "読込幅2バイト:BYTE[00] WORD[0100] DWORD[00000100]\r\n",
      "読込幅4バイト:BYTE[00] WORD[0100] DWORD[00000100]\r\n"},
     0},
    {"each accumulator seeded from its bits of the initial value, no carry between them", 0, {0x01, 0x02},
     SumOperation::Add, 0x1234FFFE, 0, false, false, 0,
     {"== オフセット0-1 計算結果 ==\r\n",
      "読込幅1バイト:BYTE[01] WORD[0001] DWORD[12350001]\r\n",
      "読込幅2バイト:BYTE[FF] WORD[01FF] DWORD[123501FF]\r\n",
      "読込幅4バイト:BYTE[FF] WORD[01FF] DWORD[123501FF]\r\n"},
     0},
    {"one byte: Subtract wraps, the heading shows its offset twice", 5, {0x01}, SumOperation::Subtract, 0, 0,
     false, false, 0,
     {"== オフセット5-5 計算結果 ==\r\n",
      "読込幅1バイト:BYTE[FF] WORD[FFFF] DWORD[FFFFFFFF]\r\n",
      "読込幅2バイト:BYTE[FF] WORD[FFFF] DWORD[FFFFFFFF]\r\n",
      "読込幅4バイト:BYTE[FF] WORD[FFFF] DWORD[FFFFFFFF]\r\n"},
     0},
    {"brute force over one byte: never asks the cancel poll", 0, {0x07}, SumOperation::Add, 0, 0, false, true, 0,
     {kNotice}, 0},
    {"brute force over 8 bytes, every start index from the initial value", 0x10, kOneToEight,
     SumOperation::Add, 0, 0x0F, true, true, 0,
     Concat({kBruteForceLinesOfStart0, {kBruteForceLineOfStart1}, kBruteForceLinesFromStart3, {kNotice}}), 7},
    {"brute force cancelled at the first poll", 0x10, kOneToEight, SumOperation::Add, 0, 0x0F, true, true, 1,
     Concat({kBruteForceLinesOfStart0, {kNotice}}), 1},
    {"brute force cancelled at the second poll", 0x10, kOneToEight, SumOperation::Add, 0, 0x0F, true, true, 2,
     Concat({kBruteForceLinesOfStart0, {kBruteForceLineOfStart1}, {kNotice}}), 2},
    {"brute force, logging off: the notice only", 0x10, kOneToEight, SumOperation::Add, 0, 0x0F, false, true, 0,
     {kNotice}, 7},
};
// clang-format on

TEST(RunSumScan, WritesTheLinesInOrder) {
  for (const SumCase& c : kCases) {
    SCOPED_TRACE(c.what);
    RangeBuffer range = MakeRange(c.base, c.bytes);
    // MakeRange leaves a zero here, which would hide an overrun, because a partial element is
    // filled with zeros anyway. With EE, bytes 24 01 read too far at width 4 would give 00EE0124
    // instead of 00000124.
    range.pBytes[range.dwLast + 1] = 0xEE;  // the spare position must not reach any element
    ScanTrace trace;
    trace.cancelAtPoll = c.cancelAtPoll;
    RunSumScan(range, c.operation, c.initial, c.target, c.logOnMatch, c.scanAll, trace.Cancel(), trace.Sink());
    EXPECT_EQ(trace.lines, c.lines);
    // Checked apart from the lines, since with logging off a scan that polled too often or too
    // rarely would still write just the notice.
    EXPECT_EQ(trace.polls, c.polls);
  }
}

// Tested by itself because the lines expected from RunSumScan contain no operation header.
TEST(SumHeaderLine, NamesTheOperation) {
  EXPECT_EQ(SumHeaderLine(SumOperation::Add), "<加算>\r\n");
  EXPECT_EQ(SumHeaderLine(SumOperation::Subtract), "<減算>\r\n");
  EXPECT_EQ(SumHeaderLine(SumOperation::Xor), "<XOR計算>\r\n");
}

}  // namespace
