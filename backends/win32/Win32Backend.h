// The dialog layer's window side on Win32: one modal dialog from the program's template resource.
#pragma once

#include <windows.h>
#include <commdlg.h>

// The platform's A/W name macros would rename the interface's operations in this class.
#undef GetOpenFileName
#undef LoadIcon
#undef MessageBox

#include <string>

#include "DialogBackend.h"

class CWin32Backend final : public CDialogBackend {
 public:
  // hInstance: the module holding the dialog template, icon and the rest of the resources.
  explicit CWin32Backend(HINSTANCE hInstance);

  // Runs DialogBoxParamW on the resource tmpl.nId of the module; the layout itself is
  // compiled into that resource from the same tmpl.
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

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  INT_PTR OnInitDialog();
  INT_PTR OnCommand(WPARAM wParam);
  INT_PTR OnPaint();
  INT_PTR OnQueryDragIcon();

  HINSTANCE m_hInstance;
  HWND m_hwnd = nullptr;
  IDialogEvents* m_pEvents = nullptr;
  // Set by the paint operations during OnPaint: whether this WM_PAINT was painted here
  // (TRUE to the dialog manager) or is left to the dialog's ordinary painting (FALSE).
  bool m_bPainted = false;
  // The file dialog's name buffer; it lives as long as the program, as the tools expect.
  std::wstring m_strFileBuffer;
};
