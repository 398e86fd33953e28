// A large write buffer in front of a stdio stream.
#include "OutputBuffer.h"

#include <cstring>
#include <utility>

OutputBuffer::OutputBuffer(std::FILE* stream, std::function<void()> beforeWrite)
    : m_pStream(stream), m_fnBeforeWrite(std::move(beforeWrite)), m_pData(new char[kCapacity]) {}

OutputBuffer::~OutputBuffer() { Flush(); }

void OutputBuffer::Append(std::string_view text) {
  if (m_bFailed || text.empty()) return;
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

void OutputBuffer::AppendLines(std::string_view lines, std::string_view prefix, bool crlf) {
  if (crlf && prefix.empty()) {
    // Lines as they are: a batch of them at once.
    Append(lines);
    return;
  }
  while (!lines.empty()) {
    const size_t end = lines.find('\n') + 1;
    const std::string_view line = lines.substr(0, crlf ? end : end - 2);
    lines.remove_prefix(end);
    const size_t size = prefix.size() + line.size() + (crlf ? 0 : 1);
    if (size > kCapacity - m_nUsed) Flush();
    if (m_bFailed) continue;
    if (size > kCapacity - m_nUsed) {
      // A prefix (a file's name) longer than the buffer: written as it comes.
      Append(prefix);
      Append(line);
      if (!crlf) Append("\n");
      continue;
    }
    char* dst = m_pData.get() + m_nUsed;
    if (!prefix.empty()) std::memcpy(dst, prefix.data(), prefix.size());  // an empty view's data may be null
    std::memcpy(dst + prefix.size(), line.data(), line.size());
    if (!crlf) dst[size - 1] = '\n';
    m_nUsed += size;
  }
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
