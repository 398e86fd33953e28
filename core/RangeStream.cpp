// Reads a file's range a chunk at a time through one reused buffer.
#include "RangeStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "HexField.h"

std::span<const uint8_t> RangeStream::Next() {
  const uint64_t size = uint64_t{dwLast} + 1;
  if (m_error || m_nNext >= size) return {};
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, size - m_nNext));
  uint8_t* chunk = m_pChunk.get();
  size_t delivered = 0;
  if (!m_bFileEnded) {
    delivered = ReadBytes(m_file.get(), chunk, n, m_error);
    if (m_error) return {};
    m_bFileEnded = delivered < n;
  }
  std::memset(chunk + delivered, 0, n - delivered);
  m_nNext += n;
  return {chunk, n};
}

void RangeStream::Restart(uint64_t position) {
  m_nNext = position;
  m_bFileEnded = !SeekFromStart(m_file.get(), static_cast<uint32_t>(dwBase + position));
}

RangeStatus StreamRange(std::string_view path, std::string_view startText, std::string_view endText,
                        RangeStream& stream) {
  const uint32_t base = ParseHexField(startText);
  const uint32_t end = ParseHexField(endText);
  if (end < base) return RangeStatus::RANGE_REVERSED;
  FileHandle file = OpenForReading(path);
  if (!file) return RangeStatus::RANGE_OPEN_FAILED;
  // The chunk lies at the file offset's place in a cache line, as a loaded range does (a copy
  // out of step with the page cache's lines is several times slower).
  constexpr size_t kAlign = RangeBytesDeleter::kRangeAlign;
  const size_t lead = base % kAlign;
  uint8_t* block = new (std::align_val_t{kAlign}, std::nothrow) uint8_t[lead + RangeStream::kChunk];
  if (!block) return RangeStatus::RANGE_TOO_LARGE;
  stream.m_pChunk = std::unique_ptr<uint8_t[], RangeBytesDeleter>(block + lead, RangeBytesDeleter{lead});
  stream.m_file = std::move(file);
  stream.dwBase = base;
  stream.dwLast = end - base;
  stream.m_error.clear();
  stream.Restart(0);
  return RangeStatus::RANGE_OK;
}
