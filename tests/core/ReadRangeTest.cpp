// ReadRange, AllocateRange and MakeRange over small files written into a fresh temp dir.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReadRange.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// The range's bytes and the spare position.
Bytes Positions(const RangeBuffer& range) { return Bytes(range.pBytes.get(), range.pBytes.get() + range.dwLast + 2); }

// Pins down how a textual offset range becomes a RangeBuffer. Tests write small files through
// files_, call ReadRange with start and end as hexadecimal text, and compare the whole buffer
// through Positions, which also reads the spare position at dwLast + 1. Refusals are checked for
// their status and for leaving the caller's range as it was. The AllocateRange and MakeRange tests
// need no files and check the same layout directly.
class ReadRangeTest : public ::testing::Test {
 protected:
  // A file of the bytes 10, 11, ..., 1F; returns its path as UTF-8.
  std::string WriteSixteenBytes(const std::string& name) {
    Bytes bytes(16);
    // Each value gives away its offset, so a result of 13 must have come from offset 3.
    for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = static_cast<uint8_t>(0x10 + n);
    return files_.Write(name, bytes);
  }
  std::string PathOf(const std::string& name) const { return files_.PathOf(name); }

  TempDir files_;
};

struct ReadCase {
  const char* what;
  const char* start;
  const char* end;
  uint32_t base;
  Bytes positions;  // the range, then the spare position
};

TEST_F(ReadRangeTest, LoadsTheInclusiveRangeAndZerosWhatTheFileLacks) {
  const std::string path = WriteSixteenBytes("sixteen.bin");
  const ReadCase cases[] = {
      {"one byte", "3", "3", 0x3, {0x13, 0}},
      {"first four bytes", "0", "3", 0x0, {0x10, 0x11, 0x12, 0x13, 0}},
      {"empty fields: the first byte", "", "", 0x0, {0x10, 0}},
      {"last byte of the file", "F", "F", 0xF, {0x1F, 0}},
      {"past the end", "E", "12", 0xE, {0x1E, 0x1F, 0, 0, 0, 0}},
      {"start beyond the end", "20", "22", 0x20, {0, 0, 0, 0}},
      {"offsets at the top", "FFFFFFFE", "FFFFFFFF", 0xFFFFFFFE, {0, 0, 0}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    RangeBuffer range;
    ASSERT_EQ(ReadRange(path, c.start, c.end, range), RangeStatus::RANGE_OK);
    EXPECT_EQ(range.dwBase, c.base);
    // positions also holds the spare, so a range of 5 bytes has 6 entries and its last index is 4.
    EXPECT_EQ(range.dwLast, c.positions.size() - 2);
    EXPECT_EQ(Positions(range), c.positions);
  }
}

struct RefusedCase {
  const char* what;
  bool fileExists;
  const char* start;
  const char* end;
  RangeStatus status;
};

// The cases fix the order of the checks: reversed offsets are reported before the file is opened,
// and a failed open before the size is judged.
TEST_F(ReadRangeTest, RefusesWithoutTouchingTheRange) {
  const std::string existing = WriteSixteenBytes("sixteen.bin");
  const std::string missing = PathOf("missing.bin");
  const RefusedCase cases[] = {
      {"reversed, missing file", false, "10", "F", RangeStatus::RANGE_REVERSED},
      {"reversed, existing file", true, "10", "F", RangeStatus::RANGE_REVERSED},
      {"missing file", false, "0", "3", RangeStatus::RANGE_OPEN_FAILED},
      {"too large, but the open fails first", false, "0", "FFFFFFFF", RangeStatus::RANGE_OPEN_FAILED},
      {"2^32 bytes", true, "0", "FFFFFFFF", RangeStatus::RANGE_TOO_LARGE},
      {"2^32 - 1 bytes and the spare wrap 32 bits", true, "1", "FFFFFFFF", RangeStatus::RANGE_TOO_LARGE},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A recognisable old content, so that a refusal that has already changed the base or the bytes
    // shows up.
    RangeBuffer range = MakeRange(0x55, Bytes{0xAA});
    EXPECT_EQ(ReadRange(c.fileExists ? existing : missing, c.start, c.end, range), c.status);
    EXPECT_EQ(range.dwBase, 0x55u);
    EXPECT_EQ(Positions(range), (Bytes{0xAA, 0}));
  }
}

TEST_F(ReadRangeTest, EmptyPathFailsToOpenUnlessReversed) {
  RangeBuffer range;
  EXPECT_EQ(ReadRange("", "0", "0", range), RangeStatus::RANGE_OPEN_FAILED);
  EXPECT_EQ(ReadRange("", "10", "F", range), RangeStatus::RANGE_REVERSED);
}

TEST_F(ReadRangeTest, OpensJapaneseFileNames) {
  const std::string path = WriteSixteenBytes("検査データ.bin");
  RangeBuffer range;
  ASSERT_EQ(ReadRange(path, "1", "2", range), RangeStatus::RANGE_OK);
  EXPECT_EQ(Positions(range), (Bytes{0x11, 0x12, 0}));
}

TEST_F(ReadRangeTest, PositionsOffsetsFrom80000000Up) {
  const fs::path file = fs::u8path(PathOf("sparse.bin"));
  // The temporary stream closes at the end of this statement, so the file exists and is closed
  // before resize_file extends it.
  std::ofstream(file, std::ios::binary).put('\0');
  fs::resize_file(file, 0x80000002);  // sparse: takes no disk space
  {
    // Opening for both in and out keeps the extended length; out alone would truncate the file.
    // The enclosing block closes the stream, so the bytes are written out before ReadRange opens
    // the file.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff{0x80000000});
    out.write("\x5A\xA5", 2);
  }
  RangeBuffer range;
  ASSERT_EQ(ReadRange(file.string(), "7FFFFFFF", "80000002", range), RangeStatus::RANGE_OK);
  EXPECT_EQ(range.dwBase, 0x7FFFFFFFu);
  // The file ends at 80000001, so the four bytes are one from the gap, the two written at
  // 80000000, and one zero for the offset past the end.
  EXPECT_EQ(Positions(range), (Bytes{0x00, 0x5A, 0xA5, 0x00, 0}));
}

TEST(AllocateRange, ZeroFillsTheRangeAndTheSparePosition) {
  const std::optional<RangeBuffer> range = AllocateRange(0x100, 2);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->dwBase, 0x100u);
  EXPECT_EQ(range->dwLast, 2u);
  EXPECT_EQ(Positions(*range), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(range->Bytes().size(), 3u);
}

// A last index of FFFFFFFF puts the spare at 2^32. With FFFFFFFE the spare's index still fits, but
// the count of positions is 2^32.
TEST(AllocateRange, RefusesRangesWhosePositionsDoNotFit32Bits) {
  EXPECT_FALSE(AllocateRange(0, 0xFFFFFFFF));
  EXPECT_FALSE(AllocateRange(1, 0xFFFFFFFE));
}

TEST(MakeRange, CopiesTheBytesAndAddsAZeroSpare) {
  const RangeBuffer range = MakeRange(0x10, Bytes{1, 2, 3});
  EXPECT_EQ(range.dwBase, 0x10u);
  EXPECT_EQ(Positions(range), (Bytes{1, 2, 3, 0}));
}

}  // namespace
