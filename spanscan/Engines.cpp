// The engines of every command: the tools' sums and CRCs with their dialogs' line formats, and any CRC model and
// modular sum, each in the table at the end.
#include "Engines.h"

#include <algorithm>

#include "Crc16.h"
#include "Crc32.h"
#include "Escape.h"
#include "HexFormat.h"
#include "SumScan.h"
#include "model/ModelScans.h"

namespace {

uint64_t ReverseBytes(uint64_t value, int bytes) {
  uint64_t reversed = 0;
  for (int i = 0; i < bytes; ++i, value >>= 8) reversed = reversed << 8 | (value & 0xFF);
  return reversed;
}

template <class T>
std::vector<T> Narrowed(std::span<const uint64_t> values) {
  std::vector<T> narrowed;
  for (const uint64_t value : values) narrowed.push_back(static_cast<T>(value));
  return narrowed;
}

// The sum tool: a target is one value, tested in the BYTE, WORD and DWORD accumulators' bits.
class SumEngine final : public Engine {
 public:
  SumEngine(SumOperation operation, uint32_t initial) : m_operation(operation), m_dwInitial(initial) {}
  const std::string& Name() const override { return m_strName; }
  bool IsSums() const override { return true; }
  std::string_view HeaderLine() const override { return SumHeaderLine(m_operation); }
  int ValueBits() const override { return 32; }
  std::string FormatValue(uint64_t value) const override { return FormatHex(static_cast<uint32_t>(value), 8); }
  uint64_t BruteForceBytes(uint64_t n, size_t) const override { return BruteForceBytesNeeded(true, n) - n; }
  DialogLog Lines(LogSink& sink, uint64_t base, std::span<const uint64_t> targets) const override {
    return DialogLog::ForSums(sink, base, targets.empty() ? 0 : static_cast<uint32_t>(targets[0]));
  }
  std::optional<uint64_t> PlainPass(RangeChunks& chunks, std::span<const uint64_t> targets,
                                    ScanEvents& events) const override {
    SumPlainPass(chunks, m_operation, m_dwInitial, Target(targets), events);
    return std::nullopt;
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return SumBruteForce(bytes, m_operation, m_dwInitial, Target(targets.fixed), cancel, events, setup) ==
           ScanStatus::SCAN_DONE;
  }

 private:
  static std::optional<uint32_t> Target(std::span<const uint64_t> targets) {
    if (targets.empty()) return std::nullopt;
    return static_cast<uint32_t>(targets[0]);
  }
  std::string m_strName;
  SumOperation m_operation;
  uint32_t m_dwInitial;
};

// The CRC tools' engines: several targets in one pass, their dialogs' lines and result texts.
class Crc16Engine final : public Engine {
 public:
  explicit Crc16Engine(uint16_t initial) : m_wInitial(initial) {}
  const std::string& Name() const override { return m_strName; }
  int ValueBits() const override { return 16; }
  std::string FormatValue(uint64_t value) const override { return FormatCrc16Result(static_cast<uint16_t>(value)); }
  bool TakesSeveralTargets() const override { return true; }
  uint64_t BruteForceBytes(uint64_t n, size_t targets) const override {
    return (BruteForceBytesNeeded(false, n) - n) * std::max<size_t>(targets, 1);
  }
  DialogLog Lines(LogSink& sink, uint64_t base, std::span<const uint64_t> targets) const override {
    return DialogLog::ForCrc(sink, base, m_strName, 4, targets);
  }
  std::optional<uint64_t> PlainPass(RangeChunks& chunks, std::span<const uint64_t> targets,
                                    ScanEvents& events) const override {
    return Crc16PlainPass(chunks, m_wInitial, Narrowed<uint16_t>(targets), events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return Crc16BruteForce(bytes, m_wInitial, Narrowed<uint16_t>(targets.fixed), cancel, events, setup).has_value();
  }

 private:
  std::string m_strName = "crc16";
  uint16_t m_wInitial;
};

class Crc32Engine final : public Engine {
 public:
  const std::string& Name() const override { return m_strName; }
  int ValueBits() const override { return 32; }
  std::string FormatValue(uint64_t value) const override { return FormatCrc32Result(static_cast<uint32_t>(value)); }
  bool TakesSeveralTargets() const override { return true; }
  uint64_t BruteForceBytes(uint64_t n, size_t targets) const override {
    return (BruteForceBytesNeeded(false, n) - n) * std::max<size_t>(targets, 1);
  }
  DialogLog Lines(LogSink& sink, uint64_t base, std::span<const uint64_t> targets) const override {
    return DialogLog::ForCrc(sink, base, m_strName, 8, targets);
  }
  std::optional<uint64_t> PlainPass(RangeChunks& chunks, std::span<const uint64_t> targets,
                                    ScanEvents& events) const override {
    return Crc32PlainPass(chunks, Narrowed<uint32_t>(targets), events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return Crc32BruteForce(bytes, Narrowed<uint32_t>(targets.fixed), cancel, events, setup).has_value();
  }

 private:
  std::string m_strName = "crc32";
};

// What the model engines share: a name made safe for a line, values of the model's digits, one target a job.
class ModelEngine : public Engine {
 public:
  ModelEngine(std::string_view name, int bits)
      : m_strName(EscapeControls(name)), m_nBits(bits), m_nDigits((bits + 3) / 4) {}
  const std::string& Name() const override { return m_strName; }
  int ValueBits() const override { return m_nBits; }
  std::string FormatValue(uint64_t value) const override {
    std::string text;
    AppendHex64(text, value, m_nDigits);
    return text;
  }
  DialogLog Lines(LogSink& sink, uint64_t base, std::span<const uint64_t> targets) const override {
    return DialogLog::ForCrc(sink, base, m_strName, m_nDigits, targets);
  }

 protected:
  static model::SpanTargets SpanTargetsOf(const BruteTargets& targets) {
    model::SpanTargets spans;
    if (!targets.bStored) spans.fixed = targets.fixed.empty() ? 0 : targets.fixed[0];
    spans.bStoredBigEndian = targets.bStoredBigEndian;
    return spans;
  }

 private:
  std::string m_strName;
  int m_nBits;
  int m_nDigits;
};

class ModelCrcEngine final : public ModelEngine {
 public:
  explicit ModelCrcEngine(const model::CrcParameters& params) : ModelEngine(params.name, params.width), m_crc(params) {}
  uint64_t BruteForceBytes(uint64_t n, size_t) const override { return (ValueBits() > 32 ? 23 : 15) * n; }
  std::optional<uint64_t> PlainPass(RangeChunks& chunks, std::span<const uint64_t> targets,
                                    ScanEvents& events) const override {
    return model::CrcPlainPass(m_crc, chunks, targets, events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return model::CrcBruteForce(m_crc, bytes, SpanTargetsOf(targets), cancel, events, setup) == ScanStatus::SCAN_DONE;
  }

 private:
  model::ModelCrc m_crc;
};

class ModSumEngine final : public ModelEngine {
 public:
  explicit ModSumEngine(const model::ModSumParameters& params)
      : ModelEngine("modsum", params.accumulatorBits), m_sum(params) {}
  bool StoredBigEndian() const override { return m_sum.Parameters().bBigEndian; }
  size_t ElementBytes() const override { return static_cast<size_t>(m_sum.Parameters().elementBytes); }
  uint64_t BruteForceBytes(uint64_t n, size_t) const override { return 23 * n; }
  std::optional<uint64_t> PlainPass(RangeChunks& chunks, std::span<const uint64_t> targets,
                                    ScanEvents& events) const override {
    return model::ModSumPlainPass(m_sum, chunks, targets, events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return model::ModSumBruteForce(m_sum, bytes, SpanTargetsOf(targets), cancel, events, setup) ==
           ScanStatus::SCAN_DONE;
  }

 private:
  model::ModSum m_sum;
};

using Engines = std::vector<std::unique_ptr<Engine>>;

// The table: each command's engines from its options.
struct CommandEngines {
  CommandKind kind;
  Engines (*make)(const Command& command);
};
constexpr CommandEngines kEngineTable[] = {
    {CommandKind::Sum,
     [](const Command& c) {
       Engines engines;
       engines.push_back(std::make_unique<SumEngine>(c.operation, static_cast<uint32_t>(c.initial.value_or(0))));
       return engines;
     }},
    {CommandKind::Crc16,
     [](const Command& c) {
       Engines engines;
       engines.push_back(std::make_unique<Crc16Engine>(static_cast<uint16_t>(c.initial.value_or(0xFFFF))));
       return engines;
     }},
    {CommandKind::Crc32,
     [](const Command&) {
       Engines engines;
       engines.push_back(std::make_unique<Crc32Engine>());
       return engines;
     }},
    {CommandKind::Crc,
     [](const Command& c) {
       Engines engines;
       for (const model::CrcParameters& params : c.models) engines.push_back(std::make_unique<ModelCrcEngine>(params));
       return engines;
     }},
    {CommandKind::ModSum,
     [](const Command& c) {
       Engines engines;
       engines.push_back(std::make_unique<ModSumEngine>(c.sum));
       return engines;
     }},
    // reverse recovers parameters instead of running engines over files.
    {CommandKind::Reverse, [](const Command&) { return Engines(); }},
};

}  // namespace

std::vector<std::unique_ptr<Engine>> EnginesOf(const Command& command) {
  for (const CommandEngines& entry : kEngineTable) {
    if (entry.kind == command.kind) return entry.make(command);
  }
  return {};
}

std::vector<uint64_t> EngineTargets(const Engine& engine, const Command& command) {
  std::vector<uint64_t> targets;
  auto add = [&](uint64_t target) {
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
  };
  const int bytes = engine.StoredBytes();
  const uint64_t mask = engine.ValueBits() == 64 ? ~uint64_t{0} : (uint64_t{1} << engine.ValueBits()) - 1;
  for (const uint64_t target : command.targets) {
    if (command.targetEndian != TargetEndian::Big) add(target);
    // A narrow value's bytes reversed may not fit its bits: no value of the engine is stored so.
    const uint64_t reversed = ReverseBytes(target, bytes);
    if (command.targetEndian != TargetEndian::Little && (reversed & ~mask) == 0) add(reversed);
  }
  return targets;
}
