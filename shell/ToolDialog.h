// What the three tools' dialogs share: the common fields, range loading, the log, file selection, CLEAR, refresh, icon.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "BruteForce.h"
#include "CancelKeyPoll.h"
#include "Dialog.h"
#include "ScanHooks.h"
#include "ScanRange.h"

// The bound on the log text, in bytes of UTF-8: a brute-force scan could otherwise log more
// than memory holds. 4 MiB is about 95,000 match lines, far beyond what anyone reads. The
// first display of a full log is what it costs (measured): the Qt view takes about 0.1 s for
// 4 MiB (0.6 s for the 16 MiB of before), Wine's edit control about 3 s (11 s); later commands
// add only their own lines. Only match lines count against the bound: the other lines of a
// command (header, summary, notices, the not-found line) are the command's result and are
// always added.
inline constexpr size_t kLogLimit = size_t{4} << 20;
// Written once, after the last match line kept, when a command's match lines no longer fit.
inline constexpr std::string_view kLogCutNotice = "ログが上限に達したため、以降の一致行は省略しました。\r\n";

class CToolDialog : public CDialog {
 public:
  bool OnInitDialog() override;  // the base transfer, then the window's big and small icon
  void OnPaint() override;
  IconHandle OnQueryDragIcon() override;

 protected:
  CToolDialog(const DialogTemplate& tmpl, CDialogBackend& backend);

  // The prologue of every calculation: all controls into the members, then the range:
  // held whole for brute force (m_bScanAll), streamed for a plain pass. Nothing when the
  // command is to end: a reversed range (silently) or a file that cannot be opened, read
  // or, for brute force, held in memory (after a message box).
  std::optional<ScanRange> LoadRange();
  // After the engine has returned: false when a read of the streamed range failed, after
  // the read-error message box and with the log as it was before the command; the
  // command then ends with no result, as after a failed open.
  bool RangeWasRead(const ScanRange& range);
  // Adds text to the log, whatever its length.
  void AppendLog(std::string_view text);
  // SHIFT, as CCancelKeyPoll reads it.
  bool IsCancelKeyDown();
  // The engines' log sink: every line through AppendLog, except match lines that would take the
  // log past its bound. The first of those, and every later match line of the command, is left
  // out, and kLogCutNotice takes its place; from then on the sink wants no more match lines.
  LogSink& LogOutput() { return m_logOutput; }
  CancelPoll CancelKey();
  // For tests: a smaller bound, and the clock of the SHIFT poll. A test that scripts SHIFT read by
  // read leaves the reads to the polls: a look between polls comes when a phase takes long, so on a
  // slow machine it would take one of the scripted answers.
  void SetLogLimit(size_t nLimit) { m_nLogLimit = nLimit; }
  void SetCancelKeyClock(CCancelKeyPoll::Clock clock) { m_cancelKey.SetClock(std::move(clock)); }
  void SetShiftLookBetweenPolls(bool bLook) { m_bLookBetweenPolls = bLook; }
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
  class CLogOutput : public LogSink {
   public:
    explicit CLogOutput(CToolDialog& dialog) : m_dialog(dialog) {}
    void AppendLine(std::string_view line) override { m_dialog.AppendLog(line); }
    void AppendMatchLines(std::string_view lines) override { m_dialog.AppendMatchLines(lines); }
    bool WantsMatchLines() const override { return !m_dialog.m_bLogCut; }

   private:
    CToolDialog& m_dialog;
  };
  void AppendMatchLines(std::string_view lines);

  CLogOutput m_logOutput{*this};
  CCancelKeyPoll m_cancelKey;
  size_t m_nLogLimit = kLogLimit;
  bool m_bLogCut = false;     // this command's match lines reached the bound
  size_t m_nLogBefore = 0;    // the log's length before this command's lines
  bool m_bShiftSeen = false;  // SHIFT seen between polls, not yet answered by one
  bool m_bLookBetweenPolls = true;
};
