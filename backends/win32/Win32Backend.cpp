// The Win32 backend: a dialog procedure that hands each message to the layer, and the platform calls.
#include "Win32Backend.h"

#include "Utf16.h"

// Runs a modal dialog and translates between its window messages and the layer's events. RunModal
// passes this object as the dialog's creation parameter, DialogProc stores it on the window at
// WM_INITDIALOG, and HandleMessage then routes messages to the IDialogEvents given to RunModal.
// The item operations work on m_hwnd, which holds the window only from WM_INITDIALOG until
// RunModal returns. Text is UTF-8 on the layer's side and UTF-16 on the system's.
CWin32Backend::CWin32Backend(HINSTANCE hInstance) : m_hInstance(hInstance) {}

int CWin32Backend::RunModal(const DialogTemplate& tmpl, IDialogEvents& events) {
  m_pEvents = &events;
  // Returns once the dialog has ended, with the value given to EndDialog, or with -1 when the
  // dialog cannot be created.
  INT_PTR nResult =
      DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(tmpl.nId), nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
  m_pEvents = nullptr;
  m_hwnd = nullptr;
  return static_cast<int>(nResult);
}

// Only marks the dialog as ended: the modal loop closes it after the current handler returns, so
// the rest of that handler still has a window.
void CWin32Backend::EndDialog(int nResult) { ::EndDialog(m_hwnd, nResult); }

INT_PTR CALLBACK CWin32Backend::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CWin32Backend*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (uMsg == WM_INITDIALOG) {
    self = reinterpret_cast<CWin32Backend*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    // Must be set before the message is routed below, since OnInitDialog may already call the item
    // operations.
    self->m_hwnd = hwnd;
  }
  // Messages sent before WM_INITDIALOG (WM_SETFONT among them) find no backend yet.
  return self ? self->HandleMessage(uMsg, wParam, lParam) : FALSE;
}

INT_PTR CWin32Backend::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM) {
  switch (uMsg) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND: return OnCommand(wParam);
    case WM_PAINT: return OnPaint();
    case WM_QUERYDRAGICON: return OnQueryDragIcon();
  }
  // FALSE leaves the message to the dialog manager, which for example turns WM_CLOSE into a
  // WM_COMMAND with IDCANCEL that comes back through OnCommand.
  return FALSE;
}

// TRUE lets the system focus the first control with a tab stop; FALSE keeps the focus the handler
// has set.
INT_PTR CWin32Backend::OnInitDialog() { return m_pEvents->OnInitDialog() ? TRUE : FALSE; }

INT_PTR CWin32Backend::OnCommand(WPARAM wParam) {
  // The low word is the control's id and the high word its notification code, such as BN_CLICKED
  // (0) for a button.
  return m_pEvents->OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
}

INT_PTR CWin32Backend::OnPaint() {
  // Cleared first, so a handler that paints nothing yields FALSE and the dialog manager paints.
  // TRUE without a BeginPaint would leave the region invalid and bring WM_PAINT back at once.
  m_bPainted = false;
  m_pEvents->OnPaint();
  return m_bPainted ? TRUE : FALSE;
}

// One of the few messages whose answer is the dialog procedure's own return value.
INT_PTR CWin32Backend::OnQueryDragIcon() { return reinterpret_cast<INT_PTR>(m_pEvents->OnQueryDragIcon()); }

std::string CWin32Backend::GetItemText(int nId) {
  HWND hItem = GetDlgItem(m_hwnd, nId);
  // The extra character is for the terminator GetWindowTextW writes; the resize then cuts the
  // string to the count actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hItem)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hItem, text.data(), static_cast<int>(text.size()))));
  // Reading clears the modified flag, so IsItemTextModified reports edits made since the last read
  // or write through this class.
  SendMessageW(hItem, EM_SETMODIFY, FALSE, 0);
  return Utf16ToUtf8(text);
}

void CWin32Backend::SetItemText(int nId, std::string_view text) {
  SetDlgItemTextW(m_hwnd, nId, Utf8ToUtf16(text).c_str());
  SendDlgItemMessageW(m_hwnd, nId, EM_SETMODIFY, FALSE, 0);
}

void CWin32Backend::AppendItemText(int nId, std::string_view text) {
  HWND hItem = GetDlgItem(m_hwnd, nId);
  const std::wstring added = Utf8ToUtf16(text);
  const auto nLength = static_cast<WPARAM>(GetWindowTextLengthW(hItem));
  // EM_REPLACESEL is held to the limit on typing, WM_SETTEXT is not: lift it for the insertion.
  const auto nLimit = static_cast<WPARAM>(SendMessageW(hItem, EM_GETLIMITTEXT, 0, 0));
  // With 29990 characters held, 20 to add and a limit of 30000, the limit becomes 30010 until the
  // insertion is done.
  if (nLength + added.size() > nLimit) SendMessageW(hItem, EM_SETLIMITTEXT, nLength + added.size(), 0);
  // An empty selection at the end makes EM_REPLACESEL insert there without replacing anything.
  SendMessageW(hItem, EM_SETSEL, nLength, static_cast<LPARAM>(nLength));
  SendMessageW(hItem, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
  // A limit below the present length does not cut the text; it only stops further typing.
  SendMessageW(hItem, EM_SETLIMITTEXT, nLimit, 0);
  // The caret and the view where WM_SETTEXT leaves them: at the start.
  SendMessageW(hItem, EM_SETSEL, 0, 0);
  SendMessageW(hItem, EM_SCROLLCARET, 0, 0);
  // EM_REPLACESEL sets the modified flag, which would make this insertion look like an edit by the
  // user.
  SendMessageW(hItem, EM_SETMODIFY, FALSE, 0);
}

bool CWin32Backend::IsItemTextModified(int nId) { return SendDlgItemMessageW(m_hwnd, nId, EM_GETMODIFY, 0, 0) != 0; }

// Counts UTF-16 units, not the UTF-8 bytes GetItemText returns: an e with an acute accent is 1
// here and 2 there.
size_t CWin32Backend::GetItemTextLength(int nId) {
  return static_cast<size_t>(GetWindowTextLengthW(GetDlgItem(m_hwnd, nId)));
}

bool CWin32Backend::GetItemCheck(int nId) { return SendDlgItemMessageW(m_hwnd, nId, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_SETCHECK sends no BN_CLICKED, so changing a box here does not run OnCommand.
void CWin32Backend::SetItemCheck(int nId, bool bChecked) {
  SendDlgItemMessageW(m_hwnd, nId, BM_SETCHECK, bChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CWin32Backend::LimitItemText(int nId, int nMaxChars) {
  // Binds typing and pasting only; SetItemText can still store a longer text.
  SendDlgItemMessageW(m_hwnd, nId, EM_LIMITTEXT, static_cast<WPARAM>(nMaxChars), 0);
}

int CWin32Backend::MessageBox(std::string_view text, std::string_view caption, unsigned nType) {
  return MessageBoxW(m_hwnd, Utf8ToUtf16(text).c_str(), Utf8ToUtf16(caption).c_str(), nType);
}

void CWin32Backend::MessageBeep(unsigned nType) { ::MessageBeep(nType); }

bool CWin32Backend::IsShiftKeyDown() { return GetAsyncKeyState(VK_SHIFT) != 0; }

std::optional<std::string> CWin32Backend::GetOpenFileName(const OpenFileRequest& request) {
  // "name\0pattern\0" per entry, the list ended by one more terminator.
  std::wstring filter;
  for (const FileFilter& f : request.filters) {
    filter += Utf8ToUtf16(f.name) + L'\0' + Utf8ToUtf16(f.pattern) + L'\0';
  }
  filter += L'\0';

  // Zero-filled, so the dialog opens without a suggested name. A path too long for the buffer
  // makes the call fail, which the caller sees as nullopt, just like a cancel.
  m_strFileBuffer.assign(request.nMaxFile, L'\0');
  OPENFILENAMEW ofn{};
  // The structure without the fields Windows 2000 added, as the tools have always passed it.
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  ofn.hwndOwner = m_hwnd;
  ofn.hInstance = GetModuleHandleW(nullptr);
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = m_strFileBuffer.data();
  ofn.nMaxFile = static_cast<DWORD>(m_strFileBuffer.size());
  ofn.Flags = request.dwFlags;
  if (!GetOpenFileNameW(&ofn)) return std::nullopt;
  // Going through c_str() ends the name at its terminator and drops the unused rest of the buffer.
  return Utf16ToUtf8(m_strFileBuffer.c_str());
}

IconHandle CWin32Backend::LoadIcon(int nResourceId) { return LoadIconW(m_hInstance, MAKEINTRESOURCEW(nResourceId)); }

void CWin32Backend::SetIcon(IconHandle hIcon, bool bBigIcon) {
  SendMessageW(m_hwnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
               reinterpret_cast<LPARAM>(const_cast<void*>(hIcon)));
}

bool CWin32Backend::IsIconic() { return ::IsIconic(m_hwnd) != FALSE; }

// The dialog manager paints when the dialog procedure answers FALSE to WM_PAINT.
void CWin32Backend::DefaultPaint() { m_bPainted = false; }

void CWin32Backend::PaintMinimisedIcon(IconHandle hIcon, int x, int y) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(m_hwnd, &ps);
  SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  DrawIcon(hdc, x, y, static_cast<HICON>(const_cast<void*>(hIcon)));
  EndPaint(m_hwnd, &ps);
  // BeginPaint has validated the region, so OnPaint must answer TRUE to keep the dialog manager
  // from painting as well.
  m_bPainted = true;
}

PixelSize CWin32Backend::GetClientSize() {
  RECT rc{};
  GetClientRect(m_hwnd, &rc);
  return {rc.right - rc.left, rc.bottom - rc.top};
}

PixelSize CWin32Backend::GetIconSize() { return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}; }
