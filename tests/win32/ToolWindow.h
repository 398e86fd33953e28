// A running tool program, worked from outside through window messages as a user's input would.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

class CToolWindow {
 public:
  // Starts exePath and waits (polling, generous timeout) for its dialog captioned caption.
  CToolWindow(const std::wstring& exePath, std::string_view caption);
  ~CToolWindow();
  CToolWindow(const CToolWindow&) = delete;
  CToolWindow& operator=(const CToolWindow&) = delete;

  bool Found() const { return m_hDialog != nullptr; }

  std::string Text(int nId) const;
  // The text once it equals expected, or the last text read before the timeout: for
  // effects of queued input, which a direct read could overtake.
  std::string WaitForText(int nId, std::string_view expected) const;
  // Sets an edit's text by WM_SETTEXT alone, as automation tools and screen readers do: the
  // edit's modify flag is cleared, and its limit does not apply.
  void SetText(int nId, std::string_view text) const;
  // Replaces an edit's text as typing over all of it does: all selected, then each character
  // as WM_CHAR (Backspace for an empty text). The edit counts as changed, its limit applies.
  void Type(int nId, std::string_view text) const;
  // A click that returns when its handler has finished, or after the timeout (a message box
  // the handler did not expect).
  void Click(int nId) const;
  // A click whose handler shows a message box: queued, so it returns at once.
  void PostClick(int nId) const;
  bool IsChecked(int nId) const;
  LRESULT TextLimit(int nId) const;
  // A key pressed while control nId has the focus, as the dialog's own loop receives it.
  void PressKey(int nId, WPARAM vk) const;
  void PostToDialog(UINT uMsg, WPARAM wParam, LPARAM lParam) const;

  // The message box the dialog owns, once it has appeared (nullptr after the timeout), or
  // at once (nullptr when it has none).
  HWND WaitForMessageBox() const;
  HWND FindMessageBox() const { return FindOwnWindow({}, m_hDialog); }
  // Whether the program ended within the timeout.
  bool WaitForExit() const;

 private:
  HWND Item(int nId) const { return GetDlgItem(m_hDialog, nId); }
  HWND FindOwnWindow(std::wstring_view caption, HWND hOwner) const;

  PROCESS_INFORMATION m_process{};
  HWND m_hDialog = nullptr;
};

// The text of any window, by WM_GETTEXT, in UTF-8.
std::string WindowText(HWND hwnd);
