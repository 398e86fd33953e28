// Batches of engine lines through the output buffer: prefixes, line ends, and lines that fill it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "OutputBuffer.h"

namespace {

// What the buffer wrote to a stream once it was flushed.
std::string Written(std::FILE* stream) {
  std::string text;
  std::rewind(stream);
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
  return text;
}

struct LinesCase {
  const char* what;
  std::string lines;  // the engine's, each ending in "\r\n"
  std::string prefix;
  bool crlf;
  std::string expected;
};

TEST(OutputBuffer, AppendLinesWritesEachLineWithItsPrefixAndLineEnd) {
  // 3000 lines of 43 bytes: the batch passes the buffer's 64 KiB, so lines land on both sides of a flush.
  std::string many, manyLf;
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "Get! addr:00000000-" + std::to_string(10000000 + i) + " / crc16[6F91]";
    many += line + "\r\n";
    manyLf += "f:" + line + "\n";
  }
  const std::string longPrefix(OutputBuffer::kCapacity + 10, 'p');
  const LinesCase cases[] = {
      {"as they are", "a\r\nbc\r\n", "", true, "a\r\nbc\r\n"},
      {"line feeds alone", "a\r\nbc\r\n", "", false, "a\nbc\n"},
      {"a prefix before each line", "a\r\nbc\r\n", "x:", false, "x:a\nx:bc\n"},
      {"a prefix with CRLF", "a\r\n", "x:", true, "x:a\r\n"},
      {"a prefix longer than the buffer", "a\r\nb\r\n", longPrefix, false, longPrefix + "a\n" + longPrefix + "b\n"},
      {"lines across a flush", many, "f:", false, manyLf},
      {"no line", "", "x:", false, ""},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
      OutputBuffer out(stream);
      out.Append("head\n");
      out.AppendLines(c.lines, c.prefix, c.crlf);
      out.Append("tail\n");
    }
    EXPECT_EQ(Written(stream), "head\n" + c.expected + "tail\n");
    std::fclose(stream);
  }
}

}  // namespace
