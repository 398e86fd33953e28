// The CRC-32 tool's dialog, its calculation and the four offset-stepping buttons.
#include "QuadpolyDlg.h"

#include <array>

#include "Crc32.h"
#include "HexField.h"
#include "HexFormat.h"
#include "QuadpolyLayout.h"

using namespace quadpoly;

// Calculates the CRC-32 of a file's offset range and shows it in the result field. Control text
// reaches the members through DoDataExchange, and OnCmdMsg routes button clicks to handlers. The
// offset buttons go through StepOffset, which ends in OnCalculate, so each step also recalculates.
CQuadpolyDlg::CQuadpolyDlg(CDialogBackend& backend) : CToolDialog(kQuadpolyTemplate, backend) {}

void CQuadpolyDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, kIdcFilePath, m_strFilePath);
  DDX_Text(pDX, kIdcStart, m_strStart);
  DDV_MaxChars(pDX, m_strStart, 8);
  DDX_Text(pDX, kIdcEnd, m_strEnd);
  DDV_MaxChars(pDX, m_strEnd, 8);
  DDX_Text(pDX, kIdcResult, m_strResult);
  DDX_Check(pDX, kIdcLogOnMatch, m_bLogOnMatch);
  DDX_Text(pDX, kIdcTarget, m_strTarget);
  DDX_Check(pDX, kIdcScanAll, m_bScanAll);
  DDX_Text(pDX, kIdcLog, m_strLog);
}

bool CQuadpolyDlg::OnCmdMsg(int nId, int nCode) {
  static constexpr std::array<CommandMapEntry<CQuadpolyDlg>, 7> kMessageMap = {{
      {kBnClicked, kIdcBrowse, &CQuadpolyDlg::OnBrowse},
      {kBnClicked, kIdcCalculate, &CQuadpolyDlg::OnCalculate},
      {kBnClicked, kIdcStartUp, &CQuadpolyDlg::OnStartUp},
      {kBnClicked, kIdcStartDown, &CQuadpolyDlg::OnStartDown},
      {kBnClicked, kIdcEndUp, &CQuadpolyDlg::OnEndUp},
      {kBnClicked, kIdcEndDown, &CQuadpolyDlg::OnEndDown},
      {kBnClicked, kIdcClear, &CQuadpolyDlg::OnClear},
  }};
  return DispatchCommand<CQuadpolyDlg>(*this, kMessageMap, nId, nCode);
}

void CQuadpolyDlg::OnCalculate() {
  std::optional<ScanRange> range = LoadRange();
  if (!range) {
    return;
  }
  const uint32_t target = ParseHexField(m_strTarget);
  const std::optional<uint32_t> crc =
      ScanCrc32Range(*range, target, m_bLogOnMatch == 1, CancelKey(), LogOutput(), BruteForce());
  // Tested before crc, so a failed read returns with the previous m_strResult untouched.
  if (!RangeWasRead(*range)) {
    return;
  }
  // Ends the range's lifetime here rather than at return, before any message or result is shown.
  range.reset();
  if (!crc) {
    ShowTooLarge();
    return;
  }
  m_strResult = FormatCrc32Result(*crc);
  RefreshControls();
  CompletionBeep();
}

void CQuadpolyDlg::OnStartUp() { StepOffset(m_strStart, 1); }
// Adding UINT32_MAX subtracts one modulo 2^32: 10 becomes F, and 0 wraps to FFFFFFFF.
void CQuadpolyDlg::OnStartDown() { StepOffset(m_strStart, UINT32_MAX); }
void CQuadpolyDlg::OnEndUp() { StepOffset(m_strEnd, 1); }
void CQuadpolyDlg::OnEndDown() { StepOffset(m_strEnd, UINT32_MAX); }

void CQuadpolyDlg::StepOffset(std::string& field, uint32_t delta) {
  // Fetches the typed text first; otherwise the step would start from stale members and the
  // refresh would overwrite the user's edits.
  UpdateData(true);
  field = FormatHex(ParseHexField(field) + delta, 1);
  RefreshControls();
  OnCalculate();
}
