// The streamed range of a plain pass, and the plain passes over it against the oracle over the loaded one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "InputFile.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "CollectingSink.h"
#include "Crc16.h"
#include "Crc32.h"
#include "Oracle.h"
#include "ReadRange.h"
#include "ScanRange.h"
#include "ScanTrace.h"
#include "SumScan.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
constexpr size_t kChunk = RangeReader::kChunk;
constexpr uint32_t kSeed = 20261223;

// Every chunk of the stream, joined; checks that all but the last hold a multiple of 4.
Bytes ReadAll(RangeChunks& chunks) {
  Bytes all;
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    EXPECT_EQ(all.size() % 4, 0u) << "a chunk before the last one held a partial element";
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  return all;
}

// Random bytes with long runs of zeros and of FF, so that sums and CRCs match targets often.
Bytes FileBytes(size_t size) {
  std::mt19937 rng(kSeed);
  Bytes bytes(size);
  for (size_t p = 0; p < size;) {
    const size_t run = std::min<size_t>(size - p, 1 + rng() % 3000);
    const unsigned kind = rng() % 3;
    for (size_t n = 0; n < run; ++n) bytes[p + n] = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(rng());
    p += run;
  }
  return bytes;
}

std::string Hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

// Ranges around every boundary a stream has: chunk ends, the file's end, partial elements.
struct Bounds {
  uint64_t start, end;
};
std::vector<Bounds> BoundaryRanges(size_t fileSize) {
  std::vector<Bounds> ranges;
  for (uint64_t size : {uint64_t{1}, uint64_t{3}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk + 2}) {
    for (uint64_t start : {uint64_t{0}, uint64_t{5}, fileSize - size / 2, uint64_t{fileSize} + 7}) {
      ranges.push_back({start, start + size - 1});
    }
  }
  return ranges;
}

class RangeStreamTest : public ::testing::Test {
 protected:
  static constexpr size_t kFileSize = 2 * kChunk + 1000;
  void SetUp() override { m_path = m_files.Write("data.bin", m_bytes); }

  // What the range holds by definition: the file's bytes, zeros where the file has none.
  Bytes Expected(const Bounds& b) const {
    Bytes expected(b.end - b.start + 1, 0);
    for (uint64_t p = b.start; p <= b.end && p < m_bytes.size(); ++p) expected[p - b.start] = m_bytes[p];
    return expected;
  }

  TempDir m_files;
  Bytes m_bytes = FileBytes(kFileSize);
  std::string m_path;
};

TEST_F(RangeStreamTest, GivesTheRangeAndZerosWhereTheFileEnds) {
  for (const Bounds& b : BoundaryRanges(kFileSize)) {
    SCOPED_TRACE(Hex(b.start) + "-" + Hex(b.end));
    ScanRange range;
    ASSERT_EQ(OpenScanRange(m_path, Hex(b.start), Hex(b.end), false, range), RangeStatus::RANGE_OK);
    RangeChunks& stream = range.Stream();
    EXPECT_EQ(range.Base(), b.start);
    EXPECT_EQ(range.Last(), b.end - b.start);
    EXPECT_EQ(ReadAll(stream), Expected(b));
    EXPECT_FALSE(range.ReadFailed());
    // Again from a chunk's start.
    const uint64_t from = b.end - b.start + 1 > kChunk ? kChunk : 0;
    stream.Restart(from);
    const Bytes expected = Expected(b);
    EXPECT_EQ(ReadAll(stream), Bytes(expected.begin() + static_cast<ptrdiff_t>(from), expected.end()));
  }
}

TEST_F(RangeStreamTest, RefusesAsReadRangeDoes) {
  ScanRange range;
  EXPECT_EQ(OpenScanRange(m_path, "10", "F", false, range), RangeStatus::RANGE_REVERSED);
  EXPECT_EQ(OpenScanRange(m_files.PathOf("missing"), "0", "F", false, range), RangeStatus::RANGE_OPEN_FAILED);
  EXPECT_EQ(OpenScanRange(m_files.PathOf(""), "0", "F", false, range), RangeStatus::RANGE_OPEN_FAILED);
  // Any range streams: 2^32 bytes and the top of the offset space.
  EXPECT_EQ(OpenScanRange(m_path, "0", "FFFFFFFF", false, range), RangeStatus::RANGE_OK);
  EXPECT_EQ(range.Last(), 0xFFFFFFFFu);
}

TEST_F(RangeStreamTest, AFileThatShrinksWhileReadGivesZerosForTheMissingBytes) {
  ScanRange range;
  ASSERT_EQ(OpenScanRange(m_path, "0", Hex(kFileSize - 1), false, range), RangeStatus::RANGE_OK);
  RangeChunks& stream = range.Stream();
  const std::span<const uint8_t> first = stream.Next();
  ASSERT_EQ(first.size(), kChunk);
  fs::resize_file(fs::u8path(m_path), kChunk + 10);
  Bytes rest = ReadAll(stream);
  Bytes expected(m_bytes.begin() + kChunk, m_bytes.begin() + kChunk + 10);
  expected.resize(kFileSize - kChunk, 0);
  EXPECT_EQ(rest, expected);
  EXPECT_FALSE(range.ReadFailed());
}

// One plain pass of each engine over the streamed range and the oracle over the loaded one.
void ExpectStreamedAgreesWithOracle(const std::string& path, const Bounds& b, bool logOnMatch, uint32_t target) {
  const std::string start = Hex(b.start), end = Hex(b.end);
  RangeBuffer loaded;
  ASSERT_EQ(ReadRange(path, start, end, loaded), RangeStatus::RANGE_OK);
  auto never = [] { return false; };
  for (SumOperation operation : {SumOperation::Add, SumOperation::Xor}) {
    ScanRange range;
    ASSERT_EQ(OpenScanRange(path, start, end, false, range), RangeStatus::RANGE_OK);
    ScanTrace engine, oracle;
    RunSumScanRange(range, operation, 0, target, logOnMatch, never, engine.Sink());
    OracleRunSumScan(loaded, operation, 0, target, logOnMatch, false, never, oracle.Sink());
    EXPECT_EQ(engine.lines, oracle.lines) << "sum, operation " << static_cast<int>(operation);
  }
  {
    ScanRange range;
    ASSERT_EQ(OpenScanRange(path, start, end, false, range), RangeStatus::RANGE_OK);
    ScanTrace engine, oracle;
    const auto t16 = static_cast<uint16_t>(target);
    EXPECT_EQ(ScanCrc16Range(range, 0xFFFF, t16, logOnMatch, never, engine.Sink()),
              OracleScanCrc16(loaded, 0xFFFF, t16, logOnMatch, false, never, oracle.Sink()));
    EXPECT_EQ(engine.lines, oracle.lines) << "crc16";
  }
  {
    ScanRange range;
    ASSERT_EQ(OpenScanRange(path, start, end, false, range), RangeStatus::RANGE_OK);
    ScanTrace engine, oracle;
    EXPECT_EQ(ScanCrc32Range(range, target, logOnMatch, never, engine.Sink()),
              OracleScanCrc32(loaded, target, logOnMatch, false, never, oracle.Sink()));
    EXPECT_EQ(engine.lines, oracle.lines) << "crc32";
  }
}

TEST_F(RangeStreamTest, PlainPassesAgreeWithTheOracleAroundEveryBoundary) {
  // 0 matches sums over runs of zeros; D202EF8D is the CRC-32 of a zero byte.
  const uint32_t targets[] = {0, 0xD202EF8D};
  for (const Bounds& b : BoundaryRanges(kFileSize)) {
    for (uint32_t target : targets) {
      SCOPED_TRACE(Hex(b.start) + "-" + Hex(b.end) + " target " + Hex(target));
      ExpectStreamedAgreesWithOracle(m_path, b, true, target);
    }
    ExpectStreamedAgreesWithOracle(m_path, b, false, 0);
  }
}

TEST_F(RangeStreamTest, PlainPassesAgreeWithTheOracleAtHighOffsets) {
  const fs::path file = fs::u8path(m_files.PathOf("sparse.bin"));
  std::ofstream(file, std::ios::binary).put('\0');
  fs::resize_file(file, 0xFFFFF000);  // sparse: takes no disk space
  {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff{0xFFFFE000});
    out.write(reinterpret_cast<const char*>(m_bytes.data()), 0x1000);
  }
  for (const Bounds& b : {Bounds{0xFFFFD001, 0xFFFFFFFF}, Bounds{0xFFFFFFFF - kChunk - 5, 0xFFFFFFFF},
                          Bounds{0x80000000 - 3, 0x80000000 + kChunk}}) {
    SCOPED_TRACE(Hex(b.start) + "-" + Hex(b.end));
    ExpectStreamedAgreesWithOracle(file.string(), b, true, 0);
  }
}

// Width 2 and 4 matches wait for width 1's lines; so many that they cannot all be held make
// that width run again from where they stopped fitting. A range of zeros with target 0
// matches every test after every element.
TEST_F(RangeStreamTest, SumLinesComeInWidthOrderWhenTheyAreTooManyToHold) {
  const std::string path = m_files.Write("zeros.bin", Bytes(2 * kChunk + 3, 0));
  const Bounds b{0, 2 * kChunk + 2};
  RangeBuffer loaded;
  ASSERT_EQ(ReadRange(path, "0", Hex(b.end), loaded), RangeStatus::RANGE_OK);
  ScanRange range;
  ASSERT_EQ(OpenScanRange(path, "0", Hex(b.end), false, range), RangeStatus::RANGE_OK);
  // Millions of lines: the engine's are compared with the oracle's text as they arrive.
  struct TextSink : LogSink {
    std::string text;
    void AppendLine(std::string_view line) override { text += line; }
    void AppendMatchLines(std::string_view lines) override { text += lines; }
  } oracle;
  struct ComparingSink : LogSink {
    std::string_view expected;
    size_t at = 0, mismatches = 0;
    size_t wantedUpTo = SIZE_MAX;  // match lines wanted until this much text has come
    void AppendLine(std::string_view line) override { text += line; }
    void AppendMatchLines(std::string_view lines) override {
      if (expected.compare(std::min(at, expected.size()), lines.size(), lines) != 0) ++mismatches;
      at += lines.size();
    }
    bool WantsMatchLines() const override { return at < wantedUpTo; }
    std::string text;  // the lines that are no match lines
  };
  OracleRunSumScan(
      loaded, SumOperation::Add, 0, 0, true, false, [] { return false; }, oracle);
  const std::string_view summary(oracle.text.data() + oracle.text.rfind("== "));
  {
    ComparingSink engine;
    engine.expected = oracle.text;
    RunSumScanRange(
        range, SumOperation::Add, 0, 0, true, [] { return false; }, engine);
    EXPECT_EQ(engine.mismatches, 0u);
    EXPECT_EQ(engine.at + engine.text.size(), oracle.text.size());
    EXPECT_EQ(engine.text, summary);
  }
  // A sink that wants no more match lines (a full log) gets the same summary all the same.
  ScanRange again;
  ASSERT_EQ(OpenScanRange(path, "0", Hex(b.end), false, again), RangeStatus::RANGE_OK);
  ComparingSink engine;
  engine.expected = oracle.text;
  engine.wantedUpTo = 1 << 20;
  RunSumScanRange(
      again, SumOperation::Add, 0, 0, true, [] { return false; }, engine);
  EXPECT_EQ(engine.mismatches, 0u);
  EXPECT_LT(engine.at, size_t{2} << 20);
  EXPECT_EQ(engine.text, summary);
}

#ifdef __linux__
// /proc/self/mem reads this process's memory at the offset's address and fails with EIO
// where nothing is mapped: a file whose read fails part way, at a place the test chooses.
class ReadErrorTest : public ::testing::Test {
 protected:
  // Maps size readable bytes at a fixed address below 4 GiB, the next page left unmapped.
  bool MapAt(uint32_t address, size_t size) {
    void* p = mmap(reinterpret_cast<void*>(uintptr_t{address}), size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != reinterpret_cast<void*>(uintptr_t{address})) return false;
    std::memset(p, 0x5A, size);
    m_address = address;
    m_size = size;
    return true;
  }
  void TearDown() override {
    if (m_size != 0) munmap(reinterpret_cast<void*>(uintptr_t{m_address}), m_size);
  }
  uint32_t m_address = 0;
  size_t m_size = 0;
};

TEST_F(ReadErrorTest, AFailedReadEndsEveryPathWithAnErrorNotZeros) {
  constexpr uint32_t kAddress = 0x30000000;
  if (!MapAt(kAddress, kChunk + 4096)) GTEST_SKIP() << "no room at " << Hex(kAddress);
  auto never = [] { return false; };
  constexpr uint32_t kUnmapped = kAddress + kChunk + 4096;
  const struct {
    const char* what;
    uint32_t start, end;
  } cases[] = {{"at the first byte", kUnmapped, kUnmapped + 8},
               {"part way through the first chunk", kUnmapped - 4096, kUnmapped + 3 * 4096},
               {"in the second chunk", kAddress, kAddress + 2 * kChunk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string start = Hex(c.start), end = Hex(c.end);
    for (bool logOnMatch : {false, true}) {
      ScanRange range;
      ASSERT_EQ(OpenScanRange("/proc/self/mem", start, end, false, range), RangeStatus::RANGE_OK);
      ScanTrace trace;
      RunSumScanRange(range, SumOperation::Add, 0, 0, logOnMatch, never, trace.Sink());
      EXPECT_TRUE(range.ReadFailed());
      EXPECT_EQ(range.ReadError(), std::errc::io_error);
      // The lines before the failure stand; no summary follows.
      for (const std::string& line : trace.lines) EXPECT_TRUE(line.starts_with("Get:")) << line;
    }
    ScanRange range;
    ASSERT_EQ(OpenScanRange("/proc/self/mem", start, end, false, range), RangeStatus::RANGE_OK);
    ScanTrace trace;
    ScanCrc32Range(range, 0, true, never, trace.Sink());
    EXPECT_TRUE(range.ReadFailed());
    // Loaded whole, the same range is refused before any line.
    ScanRange whole;
    std::error_code error;
    EXPECT_EQ(OpenScanRange("/proc/self/mem", start, end, true, whole, &error), RangeStatus::RANGE_READ_FAILED);
    EXPECT_EQ(error, std::errc::io_error);
  }
  // What is mapped reads as any file does.
  ScanRange range;
  ASSERT_EQ(OpenScanRange("/proc/self/mem", Hex(kAddress), Hex(kAddress + kChunk + 4095), false, range),
            RangeStatus::RANGE_OK);
  CollectingSink none;
  EXPECT_EQ(ScanCrc32Range(range, 0, false, never, none),
            ScanCrc32(MakeRange(0, Bytes(kChunk + 4096, 0x5A)), 0, false, false, never, none));
  EXPECT_FALSE(range.ReadFailed());
}
#endif

}  // namespace
