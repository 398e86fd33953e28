// The window side of a dialog: what a backend (Win32, Qt, in-memory) supplies to the dialog layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "DialogTemplate.h"

// A backend's own icon object; the layer only hands it back. Null when none.
using IconHandle = const void*;

struct PixelSize {
  int cx = 0;
  int cy = 0;
};

// One entry of a file dialog's type list, as in "All Files(*.*)" / "*.*".
struct FileFilter {
  std::string_view name;
  std::string_view pattern;
};

// Open-file flags with Windows' values.
inline constexpr uint32_t kOfnHideReadOnly = 0x00000004;
inline constexpr uint32_t kOfnFileMustExist = 0x00001000;
inline constexpr uint32_t kOfnExplorer = 0x00080000;

struct OpenFileRequest {
  std::span<const FileFilter> filters;
  uint32_t dwFlags = 0;  // kOfn* values
  size_t nMaxFile = 0;   // room for the full path, in characters, terminator included
};

// What the layer's dialog answers to; the backend calls these from its modal loop,
// always on the dialog's one thread, one at a time, each to its end.
class IDialogEvents {
 public:
  // The window and its controls exist and are not yet shown. Returning true lets
  // the focus go to the first control that takes it (the browse button).
  virtual bool OnInitDialog() = 0;
  // A command: a button click (nCode kBnClicked, nId the button), or kIdOk when Enter
  // is pressed outside a push button and the log view, or kIdCancel for Escape, the
  // close box or the system menu's close. Returns whether a handler took it.
  virtual bool OnCommand(int nId, int nCode) = 0;
  // The window needs painting (WM_PAINT).
  virtual void OnPaint() = 0;
  // The icon to show while the user drags the minimised window.
  virtual IconHandle OnQueryDragIcon() = 0;

 protected:
  ~IDialogEvents() = default;
};

// One backend object serves one program and its one modal dialog. Texts are UTF-8.
// Control ids are those of the DialogTemplate given to RunModal.
class CDialogBackend {
 public:
  virtual ~CDialogBackend() = default;

  // Builds the window from tmpl, calls events.OnInitDialog() before it is first
  // shown, then delivers events until EndDialog is called; returns EndDialog's result.
  virtual int RunModal(const DialogTemplate& tmpl, IDialogEvents& events) = 0;
  virtual void EndDialog(int nResult) = 0;

  // Control contents (WM_GETTEXT / WM_SETTEXT, BM_GETCHECK / BM_SETCHECK).
  // SetItemText is not held to a text limit, as WM_SETTEXT is not.
  virtual std::string GetItemText(int nId) = 0;
  virtual void SetItemText(int nId, std::string_view text) = 0;
  // An edit's text then ends with text, as after SetItemText with the whole; only text is
  // written (EM_REPLACESEL at the end, with the limit out of the way), so its cost does not
  // grow with what the edit holds.
  virtual void AppendItemText(int nId, std::string_view text) = 0;
  // EM_GETMODIFY: whether the user has changed an edit's text since GetItemText,
  // SetItemText or AppendItemText last read or wrote it. Another program's WM_SETTEXT
  // (automation, a screen reader) replaces the text and clears the flag: a clear flag does
  // not say that the text is the one last read or written.
  virtual bool IsItemTextModified(int nId) = 0;
  // WM_GETTEXTLENGTH: the length of an edit's text in the backend's own units (UTF-16 units
  // for Win32, the document's characters for Qt's log view), found without copying the text:
  // as cheap for megabytes as for nothing.
  virtual size_t GetItemTextLength(int nId) = 0;
  virtual bool GetItemCheck(int nId) = 0;
  virtual void SetItemCheck(int nId, bool bChecked) = 0;
  // EM_LIMITTEXT: from now on the user can type or paste at most nMaxChars characters.
  virtual void LimitItemText(int nId, int nMaxChars) = 0;

  // A modal message box owned by the dialog; returns when the user closes it.
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned nType) = 0;
  virtual void MessageBeep(unsigned nType) = 0;
  // Whether a SHIFT key is down at the moment of the call (or, as Windows reports
  // it, was pressed since the previous call), independent of the message queue.
  virtual bool IsShiftKeyDown() = 0;
  // The system's file-open dialog, opened with no name filled in. The full path of
  // the chosen file, or nothing when the user cancelled or the dialog failed.
  virtual std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) = 0;

  // Icon group nResourceId of the program; SetIcon makes it the window's big or small icon.
  virtual IconHandle LoadIcon(int nResourceId) = 0;
  virtual void SetIcon(IconHandle hIcon, bool bBigIcon) = 0;

  // Painting. DefaultPaint is the window's ordinary painting of the current WM_PAINT.
  // PaintMinimisedIcon opens a paint context, has the background under the icon
  // erased (WM_ICONERASEBKGND), draws hIcon at (x, y) and closes the context.
  virtual bool IsIconic() = 0;
  virtual void DefaultPaint() = 0;
  virtual void PaintMinimisedIcon(IconHandle hIcon, int x, int y) = 0;
  virtual PixelSize GetClientSize() = 0;
  virtual PixelSize GetIconSize() = 0;  // SM_CXICON, SM_CYICON
};
