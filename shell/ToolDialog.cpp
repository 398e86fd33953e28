// The behaviour the three tools' dialogs share.
#include "ToolDialog.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ToolIds.h"

namespace {
constexpr std::array kAllFiles = {FileFilter{"All Files(*.*)", "*.*"}};
constexpr size_t kMaxPath = 260;
}  // namespace

CToolDialog::CToolDialog(const DialogTemplate& tmpl, CDialogBackend& backend)
    : CDialog(tmpl, backend), m_hIcon(backend.LoadIcon(kIdrMainIcon)), m_cancelKey(backend) {}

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

std::optional<ScanRange> CToolDialog::LoadRange() {
  UpdateData(true);
  m_bLogCut = false;
  m_cancelKey.Restart();
  m_nLogBefore = m_strLog.size();
  ScanRange range;
  const RangeStatus status = OpenScanRange(m_strFilePath, m_strStart, m_strEnd, m_bScanAll == 1, range);
  if (status == RangeStatus::RANGE_OK) return range;
  // A reversed range ends the command silently; every other refusal has its box.
  if (status != RangeStatus::RANGE_REVERSED) {
    const RangeMessage message = DescribeFailure({status, {}, 0, 0}, m_strFilePath);
    MessageBox(message.strBoxText, message.strBoxCaption, kMbOk);
  }
  return std::nullopt;
}

bool CToolDialog::RangeWasRead(const ScanRange& range) {
  if (!range.ReadFailed()) return true;
  m_strLog.resize(m_nLogBefore);
  MessageBox(kReadErrorText, kReadErrorCaption, kMbOk);
  return false;
}

void CToolDialog::ShowTooLarge() { MessageBox(kTooLargeText, kTooLargeCaption, kMbOk); }

void CToolDialog::AppendLog(std::string_view text) { m_strLog += text; }

void CToolDialog::AppendMatchLines(std::string_view lines) {
  if (m_bLogCut) {
    return;
  }
  // The whole lines that fit; a batch of lines may end part of the way through.
  size_t nFits = 0;
  for (size_t end; (end = lines.find('\n', nFits)) != std::string_view::npos; nFits = end + 1) {
    if (m_strLog.size() + end + 1 > m_nLogLimit) {
      m_bLogCut = true;
      break;
    }
  }
  m_strLog += lines.substr(0, nFits);
  if (m_bLogCut) {
    m_strLog += kLogCutNotice;
  }
}

bool CToolDialog::IsCancelKeyDown() { return std::exchange(m_bShiftSeen, false) || m_cancelKey.IsKeyDown(); }

CancelPoll CToolDialog::CancelKey() {
  return [this] { return IsCancelKeyDown(); };
}

BruteForceSetup CToolDialog::BruteForce() {
  m_bShiftSeen = false;
  BruteForceSetup setup;
  if (!m_bLookBetweenPolls) return setup;
  setup.fnInterrupt = [this](double) {
    m_bShiftSeen = m_bShiftSeen || Backend().IsShiftKeyDown();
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
