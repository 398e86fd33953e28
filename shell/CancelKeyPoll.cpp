// The SHIFT poll, read from the backend at most once every kReadInterval.
#include "CancelKeyPoll.h"

bool CCancelKeyPoll::IsKeyDown() {
  const auto now = m_clock();
  if (!m_lastRead || now - *m_lastRead >= kReadInterval) {
    m_bDown = m_backend.IsShiftKeyDown();
    m_lastRead = now;
  }
  return m_bDown;
}
