// spanscan's whole run: parse, then for each file load the range, run the tool's engine, stream its lines.
#include "Spanscan.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>

#include "CommandLine.h"
#include "Console.h"
#include "Crc16.h"
#include "Crc32.h"
#include "Escape.h"
#include "HexField.h"
#include "HexFormat.h"
#include "InputFile.h"
#include "OutputBuffer.h"
#include "ScanProgress.h"
#include "ScanReport.h"
#include "SumScan.h"

#ifndef SPANSCAN_VERSION
#error "the build defines SPANSCAN_VERSION"
#endif

namespace {

ExitStatus Fail(ExitStatus status, std::string_view english, std::string_view japanese) {
  std::fprintf(stderr, "spanscan: %.*s / %.*s\n", static_cast<int>(english.size()), english.data(),
               static_cast<int>(japanese.size()), japanese.data());
  std::fflush(stderr);
  return status;
}

// A file's name as a message shows it.
std::string Quoted(std::string_view name) {
  std::string quoted(1, '\'');
  quoted += EscapeControls(name);
  quoted += '\'';
  return quoted;
}

ExitStatus FailLoad(const LoadResult& result, std::string_view name) {
  switch (result.status) {
    case LoadStatus::Ok:
      break;
    case LoadStatus::OpenFailed:
      return Fail(ExitStatus::OpenFailed, "cannot open " + Quoted(name) + ": " + result.strReason,
                  "ファイルオープンエラー");
    case LoadStatus::ReadFailed:
      return Fail(ExitStatus::OpenFailed, "cannot read " + Quoted(name) + ": " + result.strReason,
                  "ファイル読み込みエラー");
    case LoadStatus::TooLarge:
      return Fail(ExitStatus::TooLarge, "the range is too large for memory", "範囲が大きすぎてメモリに読み込めません");
  }
  return ExitStatus::Done;
}

ExitStatus FailRange(RangeProblem problem, std::string_view name, uint64_t size) {
  const std::string sized = Quoted(name) + " (" + std::to_string(size) + " bytes)";
  switch (problem) {
    case RangeProblem::None:
      break;
    case RangeProblem::BeforeStart:
      return Fail(ExitStatus::BadRange, "the range starts before the beginning of " + sized,
                  "範囲がファイルの先頭より前にあります");
    case RangeProblem::Reversed:
      return Fail(ExitStatus::BadRange, "reversed range: END is below START",
                  "範囲が逆です: 終了オフセットが開始オフセットより小さい");
    case RangeProblem::PastEnd:
      return Fail(ExitStatus::BadRange, "the range runs past the end of " + sized + "; --pad reads zeros there",
                  "範囲がファイルの終わりを越えています");
    case RangeProblem::Empty:
      return Fail(ExitStatus::BadRange, Quoted(name) + " is empty: no byte to compute", "ファイルが空です");
  }
  return ExitStatus::Done;
}

int ValueDigits(ScanTool tool) { return tool == ScanTool::Crc16 ? 4 : 8; }

// The run over every file of one command.
class FileRun {
 public:
  explicit FileRun(const ScanRequest& request)
      : m_request(request),
        m_pProgressTerminal(request.bScanAll && IsTerminal(stderr) ? stderr : nullptr),
        m_out(stdout, m_pProgressTerminal != nullptr && IsTerminal(stdout)
                          ? std::function<void()>([this] {
                              if (m_pProgress != nullptr) m_pProgress->Hide();
                            })
                          : std::function<void()>()) {}

  ExitStatus Run() {
    if (m_request.bScanAll) CatchInterrupts();
    ExitStatus status = ExitStatus::Done;
    bool matched = false;
    try {
      for (const std::string& name : m_request.files) {
        bool cancelled = false;
        const ExitStatus fileStatus = RunFile(name, matched, cancelled);
        if (status == ExitStatus::Done) status = fileStatus;
        if (cancelled) {
          m_out.Flush();
          return Fail(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
        }
      }
      m_out.Flush();
    } catch (const OutputFailed&) {
      return Fail(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
    }
    if (status != ExitStatus::Done) return status;
    return m_request.bTargetGiven && !matched ? ExitStatus::NotFound : ExitStatus::Done;
  }

 private:
  // Errors are written here and given back; the run goes on with the next file, as grep's does.
  ExitStatus RunFile(const std::string& name, bool& matched, bool& cancelled) {
    ByteRange range;
    uint32_t dwBase = 0;  // strict output adds the 64-bit offset to the engine's 0-based one
    if (m_request.bAsDialog) {
      dwBase = ParseHexField(m_request.strStart);
      const uint32_t end = ParseHexField(m_request.strEnd);
      // Decided before the file is opened, as the dialogs do.
      if (end < dwBase) return FailRange(RangeProblem::Reversed, name, 0);
      range = {dwBase, uint64_t{end} - dwBase + 1};
    }
    std::optional<InputFile> file;
    LoadResult loaded = InputFile::Open(name, file);
    if (loaded.status != LoadStatus::Ok) return FailLoad(loaded, name);
    if (!m_request.bAsDialog) {
      const ResolvedRange resolved = ResolveRange(m_request.start, m_request.end, file->Size(), m_request.bPad);
      if (resolved.problem != RangeProblem::None) return FailRange(resolved.problem, name, file->Size());
      range = resolved.range;
    }
    RangeBuffer buffer;
    loaded = file->Load(range, dwBase, buffer);
    if (loaded.status != LoadStatus::Ok) return FailLoad(loaded, name);
    file.reset();

    ReportSettings settings;
    settings.style = m_request.bAsDialog ? ReportStyle::Dialog : m_request.bJson ? ReportStyle::Json : ReportStyle::Text;
    settings.tool = m_request.tool;
    settings.bCrlf = m_request.bCrlf;
    settings.bCountOnly = m_request.bCountOnly;
    // Names go to a terminal escaped, to a pipe as they are, as a script gave them.
    if (m_request.files.size() > 1) settings.strPrefix = (IsTerminal(stdout) ? EscapeControls(name) : name) + ":";
    settings.strFile = name;
    settings.qwFirst = m_request.bAsDialog ? 0 : range.first;
    settings.qwLast = range.first + range.count - 1;
    if (m_request.bTargetGiven) settings.strTarget = FormatHex(m_request.dwTarget, ValueDigits(m_request.tool));
    ScanReport report(m_out, settings);
    try {
      RunEngine(buffer, report, cancelled);
    } catch (const std::bad_alloc&) {
      // What was found so far is kept: it is all true.
      m_out.Flush();
      return FailLoad({LoadStatus::TooLarge, ""}, name);
    }
    matched = matched || report.Matches() > 0;
    return ExitStatus::Done;
  }

  void RunEngine(const RangeBuffer& range, ScanReport& report, bool& cancelled) {
    const ScanRequest& request = m_request;
    // Start indices 0..L; the CRC scans' extra empty pass is not asked about.
    ScanProgress progress(range.dwBase, uint64_t{range.dwLast} + 1, m_pProgressTerminal);
    const ShownProgress shown(*this, progress);
    const CancelPoll poll = [&] {
      if (progress.AfterPass()) {
        m_out.Flush();
        progress.Show(report.Matches());
      }
      cancelled = InterruptRequested();
      return cancelled;
    };
    switch (request.tool) {
      case ScanTool::Sum:
        report.AppendLine(SumHeaderLine(request.operation));
        RunSumScan(range, request.operation, request.dwInitial, request.dwTarget, request.bLogOnMatch,
                   request.bScanAll, poll, report);
        break;
      case ScanTool::Crc16:
        report.Result(FormatCrc16Result(ScanCrc16(range, static_cast<uint16_t>(request.dwInitial),
                                                  static_cast<uint16_t>(request.dwTarget), request.bLogOnMatch,
                                                  request.bScanAll, poll, report)));
        break;
      case ScanTool::Crc32:
        report.Result(FormatCrc32Result(
            ScanCrc32(range, request.dwTarget, request.bLogOnMatch, request.bScanAll, poll, report)));
        break;
    }
    report.Finish(cancelled);
  }

  // The scan's progress line while it runs; taken off the terminal however the scan ends.
  struct ShownProgress {
    ShownProgress(FileRun& run, ScanProgress& progress) : run(run) { run.m_pProgress = &progress; }
    ~ShownProgress() {
      run.m_pProgress->Hide();
      run.m_pProgress = nullptr;
    }
    ShownProgress(const ShownProgress&) = delete;
    ShownProgress& operator=(const ShownProgress&) = delete;
    FileRun& run;
  };

  const ScanRequest& m_request;
  std::FILE* m_pProgressTerminal;
  ScanProgress* m_pProgress = nullptr;  // the scan under way, whose line a write takes off first
  // Allocated before any range, so that a range that takes the last memory cannot leave
  // the lines already found without a buffer.
  OutputBuffer m_out;
};

// Help and version: a failed write is an error here too.
ExitStatus WriteText(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return Fail(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
  }
  return ExitStatus::Done;
}

}  // namespace

ExitStatus RunSpanscan(std::span<const std::string> args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.kind) {
    case ParsedCommandLine::Kind::Help:
      return WriteText(HelpText());
    case ParsedCommandLine::Kind::Version:
      return WriteText("spanscan " SPANSCAN_VERSION "\n");
    case ParsedCommandLine::Kind::Usage:
      return Fail(ExitStatus::Usage, EscapeControls(parsed.strMessage) + " (see spanscan --help)",
                  "使い方が正しくありません（spanscan --help を参照）");
    case ParsedCommandLine::Kind::Run:
      break;
  }
  return FileRun(parsed.request).Run();
}
