// spanscan's whole run: parse, load the range, run the tool's engine, stream its lines.
#include "Spanscan.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "CommandLine.h"
#include "Console.h"
#include "Crc16.h"
#include "Crc32.h"
#include "HexField.h"
#include "OutputBuffer.h"
#include "ScanRange.h"
#include "ScanProgress.h"
#include "SumScan.h"

#ifndef SPANSCAN_VERSION
#error "the build defines SPANSCAN_VERSION"
#endif

namespace {

ExitStatus Fail(ExitStatus status, std::string_view english, std::string_view japanese) {
  std::fprintf(stderr, "spanscan: %.*s / %.*s\n", static_cast<int>(english.size()), english.data(),
               static_cast<int>(japanese.size()), japanese.data());
  return status;
}

// The engines' lines to standard output with the chosen line end; match lines are counted, and with
// bCountOnly only counted.
class OutputLog : public LogSink {
 public:
  OutputLog(OutputBuffer& out, std::string_view lineEnd, bool bCountOnly)
      : m_out(out), m_lineEnd(lineEnd), m_bCountOnly(bCountOnly) {}

  void AppendLine(std::string_view line) override {
    if (!m_bCountOnly) Write(line);
  }
  void AppendMatchLines(std::string_view lines) override {
    // A brute force writes 100 million lines and more: with CR LF they go on whole, else
    // line by line into the buffer in place; counted on the way.
    if (m_bCountOnly || m_lineEnd == "\r\n") {
      for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) ++m_nMatches;
      if (!m_bCountOnly) m_out.Append(lines);
      return;
    }
    // A line is copied in blocks of kBlock, which may run past its end (the next line or the
    // buffer's spare room takes the surplus): a CRC-16 brute force over 4 MiB (134 M lines) to
    // /dev/null took 1.98 s so, 2.15 s with a memcpy of each line's length.
    constexpr size_t kBlock = 32;
    while (!lines.empty()) {
      // A slice of whole lines that fits the buffer with the spare room.
      const size_t size = lines.substr(0, OutputBuffer::kCapacity - kBlock).rfind('\n') + 1;
      char* const dst = m_out.Reserve(size + kBlock);
      size_t used = 0;
      for (size_t at = 0; at < size; ++m_nMatches) {
        const size_t cr = lines.find('\r', at);
        if (cr + kBlock <= lines.size()) {
          for (size_t n = 0; n < cr - at; n += kBlock) std::memcpy(dst + used + n, lines.data() + at + n, kBlock);
        } else {
          std::memcpy(dst + used, lines.data() + at, cr - at);
        }
        used += cr - at;
        used += m_lineEnd.copy(dst + used, m_lineEnd.size());
        at = cr + 2;
      }
      m_out.Commit(used);
      lines.remove_prefix(size);
    }
  }
  uint64_t Matches() const { return m_nMatches; }

 private:
  void Write(std::string_view line) {
    // The engines end every line in "\r\n".
    m_out.Append(line.substr(0, line.size() - 2));
    m_out.Append(m_lineEnd);
  }

  OutputBuffer& m_out;
  std::string_view m_lineEnd;
  bool m_bCountOnly;
  uint64_t m_nMatches = 0;
};

ExitStatus ReadFailed(const ScanRequest& request, const std::error_code& error) {
  return Fail(ExitStatus::OpenFailed, "cannot read file '" + request.strFilePath + "': " + error.message(),
              "ファイル読込エラー");
}

ExitStatus RunScan(const ScanRequest& request) {
  ScanRange range;
  std::error_code readError;
  switch (OpenScanRange(request.strFilePath, request.strStart, request.strEnd, request.bScanAll, range, &readError)) {
    case RangeStatus::RANGE_OK:
      break;
    case RangeStatus::RANGE_REVERSED:
      return Fail(ExitStatus::Reversed, "reversed range: END is below START",
                  "範囲が逆です: 終了オフセットが開始オフセットより小さい");
    case RangeStatus::RANGE_OPEN_FAILED:
      return Fail(ExitStatus::OpenFailed, "cannot open file '" + request.strFilePath + "'",
                  "ファイルオープンエラー");
    case RangeStatus::RANGE_TOO_LARGE:
      return Fail(ExitStatus::TooLarge, "the range is too large for memory",
                  "範囲が大きすぎてメモリに読み込めません");
    case RangeStatus::RANGE_READ_FAILED:
      return ReadFailed(request, readError);
  }
  const uint32_t target = ParseHexField(request.strTarget);
  const uint32_t initial = ParseHexField(request.strInitial);
  const std::string_view lineEnd = request.bCrlf ? "\r\n" : "\n";

  std::FILE* const progressTerminal =
      request.bScanAll && IsTerminal(stderr) ? stderr : nullptr;
  // Start indices 0..L; the CRC scans' extra empty pass is not asked about.
  ScanProgress progress(range.Base(), uint64_t{range.Last()} + 1, progressTerminal);
  const bool sharesTerminal = progressTerminal != nullptr && IsTerminal(stdout);
  OutputBuffer out(stdout, sharesTerminal ? std::function<void()>([&] { progress.Hide(); })
                                          : std::function<void()>());

  OutputLog sink(out, lineEnd, request.bCountOnly);
  bool cancelled = false;
  const CancelPoll poll = [&] {
    if (progress.AfterPass()) {
      out.Flush();
      progress.Show(sink.Matches());
    }
    cancelled = InterruptRequested();
    return cancelled;
  };
  if (request.bScanAll) CatchInterrupts();

  std::string result;
  switch (request.tool) {
    case ScanTool::Sum:
      sink.AppendLine(SumHeaderLine(request.operation));
      RunSumScan(range, request.operation, initial, target, request.bLogOnMatch, poll, sink);
      break;
    case ScanTool::Crc16:
      result = FormatCrc16Result(ScanCrc16(range, static_cast<uint16_t>(initial),
                                           static_cast<uint16_t>(target), request.bLogOnMatch, poll, sink));
      break;
    case ScanTool::Crc32:
      result = FormatCrc32Result(ScanCrc32(range, target, request.bLogOnMatch, poll, sink));
      break;
  }
  if (range.ReadFailed()) {
    out.Flush();
    return ReadFailed(request, range.ReadError());
  }
  if (request.bCountOnly) {
    out.Append(std::to_string(sink.Matches()));
    out.Append(lineEnd);
  } else if (!result.empty()) {
    out.Append(result);
    out.Append(lineEnd);
  }
  out.Flush();
  progress.Hide();

  if (out.Failed()) {
    return Fail(ExitStatus::WriteFailed, "cannot write standard output",
                "標準出力に書き込めません");
  }
  if (cancelled) {
    return Fail(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
  }
  return ExitStatus::Done;
}

}  // namespace

ExitStatus RunSpanscan(std::span<const std::string> args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.kind) {
    case ParsedCommandLine::Kind::Help:
      std::fputs(HelpText().data(), stdout);
      return ExitStatus::Done;
    case ParsedCommandLine::Kind::Version:
      std::puts("spanscan " SPANSCAN_VERSION);
      return ExitStatus::Done;
    case ParsedCommandLine::Kind::Usage:
      return Fail(ExitStatus::Usage, parsed.strEnglish + " (see spanscan --help)",
                  parsed.strJapanese + "（spanscan --help を参照）");
    case ParsedCommandLine::Kind::Run:
      break;
  }
  return RunScan(parsed.request);
}
