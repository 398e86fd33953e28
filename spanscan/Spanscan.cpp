// spanscan's whole run: parse, load the range, run the tool's engine, stream its lines.
#include "Spanscan.h"

#include <cstdio>
#include <string_view>

#include "CommandLine.h"
#include "Console.h"
#include "Crc16.h"
#include "Crc32.h"
#include "HexField.h"
#include "OutputBuffer.h"
#include "ReadRange.h"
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
    while (!lines.empty()) {
      const size_t end = lines.find('\n') + 1;
      ++m_nMatches;
      if (!m_bCountOnly) Write(lines.substr(0, end));
      lines.remove_prefix(end);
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

ExitStatus RunScan(const ScanRequest& request) {
  RangeBuffer range;
  switch (ReadRange(request.strFilePath, request.strStart, request.strEnd, range)) {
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
  }
  const uint32_t target = ParseHexField(request.strTarget);
  const uint32_t initial = ParseHexField(request.strInitial);
  const std::string_view lineEnd = request.bCrlf ? "\r\n" : "\n";

  std::FILE* const progressTerminal =
      request.bScanAll && IsTerminal(stderr) ? stderr : nullptr;
  // Start indices 0..L; the CRC scans' extra empty pass is not asked about.
  ScanProgress progress(range.dwBase, uint64_t{range.dwLast} + 1, progressTerminal);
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
  BruteForceSetup setup;
  setup.nThreads = request.nThreads;
  setup.fnInterrupt = [&](double done) {
    if (progress.AtShare(done)) {
      out.Flush();
      progress.Show(sink.Matches());
    }
    return InterruptRequested();
  };
  if (request.bScanAll) CatchInterrupts();

  std::string result;
  bool refused = false;
  switch (request.tool) {
    case ScanTool::Sum:
      sink.AppendLine(SumHeaderLine(request.operation));
      refused = RunSumScan(range, request.operation, initial, target, request.bLogOnMatch, request.bScanAll, poll,
                           sink, setup) == ScanStatus::SCAN_TOO_LARGE;
      break;
    case ScanTool::Crc16: {
      const std::optional<uint16_t> reg = ScanCrc16(range, static_cast<uint16_t>(initial), static_cast<uint16_t>(target),
                                                    request.bLogOnMatch, request.bScanAll, poll, sink, setup);
      refused = !reg;
      if (reg) result = FormatCrc16Result(*reg);
      break;
    }
    case ScanTool::Crc32: {
      const std::optional<uint32_t> crc =
          ScanCrc32(range, target, request.bLogOnMatch, request.bScanAll, poll, sink, setup);
      refused = !crc;
      if (crc) result = FormatCrc32Result(*crc);
      break;
    }
  }
  if (refused) {
    out.Flush();
    progress.Hide();
    const uint64_t mib =
        (BruteForceBytesNeeded(request.tool == ScanTool::Sum, uint64_t{range.dwLast} + 1) + (1u << 20) - 1) >> 20;
    return Fail(ExitStatus::TooLarge,
                "brute force needs about " + std::to_string(mib) + " MiB of memory, more than can be had",
                "総当たりには約 " + std::to_string(mib) + " MiB のメモリが必要ですが確保できません");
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
