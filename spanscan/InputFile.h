// spanscan's input: a file named by its path, or standard input, and a range of it in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Offsets.h"
#include "RangeBuffer.h"
#include "RangeChunks.h"

enum class LoadStatus { Ok, OpenFailed, ReadFailed, TooLarge };

struct LoadResult {
  LoadStatus status = LoadStatus::Ok;
  std::string strReason;  // the system's words for what failed, in English
};

class InputFile {
 public:
  // Opens path, UTF-8 ("-" is standard input). A regular file or block device is read where the
  // range lies; standard input and pipes are streams without offsets, read whole here (up to
  // memory: TooLarge beyond). Directories, terminals and other devices are refused.
  static LoadResult Open(std::string_view path, std::optional<InputFile>& file);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile& operator=(InputFile&&) = delete;

  // Why path cannot be opened as a file with offsets, without reading it: the system's reason,
  // or that it is a stream. For a caller whose own open refused it.
  static std::string ReasonRefused(std::string_view path);

  uint64_t Size() const { return m_nSize; }

  // Reads bytes [range.first, range.first + range.count) into buffer, zeros where the file
  // has no bytes, as a RangeBuffer whose positions count from 0 (dwBase 0: the 64-bit offset
  // is the caller's). A failed read is an error, never zeros: only the end of the file gives them.
  LoadResult Load(ByteRange range, RangeBuffer& buffer) const;

 private:
  friend class InputChunks;
  InputFile() = default;

  // Reads size bytes from offset into out, zeros from the end of the file on; false with
  // errno when a read fails.
  bool ReadAt(uint64_t offset, uint8_t* out, uint64_t size) const;

  int m_fd = -1;                  // a file read in place, or -1
  std::vector<uint8_t> m_stream;  // a stream's whole content
  uint64_t m_nSize = 0;
};

// A range of an input read front to back through one reused chunk, for a plain pass: memory
// stays the same whatever the range's length (past 4 GiB too).
class InputChunks final : public RangeChunks {
 public:
  // 256 KiB, as the core's own range stream: the copy lands in L2, where the pass reads it.
  static constexpr size_t kChunk = size_t{256} << 10;

  InputChunks(const InputFile& file, ByteRange range);

  std::span<const uint8_t> Next() override;
  void Restart(uint64_t position) override { m_nNext = position; }
  bool Failed() const override { return m_nError != 0; }
  // The system's words for the failed read.
  std::string Reason() const;

 private:
  const InputFile& m_file;
  ByteRange m_range;
  std::unique_ptr<uint8_t[]> m_pChunk;
  uint64_t m_nNext = 0;  // range position of the next chunk
  int m_nError = 0;
};
