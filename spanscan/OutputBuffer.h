// A large write buffer in front of a stdio stream, so that millions of short lines cost few writes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

class OutputBuffer {
 public:
  // beforeWrite, when given, runs before every write to the stream (to take a progress
  // line off the terminal first). The buffer is allocated here, before any range is.
  explicit OutputBuffer(std::FILE* stream, std::function<void()> beforeWrite = {});
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void Append(std::string_view text);
  // Whole lines, each with prefix before it: with crlf as they end, else each ending in "\r\n" with "\n"
  // alone: a batch of engine lines in one call, not two or three calls a line.
  void AppendLines(std::string_view lines, std::string_view prefix, bool crlf);
  void Flush();

  // True once a write to the stream has failed (a closed pipe, a full disk, a closed
  // descriptor); later text is dropped, and the scan that produces it should end.
  bool Failed() const { return m_bFailed; }

  // 64 KiB, the capacity of a Linux pipe: writing then costs under 5 % of a run that prints
  // millions of lines (measured with perf; the engines' own formatting dominates).
  static constexpr size_t kCapacity = size_t{1} << 16;

 private:
  void Write(const char* data, size_t size);

  std::FILE* m_pStream;
  std::function<void()> m_fnBeforeWrite;
  std::unique_ptr<char[]> m_pData;
  size_t m_nUsed = 0;
  bool m_bFailed = false;
};
