// The inclusive offset range of a file, read front to back through one small reused buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

#include "RangeBuffer.h"
#include "RangeChunks.h"
#include "RangeFile.h"

// A plain pass needs each position once, in order, so it reads the range a chunk at a time:
// memory stays the same whatever the range (0-FFFFFFFF included), and no page of a buffer the
// range's size is faulted in and zeroed first (that was 35-87 % of a whole 1 GiB CRC-32).
class RangeStream final : public RangeChunks {
 public:
  // 256 KiB: the copy out of the page cache lands in L2, where the pass reads it back. (A
  // whole 1 GiB CRC-32 from the page cache took 0.11-0.12 s with 64 KiB, 256 KiB and 1 MiB.)
  static constexpr size_t kChunk = size_t{256} << 10;

  uint32_t dwBase = 0;  // start offset in the file
  uint32_t dwLast = 0;  // end offset - start offset; the range holds dwLast + 1 bytes

  // Positions the file does not have hold 0, also when it shrinks while it is read.
  std::span<const uint8_t> Next() override;
  void Restart(uint64_t position) override;
  bool Failed() const override { return static_cast<bool>(m_error); }
  // The system's reason for the failed read.
  const std::error_code& Error() const { return m_error; }

 private:
  friend RangeStatus StreamRange(std::string_view, std::string_view, std::string_view, RangeStream&);

  FileHandle m_file;
  std::unique_ptr<uint8_t[], RangeBytesDeleter> m_pChunk;
  uint64_t m_nNext = 0;       // range position of the next chunk
  bool m_bFileEnded = false;  // the file has no more bytes (or cannot be positioned): zeros
  std::error_code m_error;
};

// As ReadRange (the same fields and refusals; RANGE_TOO_LARGE only when the one chunk cannot
// be had), but holds the file open for reading through stream instead of loading the range.
// On anything but RANGE_OK, stream is left unchanged.
RangeStatus StreamRange(std::string_view path, std::string_view startText, std::string_view endText,
                        RangeStream& stream);
