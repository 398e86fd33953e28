// One file's output in the style asked for.
#include "ScanReport.h"

#include <utility>

#include "Escape.h"
#include "HexFormat.h"

namespace {

// The separator comes from the last character of out: straight after '{' no comma is written,
// otherwise one is. So out must not be empty, and the caller opens the object before the first
// field. The value goes in as it stands, so strings must come through QuoteJson, while numbers,
// true or false and arrays are passed bare: '{' becomes {"file":"a" and then
// {"file":"a","first":16.
void AppendJsonField(std::string& out, std::string_view name, std::string_view quotedValue) {
  out += out.back() == '{' ? "\"" : ",\"";
  out += name;
  out += "\":";
  out += quotedValue;
}

// The lines of a batch, found by memchr (std::count here was slower than formatting them).
uint64_t CountLines(std::string_view lines) {
  // Only '\n' counts, so "a\r\nb\r\n" gives 2, and a tail without a line end would not be counted.
  uint64_t count = 0;
  for (size_t end = lines.find('\n'); end != std::string_view::npos; end = lines.find('\n', end + 1)) ++count;
  return count;
}

}  // namespace

// The report keeps a reference to out, which must outlive it; the settings are its own.
ScanReport::ScanReport(OutputBuffer& out, ReportSettings settings) : m_out(out), m_settings(std::move(settings)) {}

void ScanReport::Write(std::string_view text) { m_out.Append(text); }

void ScanReport::EndLine() { m_out.Append(m_settings.bCrlf ? std::string_view("\r\n") : std::string_view("\n")); }

void ScanReport::AppendMatchLines(std::string_view lines) {
  // After a failed write the batch is dropped and its matches are not counted either, which agrees
  // with WantsMatchLines.
  if (m_out.Failed()) return;
  // The dialog's own lines, text lines whose offsets the engine printed in full and a bare count
  // need no line taken apart: only the line ends change.
  const bool asTheyAre = m_settings.style == ReportStyle::Dialog ||
                         (m_settings.style == ReportStyle::Text && (!m_settings.bRebase || m_settings.bCountOnly));
  if (asTheyAre) {
    // For a bare count nothing is written here; the total waits in m_nMatches until Finish prints
    // it.
    m_nMatches +=
        m_settings.bCountOnly ? CountLines(lines) : m_out.AppendLines(lines, m_settings.strPrefix, m_settings.bCrlf);
    return;
  }
  while (!lines.empty()) {
    // The piece handed to Line includes its '\n', so each line of the batch must end in one.
    const size_t end = lines.find('\n') + 1;
    Line(lines.substr(0, end));
    lines.remove_prefix(end);
  }
}

void ScanReport::Line(std::string_view text) {
  if (m_out.Failed()) return;
  const EngineLine line = ReadEngineLine(text);
  const bool match = line.kind == EngineLine::Kind::CrcMatch || line.kind == EngineLine::Kind::SumMatch;
  // Counted before the style is looked at, since Finish needs the total for the JSON object as
  // well as for a bare count.
  if (match) ++m_nMatches;
  if (m_settings.style == ReportStyle::Json) {
    if (match) WriteJsonMatch(line);
    if (line.kind == EngineLine::Kind::SumWidth) {
      // The values are copied into strings because they are needed only in Finish, long after the
      // engine's text has been handled. Every other line that is not a match is dropped for JSON.
      m_sums.push_back(
          {line.width, {std::string(line.value), std::string(line.wordValue), std::string(line.dwordValue)}});
    }
    return;
  }
  if (m_settings.bCountOnly) return;
  std::string& out = m_strLine;
  out = m_settings.strPrefix;
  if (m_settings.style == ReportStyle::Dialog || !m_settings.bRebase || line.kind == EngineLine::Kind::Other ||
      line.kind == EngineLine::Kind::SumWidth) {
    // The engine's "\r\n" is cut off here, because EndLine writes the line end that the settings
    // ask for. The text must therefore hold at least those two characters.
    out += text.substr(0, text.size() - 2);
  } else {
    // CRC lines keep their 8 digits at least, sum lines print offsets without zero fill. The
    // summary's span is the range's.
    const int digits = line.kind == EngineLine::Kind::CrcMatch ? 8 : 1;
    const bool range = line.kind == EngineLine::Kind::SumRange;
    // With a shift of 0x100000000 an engine offset of 0x10 becomes 100000010, nine digits: the
    // digit count is a minimum, not a width.
    const uint64_t first = range ? m_settings.qwFirst : m_settings.qwShift + line.first;
    const uint64_t last = range ? Last() : m_settings.qwShift + line.last;
    out += line.lead;
    AppendHex64(out, first, digits);
    out += '-';
    AppendHex64(out, last, digits);
    out += line.rest;
  }
  Write(out);
  EndLine();
}

// Builds the object in m_strLine, the buffer Line uses for text. The shift is added whether or not
// bRebase is set, and offsets are decimal numbers here, not hex.
void ScanReport::WriteJsonMatch(const EngineLine& line) {
  std::string& out = m_strLine;
  out.assign(1, '{');
  AppendJsonField(out, "file", QuoteJson(m_settings.strFile));
  AppendJsonField(out, "first", std::to_string(m_settings.qwShift + line.first));
  AppendJsonField(out, "last", std::to_string(m_settings.qwShift + line.last));
  if (line.kind == EngineLine::Kind::SumMatch) {
    AppendJsonField(out, "width", std::to_string(line.width));
    AppendJsonField(out, "sum", QuoteJson(line.name));
  }
  AppendJsonField(out, "value", QuoteJson(line.value));
  // A CRC line's value is the target it matched; a sum's is that target's low bits.
  const bool crc = line.kind == EngineLine::Kind::CrcMatch;
  // With several CRC targets this field tells which one matched. A sum line shows only the bits
  // compared, so the target is taken from the settings, or the value stands in when none was
  // given.
  AppendJsonField(out, "target", QuoteJson(crc || m_settings.targets.empty() ? line.value : m_settings.targets[0]));
  out += '}';
  Write(out);
  EndLine();
}

// The text styles write the result at once, while JSON holds it back for the object Finish writes.
// A bare count shows no result.
void ScanReport::Result(std::string_view text) {
  m_strResult = text;
  if (m_settings.style == ReportStyle::Json || m_settings.bCountOnly) return;
  Write(m_settings.strPrefix);
  Write(text);
  EndLine();
}

// Call it once, after the last engine line and after Result: it reads the match count, the sums
// and the result gathered so far. Text and dialog output get a line here only for a bare count;
// JSON gets its object even then.
void ScanReport::Finish(bool cancelled) {
  if (m_settings.style != ReportStyle::Json) {
    if (!m_settings.bCountOnly) return;
    Write(m_settings.strPrefix);
    Write(std::to_string(m_nMatches));
    EndLine();
    return;
  }
  std::string& out = m_strLine;
  out.assign(1, '{');
  AppendJsonField(out, "file", QuoteJson(m_settings.strFile));
  AppendJsonField(out, "first", std::to_string(m_settings.qwFirst));
  AppendJsonField(out, "last", std::to_string(Last()));
  if (m_settings.tool != ScanTool::Sum) AppendJsonField(out, "result", QuoteJson(m_strResult));
  if (!m_sums.empty()) {
    std::string sums = "[";
    for (const WidthSums& sum : m_sums) {
      // A size of 1 means only '[' is there, so the first object takes no comma. Each object ends
      // in '{' at this point, which is what AppendJsonField looks for.
      sums += sums.size() == 1 ? "{" : ",{";
      AppendJsonField(sums, "width", std::to_string(sum.width));
      AppendJsonField(sums, "BYTE", QuoteJson(sum.values[0]));
      AppendJsonField(sums, "WORD", QuoteJson(sum.values[1]));
      AppendJsonField(sums, "DWORD", QuoteJson(sum.values[2]));
      sums += '}';
    }
    AppendJsonField(out, "sums", sums + "]");
  }
  // One target gives a plain "target" string, several give a "targets" array, and none leaves both
  // out.
  if (m_settings.targets.size() == 1) AppendJsonField(out, "target", QuoteJson(m_settings.targets[0]));
  if (m_settings.targets.size() > 1) {
    std::string list = "[";
    for (const std::string& target : m_settings.targets) {
      if (list.size() > 1) list += ',';
      list += QuoteJson(target);
    }
    AppendJsonField(out, "targets", list + "]");
  }
  AppendJsonField(out, "matches", std::to_string(m_nMatches));
  AppendJsonField(out, "cancelled", cancelled ? "true" : "false");
  out += '}';
  Write(out);
  EndLine();
}
