// The engines' log lines read back into their parts.
#include "EngineLines.h"

namespace {

// Reads hex digits at the front of text, moving past them.
uint64_t TakeHex(std::string_view& text) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) break;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  text.remove_prefix(i);
  return value;
}

// The text between the first open after from and its close.
std::string_view Bracketed(std::string_view text, size_t& from) {
  const size_t open = text.find('[', from);
  const size_t close = text.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  from = close + 1;
  return text.substr(open + 1, close - open - 1);
}

// "lead first-last rest": the span of a match line or of the sum summary's heading.
bool ReadSpan(std::string_view text, std::string_view lead, EngineLine& line) {
  if (!text.starts_with(lead)) return false;
  std::string_view cursor = text.substr(lead.size());
  line.lead = lead;
  line.first = TakeHex(cursor);
  if (!cursor.starts_with('-')) return false;
  cursor.remove_prefix(1);
  line.last = TakeHex(cursor);
  line.rest = cursor;
  return true;
}

}  // namespace

EngineLine ReadEngineLine(std::string_view text) {
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  EngineLine line;
  size_t from = 0;
  if (ReadSpan(text, "Get! addr:", line)) {
    line.kind = EngineLine::Kind::CrcMatch;
    line.value = Bracketed(line.rest, from);
  } else if (ReadSpan(text, "Get:offset(", line)) {
    line.kind = EngineLine::Kind::SumMatch;
    std::string_view width = Bracketed(line.rest, from);
    line.width = static_cast<unsigned>(TakeHex(width));
    const size_t name = from + 1;
    line.value = Bracketed(line.rest, from);
    line.name = line.rest.substr(name, line.rest.find('[', name) - name);
  } else if (ReadSpan(text, "== オフセット", line)) {
    line.kind = EngineLine::Kind::SumRange;
  } else if (text.starts_with("読込幅")) {
    std::string_view cursor = text.substr(std::string_view("読込幅").size());
    line.kind = EngineLine::Kind::SumWidth;
    line.width = static_cast<unsigned>(TakeHex(cursor));
    line.value = Bracketed(text, from);
    line.wordValue = Bracketed(text, from);
    line.dwordValue = Bracketed(text, from);
  }
  line.rest = line.kind == EngineLine::Kind::Other ? text : line.rest;
  return line;
}
