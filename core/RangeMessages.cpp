// The one table of what every range failure says, in the dialogs' message boxes and on spanscan's standard error.
#include "RangeStatus.h"

namespace {

// Turns a failed range read into its wording. DescribeFailure picks an entry by status and fills
// four texts in a fixed order: box text, box caption, English sentence, Japanese sentence. The
// first two stay empty for statuses without a fixed box text, such as a reversed range. The small
// helpers build the variable parts of the English sentence: file size, system reason and memory
// need.
std::string Sized(std::string_view name, uint64_t size) {
  return std::string(name) + " (" + std::to_string(size) + " bytes)";
}

// The system's reason, where it gave one.
std::string Because(const std::error_code& reason) { return reason ? ": " + reason.message() : std::string(); }

// Rounds up, so the need is not understated: 1 byte gives 1 MiB, and 1048577 bytes give 2 MiB.
std::string MiB(uint64_t bytes) { return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MiB"; }

}  // namespace

RangeMessage DescribeFailure(const RangeFailure& failure, std::string_view name) {
  switch (failure.status) {
    case RangeStatus::RANGE_OK: break;
    case RangeStatus::RANGE_REVERSED:
      return {{}, {}, "reversed range: END is below START", "範囲が逆です: 終了オフセットが開始オフセットより小さい"};
    case RangeStatus::RANGE_OPEN_FAILED:
      // Without a system reason the sentence ends after the name, since Because then adds not even
      // the colon.
      return {kOpenErrorText, kOpenErrorCaption, "cannot open " + std::string(name) + Because(failure.reason),
              "ファイルオープンエラー"};
    case RangeStatus::RANGE_TOO_LARGE:
      // A qwNeeded of 0 means no estimate is known, so no figure is printed.
      return {kTooLargeText, kTooLargeCaption,
              failure.qwNeeded == 0
                  ? "the range is too large for memory"
                  : "the work needs about " + MiB(failure.qwNeeded) + " of memory, more than there is",
              "範囲が大きすぎてメモリに読み込めません"};
    case RangeStatus::RANGE_READ_FAILED:
      return {kReadErrorText, kReadErrorCaption, "cannot read " + std::string(name) + Because(failure.reason),
              "ファイル読み込みエラー"};
    case RangeStatus::RANGE_SHRUNK:
      return {{},
              {},
              "cannot read " + Sized(name, failure.qwSize) + ": it became shorter while it was read",
              "読み込み中にファイルが短くなりました"};
    case RangeStatus::RANGE_PAST_END:
      return {{},
              {},
              "the range runs past the end of " + Sized(name, failure.qwSize) + "; --pad reads zeros there",
              "範囲がファイルの終わりを越えています"};
    case RangeStatus::RANGE_BEFORE_START:
      return {{},
              {},
              "the range starts before the beginning of " + Sized(name, failure.qwSize),
              "範囲がファイルの先頭より前にあります"};
    case RangeStatus::RANGE_PARTIAL:
      return {{},
              {},
              "the range of " + Sized(name, failure.qwSize) +
                  " is no whole number of elements; --pad reads zeros to the next",
              "範囲が要素の整数倍ではありません"};
  }
  // Reached for RANGE_OK, whose break leaves the switch: all four texts are empty.
  return {};
}
