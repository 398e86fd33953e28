// What spanscan needs from the platform: UTF-8 arguments and output, terminal tests, Ctrl-C.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

// Lives for the whole of main. On Windows it switches the console to UTF-8 and standard
// output to binary mode (so "\n" stays "\n"), and restores the code page at the end;
// elsewhere it does nothing.
class ConsoleSession {
 public:
  ConsoleSession();
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

 private:
  [[maybe_unused]] unsigned m_uOldOutputCodePage = 0;  // Windows alone
};

// The arguments after the program name, in UTF-8 (on Windows taken from the wide command line,
// since argv there is in the ANSI code page and loses Japanese file names).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

bool IsTerminal(std::FILE* stream);

// From now on the first Ctrl-C only raises the flag InterruptRequested reports; the
// second ends the process at once, as an uncaught Ctrl-C would.
void CatchInterrupts();
// The Ctrl-C presses so far. A signal or console-control handler has no context argument, so
// the count can only live here; it is read inline, at every poll of a brute force.
extern std::atomic<int> g_interrupts;
inline bool InterruptRequested() { return g_interrupts.load(std::memory_order_relaxed) > 0; }

// The brute force's pacing clock was read (ScanProgress: about every 10 ms of passes, and at each share the engine
// reports while it builds); share is its work done, 0 to 1. Where no signal reaches the engine, the platform shows
// the share itself and takes in a Cancel here, which InterruptRequested then reports as a Ctrl-C: the page's worker
// (web/worker.js). Nothing on the command line's platforms.
void OnScanClock(double share);
