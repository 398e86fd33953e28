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
  // range lies; standard input and pipes are streams without offsets or size, read front to back
  // (StreamChunks) or whole (ReadStream). Directories, terminals and other devices are refused.
  static LoadResult Open(std::string_view path, std::optional<InputFile>& file);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile& operator=(InputFile&&) = delete;

  // Why path cannot be opened as a file with offsets, without reading it: the system's reason,
  // or that it is a stream. For a caller whose own open refused it.
  static std::string ReasonRefused(std::string_view path);

  bool IsStream() const { return m_bStream; }
  // Reads a stream to its end into memory (TooLarge beyond it); Size() is known after it.
  LoadResult ReadStream();
  uint64_t Size() const { return m_nSize; }

  // Reads bytes [range.first, range.first + range.count) into buffer, zeros where the file
  // has no bytes, as a RangeBuffer whose positions count from 0 (dwBase 0: the 64-bit offset
  // is the caller's). A failed read is an error, never zeros: only the end of the file gives them.
  LoadResult Load(ByteRange range, RangeBuffer& buffer) const;

 private:
  friend class InputChunks;
  friend class StreamChunks;
  InputFile() = default;

  // Reads size bytes from offset into out, zeros from the end of the file on; false with
  // errno when a read fails.
  bool ReadAt(uint64_t offset, uint8_t* out, uint64_t size) const;

  int m_fd = -1;  // the file or stream, or -1 once a stream is in m_stream
  bool m_bStream = false;
  bool m_bOwnsFd = true;          // standard input stays open
  std::vector<uint8_t> m_stream;  // a stream's whole content, after ReadStream
  uint64_t m_nSize = 0;
};

// The chunks a plain pass reads, and what went wrong when they ended early.
class ReadChunks : public RangeChunks {
 public:
  // 256 KiB, as the core's own range stream: the copy lands in L2, where the pass reads it.
  static constexpr size_t kChunk = size_t{256} << 10;

  bool Failed() const override { return m_failure.status != LoadStatus::Ok; }
  const LoadResult& Failure() const { return m_failure; }
  // The positions given so far.
  uint64_t Delivered() const { return m_nNext; }

 protected:
  ReadChunks() : m_pChunk(new uint8_t[kChunk]) {}
  void Fail(LoadStatus status, std::string reason) { m_failure = {status, std::move(reason)}; }

  std::unique_ptr<uint8_t[]> m_pChunk;
  uint64_t m_nNext = 0;  // range position of the next chunk
  LoadResult m_failure;
};

// A range of a file (or a stream read whole) front to back through one reused chunk, for a plain
// pass: memory stays the same whatever the range's length (past 4 GiB too).
class InputChunks final : public ReadChunks {
 public:
  InputChunks(const InputFile& file, ByteRange range) : m_file(file), m_range(range) {}

  std::span<const uint8_t> Next() override;
  void Restart(uint64_t position) override { m_nNext = position; }

 private:
  const InputFile& m_file;
  ByteRange m_range;
};

// A stream from offset first to its end, read as it comes: constant memory for any length. It
// cannot go back (Restart fails it).
class StreamChunks final : public ReadChunks {
 public:
  StreamChunks(const InputFile& stream, uint64_t first);

  // Reads up to the first chunk; false when the stream has no byte at first (or a read failed).
  bool Start();
  // The bytes Start passed over: the stream's length when it ended before first.
  uint64_t Skipped() const { return m_nSkipped; }
  std::span<const uint8_t> Next() override;
  void Restart(uint64_t) override { Fail(LoadStatus::ReadFailed, "a stream cannot be read twice"); }

 private:
  // Fills the chunk as far as the stream goes: every chunk but the last a whole one.
  size_t Fill();

  int m_fd;
  uint64_t m_nFirst;
  uint64_t m_nSkipped = 0;
  size_t m_nPrimed = 0;   // Start's chunk, not yet given
  bool m_bEnded = false;  // a chunk came short: the stream is over (a terminal is not read again)
};
