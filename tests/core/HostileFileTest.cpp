// ReadRange against paths and files that fight back: non-files, no permission, shrinking, huge and sparse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AddressSpace.h"
#include "ReadRange.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// The user nobody: an account without access to root's files.
constexpr uid_t kNobody = 65534;

// Paths that name no readable regular file: each must be refused as a file that
// cannot be opened, and none may block (a pipe without a writer, a device stream).
TEST(HostileFile, NonFilesAreRefusedAsUnopenable) {
  TempDir files;
  const std::string fifo = files.PathOf("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"a directory", files.PathOf("")},
      {"a path naming nothing", files.PathOf("missing.bin")},
      {"a path through a missing folder", files.PathOf("missing/data.bin")},
      {"a named pipe without a writer", fifo},
      {"the device /dev/zero", "/dev/zero"},
      {"the device /dev/null", "/dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RangeBuffer range;
    EXPECT_EQ(ReadRange(c.path, "0", "F", range), RangeStatus::RANGE_OPEN_FAILED);
    EXPECT_FALSE(range.pBytes);
  }
}

// Runs as nobody in a forked child when the suite runs as root, whose reads no
// permission bit stops; exits with the status ReadRange gave.
TEST(HostileFile, FileWithoutReadPermissionIsUnopenable) {
  TempDir files;
  const std::string path = files.Write("locked.bin", "locked");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(100);
        RangeBuffer range;
        _exit(static_cast<int>(ReadRange(path, "0", "5", range)));
      },
      ::testing::ExitedWithCode(static_cast<int>(RangeStatus::RANGE_OPEN_FAILED)), "");
}

// Another writer cuts the file to nothing and writes it again while ranges are read.
// Whatever the read catches, every position holds the file's byte or 0, never
// leftover memory (under AddressSanitizer fresh memory is filled with BE).
TEST(HostileFile, ShrinkingFileReadsMissingBytesAsZero) {
  TempDir files;
  constexpr size_t kSize = 1 << 16;
  const Bytes content(kSize, 0x5A);
  const std::string path = files.Write("shrinking.bin", content);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    const int fd = open(path.c_str(), O_WRONLY);
    while (!done) {
      if (ftruncate(fd, 0) != 0 || pwrite(fd, content.data(), kSize, 0) != static_cast<ssize_t>(kSize)) break;
    }
    close(fd);
  });
  for (int round = 0; round < 200; ++round) {
    RangeBuffer range;
    ASSERT_EQ(ReadRange(path, "0", "FFFF", range), RangeStatus::RANGE_OK);
    const auto bytes = range.Bytes();
    ASSERT_EQ(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0x5A && b != 0; }), 0)
        << "round " << round;
    ASSERT_EQ(range.pBytes[kSize], 0) << "the spare position";
  }
  done = true;
  writer.join();
}

// Sparse files of several GiB take no disk space; a marker byte sits at its offset.
TEST(HostileFile, SparseMultiGigabyteFiles) {
  const struct {
    const char* what;
    uint64_t size;
    uint64_t marker;
    const char* start;
    const char* end;
    Bytes positions;  // the range, then the spare position
  } cases[] = {
      {"past the end of a 3 GiB file", 0xC0000000, 0xBFFFFFFF, "BFFFFFFE", "C0000003", {0, 0xA5, 0, 0, 0, 0, 0}},
      {"start beyond the end of a 3 GiB file", 0xC0000000, 0xBFFFFFFF, "F0000000", "F0000001", {0, 0, 0}},
      {"the top offsets of a 5 GiB file", 0x140000000, 0xFFFFFFFF, "FFFFFFFD", "FFFFFFFF", {0, 0, 0xA5, 0}},
  };
  TempDir files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = fs::u8path(files.PathOf("sparse.bin"));
    std::ofstream(file, std::ios::binary | std::ios::trunc);
    fs::resize_file(file, c.size);
    {
      std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
      out.seekp(static_cast<std::streamoff>(c.marker));
      out.put(static_cast<char>(0xA5));
    }
    RangeBuffer range;
    ASSERT_EQ(ReadRange(file.string(), c.start, c.end, range), RangeStatus::RANGE_OK);
    EXPECT_EQ(Bytes(range.pBytes.get(), range.pBytes.get() + range.dwLast + 2), c.positions);
  }
}

// The largest range AllocateRange accepts, 2^32 - 2 bytes and the spare position, in a
// child whose address space has 1 GiB to spare: the allocation fails for real and the
// range is refused, not read into a partial buffer.
TEST(HostileFile, FailedAllocationIsRefusedAsTooLarge) {
  TempDir files;
  const std::string path = files.Write("small.bin", "small");
  EXPECT_EXIT(
      {
        if (!LimitAddressSpace(uint64_t{1} << 30)) _exit(100);
        RangeBuffer range;
        _exit(static_cast<int>(ReadRange(path, "0", "FFFFFFFD", range)));
      },
      ::testing::ExitedWithCode(static_cast<int>(RangeStatus::RANGE_TOO_LARGE)), "");
}

}  // namespace
