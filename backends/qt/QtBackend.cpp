// The Qt 6 Widgets backend: control texts and states, the modal loop, message box, file dialog, icon and painting.
#include "QtBackend.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>

#include "EditLimit.h"
#include "QtDialogWindow.h"
#include "QtText.h"
#include "ToolIds.h"
#include "WindowStyles.h"

namespace {
constexpr auto kIconResource = ":/tools/ToolIcon.ico";

// "*.*" matches every name on Windows, also names without a dot; "*" does so here.
QString NameFilterOf(const FileFilter& filter) {
  QStringList patterns = FromUtf8(filter.pattern).split(u';', Qt::SkipEmptyParts);
  for (QString& pattern : patterns) {
    if (pattern == u"*.*") pattern = QStringLiteral("*");
  }
  return FromUtf8(filter.name) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}
}  // namespace

int CQtBackend::RunModal(const DialogTemplate& tmpl, IDialogEvents& events) {
  CQtDialogWindow window(tmpl, events);
  QEventLoop loop;
  m_pWindow = &window;
  m_pLoop = &loop;
  m_nEndResult.reset();
  if (events.OnInitDialog()) window.FocusFirstTabStop();
  if (!m_nEndResult) {  // EndDialog may already have come from OnInitDialog
    window.show();
    window.activateWindow();
    loop.exec(QEventLoop::DialogExec);
  }
  m_pWindow = nullptr;
  m_pLoop = nullptr;
  // A loop ended from outside (the application quitting) ends the dialog as Cancel would.
  return m_nEndResult.value_or(kIdCancel);
}

void CQtBackend::EndDialog(int nResult) {
  m_nEndResult = nResult;
  if (m_pWindow) m_pWindow->hide();
  if (m_pLoop) m_pLoop->exit();
}

std::string CQtBackend::GetItemText(int nId) {
  QWidget* control = Control(nId);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setModified(false);
    return ToUtf8(edit->text());
  }
  // The layer's log text has Windows line ends; the view has lines.
  if (auto* log = qobject_cast<QPlainTextEdit*>(control)) {
    log->document()->setModified(false);
    return ToUtf8(log->toPlainText().replace(u'\n', QStringLiteral("\r\n")));
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return ToUtf8(button->text());
  if (auto* label = qobject_cast<QLabel*>(control)) return ToUtf8(label->text());
  if (auto* group = qobject_cast<QGroupBox*>(control)) return ToUtf8(group->title());
  return {};
}

void CQtBackend::SetItemText(int nId, std::string_view text) {
  QWidget* control = Control(nId);
  if (auto* log = qobject_cast<QPlainTextEdit*>(control)) {
    log->setPlainText(LinesFromUtf8(text));
    log->document()->setModified(false);
    return;
  }
  const QString value = FromUtf8(text);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    // A program's text is not held to the user's limit; Windows shows it from its start.
    const QValidator* limit = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(value);
    edit->setValidator(limit);
    edit->setCursorPosition(0);
    edit->setModified(false);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(value);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(value);
  }
}

void CQtBackend::AppendItemText(int nId, std::string_view text) {
  QWidget* control = Control(nId);
  if (auto* log = qobject_cast<QPlainTextEdit*>(control)) {
    // A QPlainTextEdit lays out only the blocks it shows, so the cost is that of the lines added.
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    end.insertText(LinesFromUtf8(text));
    log->document()->setModified(false);
    log->moveCursor(QTextCursor::Start);  // where setPlainText, as WM_SETTEXT, leaves the caret and the view
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    SetItemText(nId, ToUtf8(edit->text()) + std::string(text));
  }
}

bool CQtBackend::IsItemTextModified(int nId) {
  QWidget* control = Control(nId);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->isModified();
  if (auto* log = qobject_cast<QPlainTextEdit*>(control)) return log->document()->isModified();
  return false;
}

size_t CQtBackend::GetItemTextLength(int nId) {
  QWidget* control = Control(nId);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return static_cast<size_t>(edit->text().size());
  // The document keeps its count; toPlainText would build the whole text.
  if (auto* log = qobject_cast<QPlainTextEdit*>(control)) return static_cast<size_t>(log->document()->characterCount());
  return 0;
}

bool CQtBackend::GetItemCheck(int nId) {
  auto* box = qobject_cast<QCheckBox*>(Control(nId));
  return box && box->isChecked();
}

void CQtBackend::SetItemCheck(int nId, bool bChecked) {
  if (auto* box = qobject_cast<QCheckBox*>(Control(nId))) box->setChecked(bChecked);
}

void CQtBackend::LimitItemText(int nId, int nMaxChars) {
  // The templates limit single-line edits only.
  auto* edit = qobject_cast<QLineEdit*>(Control(nId));
  if (!edit) return;
  delete edit->validator();
  edit->setValidator(new CEditLimit(*edit, nMaxChars));
}

int CQtBackend::MessageBox(std::string_view text, std::string_view caption, unsigned) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok, m_pWindow);
  box.setTextFormat(Qt::PlainText);  // a path in the text is no markup
  box.exec();
  return kIdOk;
}

void CQtBackend::MessageBeep(unsigned) { QApplication::beep(); }

bool CQtBackend::IsShiftKeyDown() {
  // The keyboard's state now, not the state of the last event handled.
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

std::optional<std::string> CQtBackend::GetOpenFileName(const OpenFileRequest& request) {
  QFileDialog dialog(m_pWindow);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.dwFlags & kOfnFileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters;
  for (const FileFilter& filter : request.filters) filters << NameFilterOf(filter);
  dialog.setNameFilters(filters);
  dialog.setOption(QFileDialog::HideNameFilterDetails);  // shows "All Files(*.*)" as Windows does
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QFileInfo chosen(dialog.selectedFiles().first());
  const QString fullPath = chosen.absoluteFilePath();
  // Windows' dialog fails when the path does not fit the caller's buffer, counted in
  // UTF-16 units as there (not in bytes: a Japanese name takes three bytes a character).
  if (static_cast<size_t>(fullPath.size()) + 1 > request.nMaxFile) return std::nullopt;
  // Without OFN_NOCHANGEDIR the Windows dialog makes the file's folder the current one.
  QDir::setCurrent(chosen.absolutePath());
  return QFile::encodeName(fullPath).toStdString();
}

IconHandle CQtBackend::LoadIcon(int nResourceId) {
  if (nResourceId != kIdrMainIcon || !QFile::exists(QString::fromLatin1(kIconResource))) return nullptr;
  if (m_icon.isNull()) m_icon = QIcon(QString::fromLatin1(kIconResource));
  return &m_icon;
}

void CQtBackend::SetIcon(IconHandle hIcon, bool) {
  // A Qt window has one icon in all its sizes; the tools give one icon for both.
  if (m_pWindow && hIcon) m_pWindow->setWindowIcon(*static_cast<const QIcon*>(hIcon));
}

bool CQtBackend::IsIconic() { return m_pWindow && m_pWindow->isMinimized(); }

void CQtBackend::DefaultPaint() {
  if (m_pWindow) m_pWindow->DefaultPaint();
}

void CQtBackend::PaintMinimisedIcon(IconHandle hIcon, int x, int y) {
  if (!m_pWindow || !hIcon) return;
  const PixelSize size = GetIconSize();
  m_pWindow->PaintIcon(*static_cast<const QIcon*>(hIcon), QRect(x, y, size.cx, size.cy));
}

PixelSize CQtBackend::GetClientSize() {
  if (!m_pWindow) return {};
  return {m_pWindow->width(), m_pWindow->height()};
}

PixelSize CQtBackend::GetIconSize() {
  const int nSize = QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
  return {nSize, nSize};
}

QWidget* CQtBackend::Window() const { return m_pWindow; }

QWidget* CQtBackend::Control(int nId) const { return m_pWindow ? m_pWindow->Control(nId) : nullptr; }
