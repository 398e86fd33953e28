// spanscan identify: each file held once, every candidate's span search run over it on the CPUs within the memory
// there is, the matches tallied against chance, and the candidates ranked over all files.
#include "Identify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>

#include "AvailableMemory.h"
#include "BruteForce.h"
#include "Console.h"
#include "Engines.h"
#include "Escape.h"
#include "HexFormat.h"
#include "IdentifyCandidates.h"
#include "IdentifyChance.h"
#include "InputFile.h"
#include "OutputBuffer.h"
#include "RunTasks.h"

namespace {

// Brute force holds 32-bit positions in its join.
constexpr uint64_t kBruteForceLimit = uint64_t{1} << 32;
// A candidate that expects more chance matches than this is left out: its search reports every one (a 16-bit check
// over 1 MiB finds 8 M and takes a second or more), and none of its spans could stand out: one over the whole file
// has chance 2^-16, against hundreds of candidates. A 16-bit check stays in up to about 360 KiB.
constexpr double kMaxExpected = double{1 << 20};
// A search stopped past this many matches beyond twice what chance gives: runs of one byte value match every span
// of a checksum that maps such runs to themselves, quadratically many (they are no evidence and are not counted).
constexpr uint64_t kFloodMatches = uint64_t{1} << 22;
// The head's offsets whose values are tried as fixed targets: each costs one search per model of 32 bits and more
// in each byte order (narrower checks cannot stand out against so many hypotheses), so 64 of them only while
// offsets x bytes stay within 4 MiB (a 64 KiB file), fewer above.
constexpr uint64_t kHeaderOffsets = 64;
constexpr uint64_t kHeaderBudget = uint64_t{4} << 20;
constexpr int kHeaderMinBits = 32;
constexpr size_t kShownSpans = 4;
// A sum whose levels lie closer than 64 elements apart is taken as uniform.
constexpr double kDenseElements = 64;
// A sum's chance is read from the file's own sums where a span passes at most 64 levels, in files up to 16 MiB (the
// sums take 8 bytes a byte of file, per element size and order).
constexpr uint64_t kCrossingLevels = 64;
constexpr uint64_t kElementSumsLimit = uint64_t{16} << 20;
// A candidate stands out in a file when chance would make fewer than 0.01 of all the candidates tried look as telling.
const double kLogStandsOut = std::log(0.01);

ExitStatus StatusOf(RangeStatus status) {
  switch (status) {
    case RangeStatus::RANGE_OK: return ExitStatus::Done;
    case RangeStatus::RANGE_TOO_LARGE: return ExitStatus::TooLarge;
    default: return ExitStatus::OpenFailed;
  }
}

CommandKind KindOf(const ChosenModel& chosen) {
  if (std::holds_alternative<model::ModSumParameters>(chosen.params)) return CommandKind::ModSum;
  if (std::holds_alternative<model::FletcherParameters>(chosen.params)) return CommandKind::Fletcher;
  if (std::holds_alternative<model::PolyHashParameters>(chosen.params)) return CommandKind::PolyHash;
  return CommandKind::Crc;
}

// Ten significant digits: scores and expectations are estimates (and not every C++ library has to_chars for doubles).
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string Printf(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One candidate over one file: a model's search with the value stored one way.
struct Job {
  size_t nModel = 0;
  IdentifyStorage storage;
  uint64_t qwValueOffset = 0;            // End, At: where the value lies
  model::Wide value = 0;                 // End, At, Inside: the fixed target
  std::optional<uint8_t> constantValue;  // End, At, Inside: the byte every byte of the value is, if one is
  SpanHypotheses hypotheses;
  double dCost = 0;   // about what the search costs, to start the longest first
  size_t nOrder = 0;  // its place among the file's candidates as they were made, which ties are ranked by
};

Job JobFor(size_t model, IdentifyStored where, bool bigEndian, uint64_t offset = 0) {
  Job job;
  job.nModel = model;
  job.storage = {where, bigEndian, offset};
  return job;
}

struct Span {
  uint64_t qwFirst, qwLast;
  uint64_t Length() const { return qwLast - qwFirst + 1; }
};

// Longer first, then earlier.
bool Better(const Span& a, const Span& b) {
  return a.Length() != b.Length() ? a.Length() > b.Length() : a.qwFirst < b.qwFirst;
}

struct JobResult {
  bool bRan = false;       // finished: not cancelled, not refused, not flooded
  bool bTooLarge = false;  // its memory could not be had
  bool bFlooded = false;
  uint64_t qwMatches = 0;
  std::vector<Span> longest;  // up to kKeptSpans, longest first
  std::vector<Span> apart;    // of those, the longest that overlap none longer: the evidence
  double dExpected = 0;       // the matches chance gives
  double dLogChance = 0;      // of matches as telling as these
};

// How a sum's value is met by chance (SumWalk, or the file's own sums where they pass few levels), and the residue
// of the elements' sum that gives a value.
struct SumChance {
  SumWalk walk;
  std::function<std::optional<uint64_t>(model::Wide)> residueOf;
  const ElementSums* pSums = nullptr;
  // How its elements are read: raw below the modulus (a CRC's or a sum of whole words has none).
  bool bRawElements = false;
  bool bBigEndian = false;
};

// The walk of a modular or Fletcher sum over a file of bytes; nothing for the checksums that hash their spans.
std::optional<SumChance> SumChanceOf(const ChosenModel& chosen, std::span<const uint8_t> bytes) {
  SumChance chance;
  std::function<uint64_t(const uint8_t*)> element;
  if (const auto* params = std::get_if<model::ModSumParameters>(&chosen.params)) {
    const auto sum = std::make_shared<model::ModSum>(*params);
    const uint64_t mask = params->accumulatorBits == 64 ? ~uint64_t{0} : (uint64_t{1} << params->accumulatorBits) - 1;
    chance.walk.qwModulus = params->bOnesComplement ? mask : params->modulus != 0 ? params->modulus : mask + 1;
    chance.walk.qwElement = static_cast<uint64_t>(params->elementBytes);
    chance.bRawElements = !params->bSigned && chance.walk.qwModulus >> (8 * params->elementBytes) != 0;
    chance.bBigEndian = params->bBigEndian;
    element = [sum](const uint8_t* p) { return sum->Element(p); };
    chance.residueOf = [sum, modulus = chance.walk.qwModulus](model::Wide value) -> std::optional<uint64_t> {
      if (value >> 64 != 0) return std::nullopt;
      const std::optional<uint64_t> total = sum->SumOf(static_cast<uint64_t>(value));
      if (!total) return std::nullopt;
      return *total % modulus;
    };
  } else if (const auto* params = std::get_if<model::FletcherParameters>(&chosen.params)) {
    const auto fletcher = std::make_shared<model::Fletcher>(*params);
    const uint64_t modulus = params->Modulus();
    chance.walk.qwModulus = modulus;
    chance.walk.qwElement = static_cast<uint64_t>(params->words.bytes);
    // The first sum walks; the second must match as well, by about 1 / M.
    chance.walk.dOther = 1 / static_cast<double>(modulus);
    chance.bRawElements =
        !params->words.bSigned && params->words.bytes < 8 && modulus >> (8 * params->words.bytes) != 0;
    chance.bBigEndian = params->words.bInBigEndian;
    element = [fletcher](const uint8_t* p) { return fletcher->Word(p); };
    chance.residueOf = [fletcher, modulus, initA = params->initA](model::Wide value) -> std::optional<uint64_t> {
      if (value >> 64 != 0) return std::nullopt;
      const std::optional<model::Fletcher::Sums> sums = fletcher->SumsOf(static_cast<uint64_t>(value));
      if (!sums) return std::nullopt;
      return (sums->a + modulus - initA % modulus) % modulus;
    };
  } else {
    return std::nullopt;
  }
  const uint64_t e = chance.walk.qwElement;
  if (bytes.size() < e) return std::nullopt;
  double total = 0, squares = 0;
  const size_t positions = bytes.size() - e + 1;
  for (size_t i = 0; i < positions; ++i) {
    const double residue = static_cast<double>(element(bytes.data() + i) % chance.walk.qwModulus);
    total += residue;
    squares += residue * residue;
  }
  const double mean = total / static_cast<double>(positions);
  // A sum that wraps within 64 elements is as uniform as a hash past its first few.
  if (mean * kDenseElements >= static_cast<double>(chance.walk.qwModulus)) return std::nullopt;
  // A file of zeros adds nothing: its sums stay on one level, which the runs of one byte value left out cover.
  chance.walk.dMean = std::max(1e-3, mean);
  chance.walk.dSd = std::sqrt(std::max(0.0, squares / static_cast<double>(positions) - mean * mean));
  return chance;
}

// A search's matches counted and the longest kept. Left out: spans over the value's own bytes, and those that tell
// nothing of a checksum whatever the data (each rule below says why): echoes of a shorter match, runs of one byte
// value, spans shorter than the model tries, zeros at their ends that change nothing, zeros after them.
class MatchTally final : public ScanEvents {
 public:
  MatchTally(std::span<const uint8_t> file, const Job& job, const IdentifyModel& model, uint64_t storedBytes,
             uint64_t flood)
      : m_file(file),
        m_job(job),
        m_model(model),
        m_qwStored(storedBytes),
        m_qwElement(job.hypotheses.qwElement),
        m_qwShortest(job.hypotheses.qwMinLength),
        m_qwFlood(flood) {}

  void OnMatches(std::span<const MatchEvent> matches) override {
    m_qwSeen.fetch_add(matches.size(), std::memory_order_relaxed);
    for (const MatchEvent& match : matches) {
      const Span span{match.qwFirst, match.qwLast};
      if (m_job.storage.where == IdentifyStored::At && span.qwFirst < m_job.qwValueOffset + m_qwStored &&
          span.qwLast >= m_job.qwValueOffset) {
        continue;
      }
      if (Echo(span) || InOneRun(span) || span.Length() < m_qwShortest || ZerosAround(span) || ZeroAfter(span)) {
        continue;
      }
      ++m_result.qwMatches;
      Keep(span);
    }
  }
  void OnSums(const SumTotals&) override {}
  void OnNotice(ScanNotice) override {}
  void OnCancelled(uint64_t) override {}

  // Asked by the polls, on the searching thread.
  bool Flooded() const { return m_qwSeen.load(std::memory_order_relaxed) > m_qwFlood; }

  JobResult Take() {
    std::sort(m_result.longest.begin(), m_result.longest.end(), Better);
    return std::move(m_result);
  }

 private:
  // Whether the span, and the value it is compared with, are one byte value repeated.
  bool InOneRun(const Span& span) {
    const uint8_t byte = m_file[span.qwFirst];
    if (m_file[span.qwLast] != byte) return false;
    switch (m_job.storage.where) {
      case IdentifyStored::After: return RunEnd(span.qwFirst) > span.qwLast + m_qwStored;
      case IdentifyStored::Inside: return RunEnd(span.qwFirst) > span.qwLast;
      default: return m_job.constantValue == byte && RunEnd(span.qwFirst) > span.qwLast;
    }
  }
  // A span that runs into the stored value of a shorter match from its start repeats that match: a reflected CRC
  // without a final XOR that takes in its value's low byte holds the rest of it, which a zero after completes.
  bool Echo(const Span& span) {
    if (m_job.storage.where != IdentifyStored::After) return false;
    const bool echo = span.qwFirst == m_lastSeen.qwFirst && span.qwLast <= m_lastSeen.qwLast + m_qwStored;
    m_lastSeen = span;
    return echo;
  }
  // Zeros after a span are padding far more often than its checksum: a CRC without a final XOR, or a sum, that
  // reaches 0 stays there over them, so one such match would come again at every zero that follows.
  bool ZeroAfter(const Span& span) const {
    return m_job.storage.where == IdentifyStored::After &&
           std::all_of(m_file.begin() + static_cast<ptrdiff_t>(span.qwLast + 1),
                       m_file.begin() + static_cast<ptrdiff_t>(span.qwLast + 1 + m_qwStored),
                       [](uint8_t b) { return b == 0; });
  }
  bool ZerosAround(const Span& span) const {
    if (!m_model.bZerosBeforeCount && ZeroAt(span.qwFirst)) return true;
    return !m_model.bZerosAfterCount && ZeroAt(span.qwLast + 1 - m_qwElement);
  }
  bool ZeroAt(uint64_t position) const {
    return std::all_of(m_file.begin() + static_cast<ptrdiff_t>(position),
                       m_file.begin() + static_cast<ptrdiff_t>(position + m_qwElement),
                       [](uint8_t b) { return b == 0; });
  }
  // The end of the run of equal bytes that holds position: spans come by ascending first, so one run is walked once.
  uint64_t RunEnd(uint64_t position) {
    if (position < m_qwRunFirst || position >= m_qwRunEnd) {
      m_qwRunFirst = position;
      m_qwRunEnd = position + 1;
      while (m_qwRunEnd < m_file.size() && m_file[m_qwRunEnd] == m_file[position]) ++m_qwRunEnd;
    }
    return m_qwRunEnd;
  }
  void Keep(const Span& span) {
    std::vector<Span>& kept = m_result.longest;
    // A heap whose top is the worst kept.
    if (kept.size() < kKeptSpans) {
      kept.push_back(span);
      std::push_heap(kept.begin(), kept.end(), Better);
    } else if (Better(span, kept.front())) {
      std::pop_heap(kept.begin(), kept.end(), Better);
      kept.back() = span;
      std::push_heap(kept.begin(), kept.end(), Better);
    }
  }

  std::span<const uint8_t> m_file;
  const Job& m_job;
  const IdentifyModel& m_model;
  uint64_t m_qwStored;
  uint64_t m_qwElement;
  uint64_t m_qwShortest;
  uint64_t m_qwFlood;
  std::atomic<uint64_t> m_qwSeen{0};
  uint64_t m_qwRunFirst = 0, m_qwRunEnd = 0;
  Span m_lastSeen{UINT64_MAX, 0};  // the last match reported, echo or not
  JobResult m_result;
};

// The memory the running searches may take, handed out as they start: a search waits until what it needs is free,
// and one that needs more than all of it is refused.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t total) : m_qwTotal(total) {}
  bool Take(uint64_t need) {
    std::unique_lock lock(m_mutex);
    if (need > m_qwTotal) return false;
    m_ready.wait(lock, [&] { return m_qwUsed + need <= m_qwTotal; });
    m_qwUsed += need;
    return true;
  }
  void Give(uint64_t need) {
    {
      const std::lock_guard lock(m_mutex);
      m_qwUsed -= need;
    }
    m_ready.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  uint64_t m_qwTotal;
  uint64_t m_qwUsed = 0;
};

// A candidate's outcome in one file.
struct FileOutcome {
  size_t nFile = 0;
  uint64_t qwValueOffset = 0;
  uint64_t qwMatches = 0;
  double dExpected = 0;
  double dLogChance = 0;
  bool bStandsOut = false;
  std::vector<Span> spans;  // the longest, up to kShownSpans
};

// A candidate over all files.
struct Candidate {
  size_t nModel = 0;
  IdentifyStorage storage;
  std::vector<FileOutcome> files;
  size_t nStandsOut = 0;
  double dScore = 0;  // -log10 of the chance, summed over the files
};

class IdentifyRun {
 public:
  explicit IdentifyRun(const Command& command)
      : m_command(command),
        m_models(IdentifyModels(command.nMinWidth, command.bQuadraticHashes)),
        m_pProgress(IsTerminal(stderr) ? stderr : nullptr),
        m_out(stdout, [this] { HideProgress(); }) {
    for (const IdentifyModel& model : m_models) {
      Command one;
      one.kind = KindOf(model.chosen);
      one.models = {model.chosen};
      m_engines.push_back(std::move(EnginesOf(one).front()));
    }
  }

  ExitStatus Run() {
    CatchInterrupts();
    NoteQuadratic();
    std::vector<std::string> files = m_command.files;
    if (files.empty()) files.push_back("-");
    m_names = files;
    ExitStatus status = ExitStatus::Done;
    for (size_t f = 0; f < files.size() && !m_bCancelled; ++f) {
      const ExitStatus fileStatus = RunFile(f);
      if (status == ExitStatus::Done) status = fileStatus;
      m_out.Flush();
      if (m_out.Failed()) return WriteFailed();
    }
    const std::vector<Candidate> ranked = Ranked();
    if (status == ExitStatus::Done && !m_bCancelled) {
      status = !ranked.empty() && ranked[0].nStandsOut == m_nFilesRead && m_nFilesRead > 0 ? ExitStatus::Done
                                                                                           : ExitStatus::NotFound;
    }
    if (m_bCancelled) {
      m_out.Flush();
      status = ReportFailure(ExitStatus::Cancelled, "cancelled with Ctrl-C", "Ctrl-C で中断しました");
    }
    Print(ranked);
    if (m_command.bJson) {
      m_out.Append("{\"type\":\"summary\",\"files\":" + std::to_string(files.size()) +
                   ",\"candidates\":" + std::to_string(std::min(ranked.size(), m_command.nTop)) +
                   ",\"status\":" + std::to_string(static_cast<int>(status)) + "}\n");
    }
    m_out.Flush();
    if (m_out.Failed()) return WriteFailed();
    return status;
  }

 private:
  ExitStatus WriteFailed() {
    return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
  }

  void Note(const std::string& english, std::string_view japanese) {
    HideProgress();
    std::fprintf(stderr, "spanscan: %s / %.*s\n", english.c_str(), static_cast<int>(japanese.size()), japanese.data());
  }

  void NoteQuadratic() {
    if (m_command.bQuadraticHashes) return;
    std::string names;
    for (const model::PolyHashParameters& p : model::PolyHashCatalogue()) {
      if (p.width < m_command.nMinWidth || model::PolyHash(p).Search() != model::PolyHashSearch::Quadratic) continue;
      names += (names.empty() ? "" : ", ") + p.name;
    }
    if (!names.empty()) {
      Note(names + " left out: their span search hashes every span (minutes for a MiB); --fnv tries them",
           "FNV ハッシュは除外しました（--fnv で試します）");
    }
  }

  // A failure of one file: on standard error (and as a JSON object), its status given back.
  ExitStatus Fail(const std::string& name, const RangeFailure& failure) {
    const RangeMessage message = DescribeFailure(failure, QuotedName(name));
    return FailWith(name, StatusOf(failure.status), message.strEnglish, message.strJapanese);
  }
  ExitStatus FailWith(const std::string& name, ExitStatus status, const std::string& english,
                      std::string_view japanese) {
    m_out.Flush();
    HideProgress();
    if (m_command.bJson) {
      m_out.Append("{\"type\":\"error\"," + JsonNameField("file", name) + ",\"message\":" + QuoteJson(english) +
                   ",\"status\":" + std::to_string(static_cast<int>(status)) + "}\n");
      m_out.Flush();
    }
    return ReportFailure(status, english, japanese);
  }

  // The file whole in bytes, read once: a file's size checked against memory first, a stream to its end.
  ExitStatus Load(const std::string& name, std::vector<uint8_t>& bytes) {
    std::optional<InputFile> file;
    if (const RangeFailure opened = InputFile::Open(name, InputRules::FilesAndStreams, file);
        opened.status != RangeStatus::RANGE_OK) {
      return Fail(name, opened);
    }
    const std::optional<uint64_t> size = file->Size();
    if (size && *size > kBruteForceLimit) return TooLong(name);
    if (size && *size > AvailableMemory()) return Fail(name, {RangeStatus::RANGE_TOO_LARGE, {}, *size, *size});
    try {
      if (size) bytes.reserve(static_cast<size_t>(*size));
      RangeReader reader(*file, 0, size, size ? PastEnd::Fail : PastEnd::Stop, true);
      for (std::span<const uint8_t> chunk = reader.Next(); !chunk.empty(); chunk = reader.Next()) {
        if (uint64_t{bytes.size()} + chunk.size() > kBruteForceLimit) return TooLong(name);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
      }
      if (reader.Failed()) return Fail(name, reader.Failure());
    } catch (const std::bad_alloc&) {
      return Fail(name, {RangeStatus::RANGE_TOO_LARGE, {}, bytes.size(), bytes.size()});
    }
    return ExitStatus::Done;
  }
  ExitStatus TooLong(const std::string& name) {
    return FailWith(name, ExitStatus::TooLarge,
                    "identify looks for spans in at most 4 GiB: " + QuotedName(name) + " is longer",
                    "総当たりの範囲は 4 GiB までです");
  }

  // The leading bytes whose values are tried as stored there.
  uint64_t HeaderOffsets(uint64_t n) const {
    if (m_command.headerBytes) return *m_command.headerBytes;
    return std::min<uint64_t>(kHeaderOffsets, kHeaderBudget / std::max<uint64_t>(n, 1));
  }

  // Every candidate over a file of bytes; those that would flood it with chance matches counted in leftOut.
  std::vector<Job> JobsOf(std::span<const uint8_t> bytes, size_t& leftOut) const {
    const uint64_t n = bytes.size();
    const double ln2 = std::log(2.0);
    std::vector<Job> jobs;
    auto add = [&](Job job) {
      // A span shorter than its value is no more than its own bytes coded again (a CRC's of one byte under a
      // sparse polynomial is a few of its bits): spans are as long as the value at least.
      const uint64_t stored = static_cast<uint64_t>(m_engines[job.nModel]->StoredBytes());
      job.hypotheses.qwMinLength = std::max(m_models[job.nModel].qwMixedLength, stored);
      const double expected = job.hypotheses.Expected();
      if (job.hypotheses.Spans() == 0) return;
      if (expected > kMaxExpected) {
        ++leftOut;
        return;
      }
      const Engine& engine = *m_engines[job.nModel];
      job.dCost = static_cast<double>(engine.BruteForceBytes(n, 1)) + 64 * expected;
      if (!engine.BruteForceNote(n).empty()) job.dCost += static_cast<double>(n) * static_cast<double>(n);
      jobs.push_back(job);
    };
    // A fixed target read from the file: the value the model would store there, if it can be one.
    auto fixed = [&](Job job, uint64_t at, int bits, uint64_t stored, uint64_t element) {
      job.qwValueOffset = at;
      job.value = model::LoadWide(bytes.data() + at, static_cast<int>(stored), job.storage.bBigEndian);
      // Zeros stored somewhere are no checksum's to look for.
      if (job.value == 0 || (bits < 128 && job.value >> bits != 0)) return;
      if (std::all_of(bytes.begin() + at, bytes.begin() + at + stored, [&](uint8_t b) { return b == bytes[at]; })) {
        job.constantValue = bytes[at];
      }
      job.hypotheses.qwElement = element;
      job.hypotheses.dLogRate = -bits * ln2;
      add(job);
    };
    for (size_t m = 0; m < m_models.size(); ++m) {
      const Engine& engine = *m_engines[m];
      const uint64_t stored = static_cast<uint64_t>(engine.StoredBytes());
      const int bits = engine.ValueBits();
      const uint64_t element = engine.ElementBytes();
      if (n <= stored) continue;
      for (const bool big : {false, true}) {
        if (m_models[m].bZeroSumOnly) continue;
        Job after = JobFor(m, IdentifyStored::After, big);
        // Random bytes after a span hold the span's value with chance 2^-(8 * bytes): the value's spare high bits
        // must be zeros too.
        after.hypotheses = {{n - stored, 0}, element, -static_cast<double>(8 * stored) * ln2};
        add(after);
        Job end = JobFor(m, IdentifyStored::End, big);
        end.hypotheses.qwWindows[0] = n - stored;
        fixed(end, n - stored, bits, stored, element);
      }
      if (bits >= kHeaderMinBits && !m_models[m].bZeroSumOnly) {
        const uint64_t offsets = std::min(HeaderOffsets(n), n - stored);
        for (uint64_t p = 0; p < offsets && p + stored < n; ++p) {
          for (const bool big : {false, true}) {
            Job at = JobFor(m, IdentifyStored::At, big, p);
            at.hypotheses.qwWindows[0] = p;
            at.hypotheses.qwWindows[1] = n - p - stored;
            fixed(at, p, bits, stored, element);
          }
        }
      }
      if (m_models[m].bZeroSum) {
        Job inside = JobFor(m, IdentifyStored::Inside, false);
        inside.hypotheses = {{n, 0}, element, -bits * ln2};
        add(inside);
      }
    }
    for (size_t j = 0; j < jobs.size(); ++j) jobs[j].nOrder = j;
    // The longest first, so that the last to finish is short.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.dCost > b.dCost; });
    return jobs;
  }

  // The chance matches of a sum at each threshold from where the file's own sums pass the target's levels.
  std::vector<double> Crossings(std::span<const uint8_t> bytes, const Job& job, const SumChance& sum,
                                std::span<const uint64_t> thresholds) const {
    const ElementSums& sums = *sum.pSums;
    const uint64_t n = bytes.size();
    const uint64_t stored = static_cast<uint64_t>(m_engines[job.nModel]->StoredBytes());
    const uint64_t modulus = sum.walk.qwModulus;
    std::vector<double> expected(thresholds.size());
    if (job.storage.where == IdentifyStored::After) {
      // The file's stored values but zeros (matches against those are left out), as residues.
      std::vector<uint64_t> residues;
      for (uint64_t b = 0; b + stored < n; ++b) {
        const model::Wide value =
            model::LoadWide(bytes.data() + b + 1, static_cast<int>(stored), job.storage.bBigEndian);
        if (value == 0) continue;
        if (const std::optional<uint64_t> residue = sum.residueOf(value)) residues.push_back(*residue);
      }
      std::sort(residues.begin(), residues.end());
      for (uint64_t b = 0; b + stored < n; ++b) sums.StoredAfter(residues, modulus, b, thresholds, expected);
    } else if (const std::optional<uint64_t> residue = sum.residueOf(job.value)) {
      // The windows of spans: before the value and after it.
      const uint64_t at = job.storage.where == IdentifyStored::At ? job.qwValueOffset : n;
      const uint64_t before = job.storage.where == IdentifyStored::End ? n - stored : at;
      expected = sums.Fixed(*residue, modulus, 0, before, thresholds);
      if (at + stored < n) {
        const std::vector<double> after = sums.Fixed(*residue, modulus, at + stored, n, thresholds);
        for (size_t i = 0; i < expected.size(); ++i) expected[i] += after[i];
      }
    }
    for (double& e : expected) e *= sum.walk.dOther;
    return expected;
  }

  // The sums of the elements the sparse sums read, where they pass few levels: per element size and order.
  void CountSums(std::span<const uint8_t> bytes, std::vector<std::optional<SumChance>>& sums) {
    m_elementSums.clear();
    if (bytes.size() > kElementSumsLimit) return;
    for (std::optional<SumChance>& sum : sums) {
      if (!sum || !sum->bRawElements) continue;
      const uint64_t e = sum->walk.qwElement;
      const bool big = e > 1 && sum->bBigEndian;
      auto it = m_elementSums.find({e, big});
      if (it == m_elementSums.end()) {
        try {
          it = m_elementSums
                   .try_emplace({e, big}, bytes, e,
                                [&](const uint8_t* p) { return LoadWord(p, static_cast<int>(e), big); })
                   .first;
        } catch (const std::bad_alloc&) {
          return;  // the walk stands in
        }
      }
      if (it->second.Largest() / sum->walk.qwModulus < kCrossingLevels) sum->pSums = &it->second;
    }
  }

  // The share of the file's positions where that many bytes are all zero: a run of r zeros holds r - bytes + 1.
  double ZeroShare(uint64_t bytes) const {
    if (bytes > m_qwLength) return 0;
    uint64_t zeros = 0;
    for (const auto& [run, count] : m_zeroRuns) zeros += run >= bytes ? (run - bytes + 1) * count : 0;
    return static_cast<double>(zeros) / static_cast<double>(m_qwLength - bytes + 1);
  }
  void CountZeros(std::span<const uint8_t> bytes) {
    m_zeroRuns.clear();
    m_qwLength = bytes.size();
    uint64_t run = 0;
    for (const uint8_t byte : bytes) {
      if (byte == 0) {
        ++run;
      } else if (run != 0) {
        ++m_zeroRuns[run];
        run = 0;
      }
    }
    if (run != 0) ++m_zeroRuns[run];
  }

  bool Stop() {
    if (InterruptRequested()) m_bCancelled = true;
    return m_bCancelled;
  }

  // The memory a job takes over n bytes: the search's join, and a sparse sum's list of the file's stored values.
  uint64_t NeedOf(const Job& job, const std::optional<SumChance>& sum, uint64_t n) const {
    const bool values = sum && sum->pSums != nullptr && job.storage.where == IdentifyStored::After;
    return m_engines[job.nModel]->BruteForceBytes(n, 1) + kKeptSpans * sizeof(Span) + (values ? 8 * n : 0);
  }

  JobResult RunJob(std::span<const uint8_t> bytes, const Job& job, const std::optional<SumChance>& sum,
                   MemoryBudget& budget) {
    JobResult result;
    const Engine& engine = *m_engines[job.nModel];
    const uint64_t n = bytes.size();
    const uint64_t stored = static_cast<uint64_t>(engine.StoredBytes());
    const uint64_t need = NeedOf(job, sum, n);
    if (!budget.Take(need)) {
      result.bTooLarge = true;
      return result;
    }
    MatchTally tally(bytes, job, m_models[job.nModel], stored,
                     kFloodMatches + 2 * static_cast<uint64_t>(job.hypotheses.Expected()));
    const auto stop = [&] { return Stop() || tally.Flooded(); };
    BruteForceSetup setup;
    setup.nThreads = 1;
    setup.fnInterrupt = [&](double) { return stop(); };
    BruteTargets targets;
    const model::Wide value[1] = {job.value};
    if (job.storage.where == IdentifyStored::After) {
      targets.bStored = true;
      targets.bStoredBigEndian = job.storage.bBigEndian;
    } else {
      targets.fixed = value;
    }
    const std::span<const uint8_t> searched =
        job.storage.where == IdentifyStored::End ? bytes.first(static_cast<size_t>(n - stored)) : bytes;
    bool done = false;
    try {
      done = engine.BruteForce(searched, targets, stop, tally, setup);
    } catch (const std::bad_alloc&) {
      done = false;
    }
    budget.Give(need);
    const bool flooded = tally.Flooded();
    result = tally.Take();
    result.bTooLarge = !done;
    result.bFlooded = done && flooded;
    result.bRan = done && !flooded && !m_bCancelled;
    if (result.bRan) Judge(bytes, job, sum, result);
    return result;
  }

  // What chance gives the job at each threshold of its matches, and the chance of so telling a result.
  void Judge(std::span<const uint8_t> bytes, const Job& job, const std::optional<SumChance>& sum,
             JobResult& result) const {
    // Real checksums cover records side by side; spans piled on the same bytes are the data's own pattern (sums
    // along a ramp of values cancel over and over). Counting only spans apart from longer ones against what
    // chance gives for all spans makes the evidence no stronger than it is.
    for (const Span& span : result.longest) {
      if (std::none_of(result.apart.begin(), result.apart.end(),
                       [&](const Span& kept) { return span.qwFirst <= kept.qwLast && kept.qwFirst <= span.qwLast; })) {
        result.apart.push_back(span);
      }
    }
    std::vector<uint64_t> longest;
    for (const Span& span : result.apart) longest.push_back(span.Length());
    const std::vector<uint64_t> thresholds = ThresholdLengths(longest);
    std::vector<double> expected;
    const uint64_t n = bytes.size();
    const uint64_t stored = static_cast<uint64_t>(m_engines[job.nModel]->StoredBytes());
    if (!sum) {
      for (const uint64_t length : thresholds) expected.push_back(job.hypotheses.Expected(length));
    } else if (sum->pSums != nullptr) {
      expected = Crossings(bytes, job, *sum, thresholds);
    } else if (job.storage.where == IdentifyStored::After) {
      const bool big = job.storage.bBigEndian;
      expected = StoredAfterExpected(sum->walk, n - stored, thresholds, [&](uint64_t b) {
        return sum->residueOf(model::LoadWide(bytes.data() + b + 1, static_cast<int>(stored), big));
      });
    } else if (const std::optional<uint64_t> residue = sum->residueOf(job.value)) {
      for (const uint64_t length : thresholds) {
        expected.push_back(sum->walk.Fixed(*residue, job.hypotheses.qwWindows[0], length) +
                           sum->walk.Fixed(*residue, job.hypotheses.qwWindows[1], length));
      }
    } else {
      expected.assign(thresholds.size(), 0);
    }
    // The spans left out for the zeros around them, or a zero value after them, match no more often than the rest.
    const IdentifyModel& model = m_models[job.nModel];
    const double zeros = ZeroShare(job.hypotheses.qwElement);
    const bool after = job.storage.where == IdentifyStored::After;
    const double kept = (model.bZerosBeforeCount ? 1 : 1 - zeros) * (model.bZerosAfterCount ? 1 : 1 - zeros) *
                        (after ? 1 - ZeroShare(stored) : 1);
    for (double& e : expected) e *= kept;
    result.dExpected = expected.back();
    result.dLogChance = LogChance(longest.size(), longest, expected);
  }

  // Runs every job on up to workers threads, the calling one included.
  std::vector<JobResult> RunJobs(std::span<const uint8_t> bytes, const std::vector<Job>& jobs,
                                 const std::vector<std::optional<SumChance>>& sums, size_t workers,
                                 uint64_t budgetBytes) {
    std::vector<JobResult> results(jobs.size());
    MemoryBudget budget(budgetBytes);
    RunTasks(jobs.size(), static_cast<unsigned>(std::min<size_t>(workers, UINT_MAX)), [&](size_t j) {
      if (m_bCancelled) return;
      results[j] = RunJob(bytes, jobs[j], sums[jobs[j].nModel], budget);
      ShowProgress(jobs.size());
    });
    return results;
  }

  ExitStatus RunFile(size_t f) {
    const std::string& name = m_names[f];
    std::vector<uint8_t> bytes;
    if (const ExitStatus loaded = Load(name, bytes); loaded != ExitStatus::Done) return loaded;
    ++m_nFilesRead;
    size_t leftOut = 0;
    const std::vector<Job> jobs = JobsOf(bytes, leftOut);
    if (leftOut != 0) {
      Note(std::to_string(leftOut) + " candidates left out over " + QuotedName(name) +
               ": each would match more than a million spans by chance, among which no span stands out",
           "偶然の一致が多すぎる候補を除外しました");
    }
    if (!m_command.headerBytes && HeaderOffsets(bytes.size()) < kHeaderOffsets && bytes.size() > kHeaderOffsets) {
      Note("the values at the first " + std::to_string(HeaderOffsets(bytes.size())) + " offsets of " +
               QuotedName(name) + " are tried as stored there (--header N tries N)",
           "先頭の一部の位置だけを格納位置として試します");
    }
    std::vector<std::string> notes;
    for (const Job& job : jobs) {
      const std::string note = m_engines[job.nModel]->BruteForceNote(bytes.size());
      if (!note.empty() && std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    }
    for (const std::string& note : notes) Note(note, "総当たりに時間がかかります");

    CountZeros(bytes);
    std::vector<std::optional<SumChance>> sums;
    for (const IdentifyModel& model : m_models) sums.push_back(SumChanceOf(model.chosen, bytes));
    CountSums(bytes, sums);
    uint64_t widest = 0;
    for (const Job& job : jobs) widest = std::max(widest, NeedOf(job, sums[job.nModel], bytes.size()));
    const unsigned threads = m_command.nThreads != 0 ? m_command.nThreads : UsableCpuCount();
    size_t workers = std::min<size_t>(threads, std::max<size_t>(jobs.size(), 1));
    // A thread's stack takes address space too; threads asked for are refused naming it, the default gives way.
    const uint64_t stack = ThreadStackBytes();
    const uint64_t held = bytes.size() + widest;
    const uint64_t room = AddressSpaceAvailable() > held ? AddressSpaceAvailable() - held : 0;
    if ((workers - 1) * stack > room) {
      if (m_command.nThreads != 0) {
        return FailWith(name, ExitStatus::TooLarge,
                        "the stacks of " + std::to_string(workers) + " threads take about " +
                            std::to_string(((workers - 1) * stack) >> 20) +
                            " MiB, more than the memory left beside the work (--threads)",
                        "スレッドのスタックに必要なメモリが足りません");
      }
      workers = static_cast<size_t>(room / stack + 1);
    }
    const uint64_t stacks = (workers - 1) * stack;
    const uint64_t available = std::min(AvailableMemory(), AddressSpaceAvailable());
    const uint64_t budget = available > stacks ? available - stacks : 0;
    if (!jobs.empty() && widest > budget) {
      return Fail(name, {RangeStatus::RANGE_TOO_LARGE, {}, bytes.size(), bytes.size() + widest});
    }
    m_nProgressDone = 0;
    m_strProgressName = EscapeControls(name);
    m_tProgressStart = std::chrono::steady_clock::now();
    const std::vector<JobResult> results = RunJobs(bytes, jobs, sums, workers, budget);
    HideProgress();

    std::vector<double> expected;
    size_t refused = 0, flooded = 0, ran = 0;
    for (size_t j = 0; j < jobs.size(); ++j) {
      refused += results[j].bTooLarge;
      flooded += results[j].bFlooded;
      if (!results[j].bRan) continue;
      ++ran;
      expected.push_back(results[j].dExpected);
    }
    std::vector<size_t> made(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) made[jobs[j].nOrder] = j;
    for (const size_t j : made) {
      const JobResult& result = results[j];
      if (!result.bRan || result.qwMatches == 0) continue;
      FileOutcome outcome;
      outcome.nFile = f;
      outcome.qwValueOffset = jobs[j].qwValueOffset;
      outcome.qwMatches = result.qwMatches;
      outcome.dExpected = result.dExpected;
      outcome.dLogChance = result.dLogChance;
      outcome.bStandsOut = outcome.dLogChance < 0 && LogExpectedFalse(outcome.dLogChance, expected) < kLogStandsOut;
      outcome.spans.assign(result.apart.begin(),
                           result.apart.begin() + static_cast<ptrdiff_t>(std::min(kShownSpans, result.apart.size())));
      CandidateOf(jobs[j]).files.push_back(std::move(outcome));
    }
    if (flooded != 0) {
      Note(std::to_string(flooded) + " candidates stopped over " + QuotedName(name) +
               ": they matched millions of spans inside runs of one byte value, which tell nothing",
           "同じバイトの連続で一致が多すぎる候補を中断しました");
    }
    if (refused != 0 && !m_bCancelled) {
      Note(std::to_string(refused) + " candidates left out over " + QuotedName(name) +
               ": their search needs more memory than there is",
           "メモリが足りない候補を除外しました");
    }
    if (m_command.bJson) {
      m_out.Append("{\"type\":\"file\"," + JsonNameField("file", name) + ",\"length\":" + std::to_string(bytes.size()) +
                   ",\"candidates\":" + std::to_string(ran) + ",\"cancelled\":" + (m_bCancelled ? "true" : "false") +
                   "}\n");
    }
    if (!jobs.empty() && ran == 0 && refused != 0 && !m_bCancelled) {
      return Fail(name, {RangeStatus::RANGE_TOO_LARGE, {}, bytes.size(), bytes.size() + widest});
    }
    return ExitStatus::Done;
  }

  Candidate& CandidateOf(const Job& job) {
    const auto key =
        std::make_tuple(job.nModel, static_cast<int>(job.storage.where), job.storage.bBigEndian, job.storage.qwOffset);
    const auto [it, added] = m_index.try_emplace(key, m_candidates.size());
    if (added) {
      Candidate& candidate = m_candidates.emplace_back();
      candidate.nModel = job.nModel;
      candidate.storage = job.storage;
    }
    return m_candidates[it->second];
  }

  // The candidates that beat chance somewhere: those standing out in the most files first, then by their summed
  // score, then in the order they were tried.
  std::vector<Candidate> Ranked() const {
    std::vector<Candidate> ranked;
    for (Candidate candidate : m_candidates) {
      for (const FileOutcome& file : candidate.files) {
        candidate.nStandsOut += file.bStandsOut;
        candidate.dScore -= file.dLogChance / std::log(10.0);
      }
      if (candidate.dScore > 0) ranked.push_back(std::move(candidate));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
      return a.nStandsOut != b.nStandsOut ? a.nStandsOut > b.nStandsOut : a.dScore > b.dScore;
    });
    return ranked;
  }

  std::string CommandOf(const Candidate& candidate, const FileOutcome& file) const {
    return "spanscan " + m_models[candidate.nModel].strCommand + " " +
           StorageOptions(candidate.storage, file.qwValueOffset);
  }

  static std::string SpanText(const Span& span) {
    std::string text;
    AppendHex64(text, span.qwFirst, 8);
    text += '-';
    AppendHex64(text, span.qwLast, 8);
    return text;
  }

  std::string OutcomeText(const FileOutcome& file) const {
    std::string text = std::to_string(file.qwMatches) + (file.qwMatches == 1 ? " match, " : " matches, ") +
                       Printf("%.2g", file.dExpected) + " by chance, score " +
                       Printf("%.1f", -file.dLogChance / std::log(10.0)) + (file.bStandsOut ? ", stands out:" : ":");
    for (const Span& span : file.spans) text += ' ' + SpanText(span);
    return text;
  }

  void Print(const std::vector<Candidate>& ranked) {
    for (size_t r = 0; r < std::min(ranked.size(), m_command.nTop); ++r) {
      const Candidate& candidate = ranked[r];
      if (m_command.bJson) {
        PrintJson(r + 1, candidate);
        continue;
      }
      std::string text = std::to_string(r + 1) + ". " + CommandOf(candidate, candidate.files.front()) + "\n";
      if (m_nFilesRead > 1) {
        text += "   stands out in " + std::to_string(candidate.nStandsOut) + " of " + std::to_string(m_nFilesRead) +
                " files, score " + Printf("%.1f", candidate.dScore) + "\n";
      }
      for (const FileOutcome& file : candidate.files) {
        text += "   ";
        if (m_nFilesRead > 1) {
          text += EscapeControls(m_names[file.nFile]) + ": ";
          if (candidate.storage.where == IdentifyStored::End) {
            text += StorageOptions(candidate.storage, file.qwValueOffset) + ", ";
          }
        }
        text += OutcomeText(file) + "\n";
      }
      m_out.Append(text);
    }
  }

  void PrintJson(size_t rank, const Candidate& candidate) {
    std::string text = "{\"type\":\"candidate\",\"rank\":" + std::to_string(rank) +
                       ",\"command\":" + QuoteJson(CommandOf(candidate, candidate.files.front())) +
                       ",\"checksum\":" + QuoteJson(m_models[candidate.nModel].chosen.Name()) +
                       ",\"stored\":" + QuoteJson(StorageName(candidate.storage)) +
                       ",\"found_in\":" + std::to_string(candidate.nStandsOut) +
                       ",\"score\":" + Number(candidate.dScore) + ",\"files\":[";
    for (const FileOutcome& file : candidate.files) {
      if (&file != &candidate.files.front()) text += ',';
      text += '{';
      text += JsonNameField("file", m_names[file.nFile]) + ",\"command\":" + QuoteJson(CommandOf(candidate, file)) +
              ",\"matches\":" + std::to_string(file.qwMatches) + ",\"expected\":" + Number(file.dExpected) +
              ",\"score\":" + Number(-file.dLogChance / std::log(10.0)) +
              ",\"stands_out\":" + (file.bStandsOut ? "true" : "false") + ",\"spans\":[";
      for (const Span& span : file.spans) {
        if (&span != &file.spans.front()) text += ',';
        text += "{\"first\":" + std::to_string(span.qwFirst) + ",\"last\":" + std::to_string(span.qwLast) + "}";
      }
      text += "]}";
    }
    m_out.Append(text + "]}\n");
  }

  // A terminal sees how far the candidates of a file have got, after the first second, four times a second.
  void ShowProgress(size_t total) {
    if (m_pProgress == nullptr) return;
    const std::lock_guard lock(m_progressMutex);
    ++m_nProgressDone;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_tProgressStart < std::chrono::seconds(1) || now - m_tProgressShown < std::chrono::milliseconds(250))
      return;
    m_tProgressShown = now;
    std::fprintf(m_pProgress, "\rspanscan: identify: %zu of %zu candidates over %s\x1b[K", m_nProgressDone, total,
                 m_strProgressName.c_str());
    std::fflush(m_pProgress);
    m_bProgressShown = true;
  }
  void HideProgress() {
    if (m_pProgress == nullptr) return;
    const std::lock_guard lock(m_progressMutex);
    if (!m_bProgressShown) return;
    std::fputs("\r\x1b[K", m_pProgress);
    std::fflush(m_pProgress);
    m_bProgressShown = false;
  }

  const Command& m_command;
  std::vector<IdentifyModel> m_models;
  std::vector<std::unique_ptr<Engine>> m_engines;  // one a model
  std::vector<std::string> m_names;
  size_t m_nFilesRead = 0;
  std::vector<Candidate> m_candidates;
  std::map<std::tuple<size_t, int, bool, uint64_t>, size_t> m_index;  // a candidate's place in m_candidates
  std::atomic<bool> m_bCancelled{false};
  std::map<std::pair<uint64_t, bool>, ElementSums> m_elementSums;
  // The file's runs of zeros: how many there are of each length.
  std::map<uint64_t, uint64_t> m_zeroRuns;
  uint64_t m_qwLength = 0;
  std::FILE* m_pProgress;
  std::mutex m_progressMutex;
  bool m_bProgressShown = false;
  size_t m_nProgressDone = 0;
  std::string m_strProgressName;
  std::chrono::steady_clock::time_point m_tProgressStart, m_tProgressShown;
  OutputBuffer m_out;
};

}  // namespace

ExitStatus RunIdentify(const Command& command) { return IdentifyRun(command).Run(); }
