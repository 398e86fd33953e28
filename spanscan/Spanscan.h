// spanscan's whole run, from the arguments to the exit status.
#pragma once

#include <span>
#include <string>

// Documented in the help text; scripts depend on the numbers.
enum class ExitStatus : int {
  Done = 0,
  Usage = 2,
  Reversed = 3,
  OpenFailed = 4,  // or a read of it failed
  TooLarge = 5,
  Cancelled = 6,
  WriteFailed = 7,
};

// args: the arguments after the program name, in UTF-8.
ExitStatus RunSpanscan(std::span<const std::string> args);
