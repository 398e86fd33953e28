// The behaviour the three tools' dialogs share.
#include "ToolDialog.h"

#include <array>
#include <utility>

#include "ControlStyles.h"
#include "ReadRange.h"

namespace {
constexpr std::array kAllFiles = {FileFilter{"All Files(*.*)", "*.*"}};
constexpr size_t kMaxPath = 260;
}  // namespace

CToolDialog::CToolDialog(const DialogTemplate& tmpl, CDialogBackend& backend)
    : CDialog(tmpl, backend), m_hIcon(backend.LoadIcon(kIdrMainIcon)) {}

bool CToolDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  Backend().SetIcon(m_hIcon, true);
  Backend().SetIcon(m_hIcon, false);
  return true;
}

void CToolDialog::OnPaint() {
  CDialogBackend& backend = Backend();
  if (!backend.IsIconic()) {
    backend.DefaultPaint();
    return;
  }
  // Half the spare room on each side; the odd pixel goes to the left and top.
  const PixelSize client = backend.GetClientSize();
  const PixelSize icon = backend.GetIconSize();
  backend.PaintMinimisedIcon(m_hIcon, (client.cx - icon.cx + 1) / 2, (client.cy - icon.cy + 1) / 2);
}

IconHandle CToolDialog::OnQueryDragIcon() { return m_hIcon; }

std::optional<RangeBuffer> CToolDialog::LoadRange() {
  UpdateData(true);
  m_bLogCut = false;
  RangeBuffer range;
  switch (ReadRange(m_strFilePath, m_strStart, m_strEnd, range)) {
    case RangeStatus::RANGE_OK:
      return range;
    case RangeStatus::RANGE_REVERSED:
      break;
    case RangeStatus::RANGE_OPEN_FAILED:
      MessageBox(kOpenErrorText, kOpenErrorCaption, kMbOk);
      break;
    case RangeStatus::RANGE_TOO_LARGE:
      ShowTooLarge();
      break;
  }
  return std::nullopt;
}

void CToolDialog::ShowTooLarge() { MessageBox(kTooLargeText, kTooLargeCaption, kMbOk); }

void CToolDialog::AppendLog(std::string_view text) {
  if (!m_bLogCut && m_strLog.size() + text.size() > m_nLogLimit) {
    m_bLogCut = true;
  }
  if (!m_bLogCut) {
    m_strLog += text;
  }
}

bool CToolDialog::IsCancelKeyDown() {
  return m_bLogCut || std::exchange(m_bShiftSeen, false) || Backend().IsShiftKeyDown();
}

void CToolDialog::AppendLogCutNotice() {
  if (m_bLogCut) {
    m_strLog += kLogCutNotice;
  }
}

CancelPoll CToolDialog::CancelKey() {
  return [this] { return IsCancelKeyDown(); };
}

BruteForceSetup CToolDialog::BruteForce() {
  m_bShiftSeen = false;
  BruteForceSetup setup;
  setup.fnInterrupt = [this](double) {
    m_bShiftSeen = m_bShiftSeen || m_bLogCut || Backend().IsShiftKeyDown();
    return m_bShiftSeen;
  };
  return setup;
}

void CToolDialog::OnBrowse() {
  // The other fields are not read first: the refresh shows their last transferred values.
  const OpenFileRequest request{kAllFiles, kOfnExplorer | kOfnFileMustExist | kOfnHideReadOnly, kMaxPath};
  if (std::optional<std::string> path = Backend().GetOpenFileName(request)) {
    m_strFilePath = std::move(*path);
    RefreshControls();
  }
}

void CToolDialog::OnClear() {
  UpdateData(true);
  m_strLog.clear();
  RefreshControls();
}

void CToolDialog::RefreshControls() { CDialog::OnInitDialog(); }

void CToolDialog::CompletionBeep() { Backend().MessageBeep(kBeepOk); }
