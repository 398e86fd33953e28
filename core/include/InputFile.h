// The one place that opens a range's input, tells its kind and reads its bytes: for the dialogs and spanscan alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "RangeBuffer.h"
#include "RangeChunks.h"
#include "RangeStatus.h"

// What may be opened: the dialogs read only files with offsets; spanscan reads pipes and standard input too.
enum class InputRules {
  FilesOnly,        // a regular file or, on POSIX, a block device; a pipe, a terminal, a directory is refused
  FilesAndStreams,  // also pipes, named pipes (waiting for their writer, as cat does) and standard input ("-")
};

class InputFile {
 public:
  // Opens path (UTF-8, used unchanged; a wide-character open on Windows). RANGE_OPEN_FAILED with the system's
  // reason, or with "not a file" for what the rules refuse.
  static RangeFailure Open(std::string_view path, InputRules rules, std::optional<InputFile>& file);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile& operator=(InputFile&&) = delete;

  // A stream has no offsets: it is read front to back once. A regular file that reports no size (those of /proc)
  // is read as one.
  bool IsStream() const { return m_bStream; }
  // The size the system reported when the file was opened; nothing for a stream.
  std::optional<uint64_t> Size() const;

  // Up to dst.size() bytes from offset (a stream: the next ones; offset must be where the last read ended): the
  // bytes that arrived, fewer only at the end of the data, or false with the system's reason when a read fails.
  // A file's reads may run on several threads at once.
  bool Read(uint64_t offset, std::span<uint8_t> dst, size_t& got, std::error_code& reason);
  // Whether the file now reports fewer than offset bytes although it reported more when opened: it shrank, to
  // size bytes.
  bool ShrankBelow(uint64_t offset, uint64_t& size) const;

  // A stream read from its start into memory, to the end of its data or limit bytes, whichever comes first: from
  // then on a file with offsets and a size. RANGE_TOO_LARGE (with the bytes it would need) when that would take
  // more memory than there is, RANGE_READ_FAILED when a read fails.
  RangeFailure HoldWhole(uint64_t limit);

 private:
  InputFile() = default;
  std::vector<uint8_t> m_held;  // a stream held whole
  bool m_bHeld = false;
  int m_fd = -1;
  bool m_bStream = false;
  bool m_bOwnsFd = true;  // standard input stays open
  uint64_t m_qwSize = 0;  // a file's size when it was opened
  uint64_t m_qwNext = 0;  // a stream's position
};

// What a reader does where the data ends before the range does.
enum class PastEnd {
  Zeros,  // the missing positions read as 0 (the dialogs, and spanscan's --pad)
  Stop,   // the range ends with the data (spanscan's range up to the end of the file)
  Fail,   // RANGE_PAST_END (spanscan's range with an explicit end)
};

// A range of an input front to back through one reused 256 KiB chunk (the copy out of the page cache lands in L2,
// where the pass reads it back): what a plain pass reads, and how a brute force loads its range.
class RangeReader final : public RangeChunks {
 public:
  static constexpr size_t kChunk = size_t{256} << 10;

  // The positions first .. first + count - 1 of file (count: nothing for up to the end of the data). strict: a
  // file that became shorter than a position it reported having is RANGE_SHRUNK, never zeros. Its chunk is
  // allocated at the first Next (RANGE_TOO_LARGE when it cannot be had), at the first offset's place in a cache
  // line (a copy out of step with the page cache's lines is several times slower).
  RangeReader(InputFile& file, uint64_t first, std::optional<uint64_t> count, PastEnd pastEnd, bool strict);
  RangeReader(const RangeReader&) = delete;
  RangeReader& operator=(const RangeReader&) = delete;

  std::span<const uint8_t> Next() override;
  // Files only: a stream cannot be read again (it then fails).
  void Restart(uint64_t position) override;
  bool Failed() const override { return m_failure.status != RangeStatus::RANGE_OK; }
  const RangeFailure& Failure() const { return m_failure; }
  // The positions given so far (after the last Next: the range's length where it ran to the end of the data).
  uint64_t Delivered() const { return m_qwNext; }

  // The whole range into dst (dst.size() positions), as Next would give them; false when that failed.
  bool ReadInto(std::span<uint8_t> dst);

 private:
  // Up to n positions at dst from range position m_qwNext, as the rules for the end of the data say: n, or fewer
  // where the range stops with the data; false when that failed.
  bool Fill(uint8_t* dst, size_t n, size_t& filled);
  // A stream read up to first; false when that failed.
  bool SkipToFirst();
  // The chunk, allocated on first use; false when it cannot be had.
  bool HaveChunk();
  void Fail(RangeStatus status, std::error_code reason = {});

  InputFile& m_file;
  uint64_t m_qwFirst;
  std::optional<uint64_t> m_count;
  PastEnd m_pastEnd;
  bool m_bStrict;
  bool m_bSkipped;  // read up to first (a file needs no reading to get there)
  std::unique_ptr<uint8_t[], RangeBytesDeleter> m_pChunk;
  uint64_t m_qwNext = 0;      // range position of the next chunk
  bool m_bDataEnded = false;  // the input has no more bytes
  RangeFailure m_failure;
};

// The positions first .. first + count - 1 of file appended to bytes, as a strict RangeReader gives them (count:
// nothing for up to the end of the data): a brute force's range held whole. RANGE_TOO_LARGE when the memory for
// count bytes cannot be had.
RangeFailure LoadRange(InputFile& file, uint64_t first, std::optional<uint64_t> count, PastEnd pastEnd,
                       std::vector<uint8_t>& bytes);
