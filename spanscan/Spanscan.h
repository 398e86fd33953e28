// spanscan's whole run, from the arguments to the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Offsets.h"
#include "RangeBuffer.h"

// Documented in the help text, the man page and the README; scripts depend on the numbers.
// As grep's: 0 and 1 tell whether a given target matched, errors come above them.
enum class ExitStatus : int {
  Done = 0,      // a given target matched, or no target was given
  NotFound = 1,  // a target was given and matched nowhere
  Usage = 2,
  BadRange = 3,    // reversed, before the file's start or past its end, or empty
  OpenFailed = 4,  // the file cannot be opened or read
  TooLarge = 5,
  Cancelled = 6,
  WriteFailed = 7,
};

// args: the arguments after the program name, in UTF-8.
ExitStatus RunSpanscan(std::span<const std::string> args);

// For the commands that hold their range whole (crc, modsum): name's bytes from start to end
// (a stream read first) in buffer, the range's file offset in first, and, with storedAt, up
// to 8 bytes from that file offset in stored. Otherwise the error written and its status.
ExitStatus LoadWholeRange(const std::string& name, std::optional<OffsetText> start, std::optional<OffsetText> end,
                          std::optional<uint64_t> storedAt, RangeBuffer& buffer, uint64_t& first,
                          std::vector<uint8_t>& stored);
// An error on standard error in English and Japanese, as every spanscan error.
ExitStatus ReportFailure(ExitStatus status, std::string_view english, std::string_view japanese);
// A usage error: the message, control characters escaped, and where help is.
ExitStatus ReportUsage(std::string_view message);
// text on standard output, flushed; a failed write is an error (written, and its status).
ExitStatus WriteStandardOutput(std::string_view text);
