// Loads the inclusive offset range of a file into a zero-filled buffer with one spare position.
// 64-bit off_t on every Linux, so that offsets from 80000000 up are positioned correctly.
#define _FILE_OFFSET_BITS 64

#include "ReadRange.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#ifdef _WIN32
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "HexField.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens path, a UTF-8 text used unchanged, for reading in binary mode. Only a regular
// file (or, on POSIX, a block device) is opened: a directory has no bytes, and a pipe,
// a terminal or any other character device is a stream without offsets whose read can
// wait for ever. Those are refused as files that cannot be opened.
FileHandle OpenForReading(std::string_view path) {
#ifdef _WIN32
  // The narrow fopen would read the name in the ANSI code page; convert to UTF-16 instead.
  std::u8string utf8(path.begin(), path.end());
  std::wstring wide;
  try {
    wide = std::filesystem::path(utf8).wstring();
  } catch (const std::system_error&) {
    return nullptr;  // not valid UTF-8, so it names no file
  }
  FileHandle file(_wfopen(wide.c_str(), L"rb"));
  struct _stat64 info;
  if (!file || _fstat64(_fileno(file.get()), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    return nullptr;  // CON, NUL and pipes open, but are no files with offsets
  }
  return file;
#else
  const std::string name(path);
  // O_NONBLOCK so that opening a named pipe without a writer returns at once.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FileHandle file(fdopen(fd, "rb"));
  if (!file) close(fd);
  return file;
#endif
}

bool SeekFromStart(std::FILE* file, uint32_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  static_assert(sizeof(off_t) >= 8, "offsets from 80000000 up need a 64-bit off_t");
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

std::optional<RangeBuffer> AllocateRange(uint32_t base, uint32_t last) {
  // The range and the spare position; start 0, end FFFFFFFF would need 2^32 + 1 of them.
  const uint64_t positions = uint64_t{last} + 2;
  if (positions > UINT32_MAX || positions > std::numeric_limits<size_t>::max()) return std::nullopt;
  RangeBuffer range;
  range.dwBase = base;
  range.dwLast = last;
  range.pBytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(positions)]());
  if (!range.pBytes) return std::nullopt;
  return range;
}

RangeBuffer MakeRange(uint32_t base, std::span<const uint8_t> bytes) {
  RangeBuffer range = AllocateRange(base, static_cast<uint32_t>(bytes.size() - 1)).value();
  std::memcpy(range.pBytes.get(), bytes.data(), bytes.size());
  return range;
}

RangeStatus ReadRange(std::string_view path, std::string_view startText, std::string_view endText,
                      RangeBuffer& range) {
  const uint32_t base = ParseHexField(startText);
  const uint32_t end = ParseHexField(endText);
  if (end < base) return RangeStatus::RANGE_REVERSED;

  const FileHandle file = OpenForReading(path);
  if (!file) return RangeStatus::RANGE_OPEN_FAILED;

  std::optional<RangeBuffer> loaded = AllocateRange(base, end - base);
  if (!loaded) return RangeStatus::RANGE_TOO_LARGE;

  // A range past the end of the file is no error: the positions fread does not deliver
  // hold 0. Without a successful seek nothing is read, so no byte lands at a wrong position.
  const size_t wanted = size_t{loaded->dwLast} + 1;
  size_t delivered = 0;
  if (SeekFromStart(file.get(), base)) {
    delivered = std::fread(loaded->pBytes.get(), 1, wanted, file.get());
  }
  // The C library does not promise what a short read leaves after its count: make it 0 again.
  std::memset(loaded->pBytes.get() + delivered, 0, wanted - delivered);
  range = std::move(*loaded);
  return RangeStatus::RANGE_OK;
}
