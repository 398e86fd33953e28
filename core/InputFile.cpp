// Opening a range's input with the system's reason for a failure, telling files from streams, and reading a range
// of it in chunks with 64-bit offsets.
// 64-bit off_t on every Linux, so that offsets from 80000000 up are positioned correctly.
#define _FILE_OFFSET_BITS 64

#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "AvailableMemory.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// One read call's worth, well below the 2 GiB that read and _read take at most.
constexpr size_t kMaxRead = size_t{1} << 30;

// What an opened descriptor is.
enum class Kind { File, Stream, Refused };

std::error_code LastError() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

RangeFailure OpenFailure(std::error_code reason) { return {RangeStatus::RANGE_OPEN_FAILED, reason, 0, 0}; }

// What the rules refuse (a terminal, a device, for the dialogs a pipe) is no file.
class NotAFileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "input"; }
  std::string message(int) const override { return "not a file (a device, a terminal or a pipe)"; }
};
const NotAFileCategory kNotAFileCategory;
const std::error_code kNotAFile(1, kNotAFileCategory);

#ifdef _WIN32

int OpenPath(std::string_view path, bool) {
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

Kind KindOf(int fd, InputRules rules, uint64_t& size) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return Kind::Refused;
  if ((info.st_mode & _S_IFMT) == _S_IFREG) {
    size = static_cast<uint64_t>(info.st_size);
    return Kind::File;
  }
  // CON, NUL and the like open too, but are no files.
  return (info.st_mode & _S_IFMT) == _S_IFIFO && rules == InputRules::FilesAndStreams ? Kind::Stream : Kind::Refused;
}

bool CurrentSize(int fd, uint64_t& size) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

long long ReadAt(int fd, bool stream, uint64_t offset, uint8_t* dst, size_t n) {
  const auto count = static_cast<unsigned>(std::min(n, kMaxRead));
  if (stream) return _read(fd, dst, count);
  // A positioned read, so that several threads may read one file.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), dst, count, &got, &at)) return got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

void CloseFd(int fd) { _close(fd); }

int StandardInput() {
  _setmode(0, _O_BINARY);
  return 0;
}

#else

int OpenPath(std::string_view path, bool block) {
  // O_NONBLOCK so that opening a named pipe without a writer returns at once; it is opened again, waiting for
  // its writer, where pipes are read.
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | (block ? 0 : O_NONBLOCK));
  if (fd >= 0 && !block) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Kind KindOf(int fd, InputRules rules, uint64_t& size) {
  struct stat info;
  if (fstat(fd, &info) != 0) return Kind::Refused;
  if (S_ISREG(info.st_mode)) {
    size = static_cast<uint64_t>(info.st_size);
    // A file that reports no bytes may still have some (those of /proc): it is read to the end of its data.
    return size == 0 && rules == InputRules::FilesAndStreams ? Kind::Stream : Kind::File;
  }
  if (S_ISBLK(info.st_mode)) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) return Kind::Refused;
    size = static_cast<uint64_t>(end);
    return Kind::File;
  }
  if (S_ISDIR(info.st_mode)) errno = EISDIR;
  // A terminal or another character device: no file, and a read may wait for ever.
  const bool pipe = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  return pipe && rules == InputRules::FilesAndStreams ? Kind::Stream : Kind::Refused;
}

bool CurrentSize(int fd, uint64_t& size) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

long long ReadAt(int fd, bool stream, uint64_t offset, uint8_t* dst, size_t n) {
  ssize_t got;
  do {
    got = stream ? read(fd, dst, std::min(n, kMaxRead))
                 : pread(fd, dst, std::min(n, kMaxRead), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

void CloseFd(int fd) { close(fd); }

int StandardInput() { return 0; }

bool IsNamedPipe(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

#endif

}  // namespace

RangeFailure InputFile::Open(std::string_view path, InputRules rules, std::optional<InputFile>& file) {
  const bool standardInput = path == "-" && rules == InputRules::FilesAndStreams;
  errno = 0;
  int fd = standardInput ? StandardInput() : OpenPath(path, false);
  if (fd < 0) return OpenFailure(LastError());
  InputFile opened;
  opened.m_fd = fd;
  opened.m_bOwnsFd = !standardInput;
  errno = 0;
  const Kind kind = KindOf(fd, rules, opened.m_qwSize);
  // Standard input is read as it comes, whatever it is: a terminal gives what is typed until its end.
  if (kind == Kind::Refused && !standardInput) return OpenFailure(errno != 0 ? LastError() : kNotAFile);
  opened.m_bStream = kind != Kind::File;
#ifndef _WIN32
  if (!standardInput && opened.m_bStream && IsNamedPipe(fd)) {
    // Waits for the writer, as cat does: a pipe opened before its writer would read as empty.
    const int blocking = OpenPath(path, true);
    if (blocking < 0) return OpenFailure(LastError());
    CloseFd(std::exchange(opened.m_fd, blocking));
  }
#endif
  file.emplace(std::move(opened));
  return {};
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_held(std::move(other.m_held)),
      m_bHeld(other.m_bHeld),
      m_fd(std::exchange(other.m_fd, -1)),
      m_bStream(other.m_bStream),
      m_bOwnsFd(other.m_bOwnsFd),
      m_qwSize(other.m_qwSize),
      m_qwNext(other.m_qwNext) {}

InputFile::~InputFile() {
  if (m_fd >= 0 && m_bOwnsFd) CloseFd(m_fd);
}

std::optional<uint64_t> InputFile::Size() const {
  if (m_bStream) return std::nullopt;
  return m_qwSize;
}

bool InputFile::Read(uint64_t offset, std::span<uint8_t> dst, size_t& got, std::error_code& reason) {
  got = 0;
  if (m_bHeld) {
    if (offset < m_held.size()) {
      got = static_cast<size_t>(std::min<uint64_t>(dst.size(), m_held.size() - offset));
      std::memcpy(dst.data(), m_held.data() + offset, got);
    }
    return true;
  }
  if (m_bStream && offset != m_qwNext) {
    reason = std::make_error_code(std::errc::invalid_seek);
    return false;
  }
  while (got < dst.size()) {
    errno = 0;
    const long long n = ReadAt(m_fd, m_bStream, offset + got, dst.data() + got, dst.size() - got);
    if (n < 0) {
      // A failed read is no end of the file: its bytes are unknown, not zero.
      reason = LastError();
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (m_bStream) m_qwNext = offset + got;
  return true;
}

RangeFailure InputFile::HoldWhole(uint64_t limit) {
  if (!m_bStream) return {};
  constexpr size_t kStep = size_t{1} << 20;
  size_t used = 0;
  for (;;) {
    const uint64_t want = std::min<uint64_t>(kStep, limit - used);
    if (want == 0) break;
    if (used + want > m_held.size()) {
      const uint64_t grown = std::min<uint64_t>(limit, std::max<uint64_t>(m_held.size() * 2, used + want));
      // Checked before it is taken: the system would grant more than it has and kill the process as it fills.
      if (grown - m_held.size() > AvailableMemory() || grown > SIZE_MAX) {
        return {RangeStatus::RANGE_TOO_LARGE, {}, used, grown};
      }
      try {
        m_held.resize(static_cast<size_t>(grown));
      } catch (const std::bad_alloc&) {
        return {RangeStatus::RANGE_TOO_LARGE, {}, used, grown};
      }
    }
    size_t got = 0;
    std::error_code reason;
    if (!Read(used, {m_held.data() + used, static_cast<size_t>(want)}, got, reason)) {
      return {RangeStatus::RANGE_READ_FAILED, reason, used, 0};
    }
    used += got;
    if (got < want) break;
  }
  m_held.resize(used);
  m_held.shrink_to_fit();
  if (m_bOwnsFd) CloseFd(m_fd);
  m_fd = -1;
  m_bHeld = true;
  m_bStream = false;
  m_qwSize = used;
  return {};
}

bool InputFile::ShrankBelow(uint64_t offset, uint64_t& size) const {
  return !m_bStream && !m_bHeld && m_qwSize > offset && CurrentSize(m_fd, size) && size < m_qwSize;
}

RangeReader::RangeReader(InputFile& file, uint64_t first, std::optional<uint64_t> count, PastEnd pastEnd, bool strict)
    : m_file(file),
      m_qwFirst(first),
      m_count(count),
      // Zeros without an end would never end: the range then ends with the data.
      m_pastEnd(count || pastEnd != PastEnd::Zeros ? pastEnd : PastEnd::Stop),
      m_bStrict(strict),
      m_bSkipped(!file.IsStream()) {}

bool RangeReader::HaveChunk() {
  if (m_pChunk) return true;
  constexpr size_t kAlign = RangeBytesDeleter::kRangeAlign;
  const size_t lead = m_qwFirst % kAlign;
  uint8_t* block = new (std::align_val_t{kAlign}, std::nothrow) uint8_t[lead + kChunk];
  if (!block) {
    Fail(RangeStatus::RANGE_TOO_LARGE);
    return false;
  }
  m_pChunk = std::unique_ptr<uint8_t[], RangeBytesDeleter>(block + lead, RangeBytesDeleter{lead});
  return true;
}

void RangeReader::Fail(RangeStatus status, std::error_code reason) {
  if (Failed()) return;
  m_failure = {status, reason, m_qwFirst + m_qwNext, 0};
}

bool RangeReader::SkipToFirst() {
  if (!HaveChunk()) return false;
  for (uint64_t skipped = 0; skipped < m_qwFirst;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, m_qwFirst - skipped));
    size_t got = 0;
    std::error_code reason;
    if (!m_file.Read(skipped, {m_pChunk.get(), n}, got, reason)) {
      Fail(RangeStatus::RANGE_READ_FAILED, reason);
      return false;
    }
    skipped += got;
    if (got < n) {
      // The stream ends before the range begins.
      m_bDataEnded = true;
      if (m_pastEnd != PastEnd::Zeros) {
        m_failure = {RangeStatus::RANGE_PAST_END, {}, skipped, 0};
        return false;
      }
      return true;
    }
  }
  m_bSkipped = true;
  return true;
}

bool RangeReader::Fill(uint8_t* dst, size_t n, size_t& filled) {
  filled = 0;
  if (!m_bSkipped && !SkipToFirst()) return false;
  if (!m_bDataEnded) {
    std::error_code reason;
    if (!m_file.Read(m_qwFirst + m_qwNext, {dst, n}, filled, reason)) {
      Fail(RangeStatus::RANGE_READ_FAILED, reason);
      return false;
    }
    if (filled < n) {
      m_bDataEnded = true;
      const uint64_t end = m_qwFirst + m_qwNext + filled;
      uint64_t size = 0;
      if (m_bStrict && m_file.ShrankBelow(end + 1, size)) {
        m_failure = {RangeStatus::RANGE_SHRUNK, {}, size, 0};
        return false;
      }
    }
  }
  if (filled == n) return true;
  switch (m_pastEnd) {
    case PastEnd::Zeros:
      std::memset(dst + filled, 0, n - filled);
      filled = n;
      return true;
    case PastEnd::Stop: return true;
    case PastEnd::Fail: m_failure = {RangeStatus::RANGE_PAST_END, {}, m_qwFirst + m_qwNext + filled, 0}; return false;
  }
  return true;
}

std::span<const uint8_t> RangeReader::Next() {
  if (Failed() || (m_count && m_qwNext >= *m_count)) return {};
  if (m_bDataEnded && m_pastEnd == PastEnd::Stop) return {};
  const size_t n = static_cast<size_t>(m_count ? std::min<uint64_t>(kChunk, *m_count - m_qwNext) : kChunk);
  size_t filled = 0;
  if (!HaveChunk()) return {};
  if (!Fill(m_pChunk.get(), n, filled) || filled == 0) return {};
  m_qwNext += filled;
  return {m_pChunk.get(), filled};
}

void RangeReader::Restart(uint64_t position) {
  if (m_file.IsStream()) {
    Fail(RangeStatus::RANGE_READ_FAILED, std::make_error_code(std::errc::invalid_seek));
    return;
  }
  m_qwNext = position;
  m_bDataEnded = false;
}

bool RangeReader::ReadInto(std::span<uint8_t> dst) {
  for (size_t done = 0; done < dst.size();) {
    const size_t n = std::min(kChunk << 4, dst.size() - done);
    size_t filled = 0;
    if (!Fill(dst.data() + done, n, filled)) return false;
    m_qwNext += filled;
    done += filled;
    if (filled < n) {
      m_failure = {RangeStatus::RANGE_PAST_END, {}, m_qwFirst + m_qwNext, 0};
      return false;
    }
  }
  return true;
}

RangeFailure LoadRange(InputFile& file, uint64_t first, std::optional<uint64_t> count, PastEnd pastEnd,
                       std::vector<uint8_t>& bytes) {
  const uint64_t expected = count.value_or(file.Size().value_or(first) - std::min(first, file.Size().value_or(first)));
  try {
    bytes.reserve(bytes.size() + static_cast<size_t>(expected));
  } catch (const std::bad_alloc&) {
    return {RangeStatus::RANGE_TOO_LARGE, {}, expected, expected};
  }
  RangeReader reader(file, first, count, pastEnd, true);
  try {
    for (std::span<const uint8_t> chunk = reader.Next(); !chunk.empty(); chunk = reader.Next()) {
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
  } catch (const std::bad_alloc&) {
    return {RangeStatus::RANGE_TOO_LARGE, {}, bytes.size(), bytes.size()};  // more than the file said it held
  }
  return reader.Failed() ? reader.Failure() : RangeFailure{};
}
