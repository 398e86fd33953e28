// The SHIFT poll between reads of the key state, on a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>

#include "CancelKeyPoll.h"
#include "MemoryBackend.h"

namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// SHIFT goes down at m_downAt and stays down; every read is counted.
class CTimedShift : public CMemoryBackend {
 public:
  explicit CTimedShift(const TimePoint& now) : m_now(now) {}
  bool IsShiftKeyDown() override {
    ++m_nShiftPolls;
    return m_now >= m_downAt;
  }
  TimePoint m_downAt = TimePoint::max();

 private:
  const TimePoint& m_now;
};

class CancelKeyPollTest : public ::testing::Test {
 protected:
  // Polls every step until the poll says SHIFT is down or until polls run out; the time then.
  TimePoint PollEvery(std::chrono::nanoseconds step, long polls) {
    for (long i = 0; i < polls && !m_poll.IsKeyDown(); ++i) m_now += step;
    return m_now;
  }

  TimePoint m_now{};
  CTimedShift m_ui{m_now};
  long m_nLooks = 0;  // how often the poll asked the clock
  CCancelKeyPoll m_poll{m_ui, [this] {
                          ++m_nLooks;
                          return m_now;
                        }};
};

// Passes of a microsecond: a million polls in a second read the key about every 10 ms, and a
// press is seen about 10 ms after it began at the latest.
TEST_F(CancelKeyPollTest, FastPollsReadTheKeyOnceAnInterval) {
  const TimePoint start = m_now;
  PollEvery(1us, 1'000'000);
  EXPECT_EQ(m_now - start, 1s);
  EXPECT_GE(m_ui.m_nShiftPolls, 90);
  EXPECT_LE(m_ui.m_nShiftPolls, 101);
  EXPECT_LT(m_nLooks, 1'000'000 / 100) << "the clock costs as much as a fast pass";

  m_ui.m_downAt = m_now + 123457us;
  const TimePoint seen = PollEvery(1us, 1'000'000);
  EXPECT_GE(seen, m_ui.m_downAt);
  EXPECT_LE(seen - m_ui.m_downAt, CCancelKeyPoll::kReadInterval * 9 / 8);
}

// Bursts of fast polls between long pauses, as a join's blocks give them: the pause does not
// delay the read after it by more than a stride of fast polls.
TEST_F(CancelKeyPollTest, AReadFollowsAPauseAtOnce) {
  PollEvery(10ns, 100'000);
  m_ui.m_downAt = m_now + 1ms;
  m_now += 2s;
  const TimePoint pauseEnd = m_now;
  const TimePoint seen = PollEvery(10ns, CCancelKeyPoll::kMaxStride + 1);
  EXPECT_TRUE(m_poll.IsKeyDown());
  EXPECT_LE(seen - pauseEnd, 10ns * CCancelKeyPoll::kMaxStride);
}

// Passes slower than the interval: every poll reads.
TEST_F(CancelKeyPollTest, SlowPollsReadEveryTime) {
  PollEvery(20ms, 50);
  EXPECT_EQ(m_ui.m_nShiftPolls, 50);
  EXPECT_EQ(m_nLooks, 50);
  m_ui.m_downAt = m_now;
  EXPECT_TRUE(m_poll.IsKeyDown());
}

TEST_F(CancelKeyPollTest, RestartReadsAtTheNextPoll) {
  m_ui.m_downAt = m_now;
  EXPECT_TRUE(m_poll.IsKeyDown());
  m_ui.m_downAt = TimePoint::max();
  m_poll.Restart();
  EXPECT_FALSE(m_poll.IsKeyDown()) << "a new command does not answer with the last command's state";
  EXPECT_EQ(m_ui.m_nShiftPolls, 2);
}

}  // namespace
