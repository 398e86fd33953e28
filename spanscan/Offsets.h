// spanscan's strict reading of numbers: hexadecimal values, offsets that count from the end, lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "HexField.h"
#include "RangeStatus.h"
#include "model/CrcParameters.h"

// An offset as typed: N from the start of the file, -N from its end (-1 is the last byte), or,
// for an end offset only, +N bytes from the start offset.
struct OffsetText {
  enum class Kind { FromStart, FromEnd, Length } kind = Kind::FromStart;
  uint64_t value = 0;
};

// Nothing for text that is no offset; -0 and +0 are none either (they name no byte).
std::optional<OffsetText> ParseOffset(std::string_view text, bool allowLength);

// As ParseStrictHex, up to 128 bits: the values of CRCs wider than 64 bits.
std::optional<model::Wide> ParseStrictHexWide(std::string_view text);

// True for "-" followed by what ParseStrictHex takes: a negative offset, never an option.
bool IsNegativeOffsetText(std::string_view text);

// The range that START and END name, as far as the input's length tells before it is read.
struct ResolvedRange {
  RangeStatus status = RangeStatus::RANGE_OK;
  uint64_t first = 0;
  std::optional<uint64_t> count;  // nothing: up to the end of the data
};

// Whether an offset counts from the end: the input's length is needed before anything is read.
bool NeedsLength(std::optional<OffsetText> start, std::optional<OffsetText> end);

// The bytes that start and end name in an input of size bytes (nothing: a stream, whose length is known only at
// its end; NeedsLength must then be false). A missing start is 0, a missing end the end of the data. pad lets an
// explicit end lie past the end of the data. An explicit start at or past the end is RANGE_PAST_END, unless it is
// 0: the whole of an empty file has its value.
ResolvedRange ResolveRange(std::optional<OffsetText> start, std::optional<OffsetText> end, std::optional<uint64_t> size,
                           bool pad);

// --start-range, --end-range: the file offsets where a span may start, or end (as --range reads them; either side
// may be left out).
struct OffsetWindow {
  std::optional<OffsetText> from;
  std::optional<OffsetText> to;
};

// The first and last offsets a window names in an input of size bytes, clipped to it; nothing when it holds none.
std::optional<std::pair<uint64_t, uint64_t>> ResolveWindow(const OffsetWindow& window, uint64_t size);
