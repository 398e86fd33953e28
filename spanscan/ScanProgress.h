// Progress of a brute-force scan: the pacing clock, the time-left estimate and the terminal line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

struct ProgressSample {
  uint64_t passes = 0;  // start indices finished
  double seconds = 0;   // since the scan began
};

// Seconds until all `total` passes are done, or a negative value while it cannot be told.
// The engine's cost per pass is not known here: the straightforward one costs the bytes
// left (n, n-1, ...), a prefix-key engine a constant. Both models are fitted to the rate
// before `first` and the rate since; the one whose rate stayed steadier gives the answer.
double EstimateSecondsLeft(uint64_t total, ProgressSample first, ProgressSample now);

class ScanProgress {
 public:
  // base: offset of start index 0; passes: the number of start indices; terminal: where
  // to show the line, or nullptr to show nothing.
  ScanProgress(uint64_t base, uint64_t passes, std::FILE* terminal);

  // Called after every pass; true about four times a second. The clock is read only every
  // m_nStride passes, a stride that adapts so that a read happens about every 10 ms: a brute
  // force polls tens of millions of times a second, and the passes between reads cost a count.
  bool AfterPass() {
    ++m_nDone;
    return --m_nUntilRead == 0 && ReadClock();
  }
  // Called by the engine between passes with the share of its work done (0..1), while it
  // computes keys, builds its join or resolves a block; true about four times a second.
  bool AtShare(double done);

  // Draws the line once the scan has run for a second.
  void Show(uint64_t matches);
  // Takes the line off the terminal, if it is shown.
  void Hide();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kMaxStride = 1u << 16;

  // AfterPass's read of the clock: true when the line is due.
  bool ReadClock();
  double Seconds(Clock::time_point at) const;
  uint64_t Done() const;
  // At every read of the clock: the share done, for a platform that shows it itself (Console.h, OnScanClock).
  void TellPlatform() const;

  uint64_t m_qwBase;
  uint64_t m_nPasses;
  std::FILE* m_pTerminal;
  Clock::time_point m_tStart = Clock::now();
  Clock::time_point m_tLastRead = m_tStart;
  Clock::time_point m_tLastTick = m_tStart;
  uint64_t m_nDone = 0;
  double m_dShare = 0;  // the engine's last word on its share of the work
  uint32_t m_nStride = 1;
  uint32_t m_nUntilRead = 1;
  ProgressSample m_first;
  int m_nShownWidth = 0;
};
