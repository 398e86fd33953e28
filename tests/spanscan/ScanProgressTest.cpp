// The time-left estimate of a brute-force scan, on simulated timelines of both kinds of engine.
#include <gtest/gtest.h>

#include <functional>

#include "ScanProgress.h"

namespace {

struct Timeline {
  const char* name;
  std::function<double(uint64_t passes)> secondsAfter;
};

constexpr uint64_t kPasses = 100000;

TEST(EstimateSecondsLeft, FollowsTheEngineWhoseCostModelFits) {
  const Timeline timelines[] = {
      // Pass j costs the n - j bytes left, 1 ns each.
      {"straightforward", [](uint64_t k) { return 1e-9 * (k * kPasses - k * (k - 1) / 2.0); }},
      // Every pass costs the same 30 µs.
      {"prefix keys", [](uint64_t k) { return 30e-6 * k; }},
  };
  for (const Timeline& timeline : timelines) {
    for (const uint64_t now : {uint64_t{60000}, uint64_t{99000}}) {
      const uint64_t first = 40000;
      const ProgressSample a{first, timeline.secondsAfter(first)};
      const ProgressSample b{now, timeline.secondsAfter(now)};
      const double exact = timeline.secondsAfter(kPasses) - b.seconds;
      EXPECT_NEAR(EstimateSecondsLeft(kPasses, a, b), exact, 1e-6 * timeline.secondsAfter(kPasses))
          << timeline.name << " at pass " << now;
    }
  }
}

TEST(EstimateSecondsLeft, UnknownUntilHalfASecondHasBeenWatched) {
  EXPECT_LT(EstimateSecondsLeft(kPasses, {100, 1.0}, {100, 1.0}), 0);
  EXPECT_LT(EstimateSecondsLeft(kPasses, {100, 1.0}, {140, 1.4}), 0);
  EXPECT_GE(EstimateSecondsLeft(kPasses, {100, 1.0}, {150, 1.5}), 0);
}

}  // namespace
