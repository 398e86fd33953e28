// spanscan's input: open with the system's reason for a failure, 64-bit positioned reads, streams read whole.
#define _FILE_OFFSET_BITS 64

#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "ReadRange.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

LoadResult Failure(LoadStatus status, int error) { return {status, std::strerror(error)}; }

constexpr const char* kDevice = "a device, not a file";

// What an opened name is: a file with offsets, a stream to read whole, or neither (Refused: with errno).
enum class Kind { File, Stream, Device, Refused };

// One read call's worth, well below the 2 GiB that read and _read take at most.
constexpr size_t kChunk = size_t{1} << 30;

#ifdef _WIN32

int OpenPath(std::string_view path) {
  // The narrow open would read the name in the ANSI code page; convert to UTF-16 instead.
  std::wstring wide;
  try {
    wide = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  } catch (const std::system_error&) {
    errno = EINVAL;  // not valid UTF-8, so it names no file
    return -1;
  }
  return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
}

Kind KindOf(int fd, uint64_t& size) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return Kind::Refused;
  if ((info.st_mode & _S_IFMT) == _S_IFREG) {
    size = static_cast<uint64_t>(info.st_size);
    return Kind::File;
  }
  return (info.st_mode & _S_IFMT) == _S_IFIFO ? Kind::Stream : Kind::Device;
}

long long ReadSome(int fd, uint8_t* out, size_t n) {
  return _read(fd, out, static_cast<unsigned>(std::min(n, kChunk)));
}

bool SeekTo(int fd, uint64_t offset) { return _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0; }

void CloseFd(int fd) { _close(fd); }

int StandardInput() {
  _setmode(0, _O_BINARY);
  return 0;
}

#else

int OpenPath(std::string_view path) {
  // O_NONBLOCK so that opening a named pipe without a writer returns at once.
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Kind KindOf(int fd, uint64_t& size) {
  struct stat info;
  if (fstat(fd, &info) != 0) return Kind::Refused;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return Kind::Refused;
  }
  if (S_ISREG(info.st_mode)) {
    size = static_cast<uint64_t>(info.st_size);
    return Kind::File;
  }
  if (S_ISBLK(info.st_mode)) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) return Kind::Refused;
    size = static_cast<uint64_t>(end);
    return Kind::File;
  }
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return Kind::Stream;
  return Kind::Device;  // a terminal or another character device: no file, and a read may wait for ever
}

long long ReadSome(int fd, uint8_t* out, size_t n) {
  ssize_t got;
  do {
    got = read(fd, out, std::min(n, kChunk));
  } while (got < 0 && errno == EINTR);
  return got;
}

bool SeekTo(int fd, uint64_t offset) { return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }

void CloseFd(int fd) { close(fd); }

int StandardInput() { return 0; }

#endif

// Reads a stream to its end; false with errno on a read error, bad_alloc beyond memory.
bool ReadWhole(int fd, std::vector<uint8_t>& data) {
  size_t used = 0;
  data.resize(size_t{1} << 16);
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const long long got = ReadSome(fd, data.data() + used, data.size() - used);
    if (got < 0) return false;
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  data.resize(used);
  data.shrink_to_fit();
  return true;
}

}  // namespace

LoadResult InputFile::Open(std::string_view path, std::optional<InputFile>& file) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? StandardInput() : OpenPath(path);
  if (fd < 0) return Failure(LoadStatus::OpenFailed, errno);
  InputFile opened;
  opened.m_fd = fd;
  const Kind kind = KindOf(fd, opened.m_nSize);
  if (kind == Kind::Device && !standardInput) return {LoadStatus::OpenFailed, kDevice};
  if (kind == Kind::Refused && !standardInput) return Failure(LoadStatus::OpenFailed, errno);
  opened.m_bStream = kind != Kind::File;
  opened.m_bOwnsFd = !standardInput;
  file.emplace(std::move(opened));
  return {};
}

LoadResult InputFile::ReadStream() {
  try {
    const bool read = ReadWhole(m_fd, m_stream);
    const int error = errno;
    if (!read) return Failure(LoadStatus::ReadFailed, error);
  } catch (const std::bad_alloc&) {
    return {LoadStatus::TooLarge, "the input is larger than memory"};
  }
  if (m_bOwnsFd) CloseFd(m_fd);
  m_fd = -1;
  m_nSize = m_stream.size();
  return {};
}

std::string InputFile::ReasonRefused(std::string_view path) {
  const int fd = OpenPath(path);
  if (fd < 0) return std::strerror(errno);
  uint64_t size = 0;
  const Kind kind = KindOf(fd, size);
  const int error = errno;
  CloseFd(fd);
  if (kind == Kind::Refused) return std::strerror(error);
  return kind == Kind::Device ? kDevice : kind == Kind::Stream ? "a pipe, not a file" : "not a regular file";
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_bStream(other.m_bStream),
      m_bOwnsFd(other.m_bOwnsFd),
      m_stream(std::move(other.m_stream)),
      m_nSize(other.m_nSize) {}

InputFile::~InputFile() {
  if (m_fd >= 0 && m_bOwnsFd) CloseFd(m_fd);
}

LoadResult InputFile::Load(ByteRange range, RangeBuffer& buffer) const {
  // The range and its spare position must fit a RangeBuffer's 32-bit positions.
  if (range.count > UINT32_MAX - 1) return {LoadStatus::TooLarge, ""};
  // Allocated at the file offset's place in a cache line, as ReadRange does (copying into a
  // buffer out of step with the page cache costs 3.8 times as long), then counted from 0.
  std::optional<RangeBuffer> loaded =
      AllocateRange(static_cast<uint32_t>(range.first % 64), static_cast<uint32_t>(range.count - 1));
  if (!loaded) return {LoadStatus::TooLarge, ""};
  loaded->dwBase = 0;
  if (!ReadAt(range.first, loaded->pBytes.get(), range.count)) return Failure(LoadStatus::ReadFailed, errno);
  buffer = std::move(*loaded);
  return {};
}

bool InputFile::ReadAt(uint64_t offset, uint8_t* out, uint64_t size) const {
  uint64_t done = 0;
  if (m_fd < 0) {
    if (offset < m_nSize) {
      done = std::min(size, m_nSize - offset);
      std::memcpy(out, m_stream.data() + offset, static_cast<size_t>(done));
    }
  } else if (offset < m_nSize || m_nSize == 0) {
    // A file whose size reads 0 (those of /proc) may still have bytes: read it as any other.
    if (!SeekTo(m_fd, offset)) return false;
    while (done < size) {
      const long long got = ReadSome(m_fd, out + done, static_cast<size_t>(size - done));
      if (got < 0) return false;
      if (got == 0) break;  // the end of the file: the rest is 0
      done += static_cast<uint64_t>(got);
    }
  }
  std::memset(out + done, 0, static_cast<size_t>(size - done));
  return true;
}

std::span<const uint8_t> InputChunks::Next() {
  if (Failed() || m_nNext >= m_range.count) return {};
  const auto size = static_cast<size_t>(std::min<uint64_t>(kChunk, m_range.count - m_nNext));
  if (!m_file.ReadAt(m_range.first + m_nNext, m_pChunk.get(), size)) {
    Fail(LoadStatus::ReadFailed, std::strerror(errno));
    return {};
  }
  m_nNext += size;
  return {m_pChunk.get(), size};
}

StreamChunks::StreamChunks(const InputFile& stream, uint64_t first) : m_fd(stream.m_fd), m_nFirst(first) {}

size_t StreamChunks::Fill() {
  size_t used = 0;
  while (used < kChunk) {
    const long long got = ReadSome(m_fd, m_pChunk.get() + used, kChunk - used);
    if (got < 0) {
      Fail(LoadStatus::ReadFailed, std::strerror(errno));
      return 0;
    }
    if (got == 0) {
      m_bEnded = true;
      break;
    }
    used += static_cast<size_t>(got);
  }
  return used;
}

bool StreamChunks::Start() {
  for (uint64_t& skipped = m_nSkipped; skipped < m_nFirst;) {
    const long long got =
        ReadSome(m_fd, m_pChunk.get(), static_cast<size_t>(std::min<uint64_t>(kChunk, m_nFirst - skipped)));
    if (got < 0) Fail(LoadStatus::ReadFailed, std::strerror(errno));
    if (got <= 0) {
      m_bEnded = true;
      return false;
    }
    skipped += static_cast<uint64_t>(got);
  }
  m_nPrimed = Fill();
  return m_nPrimed != 0;
}

std::span<const uint8_t> StreamChunks::Next() {
  if (Failed()) return {};
  const size_t primed = std::exchange(m_nPrimed, 0);
  const size_t got = primed != 0 ? primed : m_bEnded ? 0 : Fill();
  if (got == 0 || Failed()) return {};
  m_nNext += got;
  return {m_pChunk.get(), got};
}
