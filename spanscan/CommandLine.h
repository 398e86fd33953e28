// spanscan's command line: subcommands, options and the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Offsets.h"
#include "SumScan.h"

enum class ScanTool { Sum, Crc16, Crc32 };

// One command's calculation over one or more files. In strict mode (the default) every number
// has been checked here; with bAsDialog the offsets stay texts that ReadRange's rules read.
struct ScanRequest {
  ScanTool tool = ScanTool::Sum;
  SumOperation operation = SumOperation::Add;
  bool bAsDialog = false;
  uint32_t dwInitial = 0;  // 0 for sums, FFFF for CRC-16 unless given
  // The targets, at least one (0 when none is given); several only for the CRC tools in strict
  // mode, looked for in one pass.
  std::vector<uint32_t> targets = {0};
  bool bTargetGiven = false;  // decides the exit status: 1 when a given target never matched
  bool bLogOnMatch = false;   // strict mode: implied by a target
  bool bScanAll = false;
  bool bCountOnly = false;  // implies bLogOnMatch: the count is of the lines it would write
  bool bCrlf = false;
  bool bPad = false;  // strict mode: zeros past the end of the file instead of an error
  bool bJson = false;
  unsigned nThreads = 0;            // brute force's threads; 0: one per core, 1: the calling thread alone
  std::vector<std::string> files;   // "-" is standard input
  std::optional<OffsetText> start;  // strict mode; nothing: the file's first byte
  std::optional<OffsetText> end;    // strict mode; nothing: the file's last byte
  std::string strStart;             // with bAsDialog: the field texts
  std::string strEnd;
};

struct ParsedCommandLine {
  enum class Kind { Run, Help, Version, Usage } kind = Kind::Usage;
  ScanRequest request;     // Kind::Run
  std::string strMessage;  // Kind::Usage: what is wrong, in English
};

// args: the arguments after the program name, UTF-8. -h/--help and -V/--version are taken
// anywhere before "--", which ends the options; an option's value is never another option.
ParsedCommandLine ParseCommandLine(std::span<const std::string> args);

std::string_view HelpText();
