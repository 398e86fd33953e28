// The engines of every command: the tools' sums and CRCs with their dialogs' line formats, and any CRC model and
// modular sum, each in the table at the end.
#include "Engines.h"

#include <algorithm>
#include <new>

#include "Crc16.h"
#include "Crc32.h"
#include "Escape.h"
#include "HexFormat.h"
#include "SumScan.h"
#include "model/CrcCatalogue.h"
#include "model/ModelScans.h"
#include "model/ModelSpans.h"

namespace {

using model::Wide;
using Engines = std::vector<std::unique_ptr<Engine>>;

// Takes the lowest byte of value on each turn and pushes it in at the bottom of reversed, so the
// first byte taken ends up highest: 0x1234 over 2 bytes goes 0x34, then 0x3412. Exactly the given
// number of bytes takes part: over 3 bytes the same value gives 0x341200, and anything above the
// count is dropped.
Wide ReverseBytes(Wide value, int bytes) {
  Wide reversed = 0;
  for (int i = 0; i < bytes; ++i, value >>= 8) reversed = reversed << 8 | (value & 0xFF);
  return reversed;
}

// A count, or nothing when its memory cannot be had (the brute force then says how much it needs).
template <class Count>
std::optional<SpanCount> Counted(const Count& count) {
  // The count comes in as a callable so that all of its work runs inside this try, the copying of
  // the targets by Narrowed included. Only a failed allocation becomes an empty result; any other
  // exception goes on to the caller.
  try {
    return count();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Keeps order and duplicates and cuts each value to T without a check: 0x12345 as uint16_t becomes
// 0x2345. T must therefore be at least as wide as the values the engine compares.
template <class T>
std::vector<T> Narrowed(std::span<const Wide> values) {
  std::vector<T> narrowed;
  for (const Wide value : values) narrowed.push_back(static_cast<T>(value));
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
  std::string FormatValue(Wide value) const override { return FormatHex(static_cast<uint32_t>(value), 8); }
  // The strict joins' need with a DWORD target, the largest of the targets' (the guards of a BYTE or WORD one
  // compare fewer bits).
  uint64_t BruteForceBytes(uint64_t n, size_t) const override {
    return SumBruteForceBytes(n, 0, 0x12345678, true, false);
  }
  DialogLog Lines(LogSink& sink, uint64_t base, std::span<const Wide> targets) const override {
    // The log takes a plain number, so a run without targets hands it 0, while the scans get an
    // empty optional from Target and can tell "no target" from a target of 0.
    return DialogLog::ForSums(sink, base, targets.empty() ? 0 : static_cast<uint32_t>(targets[0]));
  }
  std::optional<Wide> PlainPass(RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) const override {
    SumPlainPass(chunks, m_operation, m_dwInitial, Target(targets), events);
    return std::nullopt;
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return SumBruteForceEveryByte(bytes, m_operation, m_dwInitial, Target(targets.fixed), cancel, events, setup) ==
           ScanStatus::SCAN_DONE;
  }
  std::optional<SpanCount> CountSpans(std::span<const uint8_t> bytes, const BruteTargets& targets,
                                      const SpanCountStop& stop, const BruteForceSetup& setup) const override {
    const std::optional<uint32_t> target = Target(targets.fixed);
    // Must come before the lambda, which dereferences the target. Without one there is nothing to
    // count.
    if (!target) return std::nullopt;
    return Counted([&] { return SumCountSpans(bytes, m_operation, m_dwInitial, *target, true, stop, setup); });
  }

 private:
  // Only the first target is read, which fits an engine that leaves TakesSeveralTargets at false:
  // each further target is a job of its own. The value is cut to 32 bits, the widest accumulator.
  static std::optional<uint32_t> Target(std::span<const Wide> targets) {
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
  // The CRC is held twice: the scans and the count start from m_wInitial, while SpanValues and
  // GroupFamily go through m_model. Both must describe the same calculation, or a span found by
  // one would get another value from the other. The model takes its start value with the bits
  // mirrored, so 0x0001 is passed as 0x8000, while 0xFFFF stays as it is.
  explicit Crc16Engine(uint16_t initial)
      : m_wInitial(initial), m_model({"crc16", 16, 0x1021, model::Reflect(initial, 16), true, true, 0}) {}
  const std::string& Name() const override { return m_strName; }
  int ValueBits() const override { return 16; }
  std::string FormatValue(Wide value) const override { return FormatCrc16Result(static_cast<uint16_t>(value)); }
  bool TakesSeveralTargets() const override { return true; }
  uint64_t BruteForceBytes(uint64_t n, size_t targets) const override {
    // A run without targets is sized as if it had one.
    return Crc16BruteForceBytes(n, 0, std::max<size_t>(targets, 1));
  }
  DialogLog Lines(LogSink& sink, uint64_t base, std::span<const Wide> targets) const override {
    // Four hex digits hold the 16 bits of a value.
    return DialogLog::ForCrc(sink, base, m_strName, 4, targets);
  }
  std::optional<Wide> PlainPass(RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) const override {
    return Crc16PlainPass(chunks, m_wInitial, Narrowed<uint16_t>(targets), events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    // The scan returns an optional; an empty one is what the interface reports as false.
    return Crc16BruteForce(bytes, m_wInitial, Narrowed<uint16_t>(targets.fixed), cancel, events, setup).has_value();
  }
  std::optional<SpanCount> CountSpans(std::span<const uint8_t> bytes, const BruteTargets& targets,
                                      const SpanCountStop& stop, const BruteForceSetup& setup) const override {
    return Counted([&] { return Crc16CountSpans(bytes, m_wInitial, Narrowed<uint16_t>(targets.fixed), stop, setup); });
  }
  std::vector<Wide> SpanValues(std::span<const uint8_t> bytes, std::span<const model::SpanRef> spans) const override {
    return model::CrcSpanValues(m_model, bytes, spans);
  }
  // The family holds the address of this engine's own model, so the engine has to outlive every
  // use of the result. Of the two pointers the one for the CRC is set and the one for the modular
  // sum is null.
  std::optional<model::GroupFamily> GroupFamily() const override { return model::GroupFamily{&m_model, nullptr}; }

 private:
  std::string m_strName = "crc16";
  uint16_t m_wInitial;
  model::ModelCrc m_model;  // the same CRC as a model: the register loaded with the initial value, reflected
};

// The same split as in Crc16Engine: the passes and the count call the dedicated CRC-32 functions,
// while span values and grouping use the catalogue's model. There is no initial value to choose,
// so the engine needs no constructor arguments.
class Crc32Engine final : public Engine {
 public:
  const std::string& Name() const override { return m_strName; }
  int ValueBits() const override { return 32; }
  std::string FormatValue(Wide value) const override { return FormatCrc32Result(static_cast<uint32_t>(value)); }
  bool TakesSeveralTargets() const override { return true; }
  uint64_t BruteForceBytes(uint64_t n, size_t targets) const override {
    return Crc32BruteForceBytes(n, 0, std::max<size_t>(targets, 1));
  }
  DialogLog Lines(LogSink& sink, uint64_t base, std::span<const Wide> targets) const override {
    return DialogLog::ForCrc(sink, base, m_strName, 8, targets);
  }
  std::optional<Wide> PlainPass(RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) const override {
    return Crc32PlainPass(chunks, Narrowed<uint32_t>(targets), events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return Crc32BruteForce(bytes, Narrowed<uint32_t>(targets.fixed), cancel, events, setup).has_value();
  }
  std::optional<SpanCount> CountSpans(std::span<const uint8_t> bytes, const BruteTargets& targets,
                                      const SpanCountStop& stop, const BruteForceSetup& setup) const override {
    return Counted([&] { return Crc32CountSpans(bytes, Narrowed<uint32_t>(targets.fixed), stop, setup); });
  }
  std::vector<Wide> SpanValues(std::span<const uint8_t> bytes, std::span<const model::SpanRef> spans) const override {
    return model::CrcSpanValues(m_model, bytes, spans);
  }
  std::optional<model::GroupFamily> GroupFamily() const override { return model::GroupFamily{&m_model, nullptr}; }

 private:
  std::string m_strName = "crc32";
  // The catalogue has to keep an entry under exactly this name, since the lookup's result is
  // dereferenced as it comes.
  model::ModelCrc m_model{*model::FindCrcModel("CRC-32")};
};

// What the model engines share: a name made safe for a line, values of the model's digits, words of its own, one
// target a job.
class ModelEngine : public Engine {
 public:
  // The digit count rounds up to whole hex digits: 12 bits take 3, 13 bits take 4. The name is
  // escaped once here, so match lines, reports and notes all use the same text through Name.
  ModelEngine(std::string_view name, int bits, const model::WordOptions& words, bool storedBigEndian)
      : m_strName(EscapeControls(name)),
        m_nBits(bits),
        m_nDigits((bits + 3) / 4),
        m_nWordBytes(static_cast<size_t>(words.bytes)),
        m_bStoredBigEndian(storedBigEndian) {}
  const std::string& Name() const override { return m_strName; }
  int ValueBits() const override { return m_nBits; }
  bool StoredBigEndian() const override { return m_bStoredBigEndian; }
  size_t ElementBytes() const override { return m_nWordBytes; }
  std::string FormatValue(Wide value) const override {
    std::string text;
    const auto high = static_cast<uint64_t>(value >> 64);
    // A value past 64 bits is written in two halves. With 82 bits there are 21 digits, so a
    // nonzero high half gets 5 of them and the low half 16. The high half can only be nonzero when
    // the model has more than 16 digits, which keeps the subtraction positive.
    if (high != 0) AppendHex64(text, high, m_nDigits - 16);
    // After a high half the low one needs all of its 16 digits, or its leading zeros would vanish
    // from the middle of the number. Alone, it is asked for the model's full digit count.
    AppendHex64(text, static_cast<uint64_t>(value), high != 0 ? 16 : m_nDigits);
    return text;
  }
  DialogLog Lines(LogSink& sink, uint64_t base, std::span<const Wide> targets) const override {
    return DialogLog::ForCrc(sink, base, m_strName, m_nDigits, targets);
  }

 protected:
  // Turns the interface's targets into those of the model brute forces. A stored target leaves
  // fixed untouched, since the value to compare with then comes from the bytes after each span.
  // Otherwise the first fixed value is used at full width, or 0 when there is none.
  static model::SpanTargets SpanTargetsOf(const BruteTargets& targets) {
    model::SpanTargets spans;
    if (!targets.bStored) spans.fixed = targets.fixed.empty() ? 0 : targets.fixed[0];
    spans.bStoredBigEndian = targets.bStoredBigEndian;
    return spans;
  }
  // Folds a scan's status into the interface's bool: every status but SCAN_DONE becomes false.
  static bool Done(ScanStatus status) { return status == ScanStatus::SCAN_DONE; }
  // The counting functions' form of the same targets. Its value has 64 bits, which suits the
  // byte-wise CRCs and modular sums that use it; WideCrcEngine has no count and keeps to
  // SpanTargetsOf. With a stored target the value is a filler 0, told apart by the first flag.
  static model::SpanTarget ModelTarget(const BruteTargets& targets) {
    return {targets.bStored, targets.bStoredBigEndian,
            targets.bStored || targets.fixed.empty() ? 0 : static_cast<uint64_t>(targets.fixed[0])};
  }

 private:
  std::string m_strName;
  int m_nBits;
  int m_nDigits;
  size_t m_nWordBytes;
  bool m_bStoredBigEndian;
};

// A family's engine: its calculation's plain pass and brute force over the model's parameters.
template <class Params, class Calculation>
class FamilyEngine : public ModelEngine {
 public:
  // The parameters feed both parts: the base gets the width, the word layout and the output byte
  // order, which becomes the order of a value stored in a file, and m_calc gets the whole set.
  explicit FamilyEngine(const Params& params)
      : ModelEngine(params.name, params.width, params.words, params.words.bOutBigEndian), m_calc(params) {}

 protected:
  Calculation m_calc;
};

// Models over words of several bytes have fewer abilities here than byte-wise ones: their memory
// need is a flat bound, and they offer neither a count nor grouping.
class ModelCrcEngine final : public FamilyEngine<model::CrcParameters, model::ModelCrc> {
 public:
  using FamilyEngine::FamilyEngine;
  // Byte-wise models measure their join's plan (the larger of a fixed and a stored target); over words, a bound.
  uint64_t BruteForceBytes(uint64_t n, size_t) const override {
    if (ElementBytes() > 1) return 23 * n;
    return std::max(ModelCrcBruteForceBytes(n, 0, ValueBits(), false),
                    ModelCrcBruteForceBytes(n, 0, ValueBits(), true));
  }
  std::optional<Wide> PlainPass(RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) const override {
    return model::CrcPlainPass(m_calc, chunks, Narrowed<uint64_t>(targets), events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return Done(model::CrcBruteForce(m_calc, bytes, SpanTargetsOf(targets), cancel, events, setup));
  }
  std::optional<SpanCount> CountSpans(std::span<const uint8_t> bytes, const BruteTargets& targets,
                                      const SpanCountStop& stop, const BruteForceSetup& setup) const override {
    // An empty result sends the caller to the brute force, which finds the number by listing the
    // matches.
    if (ElementBytes() != 1) return std::nullopt;
    return Counted([&] { return model::CountCrcSpans(m_calc, bytes, ModelTarget(targets), setup.nThreads, stop); });
  }
  std::vector<Wide> SpanValues(std::span<const uint8_t> bytes, std::span<const model::SpanRef> spans) const override {
    return model::CrcSpanValues(m_calc, bytes, spans);
  }
  std::optional<model::GroupFamily> GroupFamily() const override {
    // Grouping is offered only for a byte-wise model whose calculation can be inverted; both
    // conditions must hold before the address of m_calc is handed out.
    if (ElementBytes() != 1 || !m_calc.Invertible()) return std::nullopt;
    return model::GroupFamily{&m_calc, nullptr};
  }
};

// CRCs past 64 bits: their keys are 16 bytes a byte beside the join's.
class WideCrcEngine final : public FamilyEngine<model::WideCrcParameters, model::WideCrc> {
 public:
  using FamilyEngine::FamilyEngine;
  // Of the 40 bytes, 16 are the key, which leaves 24 for the join, the same figure FletcherEngine
  // uses for its whole need.
  uint64_t BruteForceBytes(uint64_t n, size_t) const override { return 40 * n; }
  std::optional<Wide> PlainPass(RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) const override {
    // Targets go through uncut, unlike in the other model engines, because narrowing them to 64
    // bits would lose the upper part of the value.
    return model::WideCrcPlainPass(m_calc, chunks, targets, events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return Done(model::WideCrcBruteForce(m_calc, bytes, SpanTargetsOf(targets), cancel, events, setup));
  }
  std::vector<Wide> SpanValues(std::span<const uint8_t> bytes, std::span<const model::SpanRef> spans) const override {
    return model::WideCrcSpanValues(m_calc, bytes, spans);
  }
};

// Neither CountSpans nor GroupFamily is overridden, so matches are counted by listing them and
// --group finds no family here.
class FletcherEngine final : public FamilyEngine<model::FletcherParameters, model::Fletcher> {
 public:
  using FamilyEngine::FamilyEngine;
  uint64_t BruteForceBytes(uint64_t n, size_t) const override { return 24 * n; }
  std::optional<Wide> PlainPass(RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) const override {
    return model::FletcherPlainPass(m_calc, chunks, Narrowed<uint64_t>(targets), events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return Done(model::FletcherBruteForce(m_calc, bytes, SpanTargetsOf(targets), cancel, events, setup));
  }
  std::vector<Wide> SpanValues(std::span<const uint8_t> bytes, std::span<const model::SpanRef> spans) const override {
    return model::FletcherSpanValues(m_calc, bytes, spans);
  }
};

// How the hash can be searched depends on its parameters, and m_calc.Search() tells which way
// applies. The memory estimate and the note before the start both follow that answer, so a new
// kind of search has to be considered in both.
class PolyHashEngine final : public FamilyEngine<model::PolyHashParameters, model::PolyHash> {
 public:
  using FamilyEngine::FamilyEngine;
  uint64_t BruteForceBytes(uint64_t n, size_t) const override {
    // A search by keys needs three times the memory of the others: for 1000 bytes 24000 against
    // 8000.
    return (m_calc.Search() == model::PolyHashSearch::Keys ? 24 : 8) * n;
  }
  std::string BruteForceNote(uint64_t n) const override {
    if (m_calc.Search() != model::PolyHashSearch::Quadratic) return {};
    // About a nanosecond a span, n^2 / 2 spans.
    const double seconds = static_cast<double>(n) * static_cast<double>(n) / 2e9;
    return Name() + " mixes its words in by XOR, so it has no prefix keys: every span is hashed, about " +
           std::to_string(static_cast<uint64_t>(seconds) + 1) + " s for this range";
  }
  std::optional<Wide> PlainPass(RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) const override {
    return model::PolyHashPlainPass(m_calc, chunks, Narrowed<uint64_t>(targets), events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return Done(model::PolyHashBruteForce(m_calc, bytes, SpanTargetsOf(targets), cancel, events, setup));
  }
  std::vector<Wide> SpanValues(std::span<const uint8_t> bytes, std::span<const model::SpanRef> spans) const override {
    return model::PolyHashSpanValues(m_calc, bytes, spans);
  }
};

class ModSumEngine final : public ModelEngine {
 public:
  // The accumulator's width sets the value's bits and digits, while the element size sets the step
  // of the spans. A stored value is read in the order the parameters give for it, or in the
  // elements' own order when they give none.
  explicit ModSumEngine(const model::ModSumParameters& params)
      : ModelEngine("modsum", params.accumulatorBits,
                    {params.elementBytes, params.bBigEndian, params.bBigEndian, params.bSigned},
                    params.storedBigEndian.value_or(params.bBigEndian)),
        m_sum(params) {}
  uint64_t BruteForceBytes(uint64_t n, size_t) const override {
    // The call does not say whether the target will be fixed or stored, so the larger of the two
    // needs is reported.
    return std::max(ModSumBruteForceBytes(n, 0, m_sum.Parameters(), false),
                    ModSumBruteForceBytes(n, 0, m_sum.Parameters(), true));
  }
  std::optional<Wide> PlainPass(RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) const override {
    return model::ModSumPlainPass(m_sum, chunks, Narrowed<uint64_t>(targets), events);
  }
  bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                  ScanEvents& events, const BruteForceSetup& setup) const override {
    return Done(model::ModSumBruteForce(m_sum, bytes, SpanTargetsOf(targets), cancel, events, setup));
  }
  std::optional<SpanCount> CountSpans(std::span<const uint8_t> bytes, const BruteTargets& targets,
                                      const SpanCountStop& stop, const BruteForceSetup& setup) const override {
    return Counted([&] { return model::CountModSumSpans(m_sum, bytes, ModelTarget(targets), setup.nThreads, stop); });
  }
  std::vector<Wide> SpanValues(std::span<const uint8_t> bytes, std::span<const model::SpanRef> spans) const override {
    return model::ModSumSpanValues(m_sum, bytes, spans);
  }
  // The modular sum goes in the second pointer, with the CRC one null; it too points into this
  // engine.
  std::optional<model::GroupFamily> GroupFamily() const override { return model::GroupFamily{nullptr, &m_sum}; }

 private:
  model::ModSum m_sum;
};

// Each model's engine, as its parameters' kind says.
struct ModelEngineMaker {
  // std::visit needs a call for every alternative of the variant, all with the same return type,
  // which is why each overload returns a pointer to the base. A new kind of parameters needs its
  // overload here.
  std::unique_ptr<Engine> operator()(const model::CrcParameters& p) const {
    return std::make_unique<ModelCrcEngine>(p);
  }
  std::unique_ptr<Engine> operator()(const model::WideCrcParameters& p) const {
    return std::make_unique<WideCrcEngine>(p);
  }
  std::unique_ptr<Engine> operator()(const model::ModSumParameters& p) const {
    return std::make_unique<ModSumEngine>(p);
  }
  std::unique_ptr<Engine> operator()(const model::FletcherParameters& p) const {
    return std::make_unique<FletcherEngine>(p);
  }
  std::unique_ptr<Engine> operator()(const model::PolyHashParameters& p) const {
    return std::make_unique<PolyHashEngine>(p);
  }
};

// One engine for each chosen model, in the order of the command, which is also the order of the
// output. A model chosen twice gets two engines.
Engines ModelEngines(const Command& c) {
  Engines engines;
  for (const ChosenModel& chosen : c.models) engines.push_back(std::visit(ModelEngineMaker{}, chosen.params));
  return engines;
}

// The table: each command's engines from its options.
struct CommandEngines {
  CommandKind kind;
  Engines (*make)(const Command& command);
};
// Lambdas without captures convert to plain function pointers, so they can share a constexpr table
// with ModelEngines. The four model commands use the same maker because the kind of engine is
// already settled by each model's parameters.
constexpr CommandEngines kEngineTable[] = {
    {CommandKind::Sum,
     [](const Command& c) {
       Engines engines;
       // Without an initial value the sums start from 0; a given one is cut to 32 bits.
       engines.push_back(std::make_unique<SumEngine>(c.operation, static_cast<uint32_t>(c.initial.value_or(0))));
       return engines;
     }},
    {CommandKind::Crc16,
     [](const Command& c) {
       Engines engines;
       // Here the default is 0xFFFF, not 0, and a given value is cut to 16 bits.
       engines.push_back(std::make_unique<Crc16Engine>(static_cast<uint16_t>(c.initial.value_or(0xFFFF))));
       return engines;
     }},
    {CommandKind::Crc32,
     [](const Command&) {
       Engines engines;
       engines.push_back(std::make_unique<Crc32Engine>());
       return engines;
     }},
    {CommandKind::Crc, ModelEngines},
    {CommandKind::ModSum, ModelEngines},
    {CommandKind::Fletcher, ModelEngines},
    {CommandKind::PolyHash, ModelEngines},
    // reverse recovers parameters instead of running engines over files.
    {CommandKind::Reverse, [](const Command&) { return Engines(); }},
};

}  // namespace

// The first row of the kind wins. A kind without a row gives an empty list, just as Reverse does,
// so a new command left out of the table would quietly run no engine.
std::vector<std::unique_ptr<Engine>> EnginesOf(const Command& command) {
  for (const CommandEngines& entry : kEngineTable) {
    if (entry.kind == command.kind) return entry.make(command);
  }
  return {};
}

// For a 16-bit engine the target 0x1234 gives 0x1234 with Little, 0x3412 with Big and both, in
// that order, with any other setting. The result can be shorter than the command's list, or even
// empty, because of the two tests below.
std::vector<Wide> EngineTargets(const Engine& engine, const Command& command) {
  std::vector<Wide> targets;
  auto add = [&](Wide target) {
    // Keeps the first of equal values and the order of arrival: 0x1212 reads the same both ways
    // and is searched for once.
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
  };
  const int bytes = engine.StoredBytes();
  // Shifting a 128-bit number by 128 is undefined, so the full width gets its mask by inverting 0.
  // For 16 bits the other branch gives 0xFFFF.
  const Wide mask = engine.ValueBits() == 128 ? ~Wide{0} : (Wide{1} << engine.ValueBits()) - 1;
  for (const Wide target : command.targets) {
    if (command.targetEndian != TargetEndian::Big) add(target);
    // A narrow value's bytes reversed may not fit its bits: no value of the engine is stored so.
    const Wide reversed = ReverseBytes(target, bytes);
    // With 12 bits a value is stored in 2 bytes and the mask is 0xFFF. The target 0x123 reverses
    // to 0x2301, which has a bit above the mask and is left out; 0x102 reverses to 0x0201, which
    // fits and is added.
    if (command.targetEndian != TargetEndian::Little && (reversed & ~mask) == 0) add(reversed);
  }
  return targets;
}
