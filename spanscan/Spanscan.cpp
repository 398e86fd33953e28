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
#include "DialogLog.h"
#include "Escape.h"
#include "HexField.h"
#include "HexFormat.h"
#include "InputFile.h"
#include "ModelCommandLine.h"
#include "ModelRun.h"
#include "OutputBuffer.h"
#include "ScanProgress.h"
#include "ScanRange.h"
#include "ScanReport.h"
#include "SumScan.h"

#ifndef SPANSCAN_VERSION
#error "the build defines SPANSCAN_VERSION"
#endif

ExitStatus ReportFailure(ExitStatus status, std::string_view english, std::string_view japanese) {
  std::fprintf(stderr, "spanscan: %.*s / %.*s\n", static_cast<int>(english.size()), english.data(),
               static_cast<int>(japanese.size()), japanese.data());
  std::fflush(stderr);
  return status;
}

ExitStatus ReportUsage(std::string_view message) {
  return ReportFailure(ExitStatus::Usage, EscapeControls(message) + " (see spanscan --help)",
                       "使い方が正しくありません（spanscan --help を参照）");
}

ExitStatus WriteStandardOutput(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
  }
  return ExitStatus::Done;
}

namespace {

// A file's name as a message shows it.
std::string Quoted(std::string_view name) {
  std::string quoted(1, '\'');
  quoted += EscapeControls(name);
  quoted += '\'';
  return quoted;
}

// Brute force holds 32-bit positions, so one that logs matches takes at most 4 GiB; the plain
// passes print 64-bit offsets and take any length.
constexpr uint64_t kTargetLimit = uint64_t{1} << 32;
constexpr const char* kTargetLimitText = "a target can be looked for in at most 4 GiB at a time (FFFFFFFF+1 bytes)";

ExitStatus FailLoad(const LoadResult& result, std::string_view name) {
  switch (result.status) {
    case LoadStatus::Ok: break;
    case LoadStatus::OpenFailed:
      return ReportFailure(ExitStatus::OpenFailed, "cannot open " + Quoted(name) + ": " + result.strReason,
                           "ファイルオープンエラー");
    case LoadStatus::ReadFailed:
      return ReportFailure(ExitStatus::OpenFailed, "cannot read " + Quoted(name) + ": " + result.strReason,
                           "ファイル読み込みエラー");
    case LoadStatus::TooLarge:
      if (result.strReason == kTargetLimitText) {
        return ReportFailure(ExitStatus::TooLarge, kTargetLimitText, "目標値の検索範囲は 4 GiB までです");
      }
      return ReportFailure(ExitStatus::TooLarge,
                           result.strReason.empty() ? "the range is too large for memory" : result.strReason,
                           "範囲が大きすぎてメモリに読み込めません");
  }
  return ExitStatus::Done;
}

ExitStatus FailRange(RangeProblem problem, std::string_view name, uint64_t size) {
  const std::string sized = Quoted(name) + " (" + std::to_string(size) + " bytes)";
  switch (problem) {
    case RangeProblem::None: break;
    case RangeProblem::BeforeStart:
      return ReportFailure(ExitStatus::BadRange, "the range starts before the beginning of " + sized,
                           "範囲がファイルの先頭より前にあります");
    case RangeProblem::Reversed:
      return ReportFailure(ExitStatus::BadRange, "reversed range: END is below START",
                           "範囲が逆です: 終了オフセットが開始オフセットより小さい");
    case RangeProblem::PastEnd:
      return ReportFailure(ExitStatus::BadRange,
                           "the range runs past the end of " + sized + "; --pad reads zeros there",
                           "範囲がファイルの終わりを越えています");
    case RangeProblem::Empty:
      return ReportFailure(ExitStatus::BadRange, Quoted(name) + " is empty: no byte to compute", "ファイルが空です");
  }
  return ExitStatus::Done;
}

int ValueDigits(ScanTool tool) { return tool == ScanTool::Crc16 ? 4 : 8; }

// A plain pass's range, read as it goes, with what its lines print: the base offset and the last
// position. An open-ended one (a stream) knows its end only at the end.
struct StreamedRange {
  ReadChunks& chunks;
  uint64_t qwBase;
  uint64_t qwLast;
  bool bOpenEnded = false;
};

// The run over every file of one command.
class FileRun {
 public:
  explicit FileRun(const ScanRequest& request)
      : m_request(request),
        m_pProgressTerminal(request.bScanAll && IsTerminal(stderr) ? stderr : nullptr),
        m_out(stdout, m_pProgressTerminal != nullptr && IsTerminal(stdout) ? std::function<void()>([this] {
                if (m_pProgress != nullptr) m_pProgress->Hide();
              })
                                                                           : std::function<void()>()) {}

  ExitStatus Run() {
    if (m_request.bScanAll) CatchInterrupts();
    ExitStatus status = ExitStatus::Done;
    bool matched = false;
    for (const std::string& name : m_request.files) {
      bool cancelled = false;
      const ExitStatus fileStatus = RunFile(name, matched, cancelled);
      if (status == ExitStatus::Done) status = fileStatus;
      m_out.Flush();
      if (m_out.Failed()) {
        return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
      }
      if (cancelled) return ReportFailure(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
    }
    if (status != ExitStatus::Done) return status;
    return m_request.bTargetGiven && !matched ? ExitStatus::NotFound : ExitStatus::Done;
  }

 private:
  // Errors are written here and given back; the run goes on with the next file, as grep's does.
  ExitStatus RunFile(const std::string& name, bool& matched, bool& cancelled) {
    return m_request.bAsDialog ? RunAsDialog(name, matched, cancelled) : RunStrict(name, matched, cancelled);
  }

  // The range opened as the dialogs open it (a plain pass streamed, brute force held whole).
  ExitStatus RunAsDialog(const std::string& name, bool& matched, bool& cancelled) {
    ScanRange range;
    std::error_code readError;
    switch (OpenScanRange(name, m_request.strStart, m_request.strEnd, m_request.bScanAll, range, &readError)) {
      case RangeStatus::RANGE_OK: break;
      case RangeStatus::RANGE_REVERSED: return FailRange(RangeProblem::Reversed, name, 0);
      case RangeStatus::RANGE_OPEN_FAILED:
        // The dialogs say no more than that; the system's reason comes from trying again.
        return FailLoad({LoadStatus::OpenFailed, InputFile::ReasonRefused(name)}, name);
      case RangeStatus::RANGE_TOO_LARGE: return FailLoad({LoadStatus::TooLarge, ""}, name);
      case RangeStatus::RANGE_READ_FAILED: return FailLoad({LoadStatus::ReadFailed, readError.message()}, name);
    }
    return Scan(name, range.Base(), uint64_t{range.Base()} + range.Last(), range, matched, cancelled);
  }

  // A plain pass streams the range, brute force holds it whole. Offsets are 64-bit.
  ExitStatus RunStrict(const std::string& name, bool& matched, bool& cancelled) {
    std::optional<InputFile> file;
    LoadResult loaded = InputFile::Open(name, file);
    if (loaded.status != LoadStatus::Ok) return FailLoad(loaded, name);
    if (file->IsStream()) {
      if (CanStream()) return RunStream(name, *file, matched, cancelled);
      loaded = file->ReadStream();
      if (loaded.status != LoadStatus::Ok) return FailLoad(loaded, name);
    }
    const ResolvedRange resolved = ResolveRange(m_request.start, m_request.end, file->Size(), m_request.bPad);
    if (resolved.problem != RangeProblem::None) return FailRange(resolved.problem, name, file->Size());
    const ByteRange& range = resolved.range;
    const uint64_t last = range.first + range.count - 1;
    if (HeldToTargetLimit() && range.count > kTargetLimit)
      return FailLoad({LoadStatus::TooLarge, kTargetLimitText}, name);
    const uint64_t base = EngineBase(range.first, last);
    if (!m_request.bScanAll) {
      InputChunks chunks(*file, range);
      StreamedRange streamed{chunks, base, range.count - 1};
      return Scan(name, range.first, last, streamed, matched, cancelled);
    }
    RangeBuffer buffer;
    loaded = file->Load(range, buffer);
    if (loaded.status != LoadStatus::Ok) return FailLoad(loaded, name);
    file.reset();
    buffer.dwBase = static_cast<uint32_t>(base);
    return Scan(name, range.first, last, buffer, matched, cancelled);
  }

  // Whether a pass that logs matches is held to kTargetLimit.
  bool HeldToTargetLimit() const { return m_request.bLogOnMatch && m_request.bScanAll; }

  // The offset the engine adds to range positions in its lines. The plain passes print the
  // file's offsets themselves, whatever their width. Brute force prints 32-bit ones: within 32
  // bits the file's, as the dialogs do; past them it counts from 0 and the report adds the start.
  uint64_t EngineBase(uint64_t first, uint64_t last) const {
    if (!m_request.bScanAll) return first;
    return last <= UINT32_MAX ? first : 0;
  }

  // A stream goes through a plain pass as it comes when nothing needs its length first: no
  // offset from its end, no END, no brute force, and no sum with a target (whose passes read
  // the range again). Otherwise it is read whole.
  bool CanStream() const {
    const ScanRequest& r = m_request;
    return !r.bScanAll && !(r.tool == ScanTool::Sum && r.bLogOnMatch) && !r.end &&
           (!r.start || r.start->kind == OffsetText::Kind::FromStart);
  }

  ExitStatus RunStream(const std::string& name, const InputFile& file, bool& matched, bool& cancelled) {
    const uint64_t first = m_request.start ? m_request.start->value : 0;
    StreamChunks chunks(file, first);
    if (!chunks.Start()) {
      if (chunks.Failed()) return FailLoad(chunks.Failure(), name);
      return FailRange(first == 0 ? RangeProblem::Empty : RangeProblem::PastEnd, name, chunks.Skipped());
    }
    StreamedRange streamed{chunks, first, 0, true};
    return Scan(name, first, UINT64_MAX, streamed, matched, cancelled);
  }

  template <class Range>
  ExitStatus Scan(const std::string& name, uint64_t first, uint64_t last, Range& range, bool& matched,
                  bool& cancelled) {
    ReportSettings settings;
    settings.style = m_request.bAsDialog ? ReportStyle::Dialog
                     : m_request.bJson   ? ReportStyle::Json
                                         : ReportStyle::Text;
    settings.tool = m_request.tool;
    settings.bCrlf = m_request.bCrlf;
    settings.bCountOnly = m_request.bCountOnly;
    // Names go to a terminal escaped, to a pipe as they are, as a script gave them.
    if (m_request.files.size() > 1) settings.strPrefix = (IsTerminal(stdout) ? EscapeControls(name) : name) + ":";
    settings.strFile = name;
    settings.qwFirst = first;
    settings.qwLast = last;
    settings.fnLast = LaterLast(range, first);
    settings.qwShift = first - BaseOf(range);
    // A stream's end is known only once it is read: the report writes a sum's summary span itself.
    settings.bRebase = settings.qwShift != 0 || settings.fnLast;
    if (m_request.bTargetGiven) {
      for (const uint32_t target : m_request.targets) {
        settings.targets.push_back(FormatHex(target, ValueDigits(m_request.tool)));
      }
    }
    ScanReport report(m_out, settings);
    // Start indices 0..L; the CRC scans' extra empty pass is not asked about.
    ScanProgress progress(static_cast<uint32_t>(first), last - first + 1, m_pProgressTerminal);
    try {
      const ShownProgress shown(*this, progress);
      // A failed write ends the scan as Ctrl-C does, at once: nothing it writes can arrive.
      const CancelPoll poll = [&] {
        if (progress.AfterPass()) {
          m_out.Flush();
          progress.Show(report.Matches());
        }
        cancelled = InterruptRequested();
        return cancelled || m_out.Failed();
      };
      // Between polls of a long phase (keys, the join's build) the progress moves and Ctrl-C is seen.
      BruteForceSetup setup;
      setup.nThreads = m_request.nThreads;
      setup.fnInterrupt = [&](double done) {
        if (progress.AtShare(done)) {
          m_out.Flush();
          progress.Show(report.Matches());
        }
        return InterruptRequested() || m_out.Failed();
      };
      if (m_request.tool == ScanTool::Sum) report.AppendLine(SumHeaderLine(m_request.operation));
      const std::optional<std::string> result = RunTool(range, poll, report, setup);
      if (!result) return RefusedBruteForce(last - first + 1);
      if (const std::optional<LoadResult> failure = ReadFailure(range)) {
        // The lines before the failure are true; the result is not.
        m_out.Flush();
        return FailLoad(*failure, name);
      }
      if (!result->empty()) report.Result(*result);
      report.Finish(cancelled);
    } catch (const std::bad_alloc&) {
      // What was found so far is kept: it is all true.
      m_out.Flush();
      if (!m_request.bScanAll) return FailLoad({LoadStatus::TooLarge, ""}, name);
      return RefusedBruteForce(last - first + 1);
    }
    matched = matched || report.Matches() > 0;
    return ExitStatus::Done;
  }

  // Why a streamed range was not read to its end.
  static std::optional<LoadResult> ReadFailure(const RangeBuffer&) { return std::nullopt; }
  static std::optional<LoadResult> ReadFailure(const ScanRange& range) {
    if (!range.ReadFailed()) return std::nullopt;
    return LoadResult{LoadStatus::ReadFailed, range.ReadError().message()};
  }
  static std::optional<LoadResult> ReadFailure(const StreamedRange& range) {
    if (!range.chunks.Failed()) return std::nullopt;
    return range.chunks.Failure();
  }
  // The last offset of a stream, known once it has been read.
  template <class Range>
  static std::function<uint64_t()> LaterLast(const Range&, uint64_t) {
    return {};
  }
  static std::function<uint64_t()> LaterLast(const StreamedRange& range, uint64_t first) {
    if (!range.bOpenEnded) return {};
    return [&range, first] { return first + range.chunks.Delivered() - 1; };
  }
  // The offset the engine adds to range positions in its lines.
  static uint64_t BaseOf(const RangeBuffer& range) { return range.dwBase; }
  static uint64_t BaseOf(const ScanRange& range) { return range.Base(); }
  static uint64_t BaseOf(const StreamedRange& range) { return range.qwBase; }

  // A brute force that could not have its joins' memory: what was found so far is kept, it is all true.
  ExitStatus RefusedBruteForce(uint64_t rangeBytes) {
    m_out.Flush();
    const bool sums = m_request.tool == ScanTool::Sum;
    const uint64_t perTarget = BruteForceBytesNeeded(sums, rangeBytes) - rangeBytes;
    const uint64_t bytes = rangeBytes + perTarget * (sums ? 1 : m_request.targets.size());
    const std::string mib = std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20);
    return ReportFailure(ExitStatus::TooLarge,
                         "the brute force needs about " + mib + " MiB of memory, more than it could get",
                         "総当たりには約 " + mib + " MiB のメモリが必要ですが確保できません");
  }

  std::vector<uint16_t> Targets16() const { return {m_request.targets.begin(), m_request.targets.end()}; }
  // The targets compared: none when no match is logged.
  std::vector<uint32_t> Compared() const { return m_request.bLogOnMatch ? m_request.targets : std::vector<uint32_t>(); }
  std::vector<uint16_t> Compared16() const { return m_request.bLogOnMatch ? Targets16() : std::vector<uint16_t>(); }
  // The dialogs' lines of the tool's engine, with offsets from base.
  DialogLog Lines(LogSink& sink, uint64_t base) const {
    const ScanRequest& r = m_request;
    if (r.tool == ScanTool::Sum) return DialogLog::ForSums(sink, base, r.targets[0]);
    std::vector<uint64_t> targets(r.targets.begin(), r.targets.end());
    if (r.tool == ScanTool::Crc16) {
      for (uint64_t& target : targets) target &= 0xFFFF;
    }
    return DialogLog::ForCrc(sink, base, r.tool == ScanTool::Crc16 ? "crc16" : "crc32", ValueDigits(r.tool), targets);
  }

  // The tool's engine: the CRC tools' result field text, empty for sums; nothing when brute
  // force could not have its memory.
  std::optional<std::string> RunTool(const RangeBuffer& range, const CancelPoll& poll, LogSink& sink,
                                     const BruteForceSetup& setup) const {
    const ScanRequest& r = m_request;
    if (!r.bScanAll) {
      BufferChunks chunks(range.Bytes());
      return RunPlain(chunks, range.dwBase, sink);
    }
    DialogLog log = Lines(sink, range.dwBase);
    switch (r.tool) {
      case ScanTool::Sum:
        return SumResult(SumBruteForce(range.Bytes(), r.operation, r.dwInitial,
                                       r.bLogOnMatch ? std::optional(r.targets[0]) : std::nullopt, poll, log, setup));
      case ScanTool::Crc16:
        return CrcResult(
            Crc16BruteForce(range.Bytes(), static_cast<uint16_t>(r.dwInitial), Compared16(), poll, log, setup));
      case ScanTool::Crc32: return CrcResult(Crc32BruteForce(range.Bytes(), Compared(), poll, log, setup));
    }
    return std::string();
  }
  static std::optional<std::string> SumResult(ScanStatus status) {
    if (status == ScanStatus::SCAN_TOO_LARGE) return std::nullopt;
    return std::string();
  }
  static std::optional<std::string> CrcResult(std::optional<uint16_t> reg) {
    if (!reg) return std::nullopt;
    return FormatCrc16Result(*reg);
  }
  static std::optional<std::string> CrcResult(std::optional<uint32_t> crc) {
    if (!crc) return std::nullopt;
    return FormatCrc32Result(*crc);
  }
  std::optional<std::string> RunTool(StreamedRange& range, const CancelPoll&, LogSink& sink,
                                     const BruteForceSetup&) const {
    return std::string(RunPlain(range.chunks, range.qwBase, sink));
  }
  // As the dialogs run it: brute force over the range held whole, else the plain pass over its stream.
  std::optional<std::string> RunTool(ScanRange& range, const CancelPoll& poll, LogSink& sink,
                                     const BruteForceSetup& setup) const {
    if (range.IsWhole()) return RunTool(range.Whole(), poll, sink, setup);
    return RunPlain(range.Stream(), range.Base(), sink);
  }
  // The plain pass over chunks: the CRC tools' result field text, empty for sums.
  std::string RunPlain(RangeChunks& chunks, uint64_t base, LogSink& sink) const {
    const ScanRequest& r = m_request;
    DialogLog log = Lines(sink, base);
    switch (r.tool) {
      case ScanTool::Sum:
        SumPlainPass(chunks, r.operation, r.dwInitial, r.bLogOnMatch ? std::optional(r.targets[0]) : std::nullopt, log);
        return std::string();
      case ScanTool::Crc16:
        return FormatCrc16Result(Crc16PlainPass(chunks, static_cast<uint16_t>(r.dwInitial), Compared16(), log));
      case ScanTool::Crc32: return FormatCrc32Result(Crc32PlainPass(chunks, Compared(), log));
    }
    return std::string();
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

}  // namespace

ExitStatus RunSpanscan(std::span<const std::string> args) {
  if (!args.empty() && IsModelCommand(args[0])) return RunModelCommand(args);
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.kind) {
    case ParsedCommandLine::Kind::Help: return WriteStandardOutput(HelpText());
    case ParsedCommandLine::Kind::Version: return WriteStandardOutput("spanscan " SPANSCAN_VERSION "\n");
    case ParsedCommandLine::Kind::Usage: return ReportUsage(parsed.strMessage);
    case ParsedCommandLine::Kind::Run: break;
  }
  return FileRun(parsed.request).Run();
}

ExitStatus LoadWholeRange(const std::string& name, std::optional<OffsetText> start, std::optional<OffsetText> end,
                          std::optional<uint64_t> storedAt, RangeBuffer& buffer, uint64_t& first,
                          std::vector<uint8_t>& stored) {
  std::optional<InputFile> file;
  LoadResult loaded = InputFile::Open(name, file);
  if (loaded.status == LoadStatus::Ok && file->IsStream()) loaded = file->ReadStream();
  if (loaded.status != LoadStatus::Ok) return FailLoad(loaded, name);
  const ResolvedRange resolved = ResolveRange(start, end, file->Size(), false);
  if (resolved.problem != RangeProblem::None) return FailRange(resolved.problem, name, file->Size());
  if (resolved.range.count > kTargetLimit) return FailLoad({LoadStatus::TooLarge, kTargetLimitText}, name);
  if (storedAt) {
    if (*storedAt >= file->Size()) {
      return ReportFailure(ExitStatus::BadRange, "--stored at: the offset lies past the end of " + Quoted(name),
                           "格納位置がファイルの終わりを越えています");
    }
    RangeBuffer value;
    loaded = file->Load({*storedAt, std::min<uint64_t>(8, file->Size() - *storedAt)}, value);
    if (loaded.status != LoadStatus::Ok) return FailLoad(loaded, name);
    stored.assign(value.Bytes().begin(), value.Bytes().end());
  }
  loaded = file->Load(resolved.range, buffer);
  if (loaded.status != LoadStatus::Ok) return FailLoad(loaded, name);
  first = resolved.range.first;
  return ExitStatus::Done;
}
