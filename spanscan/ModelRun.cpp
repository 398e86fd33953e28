// spanscan crc and modsum: each model's plain pass or span search over the range held whole,
// several models spread over the cores, their lines written in the order the models were given.
#include "ModelRun.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <new>
#include <thread>

#include "CommandLine.h"
#include "Console.h"
#include "Escape.h"
#include "HexFormat.h"
#include "ModelCommandLine.h"
#include "model/CrcCatalogue.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"
#include "model/ModelSpanFinder.h"

#ifndef SPANSCAN_VERSION
#error "the build defines SPANSCAN_VERSION"
#endif

namespace {

// Starts between two looks at Ctrl-C.
constexpr size_t kPollStarts = size_t{1} << 14;

// One model's output.
struct ModelOutput {
  std::string strLines;
  uint64_t qwMatches = 0;
  bool bOutOfMemory = false;
};

class ModelRunner {
 public:
  ModelRunner(const ModelRequest& request, const RangeBuffer& range, uint64_t first, const std::vector<uint8_t>& stored)
      : m_request(request), m_bytes(range.Bytes()), m_qwFirst(first), m_stored(stored) {}

  size_t Jobs() const { return m_request.bModSum ? 1 : m_request.models.size(); }

  ModelOutput Run(size_t job) const {
    ModelOutput out;
    try {
      if (m_request.bModSum) {
        RunSum(out);
      } else {
        RunCrc(m_request.models[job], out);
      }
    } catch (const std::bad_alloc&) {
      out.bOutOfMemory = true;
    }
    return out;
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
  bool AfterStart(size_t a) const {
    if (a % kPollStarts != 0) return m_bCancelled.load(std::memory_order_relaxed);
    if (InterruptRequested()) m_bCancelled = true;
    return m_bCancelled.load();
  }
  // The value stored at --stored at:OFFSET in bytes, or nothing where the file has too few.
  std::optional<uint64_t> StoredAt(int bytes, bool big) const {
    if (m_stored.size() < static_cast<size_t>(bytes)) return std::nullopt;
    return model::StoredValue(m_stored.data(), bytes, big);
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
    model::ModelSpanFinder finder(crc, m_bytes, target, span::JoinShape{});
    finder.Run(
        [&](size_t a, size_t b) {
          const uint64_t value =
              target.bStored ? model::StoredValue(&m_bytes[b + 1], params.Bytes(), target.bBigEndian) : target.qwCrc;
          Match(out, a, b, params.name, value, digits);
        },
        [&](size_t a) { return AfterStart(a); });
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
    model::ModSumSpanFinder finder(sum, m_bytes, target, span::JoinShape{});
    finder.Run(
        [&](size_t a, size_t b) { Match(out, a, b, "modsum", target ? *target : sum.Stored(&m_bytes[b + 1]), digits); },
        [&](size_t a) { return AfterStart(a); });
    if (r.target) Result(out, "modsum", sum.Value(sum.Sum(m_bytes.data(), m_bytes.size())), digits);
  }

  const ModelRequest& m_request;
  std::span<const uint8_t> m_bytes;
  uint64_t m_qwFirst;
  const std::vector<uint8_t>& m_stored;
  mutable std::atomic<bool> m_bCancelled{false};
};

// Every job's output, the jobs spread over the cores.
std::vector<ModelOutput> RunJobs(const ModelRunner& runner) {
  const size_t jobs = runner.Jobs();
  std::vector<ModelOutput> outputs(jobs);
  const size_t workers = std::min<size_t>(jobs, std::max(1u, std::thread::hardware_concurrency()));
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
    case ModelRequest::Kind::Help:
      return WriteStandardOutput(HelpText());
    case ModelRequest::Kind::Version:
      return WriteStandardOutput("spanscan " SPANSCAN_VERSION "\n");
    case ModelRequest::Kind::List:
      return WriteStandardOutput(CatalogueText());
    case ModelRequest::Kind::Usage:
      return ReportFailure(ExitStatus::Usage, EscapeControls(request.strMessage) + " (see spanscan --help)",
                           "使い方が正しくありません（spanscan --help を参照）");
    case ModelRequest::Kind::Run:
      break;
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
  const ModelRunner runner(request, range, first, stored);
  const std::vector<ModelOutput> outputs = RunJobs(runner);
  uint64_t matches = 0;
  bool outOfMemory = false;
  std::string text;
  for (const ModelOutput& output : outputs) {
    text += output.strLines;
    matches += output.qwMatches;
    outOfMemory = outOfMemory || output.bOutOfMemory;
  }
  if (request.bCountOnly) text = std::to_string(matches) + "\n";
  if (const ExitStatus written = WriteStandardOutput(text); written != ExitStatus::Done) return written;
  if (outOfMemory) {
    return ReportFailure(ExitStatus::TooLarge, "a span search could not get the memory for its join",
                         "総当たりの作業メモリが足りません");
  }
  if (runner.Cancelled()) return ReportFailure(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
  const bool given = request.target || request.stored;
  return given && matches == 0 ? ExitStatus::NotFound : ExitStatus::Done;
}
