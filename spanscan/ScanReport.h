// One file's output: the dialog's lines as they are, strict text with 64-bit offsets, or JSON Lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "EngineLines.h"
#include "OutputBuffer.h"
#include "ScanHooks.h"

enum class ReportStyle {
  Dialog,  // the log view's lines and the result field, byte for byte but the line ends
  Text,    // the same lines, offsets counted in the file and as wide as they need
  Json,    // one object per match line and one for the file
};

struct ReportSettings {
  ReportStyle style = ReportStyle::Dialog;
  ScanTool tool = ScanTool::Sum;
  bool bCrlf = false;
  bool bCountOnly = false;
  std::string strPrefix;             // Text: written before every line (several files: "name:")
  std::string strFile;               // Json: the file's name
  uint64_t qwFirst = 0;              // Text and Json: the file offset of the range's first byte
  uint64_t qwLast = 0;               // Json: and of its last
  std::function<uint64_t()> fnLast;  // instead, for a stream whose end is known only at its end
  // Text: the engine's offsets are not the file's (past 32 bits); qwShift is added to them.
  bool bRebase = false;
  uint64_t qwShift = 0;              // Json too
  std::vector<std::string> targets;  // Json: the targets given, as the tool prints values
};

// The engine's log sink. Once standard output has failed it wants no more match lines: nothing
// written can arrive, so the scan should skip them (and its poll end it).
class ScanReport : public LogSink {
 public:
  ScanReport(OutputBuffer& out, ReportSettings settings);

  void AppendLine(std::string_view line) override { Line(line); }
  void AppendMatchLines(std::string_view lines) override;
  bool WantsMatchLines() const override { return !m_out.Failed(); }
  // The CRC tools' result field.
  void Result(std::string_view text);
  // After the scan: the count, or the file's JSON object.
  void Finish(bool cancelled);

  uint64_t Matches() const { return m_nMatches; }

 private:
  // One engine line, "\r\n" included.
  void Line(std::string_view line);
  void Write(std::string_view text);
  void EndLine();
  uint64_t Last() const { return m_settings.fnLast ? m_settings.fnLast() : m_settings.qwLast; }
  void WriteJsonMatch(const EngineLine& line);

  OutputBuffer& m_out;
  ReportSettings m_settings;
  uint64_t m_nMatches = 0;
  std::string m_strResult;
  // Json: a sum's summary, one entry by width: its BYTE, WORD and DWORD values.
  struct WidthSums {
    unsigned width;
    std::string values[3];
  };
  std::vector<WidthSums> m_sums;
  std::string m_strLine;  // one buffer for every line written
};
