// spanscan's strict reading of numbers: every text either is a number or is refused.
#include "Offsets.h"

#include <algorithm>

#include "HexField.h"

namespace {

// Where an offset's number lies in file terms, or nothing when it lies before the file.
std::optional<uint64_t> Place(const OffsetText& offset, uint64_t size) {
  if (offset.kind != OffsetText::Kind::FromEnd) return offset.value;
  if (offset.value > size) return std::nullopt;
  // With 16 bytes, -1 gives 15 and -16 gives 0; -17 was turned away above, before the unsigned
  // subtraction could wrap.
  return size - offset.value;
}

}  // namespace

std::optional<model::Wide> ParseStrictHexWide(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  model::Wide value = 0;
  for (const char c : text) {
    const std::optional<uint64_t> digit = ParseStrictHex(std::string_view(&c, 1));
    // A set bit among the top four would be shifted out by the next digit, so the text is refused
    // instead of losing it. The value is tested, not the length: leading zeros may run past 32
    // digits.
    if (!digit || value >> 124 != 0) return std::nullopt;
    value = value << 4 | *digit;
  }
  return value;
}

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
  // ResolveRange subtracts 1 from a Length without looking, and relies on zero having been refused
  // here.
  if (!value || (offset.kind != OffsetText::Kind::FromStart && *value == 0)) return std::nullopt;
  offset.value = *value;
  return offset;
}

bool NeedsLength(std::optional<OffsetText> start, std::optional<OffsetText> end) {
  return (start && start->kind == OffsetText::Kind::FromEnd) || (end && end->kind == OffsetText::Kind::FromEnd);
}

ResolvedRange ResolveRange(std::optional<OffsetText> start, std::optional<OffsetText> end, std::optional<uint64_t> size,
                           bool pad) {
  ResolvedRange resolved;
  const uint64_t length = size.value_or(UINT64_MAX);
  const std::optional<uint64_t> first = start ? Place(*start, length) : 0;
  if (!first) return {RangeStatus::RANGE_BEFORE_START, 0, {}};
  resolved.first = *first;
  if (!end) {
    // Without an end, the count stays empty and the reader goes on to the end of the data, so a
    // start past it has to be caught here, where the size is known.
    if (start && *first != 0 && size && *first >= *size) return {RangeStatus::RANGE_PAST_END, 0, {}};
    return resolved;
  }
  uint64_t last = 0;
  if (end->kind == OffsetText::Kind::Length) {
    // Compared before adding, so the sum cannot wrap. START 0x10 with +0x10 gives last 0x1F, and
    // the count below comes back to 0x10.
    if (end->value - 1 > UINT64_MAX - *first) return {RangeStatus::RANGE_PAST_END, 0, {}};
    last = *first + (end->value - 1);
  } else {
    const std::optional<uint64_t> placed = Place(*end, length);
    if (!placed) return {RangeStatus::RANGE_BEFORE_START, 0, {}};
    last = *placed;
  }
  if (last < *first) return {RangeStatus::RANGE_REVERSED, 0, {}};
  // A stream has no size to compare with, so an end past its data goes unnoticed at this point.
  if (size && last >= *size && !pad) return {RangeStatus::RANGE_PAST_END, 0, {}};
  // 2^64 bytes do not fit the count; no memory holds them anyway.
  resolved.count = last - *first == UINT64_MAX ? UINT64_MAX : last - *first + 1;
  return resolved;
}

std::optional<std::pair<uint64_t, uint64_t>> ResolveWindow(const OffsetWindow& window, uint64_t size) {
  if (size == 0) return std::nullopt;
  // An offset before the file's start clips to it, one past its end to the last byte.
  const auto place = [&](const std::optional<OffsetText>& offset, uint64_t missing) {
    if (!offset) return missing;
    const std::optional<uint64_t> at = Place(*offset, size);
    return std::min(at.value_or(0), size - 1);
  };
  const uint64_t first = place(window.from, 0), last = place(window.to, size - 1);
  // Clipping alone would turn a window wholly outside the input into one byte: in 0x10 bytes, a
  // from of 0x20 becomes 0xF. This test and the next look at the offsets as typed and give nothing
  // for such windows.
  if (window.from && window.from->kind == OffsetText::Kind::FromStart && window.from->value >= size)
    return std::nullopt;
  if (window.to && window.to->kind == OffsetText::Kind::FromEnd && window.to->value > size) return std::nullopt;
  if (first > last) return std::nullopt;
  return std::pair{first, last};
}
