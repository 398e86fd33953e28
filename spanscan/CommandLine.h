// spanscan's command line: subcommands, options and the help text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "SumScan.h"

enum class ScanTool { Sum, Crc16, Crc32 };

// The fields of one calculation, as texts where the dialogs hold texts: ParseHexField and
// ReadRange read them exactly as they read the dialog's fields.
struct ScanRequest {
  ScanTool tool = ScanTool::Sum;
  SumOperation operation = SumOperation::Add;
  std::string strInitial;  // the dialogs' defaults: "0" for sums, "FFFF" for CRC-16
  std::string strTarget;   // empty, as in the dialogs: 0
  bool bLogOnMatch = false;
  bool bScanAll = false;
  bool bCountOnly = false;  // implies bLogOnMatch: the count is of the lines it would write
  bool bCrlf = false;
  unsigned nThreads = 0;  // brute force's threads; 0: one per core, 1: the calling thread alone
  std::string strFilePath;
  std::string strStart;
  std::string strEnd;
};

struct ParsedCommandLine {
  enum class Kind { Run, Help, Version, Usage } kind = Kind::Usage;
  ScanRequest request;      // Kind::Run
  std::string strEnglish;   // Kind::Usage: what is wrong, in English
  std::string strJapanese;  // and in Japanese
};

// args: the arguments after the program name, UTF-8. "--help" anywhere wins over everything.
ParsedCommandLine ParseCommandLine(std::span<const std::string> args);

std::string_view HelpText();
