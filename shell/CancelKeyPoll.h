// The SHIFT poll of a brute-force scan: the window system's key state, read at most once an interval.
#pragma once

#include <chrono>
#include <functional>

#include "DialogBackend.h"

// The engines ask after every pass, up to tens of millions of times a second. Asking the
// window system every time (a round trip to the X server, or to Wine's server) made the
// dialogs' brute force 40 to 200 times slower than the engine alone. So the poll answers from
// the last state it read and reads again once kReadInterval has passed: a press that lasts
// longer than that is seen within one pass of the next read, and no one notices 10 ms.
// Even the clock costs (20 ns a look, as much as a pass of the fast scans), so it is looked at
// only every m_nStride polls, a stride that doubles while a stride's polls take under a
// sixteenth of the interval and halves when they take over a quarter.
class CCancelKeyPoll {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kReadInterval{10};
  static constexpr unsigned kMaxStride = 1024;

  explicit CCancelKeyPoll(CDialogBackend& backend, Clock clock = &std::chrono::steady_clock::now)
      : m_backend(backend), m_clock(std::move(clock)) {}

  // True when SHIFT was down at the last read. The first poll after Restart reads.
  bool IsKeyDown();
  // Each command starts so, so that it never answers with a state read before it began.
  void Restart();
  // For tests: the time the poll goes by.
  void SetClock(Clock clock) { m_clock = std::move(clock); }

 private:
  CDialogBackend& m_backend;
  Clock m_clock;
  bool m_bRead = false;  // m_bDown holds a state read in this command
  bool m_bDown = false;
  std::chrono::steady_clock::time_point m_lastRead;
  std::chrono::steady_clock::time_point m_lastLook;
  unsigned m_nStride = 1;
  unsigned m_nSinceLook = 0;
};
