// The SHIFT poll, read from the backend at most once every kReadInterval.
#include "CancelKeyPoll.h"

bool CCancelKeyPoll::IsKeyDown() {
  if (m_bRead && ++m_nSinceLook < m_nStride) {
    return m_bDown;
  }
  m_nSinceLook = 0;
  const auto now = m_clock();
  if (m_bRead) {
    // In microseconds: a sixteenth of 10 ms in milliseconds would be 0.
    constexpr auto kInterval = std::chrono::microseconds{kReadInterval};
    const auto sinceLook = now - m_lastLook;
    if (sinceLook < kInterval / 16 && m_nStride < kMaxStride) {
      m_nStride *= 2;
    } else if (sinceLook > kInterval / 4 && m_nStride > 1) {
      m_nStride /= 2;
    }
  }
  m_lastLook = now;
  if (!m_bRead || now - m_lastRead >= kReadInterval) {
    m_bDown = m_backend.IsShiftKeyDown();
    m_bRead = true;
    m_lastRead = now;
  }
  return m_bDown;
}

void CCancelKeyPoll::Restart() {
  m_bRead = false;
  m_nStride = 1;
  m_nSinceLook = 0;
}
