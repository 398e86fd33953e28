// The match-line formatters against printf, and the event batches and the dialog log against the lines one by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "DialogLog.h"
#include "EventBatch.h"
#include "MatchLines.h"

namespace {

// Values around every digit count, and random ones.
std::vector<uint32_t> HexValues() {
  std::vector<uint32_t> values = {0, 0xFFFFFFFF};
  for (int bits = 1; bits < 32; ++bits) {
    const uint32_t power = uint32_t{1} << bits;
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  std::mt19937 rng(7);
  for (int n = 0; n < 200; ++n) values.push_back(static_cast<uint32_t>(rng()));
  return values;
}

TEST(MatchLines, HexDigitsArePrintfs) {
  for (uint32_t value : HexValues()) {
    char expected[16];
    char got[16] = {};
    std::snprintf(expected, sizeof expected, "%X", value);
    EXPECT_EQ(std::string(got, WriteHex(got, value)), expected);
    std::snprintf(expected, sizeof expected, "%08X", value);
    WriteHex8(got, value);
    EXPECT_EQ(std::string(got, 8), expected);
  }
}

// The lines as the tools' formats define them, through snprintf. CRC offsets past 32 bits (a
// command-line range past 4 GiB) take the digits they need.
std::string PrintfCrcLine(uint64_t first, uint64_t last, const char* tag, const char* crc) {
  char line[128];
  std::snprintf(line, sizeof line, "Get! addr:%08llX-%08llX / %s[%s]\r\n", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(last), tag, crc);
  return line;
}

std::string PrintfSumLine(uint64_t start, uint64_t end, unsigned width, unsigned test, uint32_t target) {
  static const char* const kLabels[] = {"", "1byte", "2bytes", "", "4bytes"};
  static const char* const kTests[] = {"BYTE", "WORD", "DWORD"};
  const uint32_t value = test == 0 ? target & 0xFF : test == 1 ? target & 0xFFFF : target;
  char line[128];
  std::snprintf(line, sizeof line, "Get:offset(%llX-%llX) 読込幅[%s] %s[%0*X]\r\n",
                static_cast<unsigned long long>(start), static_cast<unsigned long long>(end), kLabels[width],
                kTests[test], test == 0 ? 2 : 4, value);
  return line;
}

TEST(MatchLines, FormatsWriteThePrintfLines) {
  const model::Wide crc32Target[] = {0xCBF43926}, crc16Target[] = {0x6F91};
  const CrcLineFormat crc32(0x10, "crc32", 8, crc32Target);
  const CrcLineFormat crc16(0xFFFFFF00, "crc16", 4, crc16Target);
  const uint64_t far = 0xFEDCBA9876543210;
  const CrcLineFormat crc32Far(far, "crc32", 8, crc32Target);
  // A model's name too long for the room of a fixed tail, and values each span brings with it.
  const std::string longName = "width=16 poly=1021 init=FFFF refin=false refout=false xorout=0";
  const model::Wide wide[] = {0x995DC9BBDF1939FA};
  const CrcLineFormat named(0, longName, 16, wide);
  char line[256];
  for (uint32_t value : HexValues()) {
    const uint64_t first = value / 2, last = value;
    EXPECT_EQ(std::string(line, crc32.Write(line, {first, last, 0xCBF43926, 0, 0, 0})),
              PrintfCrcLine(0x10 + first, 0x10 + last, "crc32", "CBF43926"));
    EXPECT_EQ(std::string(line, crc16.Write(line, {first, last, 0x6F91, 0, 0, 0})),
              PrintfCrcLine(0xFFFFFF00 + first, 0xFFFFFF00 + last, "crc16", "6F91"));
    EXPECT_EQ(std::string(line, crc32Far.Write(line, {first, last, 0xCBF43926, 0, 0, 0})),
              PrintfCrcLine(far + first, far + last, "crc32", "CBF43926"));
    EXPECT_EQ(std::string(line, named.Write(line, {first, last, 0x995DC9BBDF1939FA, 0, 0, 0})),
              PrintfCrcLine(first, last, longName.c_str(), "995DC9BBDF1939FA"));
    // A stored value past 64 bits (CRC-82) prints whole, its high word first.
    EXPECT_EQ(std::string(line, named.Write(line, {first, last, 0x3F625023801FD612, kStoredTarget, 0, 0, 0x9EA8})),
              PrintfCrcLine(first, last, longName.c_str(), "9EA83F625023801FD612"));
    char stored[24];
    std::snprintf(stored, sizeof stored, "%08X", value);
    EXPECT_EQ(std::string(line, crc32.Write(line, {first, last, value, kStoredTarget, 0, 0})),
              PrintfCrcLine(0x10 + first, 0x10 + last, "crc32", stored));
  }
  for (uint32_t target : {0u, 0x24u, 0x10024u, 0xC0A0806u}) {
    for (uint64_t base : {uint64_t{0x100}, far}) {
      const SumLineFormat sum(base, target);
      for (uint32_t value : HexValues()) {
        for (uint8_t width : {1, 2, 4}) {
          for (uint8_t test = 0; test < 3; ++test) {
            const uint64_t i = value / 8, k = value / 4;
            EXPECT_EQ(std::string(line, sum.Write(line, {width * i, width * k, 0, 0, width, test})),
                      PrintfSumLine(base + width * i, base + width * k, width, test, target));
          }
        }
      }
    }
  }
}

// Records each call: batches of whole match lines, other lines, and stops wanting at a bound.
struct RecordingSink : LogSink {
  std::string text;
  std::vector<std::string> calls;
  size_t wantedUpTo = SIZE_MAX;  // WantsMatchLines turns false once text is this long
  void AppendLine(std::string_view line) override {
    calls.push_back("line");
    text += line;
  }
  void AppendMatchLines(std::string_view lines) override {
    EXPECT_TRUE(lines.ends_with("\r\n"));
    calls.push_back("matches");
    text += lines;
  }
  bool WantsMatchLines() const override { return text.size() < wantedUpTo; }
};

TEST(EventBatch, BatchesHoldTheLinesInOrderAndComeBeforeOtherLinesAndPolls) {
  RecordingSink sink;
  std::string expected;
  constexpr uint64_t kEvents = 5000;  // several full batches of events, several calls of lines
  const model::Wide target[] = {0};
  DialogLog log = DialogLog::ForCrc(sink, 0, "crc32", 8, target);
  {
    EventBatch matches(log);
    for (uint64_t n = 0; n < kEvents; ++n) {
      matches.Add({n, 2 * n, 0, 0, 0, 0});
      expected += PrintfCrcLine(static_cast<uint32_t>(n), static_cast<uint32_t>(2 * n), "crc32", "00000000");
      if (n == 10) {
        // The poll sees every line before it.
        EXPECT_TRUE(matches.Poll([&] { return sink.text == expected; }));
        expected += kCrcNotFoundLine;
        matches.Events().OnNotice(ScanNotice::NotFound);
      }
    }
  }  // the rest on leaving
  EXPECT_EQ(sink.text, expected);
  EXPECT_GT(sink.calls.size(), 4u);
  EXPECT_LT(sink.calls.size(), 8u);
  EXPECT_EQ(sink.calls[1], "line");
}

TEST(EventBatch, ReportsNoMoreOnceTheSinkWantsNoMore) {
  RecordingSink sink;
  sink.wantedUpTo = 1;
  const model::Wide target[] = {0};
  DialogLog log = DialogLog::ForCrc(sink, 0, "crc32", 8, target);
  {
    EventBatch matches(log);
    matches.Add({0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(matches.Poll([] { return false; }));
    for (uint64_t n = 0; n < 100000; ++n) matches.Add({n, n, 0, 0, 0, 0});
    matches.Events().OnNotice(ScanNotice::NotFound);
  }
  EXPECT_EQ(sink.text, PrintfCrcLine(0, 0, "crc32", "00000000") + std::string(kCrcNotFoundLine));
}

// A sink that takes matches in full batches: the sizes of the batches it got, and a 0 for each other event.
struct WholeBatchSink final : ScanEvents {
  std::vector<size_t> calls;
  void OnMatches(std::span<const MatchEvent> matches) override { calls.push_back(matches.size()); }
  void OnSums(const SumTotals&) override { calls.push_back(0); }
  void OnNotice(ScanNotice) override { calls.push_back(0); }
  void OnCancelled(uint64_t) override { calls.push_back(0); }
  bool WantsMatchesAtPolls() const override { return false; }
};

TEST(EventBatch, ASinkThatTakesWholeBatchesGetsThemFullThroughPollsAndBeforeOtherEvents) {
  WholeBatchSink sink;
  {
    EventBatch matches(sink);
    for (uint64_t n = 0; n < 2 * EventBatch::kEvents + 10; ++n) {
      matches.Add({n, n, 0, 0, 0, 0});
      EXPECT_FALSE(matches.Poll([] { return false; }));
      EXPECT_TRUE(matches.StillWanted());
    }
    matches.Events().OnNotice(ScanNotice::NotFound);
  }
  EXPECT_EQ(sink.calls, (std::vector<size_t>{EventBatch::kEvents, EventBatch::kEvents, 10, 0}));
}

}  // namespace
