// spanscan's strict reading of numbers: hexadecimal values, offsets that count from the end, lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "HexField.h"

// An offset as typed: N from the start of the file, -N from its end (-1 is the last byte), or,
// for an end offset only, +N bytes from the start offset.
struct OffsetText {
  enum class Kind { FromStart, FromEnd, Length } kind = Kind::FromStart;
  uint64_t value = 0;
};

// Nothing for text that is no offset; -0 and +0 are none either (they name no byte).
std::optional<OffsetText> ParseOffset(std::string_view text, bool allowLength);

// True for "-" followed by what ParseStrictHex takes: a negative offset, never an option.
bool IsNegativeOffsetText(std::string_view text);

struct ByteRange {
  uint64_t first = 0;
  uint64_t count = 0;  // at least 1
};

enum class RangeProblem {
  None,
  BeforeStart,  // -N with N larger than the file
  Reversed,     // the end before the start
  PastEnd,      // bytes past the end of the file, without padding
  Empty,        // up to the end of an empty file
};

struct ResolvedRange {
  RangeProblem problem = RangeProblem::None;
  ByteRange range;  // RangeProblem::None
};

// The bytes that start and end name in a file of size bytes; a missing start is 0, a missing
// end the last byte. pad lets the range run past the end of the file.
ResolvedRange ResolveRange(std::optional<OffsetText> start, std::optional<OffsetText> end, uint64_t size, bool pad);
