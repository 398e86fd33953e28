// A backend without windows for tests: controls held as text and check state, scripted user answers, a journal.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DialogBackend.h"

class CMemoryBackend : public CDialogBackend {
 public:
  struct Control {
    ControlKind kind;
    uint32_t dwStyle;
    std::string text;
    bool bChecked = false;
    size_t nLimit = kDefaultLimit;
    bool bModified = false;  // typed into since the dialog last read or wrote the text
  };
  struct MessageBoxCall {
    std::string text;
    std::string caption;
    unsigned nType;
  };

  // An edit control's limit before EM_LIMITTEXT, in characters.
  static constexpr size_t kDefaultLimit = 30000;

  // What RunModal does once the window exists: the user's actions. Without one,
  // RunModal returns as soon as the dialog is initialised.
  std::function<void(CMemoryBackend&)> m_script;

  // Creates the controls and initialises the dialog, as RunModal does before its loop.
  void Create(const DialogTemplate& tmpl, IDialogEvents& events);

  // The user's actions. Type replaces a field's text as typing after selecting all
  // does: read-only fields refuse it, a limited field takes only what fits.
  // TypeAtEnd adds text after what the field holds.
  void Type(int nId, std::string_view text);
  void TypeAtEnd(int nId, std::string_view text);
  // Another program's WM_SETTEXT (an automation tool, a screen reader): the text is replaced
  // whatever the field's limit or style, and the modify flag is cleared, as Windows does.
  void SetTextFromOutside(int nId, std::string_view text);
  // A click: a check box toggles, then the dialog hears BN_CLICKED.
  void Click(int nId);
  // Enter with the focus on nId: clicks a push button, breaks the line in a
  // multi-line edit that wants returns, otherwise is the dialog's OK command.
  void PressEnter(int nId);
  void PressEscape();
  void Paint();

  // Scripted answers: file dialog answers in turn (nothing: cancelled), and the
  // SHIFT key state at each poll in turn (false once the list runs out).
  std::deque<std::optional<std::string>> m_fileAnswers;
  std::deque<bool> m_shiftPolls;

  // What the dialog did.
  const Control& Item(int nId) const;
  std::string Text(int nId) const { return Item(nId).text; }
  bool Checked(int nId) const { return Item(nId).bChecked; }
  std::optional<int> m_endResult;
  std::vector<MessageBoxCall> m_messageBoxes;
  std::vector<OpenFileRequest> m_fileRequests;
  int m_nShiftPolls = 0;
  // Every call that changes what the user sees, in order: "settext <id>", "append <id>",
  // "setcheck <id>", "limit <id> <n>", "beep <type>", "msgbox", "icon big|small",
  // "paint default", "paint icon <x> <y>".
  std::vector<std::string> m_journal;

  // Window state for painting.
  bool m_bIconic = false;
  PixelSize m_clientSize{500, 400};
  PixelSize m_iconSize{32, 32};

  // CDialogBackend
  int RunModal(const DialogTemplate& tmpl, IDialogEvents& events) override;
  void EndDialog(int nResult) override;
  std::string GetItemText(int nId) override;
  void SetItemText(int nId, std::string_view text) override;
  void AppendItemText(int nId, std::string_view text) override;
  bool IsItemTextModified(int nId) override;
  size_t GetItemTextLength(int nId) override;  // in bytes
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
  Control& MutableItem(int nId);
  IDialogEvents& Events();

  std::map<int, Control> m_controls;
  IDialogEvents* m_pEvents = nullptr;
  int m_nIcon = 0;  // what the icon handles point at
};
