// What a calculation runs over: the whole range in memory for brute force, a stream of it for a plain pass.
#pragma once

#include <string_view>
#include <system_error>
#include <variant>

#include "RangeBuffer.h"
#include "RangeStream.h"

// Only brute force goes over the range more than once, so only it holds the range whole
// (and is refused a range that memory cannot hold); a plain pass streams any range.
class ScanRange {
 public:
  // True for brute force: the range is held whole.
  bool IsWhole() const { return std::holds_alternative<RangeBuffer>(m_source); }
  const RangeBuffer& Whole() const { return std::get<RangeBuffer>(m_source); }
  RangeStream& Stream() { return std::get<RangeStream>(m_source); }
  uint32_t Base() const;
  uint32_t Last() const;
  // True once a read of the stream has failed; the calculation then has no result.
  bool ReadFailed() const { return !IsWhole() && std::get<RangeStream>(m_source).Failed(); }
  // The system's reason for that failure.
  std::error_code ReadError() const { return IsWhole() ? std::error_code() : std::get<RangeStream>(m_source).Error(); }

 private:
  friend RangeStatus OpenScanRange(std::string_view, std::string_view, std::string_view, bool, ScanRange&,
                                   std::error_code*);
  std::variant<RangeStream, RangeBuffer> m_source;
};

// ReadRange when bruteForce, else StreamRange; the outcome is theirs (a failed read of the
// whole range is RANGE_READ_FAILED here, its reason in readError when given).
RangeStatus OpenScanRange(std::string_view path, std::string_view startText, std::string_view endText, bool bruteForce,
                          ScanRange& range, std::error_code* readError = nullptr);
