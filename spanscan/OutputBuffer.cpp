// A large write buffer in front of a stdio stream.
#include "OutputBuffer.h"

#include <cstring>
#include <utility>

OutputBuffer::OutputBuffer(std::FILE* stream, std::function<void()> beforeWrite)
    : m_pStream(stream), m_fnBeforeWrite(std::move(beforeWrite)), m_pData(new char[kCapacity]) {}

OutputBuffer::~OutputBuffer() { Flush(); }

void OutputBuffer::Append(std::string_view text) {
  if (m_bFailed) return;
  if (text.size() > kCapacity - m_nUsed) {
    Flush();
    if (text.size() >= kCapacity) {
      Write(text.data(), text.size());
      return;
    }
  }
  std::memcpy(m_pData.get() + m_nUsed, text.data(), text.size());
  m_nUsed += text.size();
}

void OutputBuffer::Flush() {
  if (m_nUsed == 0) return;
  Write(m_pData.get(), m_nUsed);
  m_nUsed = 0;
}

void OutputBuffer::Write(const char* data, size_t size) {
  if (m_bFailed) return;
  if (m_fnBeforeWrite) m_fnBeforeWrite();
  if (std::fwrite(data, 1, size, m_pStream) != size || std::fflush(m_pStream) != 0) m_bFailed = true;
}
