// Opens a calculation's range: loaded whole for brute force, streamed for a plain pass.
#include "ScanRange.h"

#include "ReadRange.h"

uint32_t ScanRange::Base() const { return IsWhole() ? Whole().dwBase : std::get<RangeStream>(m_source).dwBase; }

uint32_t ScanRange::Last() const { return IsWhole() ? Whole().dwLast : std::get<RangeStream>(m_source).dwLast; }

RangeStatus OpenScanRange(std::string_view path, std::string_view startText, std::string_view endText, bool bruteForce,
                          ScanRange& range, std::error_code* readError) {
  if (bruteForce) {
    RangeBuffer whole;
    const RangeStatus status = ReadRange(path, startText, endText, whole, readError);
    if (status == RangeStatus::RANGE_OK) range.m_source = std::move(whole);
    return status;
  }
  RangeStream stream;
  const RangeStatus status = StreamRange(path, startText, endText, stream);
  if (status == RangeStatus::RANGE_OK) range.m_source = std::move(stream);
  return status;
}
