// The Qt 6 Widgets backend of the dialog layer: one modal tool window and the system's dialogs.
#pragma once

#include <QIcon>
#include <optional>

#include "DialogBackend.h"

class CQtDialogWindow;
class QEventLoop;
class QWidget;

// Needs a QApplication for its whole life.
class CQtBackend final : public CDialogBackend {
 public:
  int RunModal(const DialogTemplate& tmpl, IDialogEvents& events) override;
  void EndDialog(int nResult) override;

  std::string GetItemText(int nId) override;
  void SetItemText(int nId, std::string_view text) override;
  void AppendItemText(int nId, std::string_view text) override;
  bool IsItemTextModified(int nId) override;
  size_t GetItemTextLength(int nId) override;
  bool GetItemCheck(int nId) override;
  void SetItemCheck(int nId, bool bChecked) override;
  void LimitItemText(int nId, int nMaxChars) override;

  // Only the type the tools use, MB_OK: one OK button, no icon; returns IDOK.
  int MessageBox(std::string_view text, std::string_view caption, unsigned nType) override;
  void MessageBeep(unsigned nType) override;
  bool IsShiftKeyDown() override;
  std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override;

  IconHandle LoadIcon(int nResourceId) override;
  void SetIcon(IconHandle hIcon, bool bBigIcon) override;

  bool IsIconic() override;
  void DefaultPaint() override;
  void PaintMinimisedIcon(IconHandle hIcon, int x, int y) override;
  PixelSize GetClientSize() override;
  PixelSize GetIconSize() override;

  // The window and its controls while RunModal runs, for tests and screenshots; null otherwise.
  QWidget* Window() const;
  QWidget* Control(int nId) const;

 private:
  CQtDialogWindow* m_pWindow = nullptr;
  QEventLoop* m_pLoop = nullptr;
  std::optional<int> m_nEndResult;
  QIcon m_icon;  // icon group 128, once loaded
};
