// The SHIFT poll between reads of the key state, on a clock the test moves.
#include "CancelKeyPoll.h"

#include <gtest/gtest.h>

#include <chrono>

#include "MemoryBackend.h"

namespace {

using namespace std::chrono_literals;

class CancelKeyPollTest : public ::testing::Test {
 protected:
  CMemoryBackend m_ui;
  std::chrono::steady_clock::time_point m_now{};
  CCancelKeyPoll m_poll{m_ui, [this] { return m_now; }};
};

TEST_F(CancelKeyPollTest, AnswersFromTheLastReadUntilTheIntervalHasPassed) {
  m_ui.m_shiftPolls = {false, true, false};
  EXPECT_FALSE(m_poll.IsKeyDown());
  m_now += 9ms;
  EXPECT_FALSE(m_poll.IsKeyDown()) << "a press that began after the read is not seen yet";
  EXPECT_EQ(m_ui.m_nShiftPolls, 1);
  m_now += 1ms;
  EXPECT_TRUE(m_poll.IsKeyDown()) << "seen at the first poll after the interval";
  EXPECT_EQ(m_ui.m_nShiftPolls, 2);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(m_poll.IsKeyDown());
  EXPECT_EQ(m_ui.m_nShiftPolls, 2) << "a thousand polls within the interval read nothing";
  m_now += 25ms;
  EXPECT_FALSE(m_poll.IsKeyDown());
  EXPECT_EQ(m_ui.m_nShiftPolls, 3);
}

TEST_F(CancelKeyPollTest, RestartReadsAtTheNextPoll) {
  m_ui.m_shiftPolls = {true, false};
  EXPECT_TRUE(m_poll.IsKeyDown());
  m_poll.Restart();
  EXPECT_FALSE(m_poll.IsKeyDown()) << "a new command does not answer with the last command's state";
  EXPECT_EQ(m_ui.m_nShiftPolls, 2);
}

}  // namespace
