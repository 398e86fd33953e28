// --each: the spans common to several files, each with its own checksum.
//
// A brute force over one file finds its spans; each other file then only confirms them. The smallest file is
// searched (fewest chance matches, least memory), and each of its spans is carried to the others twice: with its
// end counted from the start and from the end of the file, so that files of different lengths share a span such
// as 8:-5. A file confirms spans by their values worked out from its prefix states in one pass
// (model/SpanValues.h), so the others cost a plain pass each, not a search: O(n + matches) in all.
#include "EachRun.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "AvailableMemory.h"
#include "BruteForce.h"
#include "Console.h"
#include "Escape.h"
#include "FileRun.h"
#include "HexFormat.h"
#include "InputFile.h"
#include "OutputBuffer.h"
#include "SpanRule.h"

namespace {

// Spans are confirmed a million at a time: a model narrow enough to match billions of spans by chance takes
// several passes over the other files, never their memory.
constexpr size_t kBatch = size_t{1} << 20;

struct EachFile {
  std::string strName;
  std::vector<uint8_t> bytes;
  std::optional<model::Wide> target;  // fixed: FILE:HEX, or the value --stored at reads; nothing: stored after
  SpanRule rule;                      // windows and the bytes a target was read from, in file offsets
  uint64_t qwStartsFrom = 0;          // the first start and last end the windows allow
  uint64_t qwEndsTo = 0;
};

// A span every file holds: from first to last counted from the start, or (bFromEnd) to the byte last bytes before
// each file's end (1: the last byte).
struct CommonSpan {
  uint64_t first = 0;
  uint64_t last = 0;
  bool bFromEnd = false;
};

class EachRun {
 public:
  explicit EachRun(const Command& command) : m_command(command), m_engines(EnginesOf(command)), m_out(stdout) {}

  ExitStatus Run() {
    CatchInterrupts();
    ExitStatus status = Load();
    if (status == ExitStatus::Done) {
      for (const std::unique_ptr<Engine>& engine : m_engines) {
        status = RunEngine(*engine);
        if (status != ExitStatus::Done) break;
      }
    }
    m_out.Flush();
    if (m_out.Failed())
      return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
    if (status == ExitStatus::Done && m_bCancelled)
      status = ReportFailure(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
    if (status == ExitStatus::Done && m_qwMatches == 0) status = ExitStatus::NotFound;
    if (m_command.bCountOnly) Line(std::to_string(m_qwMatches));
    if (m_command.bJson) {
      Line("{\"type\":\"summary\",\"files\":" + std::to_string(m_files.size()) + ",\"matches\":" +
           std::to_string(m_qwMatches) + ",\"status\":" + std::to_string(static_cast<int>(status)) + "}");
    }
    m_out.Flush();
    return status;
  }

 private:
  void Line(const std::string& text) {
    m_out.Append(text);
    m_out.Append(m_command.bCrlf ? "\r\n" : "\n");
  }

  ExitStatus Fail(const std::string& name, const RangeFailure& failure) {
    const RangeMessage message = DescribeFailure(failure, QuotedName(name));
    return Fail(name, StatusOf(failure.status), message.strEnglish, message.strJapanese);
  }
  ExitStatus Fail(const std::string& name, ExitStatus status, const std::string& english, std::string_view japanese) {
    if (m_command.bJson) {
      Line("{\"type\":\"error\"," + JsonNameField("file", name) + ",\"message\":" + QuoteJson(english) +
           ",\"status\":" + std::to_string(static_cast<int>(status)) + "}");
    }
    m_out.Flush();
    return ReportFailure(status, english, japanese);
  }

  // Every file held whole, its windows and fixed target read; the memory checked first, as a brute force's is.
  ExitStatus Load() {
    const Command& c = m_command;
    uint64_t total = 0;
    for (size_t i = 0; i < c.files.size(); ++i) {
      EachFile& file = m_files.emplace_back();
      file.strName = c.files[i];
      file.target = c.fileTargets[i];
      std::optional<InputFile> input;
      if (const RangeFailure opened = InputFile::Open(file.strName, InputRules::FilesAndStreams, input);
          opened.status != RangeStatus::RANGE_OK) {
        return Fail(file.strName, opened);
      }
      // A stream is held first, which stops at the memory there is; a file is read to the size it had when opened.
      if (input->IsStream()) {
        if (const RangeFailure held = input->HoldWhole(UINT64_MAX); held.status != RangeStatus::RANGE_OK) {
          return Fail(file.strName, held);
        }
      }
      total += *input->Size();
      if (total > AvailableMemory()) return Fail(file.strName, {RangeStatus::RANGE_TOO_LARGE, {}, total, total});
      if (const RangeFailure loaded = LoadRange(*input, 0, input->Size(), PastEnd::Stop, file.bytes);
          loaded.status != RangeStatus::RANGE_OK) {
        return Fail(file.strName, loaded);
      }
      if (const uint64_t size = file.bytes.size(); size >= (uint64_t{1} << 32)) {
        return Fail(file.strName, ExitStatus::TooLarge, "brute force looks for spans in at most 4 GiB at a time",
                    "総当たりの範囲は 4 GiB までです");
      }
      if (file.bytes.empty()) {
        return Fail(file.strName, ExitStatus::BadRange, QuotedName(file.strName) + " is empty: it holds no span",
                    "ファイルが空です");
      }
      if (!Windows(file)) {
        return Fail(file.strName, ExitStatus::BadRange,
                    "--start-range and --end-range leave no span in " + QuotedName(file.strName),
                    "開始・終了の範囲に入る区間がありません");
      }
    }
    return ExitStatus::Done;
  }

  bool Windows(EachFile& file) const {
    const uint64_t size = file.bytes.size();
    const auto window = [&](const std::optional<OffsetWindow>& w) {
      return w ? ResolveWindow(*w, size) : std::optional(std::pair<uint64_t, uint64_t>{0, size - 1});
    };
    const auto starts = window(m_command.startWindow), ends = window(m_command.endWindow);
    if (!starts || !ends || starts->first > ends->second) return false;
    file.qwStartsFrom = starts->first;
    file.qwEndsTo = ends->second;
    file.rule.qwStartsTo = starts->second;
    file.rule.qwEndsFrom = ends->first;
    return true;
  }

  // The fixed target of a file for engine: FILE:HEX's, or the value stored at the offset --stored at names (the
  // spans that cover it left out); false when the file holds no value of the engine.
  bool TargetOf(const Engine& engine, EachFile& file) const {
    const Command& c = m_command;
    const auto bytes = static_cast<size_t>(engine.StoredBytes());
    file.rule.covered.reset();
    if (c.stored && c.stored->place == StoredTarget::Place::At) {
      if (c.stored->qwOffset + bytes > file.bytes.size()) return false;
      file.target = model::LoadWide(&file.bytes[c.stored->qwOffset], static_cast<int>(bytes),
                                    c.stored->bigEndian.value_or(engine.StoredBigEndian()));
      file.rule.covered = {c.stored->qwOffset, c.stored->qwOffset + bytes - 1};
    }
    return !file.target || *file.target >> engine.ValueBits() == 0;
  }

  ExitStatus RunEngine(const Engine& engine) {
    const Command& c = m_command;
    for (EachFile& file : m_files) {
      if (!TargetOf(engine, file)) return ExitStatus::Done;  // no span of this engine can match there
    }
    // The smallest file is searched; the others confirm.
    m_nPivot = 0;
    for (size_t i = 1; i < m_files.size(); ++i) {
      if (m_files[i].bytes.size() < m_files[m_nPivot].bytes.size()) m_nPivot = i;
    }
    const EachFile& pivot = m_files[m_nPivot];
    const bool storedAfter = c.stored && c.stored->place == StoredTarget::Place::After;
    const size_t storedBytes = storedAfter ? static_cast<size_t>(engine.StoredBytes()) : 0;
    // The pivot's bytes a span can hold, and the stored value after the last of them.
    const uint64_t first = pivot.qwStartsFrom;
    const uint64_t end = std::min<uint64_t>(pivot.bytes.size(), pivot.qwEndsTo + 1 + storedBytes);
    if (first >= end) return ExitStatus::Done;
    const std::span<const uint8_t> scanned(pivot.bytes.data() + first, end - first);
    uint64_t need = engine.BruteForceBytes(scanned.size(), 1) + 32 * kBatch;
    for (const EachFile& file : m_files) need += file.bytes.size();
    if (need > AvailableMemory()) {
      return Fail(pivot.strName, {RangeStatus::RANGE_TOO_LARGE, {}, scanned.size(), need});
    }
    if (const std::string note = engine.BruteForceNote(scanned.size()); !note.empty()) {
      std::fprintf(stderr, "spanscan: %s / 総当たりに時間がかかります\n", note.c_str());
    }
    m_pEngine = &engine;
    m_qwBase = first;
    m_batch.clear();
    BruteTargets targets;
    const model::Wide fixed[] = {pivot.target.value_or(0)};
    if (pivot.target) targets.fixed = fixed;
    targets.bStored = storedAfter;
    targets.bStoredBigEndian = c.stored && c.stored->bigEndian.value_or(engine.StoredBigEndian());
    m_bStoredBigEndian = targets.bStoredBigEndian;
    m_nStoredBytes = storedAfter ? static_cast<size_t>(engine.StoredBytes()) : 0;
    BruteForceSetup setup;
    setup.nThreads = c.nThreads != 0
                         ? c.nThreads
                         : static_cast<unsigned>(std::clamp<uint64_t>(scanned.size() >> 18, 1, UsableCpuCount()));
    setup.fnInterrupt = [&](double) { return Stop(); };
    Candidates candidates(*this);
    const CancelPoll poll = [&] { return Stop(); };
    if (!engine.BruteForce(scanned, targets, poll, candidates, setup)) {
      return Fail(pivot.strName, {RangeStatus::RANGE_TOO_LARGE, {}, scanned.size(), need});
    }
    if (!m_bCancelled) Confirm();
    return ExitStatus::Done;
  }

  bool Stop() {
    if (InterruptRequested()) m_bCancelled = true;
    return m_bCancelled || m_out.Failed();
  }

  // The pivot's matches, in file offsets, gathered into batches; a batch ends only between starts, so that the
  // spans of one start come out together.
  class Candidates final : public ScanEvents {
   public:
    explicit Candidates(EachRun& run) : m_run(run) {}
    void OnMatches(std::span<const MatchEvent> matches) override {
      const EachFile& pivot = m_run.m_files[m_run.m_nPivot];
      for (const MatchEvent& match : matches) {
        const uint64_t a = m_run.m_qwBase + match.qwFirst, b = m_run.m_qwBase + match.qwLast;
        if (!pivot.rule.Keeps(a, b)) continue;
        if (m_run.m_batch.size() >= kBatch && m_run.m_batch.back().first != a) m_run.Confirm();
        m_run.m_batch.push_back({static_cast<size_t>(a), static_cast<size_t>(b)});
      }
    }
    void OnSums(const SumTotals&) override {}
    void OnNotice(ScanNotice) override {}
    void OnCancelled(uint64_t) override { m_run.m_bCancelled = true; }
    bool WantsMatches() const override { return !m_run.m_out.Failed(); }

   private:
    EachRun& m_run;
  };

  // The batch's spans that every other file confirms, written in order of start.
  void Confirm() {
    std::vector<CommonSpan> found;
    const size_t pivotSize = m_files[m_nPivot].bytes.size();
    bool differ = false;
    for (const EachFile& file : m_files) differ = differ || file.bytes.size() != pivotSize;
    for (const bool fromEnd : {false, true}) {
      if (fromEnd && !differ) break;  // the same spans again
      std::vector<model::SpanRef> alive = m_batch;
      for (size_t j = 0; j < m_files.size() && !alive.empty(); ++j) {
        if (j != m_nPivot) alive = Confirmed(m_files[j], alive, fromEnd, pivotSize);
      }
      for (const model::SpanRef& span : alive) {
        found.push_back({span.first, fromEnd ? pivotSize - span.last : span.last, fromEnd});
      }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const CommonSpan& x, const CommonSpan& y) { return x.first < y.first; });
    for (const CommonSpan& span : found) Write(span);
    m_qwMatches += found.size();
    m_batch.clear();
  }

  // The spans (the pivot's, in its offsets) whose counterparts in file have the file's target.
  std::vector<model::SpanRef> Confirmed(const EachFile& file, const std::vector<model::SpanRef>& spans, bool fromEnd,
                                        size_t pivotSize) const {
    const size_t size = file.bytes.size();
    const size_t word = m_pEngine->ElementBytes();
    std::vector<model::SpanRef> kept, mapped;
    for (const model::SpanRef& span : spans) {
      const size_t last = fromEnd ? span.last + size - pivotSize : span.last;  // no wrap: pivotSize <= size
      if (last >= size || last < span.first || (last + 1 - span.first) % word != 0) continue;
      if (last + 1 + m_nStoredBytes > size || !file.rule.Keeps(span.first, last)) continue;
      if (span.first < file.qwStartsFrom || last > file.qwEndsTo) continue;
      kept.push_back(span);
      mapped.push_back({span.first, last});
    }
    const std::vector<model::Wide> values = m_pEngine->SpanValues(file.bytes, mapped);
    std::vector<model::SpanRef> confirmed;
    for (size_t i = 0; i < mapped.size(); ++i) {
      const model::Wide wanted = file.target ? *file.target
                                             : model::LoadWide(&file.bytes[mapped[i].last + 1],
                                                               static_cast<int>(m_nStoredBytes), m_bStoredBigEndian);
      if (values[i] == wanted) confirmed.push_back(kept[i]);
    }
    return confirmed;
  }

  void Write(const CommonSpan& span) {
    if (m_command.bCountOnly) return;
    if (m_command.bJson) {
      Line("{\"type\":\"match\",\"checksum\":" + QuoteJson(m_pEngine->Name()) +
           ",\"first\":" + std::to_string(span.first) + (span.bFromEnd ? ",\"last_from_end\":" : ",\"last\":") +
           std::to_string(span.last) + "}");
      return;
    }
    // The span as --range writes it (START:END, END -N from the end), which every file reads alike.
    std::string line = "Get! addr:";
    AppendHex64(line, span.first, 8);
    line += span.bFromEnd ? ":-" : ":";
    AppendHex64(line, span.last, 8);
    line += " / " + m_pEngine->Name();
    Line(line);
  }

  const Command& m_command;
  std::vector<std::unique_ptr<Engine>> m_engines;
  OutputBuffer m_out;
  std::vector<EachFile> m_files;
  // The engine under way: its pivot file, the offset of the bytes searched, the batch of spans to confirm.
  const Engine* m_pEngine = nullptr;
  size_t m_nPivot = 0;
  uint64_t m_qwBase = 0;
  size_t m_nStoredBytes = 0;
  bool m_bStoredBigEndian = false;
  std::vector<model::SpanRef> m_batch;
  uint64_t m_qwMatches = 0;
  bool m_bCancelled = false;
};

}  // namespace

ExitStatus RunEach(const Command& command) { return EachRun(command).Run(); }
