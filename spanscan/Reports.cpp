// The three styles of a job's output, each reading the scan's events directly.
#include "Reports.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "Escape.h"
#include "HexFormat.h"
#include "ScanHooks.h"

namespace {

// value goes in as it stands, so a string must come quoted and escaped already. The comma is
// chosen from the last character of out: none straight after '{', one after anything else. out
// must therefore hold at least the opening brace, as back() on an empty string is undefined.
void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out += out.back() == '{' ? "\"" : ",\"";
  out += name;
  out += "\":";
  out += value;
}

// The same comma rule for a field already made with its name and colon, such as the "file" field
// that the match lines and the file's object share.
void AppendFieldText(std::string& out, std::string_view field) {
  out += out.back() == '{' ? "" : ",";
  out += field;
}

// Escapes nothing, so it is fit only for text like hexadecimal digits. Engine names can hold other
// characters and go through QuoteJson.
std::string Quoted(std::string_view text) { return '"' + std::string(text) + '"'; }

// The dialogs' lines through the job's channel, each with the prefix and the line end asked for.
class ChannelLines final : public LogSink {
 public:
  ChannelLines(OutputChannel& out, std::string_view prefix, bool crlf)
      : m_out(out), m_strPrefix(prefix), m_bCrlf(crlf) {}
  void AppendLine(std::string_view line) override { m_out.AppendLines(line, m_strPrefix, m_bCrlf); }
  // They come with the line end asked for (WantsLfLines), and go as they are.
  void AppendMatchLines(std::string_view lines) override { m_out.AppendLines(lines, m_strPrefix, true); }
  // Once the output has failed no more lines are asked for, which spares formatting text that
  // would be dropped.
  bool WantsMatchLines() const override { return !m_out.Failed(); }
  // Ties the two line paths together: when this is true the match lines come ending in "\n" alone,
  // and AppendMatchLines may pass them with crlf set to true, which here means unchanged.
  bool WantsLfLines() const override { return !m_bCrlf; }

 private:
  OutputChannel& m_out;
  // An own copy, since the constructor gets only a view.
  std::string m_strPrefix;
  bool m_bCrlf;
};

// The lines the tools write, with the file's offsets as wide as they need.
class TextReport final : public Report {
 public:
  TextReport(const ReportSettings& settings, const Engine& engine, OutputChannel& out)
      : Report(settings, engine, out),
        m_lines(out, settings.strPrefix, settings.bCrlf),
        m_log(engine.Lines(m_lines, settings.qwFirst, settings.targets)) {}
  void Begin() override {
    if (!m_engine.HeaderLine().empty()) m_lines.AppendLine(m_engine.HeaderLine());
  }
  void OnMatches(std::span<const MatchEvent> matches) override {
    // Counted here as well as written, because the total is read through Matches() whatever the
    // style.
    m_qwMatches += matches.size();
    m_log.OnMatches(matches);
  }
  void OnSums(const SumTotals& totals) override { m_log.OnSums(totals); }
  void OnNotice(ScanNotice notice) override { m_log.OnNotice(notice); }
  void OnCancelled(uint64_t) override {}
  void Finish(const JobOutcome& outcome) override {
    // Sums and brute force leave no value; their lines have already gone out through m_log, so
    // nothing is added.
    if (!outcome.value) return;
    // ValueLine also sets m_bCheckPassed, so with --check this call decides the result as well as
    // the text.
    m_out.Append(ValueLine(*outcome.value));
    EndLine();
  }

 private:
  // Must stay declared before m_log: members are built in this order, and m_log is made from
  // m_lines. They are destroyed in the reverse order, so the sink outlives the log.
  ChannelLines m_lines;
  DialogLog m_log;
};

// The number of matches alone.
class CountReport final : public Report {
 public:
  CountReport(const ReportSettings& settings, const Engine& engine, OutputChannel& out)
      : Report(settings, engine, out) {}
  void Begin() override {}
  void OnMatches(std::span<const MatchEvent> matches) override { m_qwMatches += matches.size(); }
  void OnSums(const SumTotals&) override {}
  void OnNotice(ScanNotice) override {}
  void OnCancelled(uint64_t) override {}
  void Finish(const JobOutcome&) override {
    // The total includes matches added by AddCounted, which never came through OnMatches. With the
    // prefix "a.bin:" and 5 matches the line is "a.bin:5", then a space and the engine's name if
    // bNamed is set.
    std::string line = m_settings.strPrefix + std::to_string(m_qwMatches);
    if (m_settings.bNamed) line += ' ' + m_engine.Name();
    m_out.Append(line);
    EndLine();
  }
};

// A match's JSON object at the text path's rate: what stays the same through a scan is made once (the head up to
// the first offset, the tail of each target or each sum test), the offsets are written with to_chars.
class JsonMatchFormat {
 public:
  JsonMatchFormat(const ReportSettings& settings, const Engine& engine, std::string_view fileField)
      : m_qwBase(settings.qwFirst), m_engine(engine), m_strEnd(settings.bCrlf ? "}\r\n" : "}\n") {
    // The head stops right after "first": so that Write can put the digits directly behind it.
    // fileField carries no comma of its own; the one before it is part of the literal.
    m_strHead = "{\"type\":\"match\",";
    m_strHead += fileField;
    if (!engine.Name().empty()) m_strHead += ",\"checksum\":" + QuoteJson(engine.Name());
    m_strHead += ",\"first\":";
    if (engine.IsSums()) {
      static constexpr std::array<std::string_view, 3> kTests = {"BYTE", "WORD", "DWORD"};
      static constexpr std::array<int, 3> kDigits = {2, 4, 4};
      const uint32_t target = settings.targets.empty() ? 0 : static_cast<uint32_t>(settings.targets[0]);
      const std::array<uint32_t, 3> values = {target & 0xFF, target & 0xFFFF, target};
      // Nine tails in the order Write indexes them: the three tests of width 1, then those of
      // width 2, then those of width 4. Changing either loop means changing the index formula in
      // Write too.
      for (const unsigned width : {1u, 2u, 4u}) {
        for (size_t t = 0; t < 3; ++t) {
          m_tails.push_back(",\"width\":" + std::to_string(width) + ",\"sum\":\"" + std::string(kTests[t]) +
                            "\",\"value\":\"" + FormatHex(values[t], kDigits[t]) + "\",\"target\":\"" +
                            engine.FormatValue(target) + '"' + m_strEnd);
        }
      }
    } else {
      // One tail per target in the order of settings.targets, so that a match's nTarget is its
      // index. With a stored value the list is empty and Write makes the tail itself.
      for (const model::Wide target : settings.targets) m_tails.push_back(ValueTail(target));
    }
  }
  // The longest object but for a value stored by its span, whose tail is made when it comes.
  size_t MaxObject() const {
    size_t tail = 0;
    for (const std::string& t : m_tails) tail = std::max(tail, t.size());
    // Two offsets of up to 20 digits each, the most a 64-bit number has, and the 8 characters of
    // ,"last": between them.
    return m_strHead.size() + 2 * 20 + 8 + tail;
  }
  // Appends the object of match to out at used (room for MaxObject); returns the new end.
  size_t Write(char* out, size_t used, const MatchEvent& match) {
    char* p = out + used;
    std::memcpy(p, m_strHead.data(), m_strHead.size());
    p += m_strHead.size();
    // m_qwBase turns an offset within the range into one within the file: a range from 4096 with a
    // match at 16 gives 4112. 20 characters hold the largest 64-bit value, so the result's error
    // code needs no test.
    p = std::to_chars(p, p + 20, m_qwBase + match.qwFirst).ptr;
    std::memcpy(p, ",\"last\":", 8);
    p = std::to_chars(p + 8, p + 28, m_qwBase + match.qwLast).ptr;
    // For sums, width 1, 2 or 4 halves to 0, 1 or 2 and picks a group of three tails; nTest picks
    // within it. Width 4 with test 1 gives 2 * 3 + 1 = 7, the WORD tail of width 4.
    const size_t tail = m_engine.IsSums() ? size_t{match.nWidth} / 2 * 3 + match.nTest : match.nTarget;
    // The tail is assigned to a member, not left a temporary, so that the reference is still valid
    // at the memcpy below.
    const std::string& text = tail < m_tails.size() ? m_tails[tail] : (m_strStored = ValueTail(ValueOf(match)));
    std::memcpy(p, text.data(), text.size());
    return static_cast<size_t>(p + text.size() - out);
  }
  bool Stored(const MatchEvent& match) const { return !m_engine.IsSums() && match.nTarget >= m_tails.size(); }

 private:
  std::string ValueTail(model::Wide value) const {
    // A stored value's match has one value for both fields: what was computed equals what was
    // stored.
    const std::string hex = '"' + m_engine.FormatValue(value) + '"';
    return ",\"value\":" + hex + ",\"target\":" + hex + m_strEnd;
  }

  uint64_t m_qwBase;
  const Engine& m_engine;
  std::string m_strEnd;
  std::string m_strHead;
  std::vector<std::string> m_tails;
  std::string m_strStored;  // the tail of a value stored by its span, made per object
};

// One object per match and one per file, each with its "type".
class JsonReport final : public Report {
 public:
  JsonReport(const ReportSettings& settings, const Engine& engine, OutputChannel& out)
      : Report(settings, engine, out),
        m_strFileField(JsonNameField("file", settings.strFile)),
        m_matches(settings, engine, m_strFileField),
        m_text(kText + m_matches.MaxObject() + 64) {}
  void Begin() override {}
  void OnMatches(std::span<const MatchEvent> matches) override {
    m_qwMatches += matches.size();
    size_t used = 0;
    for (const MatchEvent& match : matches) {
      if (m_matches.Stored(match) && used + m_matches.MaxObject() + 64 > m_text.size()) {
        m_out.Append({m_text.data(), used});
        used = 0;
      }
      used = m_matches.Write(m_text.data(), used, match);
      // Objects are gathered across matches and handed on in large pieces, so the channel is not
      // called for each match. What is left after the loop goes out before the method returns, so
      // nothing is held between batches.
      if (used >= kText) {
        m_out.Append({m_text.data(), used});
        used = 0;
      }
    }
    if (used != 0) m_out.Append({m_text.data(), used});
  }
  // Kept until Finish, as the totals belong in the file's object and not on a line of their own.
  void OnSums(const SumTotals& totals) override { m_sums = totals; }
  void OnNotice(ScanNotice) override {}
  void OnCancelled(uint64_t) override {}
  void Finish(const JobOutcome& outcome) override {
    std::string& out = m_strLine;
    out = "{\"type\":\"file\"";
    AppendFieldText(out, m_strFileField);
    if (!m_engine.Name().empty()) AppendField(out, "checksum", QuoteJson(m_engine.Name()));
    AppendField(out, "first", std::to_string(m_settings.qwFirst));
    AppendField(out, "length", std::to_string(outcome.qwLength));
    // Left out for an empty range, which has no last byte; with first 0 the subtraction would wrap
    // to the largest 64-bit number. First 16 and length 4 give last 19.
    if (outcome.qwLength != 0) AppendField(out, "last", std::to_string(m_settings.qwFirst + outcome.qwLength - 1));
    if (outcome.value) AppendField(out, "result", Quoted(m_engine.FormatValue(*outcome.value)));
    if (m_sums) {
      std::string sums = "[";
      for (size_t w = 0; w < 3; ++w) {
        const SumAccumulators& acc = m_sums->widths[w];
        sums += w == 0 ? "{" : ",{";
        // The index is the exponent of the width: 0, 1, 2 stand for 1, 2 and 4 bytes.
        AppendField(sums, "width", std::to_string(size_t{1} << w));
        AppendField(sums, "BYTE", Quoted(FormatHex(acc.bySum, 2)));
        AppendField(sums, "WORD", Quoted(FormatHex(acc.wSum, 4)));
        AppendField(sums, "DWORD", Quoted(FormatHex(acc.dwSum, 8)));
        sums += '}';
      }
      AppendField(out, "sums", sums + "]");
    }
    // One target gives a string "target", several give an array "targets", and none gives neither
    // field.
    if (m_settings.targets.size() == 1) AppendField(out, "target", Quoted(m_engine.FormatValue(m_settings.targets[0])));
    if (m_settings.targets.size() > 1) {
      std::string list = "[";
      for (const model::Wide target : m_settings.targets) {
        if (list.size() > 1) list += ',';
        list += Quoted(m_engine.FormatValue(target));
      }
      AppendField(out, "targets", list + "]");
    }
    if (m_settings.bStored) AppendField(out, "stored", "true");
    if (m_settings.check) {
      AppendField(out, "check", Quoted(m_engine.FormatValue(*m_settings.check)));
      // Compares two optionals: a range without a value is unequal to the check, so it counts as
      // not passed.
      m_bCheckPassed = outcome.value == m_settings.check;
      AppendField(out, "passed", m_bCheckPassed ? "true" : "false");
    }
    AppendField(out, "matches", std::to_string(m_qwMatches));
    AppendField(out, "cancelled", outcome.bCancelled ? "true" : "false");
    out += '}';
    m_out.Append(out);
    EndLine();
  }

 private:
  // 64 KiB of objects a write to the channel.
  static constexpr size_t kText = size_t{64} << 10;
  // m_matches is built from this field and m_text is sized from m_matches, so the three must stay
  // declared in this order.
  std::string m_strFileField;
  JsonMatchFormat m_matches;
  std::vector<char> m_text;
  std::string m_strLine;  // the file's object
  std::optional<SumTotals> m_sums;
};

}  // namespace

std::string Report::ValueLine(model::Wide value) {
  // With a check, the name is always shown: the prefix if there is one, else the escaped file name
  // and a colon. A match reads "a.bin: OK"; a mismatch adds the value found in brackets.
  if (m_settings.check) {
    // As sha256sum -c: the name and its outcome, whatever the number of files.
    m_bCheckPassed = value == *m_settings.check;
    std::string line = m_settings.strPrefix.empty() ? EscapeControls(m_settings.strFile) + ":" : m_settings.strPrefix;
    if (m_settings.bNamed) line += ' ' + m_engine.Name() + ':';
    line += m_bCheckPassed ? " OK" : " FAILED (" + m_engine.FormatValue(value) + ")";
    return line;
  }
  std::string line = m_settings.strPrefix + m_engine.FormatValue(value);
  if (m_settings.bNamed) line += ' ' + m_engine.Name();
  return line;
}

std::unique_ptr<Report> Report::Make(const ReportSettings& settings, const Engine& engine, OutputChannel& out) {
  // Json leaves the switch for the return below it, so every path through the function returns a
  // report.
  switch (settings.style) {
    case ReportStyle::Text: return std::make_unique<TextReport>(settings, engine, out);
    case ReportStyle::Count: return std::make_unique<CountReport>(settings, engine, out);
    case ReportStyle::Json: break;
  }
  return std::make_unique<JsonReport>(settings, engine, out);
}
