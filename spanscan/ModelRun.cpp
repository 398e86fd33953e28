// spanscan crc and modsum: each model's plain pass or span search over the range held whole,
// several models spread over the cores, their lines written in the order the models were given.
#include "ModelRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "HexFormat.h"
#include "ModelCommandLine.h"
#include "OutputBuffer.h"
#include "model/CrcCatalogue.h"
#include "model/ModelSpans.h"

#ifndef SPANSCAN_VERSION
#error "the build defines SPANSCAN_VERSION"
#endif

namespace {

// Starts between two looks at Ctrl-C.
constexpr size_t kPollStarts = size_t{1} << 14;

// The jobs' lines to standard output in job order, as they come: the first unfinished job
// writes straight through, the later ones hold theirs until their turn. So one model's lines
// stream however many there are. A later job that holds kHoldLimit waits for its turn: with
// every model of the catalogue over 1 MiB of random data, holding all made 24 GiB and more.
class OrderedOutput {
 public:
  static constexpr size_t kHoldLimit = size_t{64} << 20;

  explicit OrderedOutput(size_t jobs) : m_held(jobs), m_done(jobs, false), m_out(stdout) {}

  // Jobs are started in order, so the first unfinished one is always running: a wait ends.
  void Write(size_t job, std::string_view text) {
    std::unique_lock lock(m_mutex);
    if (job != m_nNext && m_held[job].size() + text.size() > kHoldLimit) {
      m_turn.wait(lock, [&] { return job == m_nNext; });
    }
    if (job == m_nNext) {
      m_out.Append(text);
    } else {
      m_held[job] += text;
    }
  }
  // After the job's last Write: the jobs after it that are done, and what the next one holds.
  void Finish(size_t job) {
    const std::lock_guard lock(m_mutex);
    m_done[job] = true;
    while (m_nNext < m_done.size() && m_done[m_nNext]) {
      if (++m_nNext == m_done.size()) break;
      m_out.Append(m_held[m_nNext]);
      std::string().swap(m_held[m_nNext]);
    }
    m_turn.notify_all();
  }
  // Once every job is done.
  void Append(std::string_view text) {
    const std::lock_guard lock(m_mutex);
    m_out.Append(text);
  }
  void Flush() {
    const std::lock_guard lock(m_mutex);
    m_out.Flush();
  }
  // A write to standard output failed: nothing more can arrive, so the jobs should end.
  bool Failed() {
    const std::lock_guard lock(m_mutex);
    return m_out.Failed();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_turn;  // the first unfinished job moved on
  std::vector<std::string> m_held;
  std::vector<bool> m_done;
  size_t m_nNext = 0;  // the first job not yet done
  OutputBuffer m_out;
};

// One model's output: its lines go to the ordered output a batch at a time.
struct ModelOutput {
  // 64 KiB: the lock is taken once a batch, not once a line.
  static constexpr size_t kBatch = size_t{1} << 16;
  OrderedOutput& output;
  size_t nJob;
  std::string strLines;
  uint64_t qwMatches = 0;
  bool bOutOfMemory = false;

  void Spill() {
    output.Write(nJob, strLines);
    strLines.clear();
  }
};

// A span search's visitor made of two callables.
template <class Match, class Next>
class SpanCalls final : public model::SpanVisitor {
 public:
  SpanCalls(Match onMatch, Next afterStart) : m_onMatch(onMatch), m_afterStart(afterStart) {}
  void OnMatch(size_t a, size_t b) override { m_onMatch(a, b); }
  bool AfterStart(size_t a) override { return m_afterStart(a); }

 private:
  Match m_onMatch;
  Next m_afterStart;
};

// What a job gives back once its lines are out.
struct JobResult {
  uint64_t qwMatches = 0;
  bool bOutOfMemory = false;
};

class ModelRunner {
 public:
  ModelRunner(const ModelRequest& request, const RangeBuffer& range, uint64_t first, const std::vector<uint8_t>& stored,
              OrderedOutput& output)
      : m_request(request), m_bytes(range.Bytes()), m_qwFirst(first), m_stored(stored), m_output(output) {}

  size_t Jobs() const { return m_request.bModSum ? 1 : m_request.models.size(); }
  // Models run at a time.
  size_t Workers() const {
    const unsigned threads = m_request.nThreads != 0 ? m_request.nThreads : std::thread::hardware_concurrency();
    return std::min<size_t>(Jobs(), std::max(1u, threads));
  }

  // The job's lines go to the ordered output; the counts and the memory failure come back.
  JobResult Run(size_t job) const {
    ModelOutput out{m_output, job, {}, 0, false};
    try {
      if (m_request.bModSum) {
        RunSum(out);
      } else {
        RunCrc(m_request.models[job], out);
      }
    } catch (const std::bad_alloc&) {
      out.bOutOfMemory = true;
    }
    out.Spill();
    m_output.Finish(job);
    return {out.qwMatches, out.bOutOfMemory};
  }

  bool Cancelled() const { return m_bCancelled.load(); }

 private:
  // "Get! addr:FIRST-LAST / NAME[VALUE]", as the CRC tools write their matches, in file offsets.
  void Match(ModelOutput& out, size_t a, size_t b, std::string_view name, uint64_t value, int digits) const {
    ++out.qwMatches;
    if (m_request.bCountOnly) return;
    std::string& s = out.strLines;
    s += "Get! addr:";
    AppendHex64(s, m_qwFirst + a, 8);
    s += '-';
    AppendHex64(s, m_qwFirst + b, 8);
    s += " / ";
    s += name;
    s += '[';
    AppendHex64(s, value, digits);
    s += "]\n";
    if (s.size() >= ModelOutput::kBatch) out.Spill();
  }
  // The range's value: alone for one model, with its name for several.
  void Result(ModelOutput& out, std::string_view name, uint64_t value, int digits) const {
    if (m_request.bCountOnly || m_request.stored) return;
    AppendHex64(out.strLines, value, digits);
    if (Jobs() > 1) {
      out.strLines += ' ';
      out.strLines += name;
    }
    out.strLines += '\n';
  }
  // One model's join on every core (or --threads); several models are spread over them instead.
  unsigned JoinThreads() const { return Jobs() == 1 ? m_request.nThreads : 1; }

  bool AfterStart(size_t a) const {
    if (a % kPollStarts != 0) return m_bCancelled.load(std::memory_order_relaxed);
    if (InterruptRequested()) m_bCancelled = true;
    if (m_output.Failed()) m_bStopped = true;
    return m_bCancelled.load() || m_bStopped.load();
  }
  // The value stored at --stored at:OFFSET in bytes, or nothing where the file has too few.
  std::optional<uint64_t> StoredAt(int bytes, bool big) const {
    if (m_stored.size() < static_cast<size_t>(bytes)) return std::nullopt;
    return LoadWord(m_stored.data(), bytes, big);
  }

  void RunCrc(const model::CrcParameters& params, ModelOutput& out) const {
    const model::ModelCrc crc(params);
    const int digits = params.Digits();
    const ModelRequest& r = m_request;
    if (!r.bScanAll) {
      uint64_t reg = crc.Initial();
      if (r.target) {
        const uint64_t wanted = crc.PassRegisterOf(*r.target);
        for (size_t p = 0; p < m_bytes.size(); ++p) {
          reg = crc.Step(reg, m_bytes[p]);
          if (reg == wanted) Match(out, 0, p, params.name, *r.target, digits);
        }
      } else {
        reg = crc.Update(reg, m_bytes.data(), m_bytes.size());
      }
      Result(out, params.name, crc.Value(reg), digits);
      return;
    }
    model::SpanTarget target;
    if (r.stored && r.stored->place == StoredTarget::Place::After) {
      target.bStored = true;
      target.bBigEndian = r.stored->bBigEndian;
    } else {
      const std::optional<uint64_t> value = r.target ? r.target : StoredAt(params.Bytes(), r.stored->bBigEndian);
      if (!value || (*value & ~params.Mask()) != 0) return;  // no value of this model's width is stored there
      target.qwCrc = *value;
    }
    SpanCalls found(
        [&](size_t a, size_t b) {
          const uint64_t value =
              target.bStored ? LoadWord(&m_bytes[b + 1], params.Bytes(), target.bBigEndian) : target.qwCrc;
          Match(out, a, b, params.name, value, digits);
        },
        [&](size_t a) { return AfterStart(a); });
    model::FindCrcSpans(crc, m_bytes, target, JoinThreads(), found);
    if (r.target)
      Result(out, params.name, crc.Value(crc.Update(crc.Initial(), m_bytes.data(), m_bytes.size())), digits);
  }

  void RunSum(ModelOutput& out) const {
    const model::ModSum sum(m_request.sum);
    const ModelRequest& r = m_request;
    const int digits = sum.Parameters().accumulatorBits / 4;
    const size_t step = static_cast<size_t>(sum.Parameters().elementBytes);
    if (!r.bScanAll) {
      if (r.target) {
        uint64_t acc = 0;
        for (size_t p = 0; p + step <= m_bytes.size(); p += step) {
          acc = sum.Add(acc, sum.Element(&m_bytes[p]));
          if (sum.Value(acc) == *r.target) Match(out, 0, p + step - 1, "modsum", *r.target, digits);
        }
      }
      Result(out, "modsum", sum.Value(sum.Sum(m_bytes.data(), m_bytes.size())), digits);
      return;
    }
    std::optional<uint64_t> target = r.target;
    if (r.stored && r.stored->place == StoredTarget::Place::At) {
      target = StoredAt(sum.ValueBytes(), r.stored->bBigEndian);
      if (!target || !sum.SumOf(*target)) return;
    }
    SpanCalls found(
        [&](size_t a, size_t b) { Match(out, a, b, "modsum", target ? *target : sum.Stored(&m_bytes[b + 1]), digits); },
        [&](size_t a) { return AfterStart(a); });
    model::FindModSumSpans(sum, m_bytes, target, JoinThreads(), found);
    if (r.target) Result(out, "modsum", sum.Value(sum.Sum(m_bytes.data(), m_bytes.size())), digits);
  }

  const ModelRequest& m_request;
  std::span<const uint8_t> m_bytes;
  uint64_t m_qwFirst;
  const std::vector<uint8_t>& m_stored;
  OrderedOutput& m_output;
  mutable std::atomic<bool> m_bCancelled{false};
  mutable std::atomic<bool> m_bStopped{false};  // standard output failed
};

// Every job run, the jobs spread over the cores.
std::vector<JobResult> RunJobs(const ModelRunner& runner) {
  const size_t jobs = runner.Jobs();
  std::vector<JobResult> outputs(jobs);
  const size_t workers = runner.Workers();
  if (workers <= 1) {
    for (size_t j = 0; j < jobs; ++j) outputs[j] = runner.Run(j);
    return outputs;
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (size_t j; (j = next++) < jobs;) outputs[j] = runner.Run(j);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return outputs;
}

std::string CatalogueText() {
  std::string text;
  for (const model::CrcParameters& params : model::CrcCatalogue()) {
    const int digits = params.Digits();
    text += params.name + " width=" + std::to_string(params.width) + " poly=";
    AppendHex64(text, params.poly, digits);
    text += " init=";
    AppendHex64(text, params.init, digits);
    text += params.refin ? " refin=true" : " refin=false";
    text += params.refout ? " refout=true" : " refout=false";
    text += " xorout=";
    AppendHex64(text, params.xorout, digits);
    text += " check=";
    AppendHex64(text, params.check, digits);
    text += '\n';
  }
  return text;
}

}  // namespace

ExitStatus RunModelCommand(std::span<const std::string> args) {
  const ModelRequest request = ParseModelCommandLine(args);
  switch (request.kind) {
    case ModelRequest::Kind::Help: return WriteStandardOutput(HelpText());
    case ModelRequest::Kind::Version: return WriteStandardOutput("spanscan " SPANSCAN_VERSION "\n");
    case ModelRequest::Kind::List: return WriteStandardOutput(CatalogueText());
    case ModelRequest::Kind::Usage: return ReportUsage(request.strMessage);
    case ModelRequest::Kind::Run: break;
  }
  RangeBuffer range;
  uint64_t first = 0;
  std::vector<uint8_t> stored;
  const std::optional<uint64_t> storedAt = request.stored && request.stored->place == StoredTarget::Place::At
                                               ? std::optional(request.stored->qwOffset)
                                               : std::nullopt;
  const ExitStatus loaded = LoadWholeRange(request.strFile, request.start, request.end, storedAt, range, first, stored);
  if (loaded != ExitStatus::Done) return loaded;
  if (request.bScanAll) CatchInterrupts();
  OrderedOutput output(request.bModSum ? 1 : request.models.size());
  const ModelRunner runner(request, range, first, stored, output);
  uint64_t matches = 0;
  bool outOfMemory = false;
  for (const JobResult& result : RunJobs(runner)) {
    matches += result.qwMatches;
    outOfMemory = outOfMemory || result.bOutOfMemory;
  }
  if (request.bCountOnly) output.Append(std::to_string(matches) + "\n");
  output.Flush();
  if (output.Failed()) {
    return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
  }
  if (outOfMemory) {
    return ReportFailure(ExitStatus::TooLarge, "a span search could not get the memory for its join",
                         "総当たりの作業メモリが足りません");
  }
  if (runner.Cancelled()) {
    return ReportFailure(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
  }
  const bool given = request.target || request.stored;
  return given && matches == 0 ? ExitStatus::NotFound : ExitStatus::Done;
}
