// --group's lines and objects, one a group, made from the core's groups.
#include "GroupLines.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "Escape.h"
#include "HexFormat.h"

namespace {

// Writes each group as it comes: "Group! starts:LIST ends:LIST / NAME[TARGET]" (no [TARGET] with a stored value),
// or {"type":"group",...}.
class GroupWriter final : public model::SpanGroupVisitor {
 public:
  // The parts that are the same for each group are joined once here, so OnGroup only has to put
  // the two offset lists, and JSON's count, between them. out and stop are kept as references, so
  // both must outlive the writer.
  GroupWriter(const ReportSettings& settings, const Engine& engine, OutputChannel& out,
              const std::function<bool()>& stop)
      : m_qwBase(settings.qwFirst), m_bJson(settings.style == ReportStyle::Json), m_out(out), m_stop(stop) {
    const std::string end = settings.bCrlf ? "\r\n" : "\n";
    // Only the first target is named; with none in the settings the string stays empty and both
    // styles leave the target part out.
    std::string target = settings.targets.empty() ? std::string() : engine.FormatValue(settings.targets[0]);
    if (m_bJson) {
      m_strHead = "{\"type\":\"group\"," + JsonNameField("file", settings.strFile) +
                  ",\"checksum\":" + QuoteJson(engine.Name()) + ",\"starts\":[";
      m_strMiddle = "],\"ends\":[";
      m_strMatches = "],\"matches\":";
      m_strTail = (target.empty() ? std::string() : ",\"target\":\"" + target + '"') + '}' + end;
    } else {
      // The target at the checksum's digits, as the match lines give it (crc16's result line shows at least two).
      const size_t digits = static_cast<size_t>(engine.ValueBits() + 3) / 4;
      // A 16-bit checksum has (16 + 3) / 4 = 4 digits, so a target formatted as 24 becomes 0024.
      // JSON keeps the value as FormatValue gives it.
      if (!target.empty() && target.size() < digits) target.insert(0, digits - target.size(), '0');
      m_strHead = settings.strPrefix + "Group! starts:";
      m_strMiddle = " ends:";
      m_strTail = " / " + engine.Name() + (target.empty() ? std::string() : '[' + target + ']') + end;
    }
  }

  bool OnGroup(std::span<const uint32_t> starts, std::span<const uint32_t> ends) override {
    const uint64_t matches = model::GroupMatches(starts, ends);
    m_qwMatches += matches;
    std::string& line = m_strLine;
    line = m_strHead;
    AppendRuns(line, starts);
    line += m_strMiddle;
    AppendRuns(line, ends);
    if (m_bJson) {
      line += m_strMatches;
      line += std::to_string(matches);
    }
    line += m_strTail;
    m_out.Append(line);
    // Asked after the group has been appended and counted, so a group that ends the search is
    // still in both the output and the total.
    return m_out.Failed() || m_stop();
  }

  uint64_t Matches() const { return m_qwMatches; }

 private:
  // The positions as file offsets, runs of consecutive ones as FIRST-LAST, hexadecimal of at least 8 digits as the
  // match lines' (JSON: decimal numbers, runs as [FIRST,LAST]).
  void AppendRuns(std::string& line, std::span<const uint32_t> positions) const {
    // Each pass takes one run, with j one past its last index. With base 0x100, positions 3, 4, 5,
    // 9 become 00000103-00000105,00000109 in text and [259,261],265 in JSON. An empty list adds
    // nothing.
    for (size_t i = 0; i < positions.size();) {
      size_t j = i + 1;
      while (j < positions.size() && positions[j] == positions[j - 1] + 1) ++j;
      if (i != 0) line += ',';
      // The 64-bit base widens the sum, so offsets beyond 4 GiB do not wrap although positions
      // have 32 bits.
      const uint64_t first = m_qwBase + positions[i], last = m_qwBase + positions[j - 1];
      if (m_bJson) {
        if (j - i > 1) {
          line += '[';
          AppendDecimal(line, first);
          line += ',';
          AppendDecimal(line, last);
          line += ']';
        } else {
          AppendDecimal(line, first);
        }
      } else {
        AppendHex64(line, first, 8);
        if (j - i > 1) {
          line += '-';
          AppendHex64(line, last, 8);
        }
      }
      i = j;
    }
  }
  static void AppendDecimal(std::string& line, uint64_t value) {
    // The largest 64-bit number has 20 decimal digits, so to_chars has room for any value; no
    // terminator is needed, as the end pointer bounds the append.
    char digits[20];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }

  uint64_t m_qwBase;
  bool m_bJson;
  OutputChannel& m_out;
  const std::function<bool()>& m_stop;
  std::string m_strHead, m_strMiddle, m_strMatches, m_strTail;
  std::string m_strLine;
  uint64_t m_qwMatches = 0;
};

}  // namespace

bool WriteGroups(const Engine& engine, std::span<const uint8_t> bytes, const BruteTargets& targets,
                 const SpanRule& rule, const ReportSettings& settings, Report& report, OutputChannel& out,
                 const BruteForceSetup& setup, const std::function<bool()>& stop) {
  // The engine must have a group family: the value is dereferenced below without a test.
  const std::optional<model::GroupFamily> family = engine.GroupFamily();
  model::SpanTarget target;
  target.bStored = targets.bStored;
  target.bBigEndian = targets.bStoredBigEndian;
  // One group search takes one target, the first fixed one, cut to 64 bits. With stored values the
  // field keeps its default.
  if (!targets.bStored && !targets.fixed.empty()) target.qwCrc = static_cast<uint64_t>(targets.fixed[0]);
  model::GroupWindow window;
  // Clamped because size_t may be narrower than 64 bits, where a plain cast would wrap a large
  // bound to a small one.
  window.nStartsTo = static_cast<size_t>(std::min<uint64_t>(rule.qwStartsTo, SIZE_MAX));
  window.nEndsFrom = static_cast<size_t>(rule.qwEndsFrom);
  GroupWriter writer(settings, engine, out, stop);
  const model::GroupStatus status = model::GroupSpans(*family, bytes, target, window, setup, writer);
  // Counts the groups that were written, also when stop ended the search early; such an end still
  // returns true below.
  report.AddCounted(writer.Matches());
  return status != model::GroupStatus::GROUP_TOO_LARGE;
}
