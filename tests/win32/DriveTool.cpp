// Runs a built tool program and works its dialog from outside: calculations, CLEAR, the open error, limits, ending.
// Fields are typed (the edit's modify flag set) in some places and set by WM_SETTEXT alone, as automation tools and
// screen readers set them (the flag clear), in others: the dialogs must read both.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "Check.h"
#include "ToolFacts.h"
#include "ToolWindow.h"
#include "Utf16.h"
#include "WorkedExample.h"

namespace {

std::wstring FullPath(std::wstring_view name) {
  wchar_t full[MAX_PATH];
  GetFullPathNameW(std::wstring(name).c_str(), MAX_PATH, full, nullptr);
  return full;
}

// Writes bytes to name in the working directory and returns the file's full path (UTF-8).
std::string WriteFixture(std::wstring_view name, std::string_view bytes) {
  const std::wstring full = FullPath(name);
  HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return Utf16ToUtf8(full);
}

using Calculations = std::function<void(CCheck&, CToolWindow&)>;

// A tool's facts and the calculations this driver works through.
struct Tool : ToolFacts {
  Calculations calculations;
};

// The sum tool on 01 02 ... 08: the worked example, logging on for addition.
void FoldscanCalculations(CCheck& check, CToolWindow& w) {
  using namespace foldscan;
  // A Japanese file name: the path must reach the file system as UTF-16.
  const std::string path = WriteFixture(L"バイト列.bin", std::string(std::begin(kWorkedBytes), std::end(kWorkedBytes)));
  check.Equal(w.Text(kIdcInitial), std::string("0"), "initial value at start");
  w.Type(kIdcFilePath, path);
  w.Type(kIdcStart, "0");
  w.Type(kIdcEnd, "7");
  w.Type(kIdcTarget, "24");
  w.Click(kIdcLogOnMatch);
  check.True(w.IsChecked(kIdcLogOnMatch), "log-on-match checked by a click");

  struct Case {
    int nButton;
    std::string lines;
  };
  const Case cases[] = {
      {kIdcAdd, std::string(kWorkedAdd.banner) + WorkedAddMatches() + WorkedSummary(kWorkedAdd)},
      {kIdcSubtract, std::string(kWorkedSubtract.banner) + WorkedSummary(kWorkedSubtract)},
      {kIdcXor, std::string(kWorkedXor.banner) + WorkedSummary(kWorkedXor)},
  };
  // Each calculation appends to what the log already shows.
  std::string log;
  for (const Case& c : cases) {
    w.Click(c.nButton);
    log += c.lines;
    check.Equal(w.Text(kIdcLog), log, "log after button " + std::to_string(c.nButton));
  }
}

// The CRC-16 tool on the nine characters 123456789 with the catalogue's initial values.
void WordpolyCalculations(CCheck& check, CToolWindow& w) {
  using namespace wordpoly;
  const std::string path = WriteFixture(L"digits.bin", "123456789");
  check.Equal(w.Text(kIdcPolynomial), std::string("1021"), "polynomial at start");
  check.Equal(w.Text(kIdcInitial), std::string("FFFF"), "initial value at start");
  w.SetText(kIdcFilePath, path);
  w.SetText(kIdcStart, "0");
  w.SetText(kIdcEnd, "8");
  w.SetText(kIdcTarget, "6F91");
  w.Click(kIdcLogOnMatch);
  w.Click(kIdcCalculate);
  check.Equal(w.Text(kIdcResult), std::string("6F91"), "CRC-16/MCRF4XX of 123456789");
  const std::string matchLine = "Get! addr:00000000-00000008 / crc16[6F91]\r\n";
  check.Equal(w.Text(kIdcLog), matchLine, "match line");

  struct Case {
    std::string_view initial, result;
  };
  for (const Case& c : {Case{"0000", "2189"}, Case{"1234", "46D6"}}) {
    w.Type(kIdcInitial, c.initial);
    w.Click(kIdcCalculate);
    check.Equal(w.Text(kIdcResult), std::string(c.result), "CRC-16 with initial value " + std::string(c.initial));
  }
  check.Equal(w.Text(kIdcLog), matchLine, "log after calculations without a match");

  // 1499 zero bytes and 01 with initial 0 and target 0: every span of zeros matches, some
  // 48 MB of lines against the log's bound. The result is still the complete scan's,
  // the empty last pass's 00.
  w.SetText(kIdcFilePath, WriteFixture(L"zeros.bin", std::string(1499, '\0') + '\x01'));
  w.SetText(kIdcEnd, "5DB");
  w.SetText(kIdcInitial, "0");
  w.SetText(kIdcTarget, "0");
  w.Click(kIdcScanAll);
  w.Click(kIdcCalculate);
  check.Equal(w.Text(kIdcResult), std::string("00"), "brute force past the log's bound");
  w.Click(kIdcScanAll);
  w.Click(kIdcClear);
}

// The CRC-32 tool on 123456789 at offsets 10 to 18, every field and a note in the log set by
// WM_SETTEXT alone; then the stepping buttons.
void QuadpolyCalculations(CCheck& check, CToolWindow& w) {
  using namespace quadpoly;
  const std::string path = WriteFixture(L"offset10.bin", std::string(16, '-') + "123456789");
  w.SetText(kIdcFilePath, path);
  w.SetText(kIdcStart, "10");
  w.SetText(kIdcEnd, "18");
  w.SetText(kIdcTarget, "CBF43926");
  const std::string note = "メモ\r\n";
  w.SetText(kIdcLog, note);
  w.Click(kIdcLogOnMatch);
  w.Click(kIdcCalculate);
  check.True(w.FindMessageBox() == nullptr, "no message box for fields set by WM_SETTEXT");
  check.Equal(w.Text(kIdcResult), std::string("CBF43926"), "CRC-32 of 123456789");
  const std::string matchLine = "Get! addr:00000010-00000018 / crc32[CBF43926]\r\n";
  check.Equal(w.Text(kIdcLog), note + matchLine, "the note and the match line");

  // Each step lands on the range 10-18 again and recalculates it at once.
  struct Case {
    int nButton, nField;
    std::string_view before, after;
  };
  const Case cases[] = {
      {kIdcStartDown, kIdcStart, "11", "10"},
      {kIdcEndUp, kIdcEnd, "0017", "18"},
  };
  std::string log = note + matchLine;
  for (const Case& c : cases) {
    const std::string what = "step button " + std::to_string(c.nButton);
    w.Type(c.nField, c.before);
    w.SetText(kIdcResult, "");
    w.Click(c.nButton);
    log += matchLine;
    check.Equal(w.Text(c.nField), std::string(c.after), what + ": stepped field");
    check.Equal(w.Text(kIdcResult), std::string("CBF43926"), what + ": result");
    check.Equal(w.Text(kIdcLog), log, what + ": log");
  }
}

const Tool kTools[] = {
    {kFoldscanFacts, FoldscanCalculations},
    {kWordpolyFacts, WordpolyCalculations},
    {kQuadpolyFacts, QuadpolyCalculations},
};

// A default edit control takes at least 30000 characters; EM_LIMITTEXT 0 gives more.
constexpr LRESULT kUnlimited = 30000;

void CheckLimits(CCheck& check, const Tool& tool, const CToolWindow& w) {
  for (int nId : tool.limited) {
    check.Equal(w.TextLimit(nId), LRESULT{8}, "limit of " + std::to_string(nId));
    if (IsReadOnly(tool, nId)) continue;
    const std::string before = w.Text(nId);
    w.Type(nId, "123456789");
    check.Equal(w.Text(nId), std::string("12345678"), "typing into " + std::to_string(nId));
    w.SetText(nId, before);
  }
  for (int nId : tool.unlimited) {
    check.True(w.TextLimit(nId) >= kUnlimited, "no 8-character limit on " + std::to_string(nId));
  }
}

void CheckOpenFailure(CCheck& check, const Tool& tool, const CToolWindow& w) {
  const std::wstring missing = FullPath(L"missing.bin");
  DeleteFileW(missing.c_str());
  w.SetText(kIdcFilePath, Utf16ToUtf8(missing));
  w.PostClick(tool.nCalculate);
  HWND hBox = w.WaitForMessageBox();
  if (!check.True(hBox != nullptr, "message box for a file that cannot be opened")) return;
  check.Equal(WindowText(hBox), std::string("ファイルを開けません。"), "message box caption");
  // 0xFFFF: the message box's text control.
  check.Equal(WindowText(GetDlgItem(hBox, 0xFFFF)), std::string("ファイルオープンエラー"), "message box text");
  check.True(GetDlgItem(hBox, IDOK) != nullptr && GetDlgItem(hBox, IDCANCEL) == nullptr, "OK button only");
  SendMessageW(GetDlgItem(hBox, IDOK), BM_CLICK, 0, 0);
  check.Equal(w.Text(tool.nLog), std::string(), "log after the open error");
}

void CheckClear(CCheck& check, const Tool& tool, const CToolWindow& w) {
  w.Type(tool.nTarget, "ABC");
  w.Click(tool.nClear);
  check.Equal(w.Text(tool.nLog), std::string(), "log after CLEAR");
  check.Equal(w.Text(tool.nTarget), std::string("ABC"), "typed target after CLEAR");
}

void RunTool(CCheck& check, const Tool& tool, const std::wstring& exe) {
  {
    check.Context(std::string(tool.name) + ", working the dialog");
    CToolWindow w(exe, tool.layout.caption);
    if (!check.True(w.Found(), "dialog appears")) return;
    CheckLimits(check, tool, w);
    CheckOpenFailure(check, tool, w);
    tool.calculations(check, w);
    CheckClear(check, tool, w);
    w.PressKey(tool.nLog, VK_RETURN);
    check.Equal(w.WaitForText(tool.nLog, "\r\n"), std::string("\r\n"), "Enter in the log view starts a new line");
    w.PressKey(kIdcStart, VK_RETURN);
    check.True(w.WaitForExit(), "Enter in the start field ends the program");
  }
  struct Ending {
    std::string_view what;
    std::function<void(const CToolWindow&)> act;
  };
  const Ending endings[] = {
      {"Escape", [](const CToolWindow& w) { w.PressKey(kIdcFilePath, VK_ESCAPE); }},
      {"the close command", [](const CToolWindow& w) { w.PostToDialog(WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Ending& e : endings) {
    check.Context(std::string(tool.name) + ", ending with " + std::string(e.what));
    CToolWindow w(exe, tool.layout.caption);
    if (!check.True(w.Found(), "dialog appears")) continue;
    e.act(w);
    check.True(w.WaitForExit(), "program ends");
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: drive_tool foldscan|wordpoly|quadpoly PROGRAM.exe\n");
    return 2;
  }
  const std::string name = Utf16ToUtf8(argv[1]);
  const std::wstring exe = FullPath(argv[2]);
  for (const Tool& tool : kTools) {
    if (tool.name != name) continue;
    CCheck check;
    RunTool(check, tool, exe);
    return check.ExitCode();
  }
  std::fprintf(stderr, "unknown tool %s\n", name.c_str());
  return 2;
}
