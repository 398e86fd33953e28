// Starting a tool program and sending its dialog the messages that keyboard and mouse would cause.
#include "ToolWindow.h"

#include <vector>

#include "Utf16.h"

namespace {
// Wine starts a program in about a second; the waits poll and give up only after this.
constexpr DWORD kTimeoutMs = 60'000;
// The polling loops add up this step instead of reading a clock: 60,000 / 20 gives 3000 rounds,
// and time spent searching or reading text comes on top.
constexpr DWORD kPollMs = 20;

// Carries the search criteria into MatchWindow and the result back out, through the one LPARAM
// that EnumWindows passes on. The caption is a view, so its text must outlive the enumeration.
struct WindowQuery {
  DWORD dwProcessId;
  std::wstring_view caption;  // empty: any caption
  HWND hOwner;                // nullptr: any owner
  HWND hFound;
};

// TRUE moves on to the next window and FALSE ends the enumeration, so the first match wins.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam) {
  auto& query = *reinterpret_cast<WindowQuery*>(lParam);
  DWORD dwProcessId = 0;
  GetWindowThreadProcessId(hwnd, &dwProcessId);
  // A longer class name is cut to 15 characters and still cannot equal #32770, the system class of
  // dialogs and message boxes alike.
  wchar_t className[16];
  if (dwProcessId != query.dwProcessId || !GetClassNameW(hwnd, className, 16) ||
      std::wstring_view(className) != L"#32770") {
    return TRUE;
  }
  if (query.hOwner && GetWindow(hwnd, GW_OWNER) != query.hOwner) return TRUE;
  // Reading the caption sends messages to the window, so it comes last, when only dialogs of the
  // wanted process are left; a hung window of another program cannot block the search.
  if (!query.caption.empty() && Utf8ToUtf16(WindowText(hwnd)) != query.caption) return TRUE;
  query.hFound = hwnd;
  return FALSE;
}
}  // namespace

std::string WindowText(HWND hwnd) {
  // The length leaves out the terminating NUL, hence the extra element. WM_GETTEXT returns the
  // count it really copied, which may be smaller, so that count bounds the result.
  LRESULT n = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1);
  LRESULT got = SendMessageW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  return Utf16ToUtf8(std::wstring_view(buffer.data(), static_cast<size_t>(got)));
}

CToolWindow::CToolWindow(const std::wstring& exePath, std::string_view caption) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // CreateProcessW may write to its command line, so it gets a mutable string. The quotes keep a
  // path with spaces together as one argument.
  std::wstring commandLine = L"\"" + exePath + L"\"";
  if (!CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &m_process)) {
    return;
  }
  const std::wstring wideCaption = Utf8ToUtf16(caption);
  for (DWORD waited = 0; waited < kTimeoutMs && !m_hDialog; waited += kPollMs) {
    m_hDialog = FindOwnWindow(wideCaption, nullptr);
    if (!m_hDialog) Sleep(kPollMs);
  }
}

CToolWindow::~CToolWindow() {
  if (!m_process.hProcess) return;
  // A zero wait only asks whether the program is still running.
  if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_process.hProcess, 1);
  CloseHandle(m_process.hThread);
  CloseHandle(m_process.hProcess);
}

HWND CToolWindow::FindOwnWindow(std::wstring_view caption, HWND hOwner) const {
  WindowQuery query{m_process.dwProcessId, caption, hOwner, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
  return query.hFound;
}

std::string CToolWindow::Text(int nId) const { return WindowText(Item(nId)); }

// Reads once before the first sleep, so text that already matches returns without delay.
std::string CToolWindow::WaitForText(int nId, std::string_view expected) const {
  std::string text = Text(nId);
  for (DWORD waited = 0; waited < kTimeoutMs && text != expected; waited += kPollMs) {
    Sleep(kPollMs);
    text = Text(nId);
  }
  return text;
}

void CToolWindow::SetText(int nId, std::string_view text) const {
  std::wstring wide = Utf8ToUtf16(text);
  SendMessageW(Item(nId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void CToolWindow::Type(int nId, std::string_view text) const {
  HWND hItem = Item(nId);
  // Selecting everything makes the first character replace the old text. An empty text has no such
  // character, so Backspace deletes the selection.
  SendMessageW(hItem, EM_SETSEL, 0, -1);
  const std::wstring wide = Utf8ToUtf16(text);
  if (wide.empty()) SendMessageW(hItem, WM_CHAR, VK_BACK, 1);
  for (wchar_t c : wide) SendMessageW(hItem, WM_CHAR, c, 1);
}

void CToolWindow::Click(int nId) const {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(Item(nId), BM_CLICK, 0, 0, SMTO_NORMAL, kTimeoutMs, &result);
}

void CToolWindow::PostClick(int nId) const { PostMessageW(Item(nId), BM_CLICK, 0, 0); }

bool CToolWindow::IsChecked(int nId) const { return SendMessageW(Item(nId), BM_GETCHECK, 0, 0) == BST_CHECKED; }

LRESULT CToolWindow::TextLimit(int nId) const { return SendMessageW(Item(nId), EM_GETLIMITTEXT, 0, 0); }

void CToolWindow::PressKey(int nId, WPARAM vk) const {
  const UINT scanCode = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
  // Posted, so that it passes through the dialog's message loop, where keys such as Tab and Enter
  // get their meaning; a sent message would go straight to the control. The low word is the repeat
  // count, with the scan code from bit 16: 1C gives 001C0001.
  PostMessageW(Item(nId), WM_KEYDOWN, vk, 1 | (static_cast<LPARAM>(scanCode) << 16));
}

void CToolWindow::PostToDialog(UINT uMsg, WPARAM wParam, LPARAM lParam) const {
  PostMessageW(m_hDialog, uMsg, wParam, lParam);
}

HWND CToolWindow::WaitForMessageBox() const {
  for (DWORD waited = 0; waited < kTimeoutMs; waited += kPollMs) {
    if (HWND hBox = FindOwnWindow({}, m_hDialog)) return hBox;
    Sleep(kPollMs);
  }
  return nullptr;
}

bool CToolWindow::WaitForExit() const {
  // False without a wait if the program never started. A process handle stays signalled, so a
  // program that ended earlier counts too.
  return m_process.hProcess && WaitForSingleObject(m_process.hProcess, kTimeoutMs) == WAIT_OBJECT_0;
}
