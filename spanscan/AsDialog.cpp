// --as-dialog: the range opened and the engine run as the dialogs do, and standard output what the log view and
// the result field show, a line at a time as found.
#include "AsDialog.h"

#include <optional>

#include "Console.h"
#include "Crc16.h"
#include "Crc32.h"
#include "Escape.h"
#include "HexField.h"
#include "InputFile.h"
#include "OutputBuffer.h"
#include "ScanRange.h"
#include "SumScan.h"

namespace {

// The log's lines to standard output with the line ends asked for, or only counted.
class OutputLines final : public LogSink {
 public:
  OutputLines(OutputBuffer& out, bool crlf, bool countOnly) : m_out(out), m_bCrlf(crlf), m_bCountOnly(countOnly) {}
  void AppendLine(std::string_view line) override {
    if (!m_bCountOnly) m_out.AppendLines(line, {}, m_bCrlf);
  }
  // They come with the line end asked for (WantsLfLines), and go as they are.
  void AppendMatchLines(std::string_view lines) override {
    for (size_t end = lines.find('\n'); end != std::string_view::npos; end = lines.find('\n', end + 1)) ++m_nMatches;
    if (!m_bCountOnly) m_out.AppendLines(lines, {}, true);
  }
  bool WantsMatchLines() const override { return !m_out.Failed(); }
  bool WantsLfLines() const override { return !m_bCrlf; }
  uint64_t Matches() const { return m_nMatches; }

 private:
  OutputBuffer& m_out;
  bool m_bCrlf;
  bool m_bCountOnly;
  uint64_t m_nMatches = 0;
};

}  // namespace

ExitStatus RunAsDialog(const Command& command) {
  const std::string& name = command.files[0];
  const std::string quoted = QuotedName(name);
  // Before the range is read: a Ctrl-C while it loads ends the scan at its first poll, not the process.
  if (command.bScanAll) CatchInterrupts();
  // Allocated before the range: a range that takes the last memory must not leave no buffer for its lines.
  OutputBuffer out(stdout);
  ScanRange range;
  std::error_code readError;
  const RangeStatus status = OpenScanRange(name, command.strStart, command.strEnd, command.bScanAll, range, &readError);
  if (status != RangeStatus::RANGE_OK) {
    RangeFailure failure{status, readError, 0, 0};
    if (status == RangeStatus::RANGE_OPEN_FAILED) {
      // The dialogs say no more than that; the system's reason comes from trying again as spanscan opens files.
      std::optional<InputFile> file;
      failure = InputFile::Open(name, InputRules::FilesAndStreams, file);
      if (failure.status == RangeStatus::RANGE_OK)
        failure = {status, std::make_error_code(std::errc::invalid_argument)};
    }
    const RangeMessage message = DescribeFailure(failure, quoted);
    return ReportFailure(status == RangeStatus::RANGE_REVERSED    ? ExitStatus::BadRange
                         : status == RangeStatus::RANGE_TOO_LARGE ? ExitStatus::TooLarge
                                                                  : ExitStatus::OpenFailed,
                         message.strEnglish, message.strJapanese);
  }
  OutputLines lines(out, command.bCrlf, command.bCountOnly);
  bool cancelled = false;
  const CancelPoll poll = [&] {
    cancelled = InterruptRequested();
    return cancelled || out.Failed();
  };
  BruteForceSetup setup;
  setup.nThreads = command.nThreads;
  setup.fnInterrupt = [&](double) { return InterruptRequested() || out.Failed(); };
  const uint32_t target = ParseHexField(command.strTarget);
  const uint32_t initial = ParseHexField(command.strInitial);
  std::optional<std::string> result;
  bool refused = false;
  switch (command.kind) {
    case CommandKind::Sum:
      lines.AppendLine(SumHeaderLine(command.operation));
      refused = RunSumScanRange(range, command.operation, initial, target, command.bLogOnMatch, poll, lines, setup) ==
                ScanStatus::SCAN_TOO_LARGE;
      break;
    case CommandKind::Crc16: {
      const std::optional<uint16_t> reg =
          ScanCrc16Range(range, static_cast<uint16_t>(initial), static_cast<uint16_t>(target), command.bLogOnMatch,
                         poll, lines, setup);
      refused = !reg;
      if (reg) result = FormatCrc16Result(*reg);
      break;
    }
    default: {
      const std::optional<uint32_t> crc = ScanCrc32Range(range, target, command.bLogOnMatch, poll, lines, setup);
      refused = !crc;
      if (crc) result = FormatCrc32Result(*crc);
      break;
    }
  }
  if (range.ReadFailed()) {
    out.Flush();
    const RangeMessage message = DescribeFailure({RangeStatus::RANGE_READ_FAILED, range.ReadError(), 0, 0}, quoted);
    return ReportFailure(ExitStatus::OpenFailed, message.strEnglish, message.strJapanese);
  }
  if (refused) {
    out.Flush();
    const uint64_t length = uint64_t{range.Last()} + 1;
    const RangeMessage message = DescribeFailure(
        {RangeStatus::RANGE_TOO_LARGE, {}, length, BruteForceBytesNeeded(command.kind == CommandKind::Sum, length)},
        quoted);
    return ReportFailure(ExitStatus::TooLarge, message.strEnglish, message.strJapanese);
  }
  if (command.bCountOnly) {
    out.Append(std::to_string(lines.Matches()));
    out.Append(command.bCrlf ? "\r\n" : "\n");
  } else if (result) {
    out.Append(*result);
    out.Append(command.bCrlf ? "\r\n" : "\n");
  }
  out.Flush();
  if (out.Failed())
    return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
  if (cancelled) return ReportFailure(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
  return command.bDialogTarget && lines.Matches() == 0 ? ExitStatus::NotFound : ExitStatus::Done;
}
