// Opening a range's file and reading its bytes.
// 64-bit off_t on every Linux, so that offsets from 80000000 up are positioned correctly.
#define _FILE_OFFSET_BITS 64

#include "RangeFile.h"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <sys/stat.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

// Only a regular file (or, on POSIX, a block device) is opened: a directory has no bytes, and
// a pipe, a terminal or any other character device is a stream without offsets whose read can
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

size_t ReadBytes(std::FILE* file, uint8_t* dst, size_t size, std::error_code& error) {
  errno = 0;
  const size_t delivered = std::fread(dst, 1, size, file);
  if (delivered < size && std::ferror(file)) {
    // A failed read is no end of the file: its bytes are unknown, not zero.
    error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  }
  return delivered;
}
