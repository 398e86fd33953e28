// The platform side of spanscan: POSIX signals and isatty, or the Win32 console API with UTF-16 console output.
#include "Console.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <string_view>
#else
#include <unistd.h>

#include <csignal>
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the count is touched from a signal handler");

#ifdef __EMSCRIPTEN__
// The page's worker (web/worker.js) defines Module.onScanClock: it posts the share to the page and, every few tens
// of ms, suspends the engine there to let the page's messages in. It returns 1 once the page has cancelled the run.
EM_JS(int, PageScanClock, (double share), { return Module["onScanClock"](share); });
void OnScanClock(double share) {
  if (PageScanClock(share) != 0) g_interrupts.fetch_add(1, std::memory_order_relaxed);
}
#else
void OnScanClock(double) {}
#endif

#ifdef _WIN32

namespace {

// Console output in UTF-16. The C library hands a console its bytes one write at a time,
// often one byte at a time, and the console decodes each write on its own: under Wine every
// byte of a Japanese character became U+FFFD, and older Windows consoles take no UTF-8 at
// all. So while the session lasts, standard output and error, where they are the console,
// write into one pipe (which keeps their order), and a thread hands what comes out of it to
// WriteConsoleW, whole characters at a time. Redirected streams keep their UTF-8 bytes.
struct ConsoleRelay {
  std::FILE* streams[2] = {stdout, stderr};
  bool bConsole[2] = {false, false};  // the stream was the console when the session began
  int nSavedFd[2] = {-1, -1};         // its descriptor then, restored at the end
  // The relay's own handle to the console. The stream's handle is no good: _dup2 onto the
  // stream's descriptor closes it, and every WriteConsoleW then failed with ERROR_INVALID_HANDLE.
  HANDLE hConsole = nullptr;
  bool bBytes = false;  // the console took no WriteConsoleW: its UTF-8 bytes go by WriteFile
  HANDLE hPipeRead = nullptr;
  HANDLE hThread = nullptr;
};
// IsTerminal has no session argument, so the relay lives here, as the interrupt count does.
ConsoleRelay g_relay;

bool IsConsoleStream(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

void WriteBytes(const char* text, size_t size) {
  for (size_t done = 0; done < size;) {
    DWORD written = 0;
    if (!WriteFile(g_relay.hConsole, text + done, static_cast<DWORD>(size - done), &written, nullptr) || written == 0) {
      return;  // the console is gone; the pipe is still read to its end, so no writer blocks
    }
    done += written;
  }
}

void WriteToConsole(const char* text, size_t size) {
  if (size == 0) return;
  if (g_relay.bBytes) {
    WriteBytes(text, size);
    return;
  }
  std::wstring wide(size, L'\0');  // never more UTF-16 units than UTF-8 bytes
  wide.resize(static_cast<size_t>(
      MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide.data(), static_cast<int>(wide.size()))));
  for (size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    if (!WriteConsoleW(g_relay.hConsole, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written,
                       nullptr) ||
        written == 0) {
      // What is left, as bytes in the UTF-8 code page the session set, now and from now on.
      g_relay.bBytes = true;
      const std::wstring_view rest = std::wstring_view(wide).substr(done);
      std::string bytes(rest.size() * 3, '\0');
      bytes.resize(
          static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, rest.data(), static_cast<int>(rest.size()), bytes.data(),
                                                  static_cast<int>(bytes.size()), nullptr, nullptr)));
      WriteBytes(bytes.data(), bytes.size());
      return;
    }
    done += written;
  }
}

// The length of the start of text that ends with a whole UTF-8 character.
size_t WholeCharacters(const char* text, size_t size) {
  for (size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

DWORD WINAPI RelayToConsole(void*) {
  constexpr size_t kChunk = 4096;
  char buffer[kChunk + 4];
  size_t kept = 0;  // the start of a character whose end has not come yet
  DWORD got = 0;
  while (ReadFile(g_relay.hPipeRead, buffer + kept, kChunk, &got, nullptr) && got > 0) {
    const size_t size = kept + got;
    const size_t whole = WholeCharacters(buffer, size);
    WriteToConsole(buffer, whole);
    kept = size - whole;
    std::memmove(buffer, buffer + whole, kept);
  }
  WriteToConsole(buffer, kept);
  return 0;
}

// Before any stream is moved: the streams keep writing to the console as they are.
void AbandonRelay() {
  if (g_relay.hPipeRead) CloseHandle(g_relay.hPipeRead);
  if (g_relay.hConsole) CloseHandle(g_relay.hConsole);
  g_relay = ConsoleRelay{};
}

void StartRelay() {
  for (int i = 0; i < 2; ++i) g_relay.bConsole[i] = IsConsoleStream(g_relay.streams[i]);
  if (!g_relay.bConsole[0] && !g_relay.bConsole[1]) return;
  const HANDLE hStream =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(g_relay.streams[g_relay.bConsole[0] ? 0 : 1])));
  const HANDLE hProcess = GetCurrentProcess();
  if (!DuplicateHandle(hProcess, hStream, hProcess, &g_relay.hConsole, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    g_relay.hConsole = nullptr;
    AbandonRelay();
    return;
  }
  HANDLE hPipeWrite = nullptr;
  if (!CreatePipe(&g_relay.hPipeRead, &hPipeWrite, nullptr, 0)) {
    g_relay.hPipeRead = nullptr;
    AbandonRelay();
    return;
  }
  const int nPipeFd = _open_osfhandle(reinterpret_cast<intptr_t>(hPipeWrite), _O_WRONLY | _O_BINARY);
  if (nPipeFd < 0) {
    CloseHandle(hPipeWrite);
    AbandonRelay();
    return;
  }
  // The reader before any writer: a pipe without one would block the first write that fills it.
  g_relay.hThread = CreateThread(nullptr, 0, RelayToConsole, nullptr, 0, nullptr);
  if (!g_relay.hThread) {
    _close(nPipeFd);
    AbandonRelay();
    return;
  }
  for (int i = 0; i < 2; ++i) {
    if (!g_relay.bConsole[i]) continue;
    std::FILE* stream = g_relay.streams[i];
    std::fflush(stream);
    g_relay.nSavedFd[i] = _dup(_fileno(stream));
    if (g_relay.nSavedFd[i] >= 0) _dup2(nPipeFd, _fileno(stream));
  }
  _close(nPipeFd);
  // Whole blocks into the pipe rather than single bytes; spanscan flushes its output itself.
  std::setvbuf(stdout, nullptr, _IOFBF, size_t{1} << 16);
}

void StopRelay() {
  if (!g_relay.hThread) return;
  for (int i = 0; i < 2; ++i) {
    if (g_relay.nSavedFd[i] < 0) continue;
    std::FILE* stream = g_relay.streams[i];
    std::fflush(stream);
    _dup2(g_relay.nSavedFd[i], _fileno(stream));  // closes the stream's end of the pipe
    _close(g_relay.nSavedFd[i]);
  }
  // With every writing end closed the thread reads the end of the pipe, writes what is left
  // to its own console handle and returns.
  WaitForSingleObject(g_relay.hThread, INFINITE);
  CloseHandle(g_relay.hThread);
  CloseHandle(g_relay.hPipeRead);
  CloseHandle(g_relay.hConsole);
  g_relay = ConsoleRelay{};
}

}  // namespace

ConsoleSession::ConsoleSession() : m_uOldOutputCodePage(GetConsoleOutputCP()) {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  StartRelay();
}

ConsoleSession::~ConsoleSession() {
  StopRelay();
  if (m_uOldOutputCodePage != 0) SetConsoleOutputCP(m_uOldOutputCodePage);
}

std::vector<std::string> Utf8Arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}

bool IsTerminal(std::FILE* stream) {
  // A relayed stream writes into the pipe, but is the console for what the user sees.
  for (int i = 0; i < 2; ++i) {
    if (stream == g_relay.streams[i] && g_relay.bConsole[i]) return true;
  }
  return IsConsoleStream(stream);
}

namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // FALSE hands the second press to the default handler, which ends the process.
  return g_interrupts.fetch_add(1) == 0 ? TRUE : FALSE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

#else

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

#ifdef __EMSCRIPTEN__

// No signal reaches the page's worker: a Cancel comes in at the scan's clock (OnScanClock), for this run alone.
void CatchInterrupts() { g_interrupts.store(0, std::memory_order_relaxed); }

#else

namespace {

void OnInterrupt(int) {
  if (g_interrupts.fetch_add(1) == 0) return;
  // Die of the signal itself, so that the parent shell sees an interrupted program.
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

#endif

#endif
