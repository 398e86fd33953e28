// Progress of a brute-force scan on standard error.
#include "ScanProgress.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Console.h"

namespace {

// Work done after k passes when pass j costs n - j steps: k·n - k(k-1)/2.
double QuadraticWork(uint64_t total, uint64_t k) {
  // With n = 10 and k = 3 the passes cost 10, 9 and 8: 3 * 10 - 3 = 27. Computed in double, as k *
  // n can exceed 64 bits.
  const double n = static_cast<double>(total);
  const double kk = static_cast<double>(k);
  return kk * n - kk * (kk - 1) / 2;
}

void FormatDuration(char* out, size_t size, double seconds) {
  // Rounded to whole seconds before it is split, so 59.7 gives 0:01:00 and never a 60 in the
  // seconds' place.
  const auto s = static_cast<unsigned long long>(seconds + 0.5);
  std::snprintf(out, size, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace

// Tries two cost models, equal passes and shrinking ones, and keeps the one whose rate changed
// least between the start and now. Of 100 passes, 10 after 1 s and 30 after 3 s give an even 10 a
// second, so 7 s are left. -1 means no estimate yet.
double EstimateSecondsLeft(uint64_t total, ProgressSample first, ProgressSample now) {
  const double span = now.seconds - first.seconds;
  // These tests also keep the divisions and the logarithm below away from zero.
  if (first.passes == 0 || first.seconds <= 0 || now.passes <= first.passes || span < 0.5) return -1;
  double best = -1;
  double bestDrift = std::numeric_limits<double>::infinity();
  for (const bool quadratic : {false, true}) {
    auto work = [&](uint64_t k) { return quadratic ? QuadraticWork(total, k) : static_cast<double>(k); };
    const double early = work(first.passes) / first.seconds;
    const double recent = (work(now.passes) - work(first.passes)) / span;
    // The logarithm weighs a rate twice as fast the same as one half as fast.
    const double drift = std::fabs(std::log(recent / early));
    if (drift < bestDrift) {
      bestDrift = drift;
      best = (work(total) - work(now.passes)) / recent;
    }
  }
  return best;
}

ScanProgress::ScanProgress(uint64_t base, uint64_t passes, std::FILE* terminal)
    : m_qwBase(base), m_nPasses(passes), m_pTerminal(terminal) {}

double ScanProgress::Seconds(Clock::time_point at) const {
  return std::chrono::duration<double>(at - m_tStart).count();
}

uint64_t ScanProgress::Done() const {
  // The engine's share counts its build too, which no pass shows.
  return std::max(m_nDone, static_cast<uint64_t>(m_dShare * static_cast<double>(m_nPasses)));
}

void ScanProgress::TellPlatform() const {
  OnScanClock(m_nPasses == 0 ? 1.0 : static_cast<double>(Done()) / static_cast<double>(m_nPasses));
}

// Doubles or halves the stride to keep clock reads roughly 5 to 20 ms apart, and returns true at
// most once in 250 ms, when the line is due.
bool ScanProgress::ReadClock() {
  const Clock::time_point now = Clock::now();
  TellPlatform();
  const auto sinceRead = now - m_tLastRead;
  if (sinceRead < std::chrono::milliseconds(5)) {
    m_nStride = std::min(m_nStride * 2, kMaxStride);
  } else if (sinceRead > std::chrono::milliseconds(20)) {
    m_nStride = std::max(m_nStride / 2, 1u);
  }
  m_nUntilRead = m_nStride;
  m_tLastRead = now;
  if (now - m_tLastTick < std::chrono::milliseconds(250)) return false;
  m_tLastTick = now;
  return true;
}

bool ScanProgress::AtShare(double done) {
  // The share never goes back, even if a smaller one is reported later.
  m_dShare = std::max(m_dShare, done);
  TellPlatform();
  const Clock::time_point now = Clock::now();
  if (now - m_tLastTick < std::chrono::milliseconds(250)) return false;
  m_tLastTick = now;
  return true;
}

void ScanProgress::Show(uint64_t matches) {
  // Measured up to the last tick, so it advances only when ReadClock or AtShare has returned true.
  const double elapsed = Seconds(m_tLastTick);
  if (m_pTerminal == nullptr || elapsed < 1) return;
  const uint64_t done = Done();
  const ProgressSample now{done, elapsed};
  // The first sample with any progress stays the base of every later estimate.
  if (m_first.passes == 0) m_first = now;

  char left[32] = "?";
  const double secondsLeft = EstimateSecondsLeft(m_nPasses, m_first, now);
  if (secondsLeft >= 0) FormatDuration(left, sizeof left, secondsLeft);
  char line[128];
  const int width = std::snprintf(line, sizeof line, "start %08llX  %5.1f%%  matches %llu  left %s",
                                  static_cast<unsigned long long>(m_qwBase + (m_nDone == 0 ? 0 : m_nDone - 1)),
                                  100.0 * static_cast<double>(done) / static_cast<double>(m_nPasses),
                                  static_cast<unsigned long long>(matches), left);
  // Pad over a longer previous line: not every console knows the erase-line sequence.
  std::fprintf(m_pTerminal, "\r%-*s", std::max(width, m_nShownWidth), line);
  std::fflush(m_pTerminal);
  m_nShownWidth = width;
}

void ScanProgress::Hide() {
  // A width other than 0 means Show has written, so the terminal is not null. A second call does
  // nothing.
  if (m_nShownWidth == 0) return;
  std::fprintf(m_pTerminal, "\r%*s\r", m_nShownWidth, "");
  std::fflush(m_pTerminal);
  m_nShownWidth = 0;
}
