// The strict run over a command's files: one input layer, one engine table, one way from range to report.
#include "FileRun.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "AvailableMemory.h"
#include "BruteForce.h"
#include "ByteOrder.h"
#include "Console.h"
#include "Escape.h"
#include "GroupLines.h"
#include "InputFile.h"
#include "OrderedOutput.h"
#include "OutputBuffer.h"
#include "Reports.h"
#include "RunTasks.h"
#include "ScanProgress.h"
#include "SpanRule.h"

namespace {

// Brute force holds 32-bit positions in its join, so it takes at most 4 GiB at a time; the plain passes print
// 64-bit offsets and take any length.
constexpr uint64_t kBruteForceLimit = uint64_t{1} << 32;
// A padded range past this (1 TiB) would read zeros for hours: no range a user means is so long.
constexpr uint64_t kPadLimit = uint64_t{1} << 40;

// With --pad, a range that ends inside a word reads zeros to the word's end, as a padded range reads them past the
// data: the value then covers every byte asked for.
class PaddedToWords final : public RangeChunks {
 public:
  PaddedToWords(RangeReader& reader, size_t word) : m_reader(reader), m_nWord(word) {}
  std::span<const uint8_t> Next() override {
    const std::span<const uint8_t> chunk = m_reader.Next();
    if (!chunk.empty() || m_nPadded != 0 || m_reader.Failed()) return chunk;
    const size_t rest = static_cast<size_t>(m_reader.Delivered() % m_nWord);
    if (rest == 0) return chunk;
    m_nPadded = m_nWord - rest;
    return {m_zeros.data(), m_nPadded};
  }
  void Restart(uint64_t position) override {
    m_nPadded = 0;
    m_reader.Restart(position);
  }
  bool Failed() const override { return m_reader.Failed(); }
  uint64_t Delivered() const { return m_reader.Delivered() + m_nPadded; }

 private:
  RangeReader& m_reader;
  size_t m_nWord;
  size_t m_nPadded = 0;
  std::array<uint8_t, 8> m_zeros{};
};

// The matches a rule keeps, passed on; the others are no finding.
class KeptSpans final : public ScanEvents {
 public:
  KeptSpans(ScanEvents& events, const SpanRule& rule) : m_events(events), m_rule(rule) {}
  void OnMatches(std::span<const MatchEvent> matches) override {
    m_kept.clear();
    for (const MatchEvent& match : matches) {
      if (m_rule.Keeps(match.qwFirst, match.qwLast)) m_kept.push_back(match);
    }
    if (!m_kept.empty()) m_events.OnMatches(m_kept);
  }
  void OnSums(const SumTotals& totals) override { m_events.OnSums(totals); }
  void OnNotice(ScanNotice notice) override { m_events.OnNotice(notice); }
  void OnCancelled(uint64_t start) override { m_events.OnCancelled(start); }
  bool WantsMatches() const override { return m_events.WantsMatches(); }
  bool WantsMatchesAtPolls() const override { return m_events.WantsMatchesAtPolls(); }

 private:
  ScanEvents& m_events;
  const SpanRule& m_rule;
  std::vector<MatchEvent> m_kept;
};

// One engine with its targets over one file: what a worker runs.
struct Job {
  const Engine* pEngine;
  std::vector<model::Wide> targets;  // fixed targets; empty with a stored value, or none
  SpanRule rule;                     // in range positions
};

// How a job ended.
struct JobResult {
  RangeFailure failure;  // a read that failed, or memory that could not be had
  uint64_t qwMatches = 0;
  bool bCheckPassed = true;
  bool bCancelled = false;
};

class FilesRun {
 public:
  explicit FilesRun(const Command& command)
      : m_command(command),
        m_engines(EnginesOf(command)),
        m_pProgressTerminal(command.bScanAll && IsTerminal(stderr) ? stderr : nullptr),
        m_out(stdout, m_pProgressTerminal != nullptr && IsTerminal(stdout) ? std::function<void()>([this] {
                const std::lock_guard lock(m_progressMutex);
                if (m_pProgress != nullptr) m_pProgress->Hide();
              })
                                                                           : std::function<void()>()),
        m_ordered(m_out) {}

  ExitStatus Run() {
    if (m_command.bScanAll) CatchInterrupts();
    std::vector<std::string> files = m_command.files;
    if (files.empty()) files.push_back("-");
    m_bSeveralFiles = files.size() > 1;
    ExitStatus status = ExitStatus::Done;
    for (const std::string& name : files) {
      const ExitStatus fileStatus = RunFile(name);
      if (status == ExitStatus::Done) status = fileStatus;
      m_out.Flush();
      if (m_out.Failed()) {
        return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
      }
      if (m_bCancelled) {
        status = ReportFailure(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
        break;
      }
    }
    if (status == ExitStatus::Done) {
      if (m_command.check && !m_bAllChecked) status = ExitStatus::NotFound;
      if (m_command.TargetGiven() && !m_bMatched) status = ExitStatus::NotFound;
    }
    if (m_command.bJson) {
      m_out.Append("{\"type\":\"summary\",\"files\":" + std::to_string(files.size()) +
                   ",\"matches\":" + std::to_string(m_qwMatches) +
                   ",\"status\":" + std::to_string(static_cast<int>(status)) + "}" + (m_command.bCrlf ? "\r\n" : "\n"));
      m_out.Flush();
    }
    return status;
  }

 private:
  // A failure of one file: written to standard error (and as a JSON object), its status given back.
  ExitStatus Fail(const std::string& name, const RangeFailure& failure) {
    m_out.Flush();
    const RangeMessage message = DescribeFailure(failure, QuotedName(name));
    const ExitStatus status = StatusOf(failure.status);
    if (m_command.bJson) {
      m_out.Append("{\"type\":\"error\"," + JsonNameField("file", name) +
                   ",\"message\":" + QuoteJson(message.strEnglish) +
                   ",\"status\":" + std::to_string(static_cast<int>(status)) + "}" + (m_command.bCrlf ? "\r\n" : "\n"));
      m_out.Flush();
    }
    return ReportFailure(status, message.strEnglish, message.strJapanese);
  }

  ExitStatus RunFile(const std::string& name) {
    const Command& c = m_command;
    std::optional<InputFile> file;
    if (const RangeFailure opened = InputFile::Open(name, InputRules::FilesAndStreams, file);
        opened.status != RangeStatus::RANGE_OK) {
      return Fail(name, opened);
    }
    const bool storedAt = c.stored && c.stored->place == StoredTarget::Place::At;
    // A stream is held in memory when what follows reads it more than once (brute force, several engines, a sum
    // with a target, whose passes may read the range again) or needs its length first; no more of it than the
    // range needs.
    const bool hold = file->IsStream() && (NeedsLength(c.start, c.end) || c.bScanAll || m_engines.size() > 1 ||
                                           (m_engines[0]->IsSums() && !c.targets.empty()) || storedAt);
    if (hold) {
      // An explicit end from the start needs nothing past it, but for a value stored after a span.
      uint64_t limit = UINT64_MAX;
      if (!NeedsLength(c.start, c.end)) {
        const ResolvedRange early = ResolveRange(c.start, c.end, std::nullopt, c.bPad);
        if (early.count && *early.count <= UINT64_MAX - early.first - 16) limit = early.first + *early.count + 16;
      }
      if (storedAt && limit != UINT64_MAX) limit = std::max(limit, c.stored->qwOffset + 16);
      if (const RangeFailure held = file->HoldWhole(limit); held.status != RangeStatus::RANGE_OK) {
        return Fail(name, held);
      }
    }
    ResolvedRange range = ResolveRange(c.start, c.end, file->Size(), c.bPad);
    if (range.status != RangeStatus::RANGE_OK) return Fail(name, {range.status, {}, file->Size().value_or(0), 0});
    if (c.bPad && range.count && *range.count > kPadLimit) {
      return ReportFailure(ExitStatus::Usage, "--pad: a range of more than 1 TiB would read zeros for hours",
                           "--pad の範囲は 1 TiB までです");
    }
    if (c.startWindow || c.endWindow) {
      if (!Narrow(*file, range)) {
        return ReportFailure(
            ExitStatus::BadRange,
            "--start-range and --end-range leave no span in the range of '" + EscapeControls(name) + "'",
            "開始・終了の範囲に入る区間がありません");
      }
    } else {
      m_windowRule = {};
    }
    std::vector<Job> jobs;
    ExitStatus status = JobsOf(name, *file, range, jobs);
    if (jobs.empty()) return status;
    const ExitStatus ran = c.bScanAll ? BruteForce(name, *file, range, jobs) : PlainPasses(name, *file, range, jobs);
    return status == ExitStatus::Done ? ran : status;
  }

  // The range cut to the bytes the windows let a span hold, and the rule for the spans' other ends; false when
  // they leave none. (Brute force holds the file, so its size is known.)
  bool Narrow(InputFile& file, ResolvedRange& range) {
    const uint64_t size = file.Size().value_or(0);
    const uint64_t last = range.count ? range.first + *range.count - 1 : size - 1;
    if (range.count ? *range.count == 0 : range.first >= size) return false;
    const auto window = [&](const std::optional<OffsetWindow>& w) {
      return w ? ResolveWindow(*w, size) : std::optional(std::pair{range.first, last});
    };
    const auto starts = window(m_command.startWindow), ends = window(m_command.endWindow);
    if (!starts || !ends) return false;
    const uint64_t first = std::max(range.first, starts->first), end = std::min(last, ends->second);
    if (first > end || first > starts->second || end < ends->first) return false;
    range.first = first;
    range.count = end - first + 1;
    m_windowRule = {};
    if (starts->second < end) m_windowRule.qwStartsTo = starts->second - first;
    if (ends->first > first) m_windowRule.qwEndsFrom = ends->first - first;
    return true;
  }

  // The jobs of a file: each engine with its targets (one a job where it takes one at a time). A value stored at
  // an offset is read from the file here; an engine whose value the file cannot hold there is an error.
  ExitStatus JobsOf(const std::string& name, InputFile& file, const ResolvedRange& range, std::vector<Job>& jobs) {
    const Command& c = m_command;
    ExitStatus status = ExitStatus::Done;
    std::vector<uint8_t> stored;
    if (c.stored && c.stored->place == StoredTarget::Place::At) {
      stored.resize(16);
      RangeReader reader(file, c.stored->qwOffset, stored.size(), PastEnd::Stop, true);
      size_t got = 0;
      for (std::span<const uint8_t> chunk = reader.Next(); !chunk.empty(); chunk = reader.Next()) {
        std::copy(chunk.begin(), chunk.end(), stored.begin() + static_cast<ptrdiff_t>(got));
        got += chunk.size();
      }
      if (reader.Failed() && reader.Failure().status != RangeStatus::RANGE_PAST_END) {
        return Fail(name, reader.Failure());
      }
      stored.resize(got);
    }
    for (const std::unique_ptr<Engine>& engine : m_engines) {
      if (c.stored && c.stored->place == StoredTarget::Place::At) {
        const auto bytes = static_cast<size_t>(engine->StoredBytes());
        if (stored.size() < bytes) {
          status = ReportFailure(
              ExitStatus::BadRange,
              "--stored at: '" + EscapeControls(name) + "' has fewer than the " + std::to_string(bytes) + " bytes of " +
                  (engine->Name().empty() ? std::string("the checksum") : engine->Name()) + " at that offset",
              "格納位置にチェックサムのバイトが足りません");
          continue;
        }
        const model::Wide value = model::LoadWide(stored.data(), static_cast<int>(bytes),
                                                  c.stored->bigEndian.value_or(engine->StoredBigEndian()));
        if (value >> engine->ValueBits() != 0) continue;  // no value of this engine is stored there
        Job job{engine.get(), {value}, m_windowRule};
        // Positions relative to the range: spans that cover the stored bytes are left out.
        const uint64_t at = c.stored->qwOffset;
        if (at + bytes > range.first) {
          job.rule.covered = {at >= range.first ? at - range.first : 0, at + bytes - 1 - range.first};
        }
        jobs.push_back(std::move(job));
        continue;
      }
      if (c.stored) {
        jobs.push_back({engine.get(), {}, m_windowRule});
        continue;
      }
      const std::vector<model::Wide> targets = EngineTargets(*engine, c);
      // A group's spans have one target: --group takes them one a job.
      if ((engine->TakesSeveralTargets() && !c.bGroup) || targets.size() <= 1) {
        jobs.push_back({engine.get(), targets, m_windowRule});
      } else {
        for (const model::Wide target : targets) jobs.push_back({engine.get(), {target}, m_windowRule});
      }
    }
    return status;
  }

  ReportSettings SettingsOf(const std::string& name, const ResolvedRange& range, const Job& job) const {
    const Command& c = m_command;
    ReportSettings settings;
    settings.style = c.bJson ? ReportStyle::Json : c.bCountOnly ? ReportStyle::Count : ReportStyle::Text;
    settings.strFile = name;
    // Names go into every line escaped: a name with a line feed would forge a line.
    if (m_bSeveralFiles) settings.strPrefix = EscapeControls(name) + ":";
    settings.bNamed = m_engines.size() > 1;
    settings.bCrlf = c.bCrlf;
    settings.qwFirst = range.first;
    settings.targets = job.targets;
    settings.bStored = c.stored && c.stored->place == StoredTarget::Place::After;
    settings.check = c.check;
    return settings;
  }

  // The polls of a brute force: Ctrl-C, or a standard output that can no longer be written, ends it.
  bool Stop() {
    if (InterruptRequested()) m_bCancelled = true;
    return m_bCancelled || m_ordered.Failed();
  }

  // Runs run(job, index) for every job, on up to workers threads; their output in job order.
  template <class RunJob>
  std::vector<JobResult> RunJobs(const std::vector<Job>& jobs, size_t workers, RunJob&& runJob) {
    std::vector<JobResult> results(jobs.size());
    m_ordered.Begin(jobs.size());
    auto run = [&](size_t j) {
      try {
        // Once standard output has failed, or Ctrl-C came, nothing a job not yet begun finds could be told.
        if (!m_ordered.Failed() && !m_bCancelled) results[j] = runJob(jobs[j], m_ordered.Channel(j));
      } catch (const std::bad_alloc&) {
        results[j].failure = {RangeStatus::RANGE_TOO_LARGE, {}, 0, 0};
      }
      m_ordered.Finish(j);
    };
    RunTasks(jobs.size(), static_cast<unsigned>(std::min<size_t>(workers, UINT_MAX)), run);
    return results;
  }

  // The jobs' results gathered: what matched, what the checks said, the first failure.
  ExitStatus Gather(const std::string& name, const std::vector<JobResult>& results) {
    ExitStatus status = ExitStatus::Done;
    for (const JobResult& result : results) {
      m_qwMatches += result.qwMatches;
      m_bMatched = m_bMatched || result.qwMatches > 0;
      m_bAllChecked = m_bAllChecked && result.bCheckPassed;
      if (result.failure.status != RangeStatus::RANGE_OK && status == ExitStatus::Done) {
        status = Fail(name, result.failure);
      }
    }
    return status;
  }

  size_t Workers(size_t jobs) const {
    const unsigned threads = m_command.nThreads != 0 ? m_command.nThreads : UsableCpuCount();
    return std::min<size_t>(jobs, threads);
  }

  // An explicit start other than 0 asks for a byte there: a stream that ends before it has none. (A file's length
  // is known before it is read, and ResolveRange says so.)
  bool StartPastTheData(const ResolvedRange& range, uint64_t delivered) const {
    return delivered == 0 && m_command.start && range.first != 0;
  }

  // Zeros only up to an end given: a range to the end of the data ends with it, padded or not.
  PastEnd PastEndOf(const ResolvedRange& range) const {
    if (!range.count) return PastEnd::Stop;
    return m_command.bPad ? PastEnd::Zeros : PastEnd::Fail;
  }

  ExitStatus PlainPasses(const std::string& name, InputFile& file, const ResolvedRange& range,
                         const std::vector<Job>& jobs) {
    const std::vector<JobResult> results =
        RunJobs(jobs, file.IsStream() ? 1 : Workers(jobs.size()), [&](const Job& job, OutputChannel& out) {
          JobResult result;
          // A range of no whole number of words is refused before it is read, unless --pad reads zeros to the
          // next word; other engines' jobs go on.
          const size_t element = job.pEngine->ElementBytes();
          if (element > 1 && !m_command.bPad && range.count && *range.count % element != 0) {
            result.failure = {RangeStatus::RANGE_PARTIAL, {}, *range.count, 0};
            return result;
          }
          const std::unique_ptr<Report> report = Report::Make(SettingsOf(name, range, job), *job.pEngine, out);
          RangeReader reader(file, range.first, range.count, PastEndOf(range), true);
          PaddedToWords padded(reader, m_command.bPad ? element : 1);
          report->Begin();
          const std::optional<model::Wide> value = job.pEngine->PlainPass(padded, job.targets, *report);
          if (reader.Failed()) {
            result.failure = reader.Failure();
          } else if (StartPastTheData(range, reader.Delivered())) {
            result.failure = {RangeStatus::RANGE_PAST_END, {}, range.first, 0};
          } else if (element > 1 && !m_command.bPad && reader.Delivered() % element != 0) {
            result.failure = {RangeStatus::RANGE_PARTIAL, {}, reader.Delivered(), 0};
          } else {
            JobOutcome outcome;
            outcome.value = value;
            outcome.qwLength = padded.Delivered();
            report->Finish(outcome);
            result.bCheckPassed = !m_command.check || report->CheckPassed();
          }
          result.qwMatches = report->Matches();
          return result;
        });
    return Gather(name, results);
  }

  ExitStatus BruteForce(const std::string& name, InputFile& file, const ResolvedRange& range,
                        const std::vector<Job>& jobs) {
    const Command& c = m_command;
    // The range's length: given, or what the file holds from its start.
    const uint64_t count = range.count ? *range.count : file.Size().value() - std::min(range.first, *file.Size());
    if (count > kBruteForceLimit) {
      return ReportFailure(ExitStatus::TooLarge, "brute force looks for spans in at most 4 GiB at a time",
                           "総当たりの範囲は 4 GiB までです");
    }
    const bool storedAfter = c.stored && c.stored->place == StoredTarget::Place::After;
    size_t extra = 0;
    for (const Job& job : jobs) {
      if (storedAfter) extra = std::max(extra, static_cast<size_t>(job.pEngine->StoredBytes()));
    }
    // Checked before anything is taken: the system would grant more than it has and kill the process part way.
    const size_t workers = Workers(jobs.size());
    uint64_t need = count + extra;
    for (size_t j = 0; j < jobs.size(); ++j) {
      if (j >= workers) continue;
      const std::optional<model::GroupFamily> family = jobs[j].pEngine->GroupFamily();
      need += c.bGroup && family ? model::GroupBytesNeeded(*family, count + extra, storedAfter)
                                 : jobs[j].pEngine->BruteForceBytes(count, jobs[j].targets.size());
    }
    if (need > AvailableMemory()) return Fail(name, {RangeStatus::RANGE_TOO_LARGE, {}, count, need});
    // A thread's stack takes address space too: a thousand threads asked for take gigabytes of a capped one. The
    // default (one per CPU, one per 256 KiB of work at most) gives way to what fits; threads asked for do not.
    const uint64_t stack = ThreadStackBytes();
    const uint64_t room = AddressSpaceAvailable() > need ? AddressSpaceAvailable() - need : 0;
    uint64_t threads = jobs.size() > 1           ? workers
                       : m_command.nThreads != 0 ? m_command.nThreads
                                                 : std::clamp<uint64_t>(count >> 18, 1, UsableCpuCount());
    if ((threads - 1) * stack > room) {
      if (m_command.nThreads != 0) {
        return ReportFailure(ExitStatus::TooLarge,
                             "the stacks of " + std::to_string(threads) + " threads take about " +
                                 std::to_string(((threads - 1) * stack) >> 20) +
                                 " MiB, more than the memory left beside the " +
                                 std::to_string((need + (1 << 20) - 1) >> 20) + " MiB the work needs (--threads)",
                             "スレッドのスタックに必要なメモリが足りません");
      }
      threads = room / stack + 1;
    }
    const unsigned jobThreads = jobs.size() > 1           ? 1
                                : m_command.nThreads != 0 ? m_command.nThreads
                                                          : static_cast<unsigned>(threads);
    std::vector<uint8_t> bytes;
    if (const RangeFailure loaded = LoadRange(file, range.first, count, PastEndOf(range), bytes);
        loaded.status != RangeStatus::RANGE_OK) {
      return Fail(name, loaded);
    }
    if (StartPastTheData(range, bytes.size())) return Fail(name, {RangeStatus::RANGE_PAST_END, {}, range.first, 0});
    for (const Job& job : jobs) {
      if (const std::string note = job.pEngine->BruteForceNote(bytes.size()); !note.empty()) {
        std::fprintf(stderr, "spanscan: %s / 総当たりに時間がかかります\n", note.c_str());
      }
    }
    const size_t length = bytes.size();
    if (extra != 0) {
      // The value stored after a span may lie past the range's end: it is read where the file has it.
      std::vector<uint8_t> after;
      if (const RangeFailure loaded = LoadRange(file, range.first + length, extra, PastEnd::Stop, after);
          loaded.status != RangeStatus::RANGE_OK) {
        return Fail(name, loaded);
      }
      bytes.insert(bytes.end(), after.begin(), after.end());
    }
    // Several jobs run a thread each, as many at a time as fit.
    const size_t running = jobs.size() > 1 ? static_cast<size_t>(std::min<uint64_t>(threads, workers)) : 1;
    const bool alone = running <= 1;
    const std::vector<JobResult> results = RunJobs(jobs, running, [&](const Job& job, OutputChannel& out) {
      JobResult result;
      ReportSettings settings = SettingsOf(name, range, job);
      const std::unique_ptr<Report> report = Report::Make(settings, *job.pEngine, out);
      std::optional<KeptSpans> kept;
      if (!job.rule.KeepsAll()) kept.emplace(*report, job.rule);
      ScanEvents& events = kept ? static_cast<ScanEvents&>(*kept) : *report;
      const size_t stored = storedAfter ? static_cast<size_t>(job.pEngine->StoredBytes()) : 0;
      const std::span<const uint8_t> scanned(bytes.data(), std::min(bytes.size(), length + stored));
      // Start indices 0..L; the CRC scans' extra empty pass is not asked about.
      ScanProgress progress(range.first, length, alone ? m_pProgressTerminal : nullptr);
      const ShownProgress shown(*this, alone ? &progress : nullptr);
      bool cancelled = false;
      const CancelPoll poll = [&] {
        if (alone && progress.AfterPass()) {
          m_ordered.Flush();
          progress.Show(report->Matches());
        }
        cancelled = Stop();
        return cancelled;
      };
      BruteForceSetup setup;
      setup.nThreads = jobThreads;
      // Between polls of a long phase (keys, the join's build) the progress moves and Ctrl-C is seen.
      setup.fnInterrupt = [&](double done) {
        if (alone && progress.AtShare(done)) {
          m_ordered.Flush();
          progress.Show(report->Matches());
        }
        return Stop();
      };
      report->Begin();
      // --group writes its groups itself, and counts the spans they stand for.
      if (c.bGroup) {
        const BruteTargets grouped{job.targets, storedAfter,
                                   c.stored && c.stored->bigEndian.value_or(job.pEngine->StoredBigEndian())};
        if (!WriteGroups(*job.pEngine, scanned, grouped, job.rule, settings, *report, out, setup,
                         [&] { return cancelled = Stop(); })) {
          result.failure = {RangeStatus::RANGE_TOO_LARGE, {}, length, need};
        } else {
          JobOutcome outcome;
          outcome.qwLength = length;
          outcome.bBruteForce = true;
          outcome.bCancelled = cancelled;
          report->Finish(outcome);
        }
        result.qwMatches = report->Matches();
        return result;
      }
      BruteTargets targets;
      targets.fixed = job.targets;
      targets.bStored = storedAfter;
      targets.bStoredBigEndian = c.stored && c.stored->bigEndian.value_or(job.pEngine->StoredBigEndian());
      // A count alone comes from the join's groups of equal keys, whatever the number of matches.
      if (settings.style == ReportStyle::Count && !kept) {
        if (const std::optional<SpanCount> counted = job.pEngine->CountSpans(
                scanned, targets, [&](size_t) { return Stop(); }, setup)) {
          report->AddCounted(counted->qwMatches);
          JobOutcome outcome;
          outcome.qwLength = length;
          outcome.bBruteForce = true;
          outcome.bCancelled = !counted->bComplete;
          report->Finish(outcome);
          result.qwMatches = report->Matches();
          return result;
        }
      }
      if (!job.pEngine->BruteForce(scanned, targets, poll, events, setup)) {
        result.failure = {RangeStatus::RANGE_TOO_LARGE, {}, length, need};
      } else {
        JobOutcome outcome;
        outcome.qwLength = length;
        outcome.bBruteForce = true;
        outcome.bCancelled = cancelled || m_bCancelled;
        report->Finish(outcome);
      }
      result.qwMatches = report->Matches();
      return result;
    });
    return Gather(name, results);
  }

  // The scan's progress line while it runs; taken off the terminal however the scan ends.
  struct ShownProgress {
    ShownProgress(FilesRun& run, ScanProgress* progress) : run(run) {
      const std::lock_guard lock(run.m_progressMutex);
      run.m_pProgress = progress;
    }
    ~ShownProgress() {
      const std::lock_guard lock(run.m_progressMutex);
      if (run.m_pProgress != nullptr) run.m_pProgress->Hide();
      run.m_pProgress = nullptr;
    }
    ShownProgress(const ShownProgress&) = delete;
    ShownProgress& operator=(const ShownProgress&) = delete;
    FilesRun& run;
  };

  const Command& m_command;
  std::vector<std::unique_ptr<Engine>> m_engines;
  std::FILE* m_pProgressTerminal;
  std::mutex m_progressMutex;
  ScanProgress* m_pProgress = nullptr;  // the scan under way, whose line a write takes off first
  // Allocated before any range, so that a range that takes the last memory cannot leave the lines already found
  // without a buffer.
  OutputBuffer m_out;
  OrderedOutput m_ordered;
  SpanRule m_windowRule;  // the current file's windows, in range positions
  bool m_bSeveralFiles = false;
  std::atomic<bool> m_bCancelled{false};
  bool m_bMatched = false;
  bool m_bAllChecked = true;
  uint64_t m_qwMatches = 0;
};

}  // namespace

ExitStatus StatusOf(RangeStatus status) {
  switch (status) {
    case RangeStatus::RANGE_OK: break;
    case RangeStatus::RANGE_OPEN_FAILED:
    case RangeStatus::RANGE_READ_FAILED:
    case RangeStatus::RANGE_SHRUNK: return ExitStatus::OpenFailed;
    case RangeStatus::RANGE_TOO_LARGE: return ExitStatus::TooLarge;
    case RangeStatus::RANGE_REVERSED:
    case RangeStatus::RANGE_PAST_END:
    case RangeStatus::RANGE_BEFORE_START:
    case RangeStatus::RANGE_PARTIAL: return ExitStatus::BadRange;
  }
  return ExitStatus::Done;
}

// The threads the process may use.

ExitStatus RunFiles(const Command& command) { return FilesRun(command).Run(); }
