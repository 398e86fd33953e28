// How opening and reading a range can end, for the dialogs and spanscan alike, with one table of what each says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

enum class RangeStatus {
  RANGE_OK,
  RANGE_REVERSED,     // end offset below start offset; decided before the file is opened
  RANGE_OPEN_FAILED,  // the file cannot be opened, or is none (a directory, a device; for the dialogs a pipe)
  RANGE_TOO_LARGE,    // the range, or the work over it, cannot be held in memory
  RANGE_READ_FAILED,  // a read of the file failed before the range's end (not the end of the file)
  // Strict reading only (spanscan); the dialogs read zeros where the file has no bytes.
  RANGE_SHRUNK,        // the file became shorter while it was read
  RANGE_PAST_END,      // the range asks for bytes past the end of the data
  RANGE_BEFORE_START,  // an offset counted from the end lies before the first byte
  RANGE_PARTIAL,       // the range is no whole number of elements
};

// A failure with what its message names.
struct RangeFailure {
  RangeStatus status = RangeStatus::RANGE_OK;
  std::error_code reason;  // RANGE_OPEN_FAILED, RANGE_READ_FAILED: the system's, where it gave one
  uint64_t qwSize = 0;     // RANGE_PAST_END, RANGE_BEFORE_START, RANGE_SHRUNK, RANGE_PARTIAL: the input's length
  uint64_t qwNeeded = 0;   // RANGE_TOO_LARGE: the bytes the work needed (0: not known)
};

// The dialogs' message boxes that end a calculation (body, then caption).
inline constexpr std::string_view kOpenErrorText = "ファイルオープンエラー";
inline constexpr std::string_view kOpenErrorCaption = "ファイルを開けません。";
inline constexpr std::string_view kTooLargeText = "メモリ確保エラー";
inline constexpr std::string_view kTooLargeCaption = "計算範囲が大きすぎてメモリに読み込めません。";
// A read of the file that failed (not its end), before or during the calculation.
inline constexpr std::string_view kReadErrorText = "ファイル読込エラー";
inline constexpr std::string_view kReadErrorCaption = "ファイルを読み込めません。";

// What a failure says: the message box of the dialogs (text and caption; empty for a failure they never meet),
// and spanscan's line in English and Japanese. name is the file's name as the line is to show it.
struct RangeMessage {
  std::string_view strBoxText;
  std::string_view strBoxCaption;
  std::string strEnglish;
  std::string_view strJapanese;
};
RangeMessage DescribeFailure(const RangeFailure& failure, std::string_view name);
