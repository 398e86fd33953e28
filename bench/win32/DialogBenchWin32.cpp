// The Windows dialogs under Wine, worked through the Wine driver's window: each tool's brute force over 1 MiB
// beside spanscan.exe on the same file, and what a command costs with the log at its bound against an empty log.
#include <windows.h>

#include <string>

#include "DialogBench.h"
#include "ToolWindow.h"
#include "Utf16.h"

namespace {

std::string WriteFile(const wchar_t* name, const std::string& bytes) {
  HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  wchar_t full[MAX_PATH];
  GetFullPathNameW(name, MAX_PATH, full, nullptr);
  return Utf16ToUtf8(full);
}

// One whole run of spanscan.exe with its output thrown away, as a script would run it.
void RunSpanscan(const std::wstring& exe, const std::string& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE hNull = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = hNull;
  std::wstring commandLine = L"\"" + exe + L"\" " + Utf8ToUtf16(arguments);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(hNull);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dialog_bench BIN_FOLDER SPANSCAN.exe [TOOL]\n");
    return 2;
  }
  const std::wstring bin = argv[1];
  const std::wstring spanscan = argv[2];
  const std::string random = WriteFile(L"dialog_bench_random.bin", RandomBenchBytes());
  const std::string filling = WriteFile(L"dialog_bench_filling.bin", LogFillingBytes());

  PrintBruteForceHeading("Win32 under Wine", "spanscan s");
  for (const BenchTool& tool : kBenchTools) {
    if (argc > 3 && Utf8ToUtf16(tool.name) != argv[3]) continue;  // one tool only, when named
    CToolWindow w(bin + L"\\" + Utf8ToUtf16(tool.name) + L".exe", tool.tmpl.caption);
    if (!w.Found()) return 1;
    const double dialog = TimeBruteForce(w, tool, random);
    const std::string arguments = std::string(tool.spanscanCommand) + " -r 0:" + kBenchEnd + " \"" + random + "\"";
    PrintBruteForce(tool.name, dialog, MedianSeconds([] {}, [&] { RunSpanscan(spanscan, arguments); }));
  }

  PrintRefreshHeading("Win32 under Wine");
  CToolWindow w(bin + L"\\wordpoly.exe", kWordpolyTemplate.caption);
  if (!w.Found()) return 1;
  PrintRefreshFigures(w, filling);
  return 0;
}
