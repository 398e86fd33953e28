// A large write buffer in front of a stdio stream.
#include "OutputBuffer.h"

#include <cstring>
#include <utility>

OutputBuffer::OutputBuffer(std::FILE* stream, std::function<void()> beforeWrite)
    : m_pStream(stream), m_fnBeforeWrite(std::move(beforeWrite)), m_pData(new char[kCapacity]) {}

OutputBuffer::~OutputBuffer() {
  if (m_nUsed != 0) Write(m_pData.get(), m_nUsed);
}

void OutputBuffer::Append(std::string_view text) {
  if (m_bFailed) throw OutputFailed();
  if (text.size() > kCapacity - m_nUsed) {
    Flush();
    if (text.size() >= kCapacity) {
      WriteOrThrow(text.data(), text.size());
      return;
    }
  }
  std::memcpy(m_pData.get() + m_nUsed, text.data(), text.size());
  m_nUsed += text.size();
}

void OutputBuffer::Flush() {
  if (m_bFailed) throw OutputFailed();
  if (m_nUsed == 0) return;
  const size_t used = std::exchange(m_nUsed, 0);
  WriteOrThrow(m_pData.get(), used);
}

bool OutputBuffer::Write(const char* data, size_t size) {
  if (m_bFailed) return false;
  if (m_fnBeforeWrite) m_fnBeforeWrite();
  if (std::fwrite(data, 1, size, m_pStream) != size || std::fflush(m_pStream) != 0) m_bFailed = true;
  return !m_bFailed;
}

void OutputBuffer::WriteOrThrow(const char* data, size_t size) {
  if (!Write(data, size)) throw OutputFailed();
}
