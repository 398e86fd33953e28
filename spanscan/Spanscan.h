// spanscan's whole run, from the arguments to the exit status.
#pragma once

#include <span>
#include <string>
#include <string_view>

// Documented in the help text, the man page and the README; scripts depend on the numbers.
// As grep's: 0 and 1 tell whether a given target matched, errors come above them.
enum class ExitStatus : int {
  Done = 0,      // a given target matched, every --check held, or neither was given
  NotFound = 1,  // a target was given and matched nowhere, or a --check failed
  Usage = 2,
  BadRange = 3,    // reversed, before the file's start or past its end, no whole number of elements
  OpenFailed = 4,  // the file cannot be opened or read, or shrank while it was read
  TooLarge = 5,
  Cancelled = 6,
  WriteFailed = 7,
};

// args: the arguments after the program name, in UTF-8.
ExitStatus RunSpanscan(std::span<const std::string> args);

// An error on standard error in English and Japanese, as every spanscan error.
ExitStatus ReportFailure(ExitStatus status, std::string_view english, std::string_view japanese);
