// Opens a calculation's range: loaded whole for brute force, streamed for a plain pass.
#include "ScanRange.h"

#include "ReadRange.h"

// Gives a calculation one view of its range, whether the bytes are already in memory or still to
// be read. OpenScanRange decides which form m_source holds, and the accessors branch on it. A
// whole range has met its read errors by the time it is opened; a streamed one meets them during
// the pass, so ask ReadFailed afterwards.
uint32_t ScanRange::Base() const { return IsWhole() ? Whole().dwBase : std::get<Streamed>(m_source).dwBase; }

uint32_t ScanRange::Last() const { return IsWhole() ? Whole().dwLast : std::get<Streamed>(m_source).dwLast; }

bool ScanRange::ReadFailed() const { return !IsWhole() && std::get<Streamed>(m_source).pReader->Failed(); }

std::error_code ScanRange::ReadError() const {
  return IsWhole() ? std::error_code() : std::get<Streamed>(m_source).pReader->Failure().reason;
}

RangeStatus OpenScanRange(std::string_view path, std::string_view startText, std::string_view endText, bool bruteForce,
                          ScanRange& range, std::error_code* readError) {
  if (bruteForce) {
    RangeBuffer whole;
    const RangeStatus status = ReadRange(path, startText, endText, whole, readError);
    // Assigned only on success, so a failed open leaves the caller's range as it was.
    if (status == RangeStatus::RANGE_OK) range.m_source = std::move(whole);
    return status;
  }
  uint32_t base = 0, last = 0;
  std::optional<InputFile> file;
  if (const RangeStatus opened = OpenRangeFile(path, startText, endText, base, last, file);
      opened != RangeStatus::RANGE_OK) {
    return opened;
  }
  ScanRange::Streamed streamed;
  // The file goes to the heap first because the reader is built on it: its address stays the same
  // when streamed moves into m_source.
  streamed.pFile = std::make_unique<InputFile>(std::move(*file));
  // Widened before adding 1: for last FFFFFFFF the count is 2^32, which would wrap to 0 in 32
  // bits.
  streamed.pReader = std::make_unique<RangeReader>(*streamed.pFile, base, uint64_t{last} + 1, PastEnd::Zeros, false);
  streamed.dwBase = base;
  streamed.dwLast = last;
  range.m_source = std::move(streamed);
  return RangeStatus::RANGE_OK;
}
