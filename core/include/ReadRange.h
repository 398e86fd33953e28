// Loading the inclusive range [start, end] of a file, as the calculations need it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "InputFile.h"
#include "RangeBuffer.h"

// Parses startText and endText with ParseHexField, refuses a reversed range before
// touching the file, opens path (UTF-8, unchanged; wide-character open on Windows),
// refuses with RANGE_OPEN_FAILED anything that is not a regular file or a block device
// (directories, pipes, terminals and other character devices), and reads end - start + 1 bytes from offset start
// (64-bit positioning). A range that runs past the end of the file is not an error: the missing positions hold 0; a
// read that fails is RANGE_READ_FAILED, its reason in readError when given. On anything but RANGE_OK, range is left
// unchanged.
RangeStatus ReadRange(std::string_view path, std::string_view startText, std::string_view endText, RangeBuffer& range,
                      std::error_code* readError = nullptr);

// The steps of ReadRange before it reads: the offsets parsed, a reversed range refused before the file is opened,
// the file opened as the dialogs open it (RANGE_OPEN_FAILED for anything but a regular file or a block device).
RangeStatus OpenRangeFile(std::string_view path, std::string_view startText, std::string_view endText, uint32_t& base,
                          uint32_t& last, std::optional<InputFile>& file);

// A zero-filled buffer for the range [base, base + last], or nothing when it cannot be
// held in memory (its size does not fit, or the allocation fails).
std::optional<RangeBuffer> AllocateRange(uint32_t base, uint32_t last);

// A buffer holding bytes at offset base; bytes must not be empty. For tests and tools
// that already have the range in memory.
RangeBuffer MakeRange(uint32_t base, std::span<const uint8_t> bytes);
