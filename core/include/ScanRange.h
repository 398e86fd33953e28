// What a calculation runs over: the whole range in memory for brute force, a stream of it for a plain pass.
#pragma once

#include <memory>
#include <string_view>
#include <system_error>
#include <variant>

#include "InputFile.h"
#include "RangeBuffer.h"

// Only brute force goes over the range more than once, so only it holds the range whole
// (and is refused a range that memory cannot hold); a plain pass streams any range.
class ScanRange {
 public:
  // True for brute force: the range is held whole.
  bool IsWhole() const { return std::holds_alternative<RangeBuffer>(m_source); }
  const RangeBuffer& Whole() const { return std::get<RangeBuffer>(m_source); }
  // The plain pass's chunks: the file's bytes, zeros where it has none (also when it shrinks while read).
  RangeChunks& Stream() { return *std::get<Streamed>(m_source).pReader; }
  uint32_t Base() const;
  uint32_t Last() const;
  // True once a read of the stream has failed; the calculation then has no result.
  bool ReadFailed() const;
  // The system's reason for that failure.
  std::error_code ReadError() const;

 private:
  friend RangeStatus OpenScanRange(std::string_view, std::string_view, std::string_view, bool, ScanRange&,
                                   std::error_code*);
  struct Streamed {
    std::unique_ptr<InputFile> pFile;
    std::unique_ptr<RangeReader> pReader;  // reads pFile
    uint32_t dwBase;
    uint32_t dwLast;
  };
  std::variant<Streamed, RangeBuffer> m_source;
};

// ReadRange when bruteForce, else the same fields and refusals but the file held open for a
// stream of the range; the outcome is theirs (a failed read of the whole range is
// RANGE_READ_FAILED here, its reason in readError when given). On anything but RANGE_OK, range
// is left unchanged.
RangeStatus OpenScanRange(std::string_view path, std::string_view startText, std::string_view endText, bool bruteForce,
                          ScanRange& range, std::error_code* readError = nullptr);
