// The sum tool's dialog and its sum commands.
#include "FoldscanDlg.h"

#include <array>

#include "FoldscanLayout.h"
#include "HexField.h"

using namespace foldscan;

// Binds the window's controls to the dialog's fields and turns its buttons into scans. OnCmdMsg
// looks a click up in its table, and the three sum handlers pass their operation to RunSumCommand,
// which loads the range, logs a header, runs the scan and reports how it ended.
CFoldscanDlg::CFoldscanDlg(CDialogBackend& backend) : CToolDialog(kFoldscanTemplate, backend) {}

void CFoldscanDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, kIdcFilePath, m_strFilePath);
  DDX_Text(pDX, kIdcLog, m_strLog);
  DDX_Text(pDX, kIdcStart, m_strStart);
  // Eight hex digits fill 32 bits, the width the target and initial value are parsed to. Each
  // check follows the exchange of its own field, so it sees the text just read.
  DDV_MaxChars(pDX, m_strStart, 8);
  DDX_Text(pDX, kIdcEnd, m_strEnd);
  DDV_MaxChars(pDX, m_strEnd, 8);
  DDX_Text(pDX, kIdcTarget, m_strTarget);
  DDV_MaxChars(pDX, m_strTarget, 8);
  DDX_Text(pDX, kIdcInitial, m_strInitial);
  DDV_MaxChars(pDX, m_strInitial, 8);
  DDX_Check(pDX, kIdcLogOnMatch, m_bLogOnMatch);
  DDX_Check(pDX, kIdcScanAll, m_bScanAll);
}

bool CFoldscanDlg::OnCmdMsg(int nId, int nCode) {
  static constexpr std::array<CommandMapEntry<CFoldscanDlg>, 5> kMessageMap = {{
      {kBnClicked, kIdcBrowse, &CFoldscanDlg::OnBrowse},
      {kBnClicked, kIdcClear, &CFoldscanDlg::OnClear},
      {kBnClicked, kIdcAdd, &CFoldscanDlg::OnAdd},
      {kBnClicked, kIdcSubtract, &CFoldscanDlg::OnSubtract},
      {kBnClicked, kIdcXor, &CFoldscanDlg::OnXor},
  }};
  return DispatchCommand<CFoldscanDlg>(*this, kMessageMap, nId, nCode);
}

void CFoldscanDlg::OnAdd() { RunSumCommand(SumOperation::Add); }
void CFoldscanDlg::OnSubtract() { RunSumCommand(SumOperation::Subtract); }
void CFoldscanDlg::OnXor() { RunSumCommand(SumOperation::Xor); }

void CFoldscanDlg::RunSumCommand(SumOperation operation) {
  std::optional<ScanRange> range = LoadRange();
  if (!range) {
    return;
  }
  const uint32_t target = ParseHexField(m_strTarget);
  AppendLog(SumHeaderLine(operation));
  const uint32_t initial = ParseHexField(m_strInitial);
  const ScanStatus status =
      RunSumScanRange(*range, operation, initial, target, m_bLogOnMatch == 1, CancelKey(), LogOutput(), BruteForce());
  // Asked after the scan and before the reset below, since it needs the range object. If the range
  // was not read, the command ends here, without the too-large notice or the beep.
  if (!RangeWasRead(*range)) {
    return;
  }
  // The range is released before the closing notice or beep, so nothing below may use it.
  range.reset();
  if (status == ScanStatus::SCAN_TOO_LARGE) {
    ShowTooLarge();
    return;
  }
  CompletionBeep();
  RefreshControls();
}
