// spanscan's strict reading of numbers: every text either is a number or is refused.
#include "Offsets.h"

#include "HexField.h"

namespace {

// Where an offset's number lies in file terms, or nothing when it lies before the file.
std::optional<uint64_t> Place(const OffsetText& offset, uint64_t size) {
  if (offset.kind != OffsetText::Kind::FromEnd) return offset.value;
  if (offset.value > size) return std::nullopt;
  return size - offset.value;
}

}  // namespace

bool IsNegativeOffsetText(std::string_view text) {
  return text.size() > 1 && text[0] == '-' && ParseStrictHex(text.substr(1)).has_value();
}

std::optional<OffsetText> ParseOffset(std::string_view text, bool allowLength) {
  OffsetText offset;
  if (!text.empty() && text[0] == '-') {
    offset.kind = OffsetText::Kind::FromEnd;
    text.remove_prefix(1);
  } else if (allowLength && !text.empty() && text[0] == '+') {
    offset.kind = OffsetText::Kind::Length;
    text.remove_prefix(1);
  }
  const std::optional<uint64_t> value = ParseStrictHex(text);
  if (!value || (offset.kind != OffsetText::Kind::FromStart && *value == 0)) return std::nullopt;
  offset.value = *value;
  return offset;
}

ResolvedRange ResolveRange(std::optional<OffsetText> start, std::optional<OffsetText> end, uint64_t size, bool pad) {
  ResolvedRange resolved;
  if (!end && size == 0) {
    resolved.problem = RangeProblem::Empty;
    return resolved;
  }
  const std::optional<uint64_t> first = start ? Place(*start, size) : 0;
  if (!first) {
    resolved.problem = RangeProblem::BeforeStart;
    return resolved;
  }
  std::optional<uint64_t> last;
  if (!end) {
    last = size - 1;
  } else if (end->kind == OffsetText::Kind::Length) {
    if (end->value - 1 > UINT64_MAX - *first) {
      resolved.problem = RangeProblem::PastEnd;
      return resolved;
    }
    last = *first + (end->value - 1);
  } else {
    last = Place(*end, size);
    if (!last) {
      resolved.problem = RangeProblem::BeforeStart;
      return resolved;
    }
  }
  if ((*first >= size && (!pad || !end)) || (*last >= size && !pad)) {
    resolved.problem = RangeProblem::PastEnd;
  } else if (*last < *first) {
    resolved.problem = RangeProblem::Reversed;
  } else {
    // 2^64 bytes do not fit the count; no memory holds them anyway.
    resolved.range = {*first, *last - *first == UINT64_MAX ? UINT64_MAX : *last - *first + 1};
  }
  return resolved;
}
