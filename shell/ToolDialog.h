// What the three tools' dialogs share: the common fields, range loading, the log, file selection, CLEAR, refresh, icon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Dialog.h"
#include "RangeBuffer.h"
#include "ScanHooks.h"

// The message boxes that end a calculation before it starts (body, then caption).
inline constexpr std::string_view kOpenErrorText = "ファイルオープンエラー";
inline constexpr std::string_view kOpenErrorCaption = "ファイルを開けません。";
inline constexpr std::string_view kTooLargeText = "メモリ確保エラー";
inline constexpr std::string_view kTooLargeCaption = "計算範囲が大きすぎてメモリに読み込めません。";

class CToolDialog : public CDialog {
 public:
  bool OnInitDialog() override;  // the base transfer, then the window's big and small icon
  void OnPaint() override;
  IconHandle OnQueryDragIcon() override;

 protected:
  CToolDialog(const DialogTemplate& tmpl, CDialogBackend& backend);

  // The prologue of every calculation: all controls into the members, then the range.
  // Nothing when the command is to end: a reversed range (silently) or a file that
  // cannot be opened or held in memory (after a message box).
  std::optional<RangeBuffer> LoadRange();
  // The engines' log sink and cancel poll.
  void AppendLog(std::string_view text);
  bool IsCancelKeyDown();
  LineSink LogSink();
  CancelPoll CancelKey();

  void OnBrowse();
  void OnClear();
  // Every member back into its control: the only way new lines and results appear.
  void RefreshControls();
  void CompletionBeep();

  std::string m_strFilePath;
  std::string m_strStart;
  std::string m_strEnd;
  std::string m_strLog;
  int m_bLogOnMatch = 0;
  int m_bScanAll = 0;
  IconHandle m_hIcon = nullptr;
};
