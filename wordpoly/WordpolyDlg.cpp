// The CRC-16 tool's dialog and its calculation.
#include "WordpolyDlg.h"

#include <array>

#include "Crc16.h"
#include "HexField.h"
#include "WordpolyLayout.h"

using namespace wordpoly;

CWordpolyDlg::CWordpolyDlg(CDialogBackend& backend) : CToolDialog(kWordpolyTemplate, backend) {}

// Binds each control to its member. Each DDV_MaxChars directly follows the DDX_Text of its own
// field, so it checks the text just exchanged; keep the pairs together. The file path and the log
// have no length limit.
void CWordpolyDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, kIdcFilePath, m_strFilePath);
  DDX_Text(pDX, kIdcStart, m_strStart);
  DDV_MaxChars(pDX, m_strStart, 8);
  DDX_Text(pDX, kIdcEnd, m_strEnd);
  DDV_MaxChars(pDX, m_strEnd, 8);
  DDX_Text(pDX, kIdcPolynomial, m_strPolynomial);
  DDV_MaxChars(pDX, m_strPolynomial, 8);
  DDX_Text(pDX, kIdcInitial, m_strInitial);
  DDV_MaxChars(pDX, m_strInitial, 8);
  DDX_Text(pDX, kIdcResult, m_strResult);
  DDV_MaxChars(pDX, m_strResult, 8);
  DDX_Text(pDX, kIdcTarget, m_strTarget);
  DDV_MaxChars(pDX, m_strTarget, 8);
  DDX_Text(pDX, kIdcLog, m_strLog);
  DDX_Check(pDX, kIdcLogOnMatch, m_bLogOnMatch);
  DDX_Check(pDX, kIdcScanAll, m_bScanAll);
}

// OnBrowse and OnClear are inherited from CToolDialog; only OnCalculate is defined here.
bool CWordpolyDlg::OnCmdMsg(int nId, int nCode) {
  static constexpr std::array<CommandMapEntry<CWordpolyDlg>, 3> kMessageMap = {{
      {kBnClicked, kIdcBrowse, &CWordpolyDlg::OnBrowse},
      {kBnClicked, kIdcCalculate, &CWordpolyDlg::OnCalculate},
      {kBnClicked, kIdcClear, &CWordpolyDlg::OnClear},
  }};
  return DispatchCommand<CWordpolyDlg>(*this, kMessageMap, nId, nCode);
}

void CWordpolyDlg::OnCalculate() {
  std::optional<ScanRange> range = LoadRange();
  if (!range) {
    return;
  }
  // Higher digits are dropped: the register and the target are 16 bits.
  const auto target = static_cast<uint16_t>(ParseHexField(m_strTarget));
  const auto initial = static_cast<uint16_t>(ParseHexField(m_strInitial));
  const std::optional<uint16_t> reg =
      ScanCrc16Range(*range, initial, target, m_bLogOnMatch == 1, CancelKey(), LogOutput(), BruteForce());
  // Tested before reg, so a failed read ends here and is not reported as too large. The early
  // returns leave m_strResult as it was.
  if (!RangeWasRead(*range)) {
    return;
  }
  // Releases what the range holds now instead of at return, so it is not kept during ShowTooLarge
  // or the refresh and beep. reg is a separate value and stays valid.
  range.reset();
  if (!reg) {
    ShowTooLarge();
    return;
  }
  m_strResult = FormatCrc16Result(*reg);
  RefreshControls();
  CompletionBeep();
}
