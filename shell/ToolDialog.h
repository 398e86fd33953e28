// What the three tools' dialogs share: the common fields, range loading, the log, file selection, CLEAR, refresh, icon.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "BruteForce.h"
#include "Dialog.h"
#include "RangeBuffer.h"
#include "ScanHooks.h"

// The message boxes that end a calculation before it starts (body, then caption).
inline constexpr std::string_view kOpenErrorText = "ファイルオープンエラー";
inline constexpr std::string_view kOpenErrorCaption = "ファイルを開けません。";
inline constexpr std::string_view kTooLargeText = "メモリ確保エラー";
inline constexpr std::string_view kTooLargeCaption = "計算範囲が大きすぎてメモリに読み込めません。";

// The bound on the log text, in bytes of UTF-8. A brute-force scan could otherwise log
// more than memory holds. 16 MiB is about 350,000 match lines, far beyond what anyone
// reads; the whole log is copied into the view at every refresh, and a full one takes
// the Qt view about 1.3 s (measured), so a larger bound would make every later command slow.
inline constexpr size_t kLogLimit = size_t{16} << 20;
// The line that ends a command whose log reached the bound.
inline constexpr std::string_view kLogCutNotice = "ログが上限に達したため計算を打ち切りました。\r\n";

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
  // The engines' log sink and cancel poll. A line that would take the log past its
  // bound is dropped with every later line of the command, and from then on the
  // cancel poll answers true, so the scan ends as if SHIFT had been pressed.
  void AppendLog(std::string_view text);
  bool IsCancelKeyDown();
  // After the engine has returned: the notice when the log was cut (it may pass the bound).
  void AppendLogCutNotice();
  // A smaller bound, for tests.
  void SetLogLimit(size_t nLimit) { m_nLogLimit = nLimit; }
  LogSink& LogOutput() { return m_logOutput; }
  CancelPoll CancelKey();
  // How the engines run a brute force here: one thread per core, and between polls of a long
  // phase a look at SHIFT; a press seen then is kept for the next poll, which answers true.
  BruteForceSetup BruteForce();
  // A brute force refused for want of memory: the message box of a range too large.
  void ShowTooLarge();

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

 private:
  // Hands every line, match line or not, to AppendLog.
  class CLogOutput : public LogSink {
   public:
    explicit CLogOutput(CToolDialog& dialog) : m_dialog(dialog) {}
    void AppendLine(std::string_view line) override { m_dialog.AppendLog(line); }
    void AppendMatchLines(std::string_view lines) override { m_dialog.AppendLog(lines); }

   private:
    CToolDialog& m_dialog;
  };

  CLogOutput m_logOutput{*this};
  size_t m_nLogLimit = kLogLimit;
  bool m_bLogCut = false;  // this command's log reached the bound
  bool m_bShiftSeen = false;  // SHIFT seen between polls, not yet answered by one
};
