// spanscan's command line: its commands, their options, and the help of each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ModelArgs.h"
#include "Offsets.h"
#include "SumOperation.h"
#include "model/CrcParameters.h"
#include "model/ModSum.h"

// The checksum a command computes; the engine table (Engines.h) gives each its engines.
enum class CommandKind { Sum, Crc16, Crc32, Crc, ModSum, Fletcher, PolyHash, Reverse, Identify };

// Where each span's target is read when it is stored in the file.
struct StoredTarget {
  enum class Place { After, At } place = Place::After;
  uint64_t qwOffset = 0;          // At: the file offset
  std::optional<bool> bigEndian;  // nothing: the checksum's own order (modsum's --endian; little for CRCs)
};

enum class TargetEndian { Little, Big, Both };

// One command's calculation over its files. Every number has been checked here, but with bAsDialog, whose offsets
// and values stay texts that the dialogs' fields' rules read.
struct Command {
  CommandKind kind = CommandKind::Crc32;
  std::string strName;  // as typed: sum, crc16, crc32, crc, modsum
  SumOperation operation = SumOperation::Add;
  std::optional<uint64_t> initial;  // sum: the accumulators' seed (0); crc16: the register (FFFF)
  // crc, modsum, fletcher, polyhash: the models, in the order given (modsum without --model: the one its options
  // make).
  std::vector<ChosenModel> models;
  std::vector<model::Wide> targets;  // as given (the engines take each in their bits and byte order)
  TargetEndian targetEndian = TargetEndian::Little;
  std::optional<StoredTarget> stored;
  std::optional<model::Wide> check;  // --check: the value the whole range must have
  bool bScanAll = false;             // brute force; implied by --stored
  bool bCountOnly = false;
  bool bGroup = false;  // --group: the brute force's spans as groups of starts and ends
  bool bJson = false;
  bool bCrlf = false;
  bool bPad = false;
  unsigned nThreads = 0;           // 0: one per CPU the process may use; 1: the calling thread alone
  std::vector<std::string> files;  // none: standard input; "-" is standard input
  std::optional<OffsetText> start;
  std::optional<OffsetText> end;
  std::optional<OffsetWindow> startWindow, endWindow;  // imply bScanAll
  // --each: the spans common to every file, each file with its own target (FILE:HEX, in fileTargets in the files'
  // order; nothing there with --stored, which reads each file's own).
  bool bEach = false;
  std::vector<std::optional<model::Wide>> fileTargets;
  // reverse: the families tried (crc, modsum, fletcher, polyhash; empty: all), the width (0: every width), the
  // samples as given.
  std::vector<std::string> families;
  int nWidth = 0;
  // identify: the narrowest checksum tried, the candidates printed, the head's offsets whose values are tried as
  // stored there (nothing: as many as the file's length allows), and FNV's quadratic span search.
  int nMinWidth = 16;
  size_t nTop = 10;
  std::optional<uint64_t> headerBytes;
  bool bQuadraticHashes = false;
  // --as-dialog: FILE START END and every value read as the tool's fields read them.
  bool bAsDialog = false;
  bool bLogOnMatch = false;
  bool bDialogTarget = false;  // a target field's text was given: the exit status tells whether it matched
  std::string strStart, strEnd, strTarget, strInitial;

  bool TargetGiven() const { return !targets.empty() || stored.has_value() || bEach; }
};

struct ParsedCommandLine {
  // Unreadable: a file the command line names (a model file) cannot be opened or read.
  enum class Kind { Run, Help, Version, ListModels, Usage, Unreadable } kind = Kind::Usage;
  Command command;                 // Run
  std::string strHelp;             // Help, ListModels: the text
  std::string strMessage;          // Usage, Unreadable: what is wrong, in English
  std::vector<std::string> notes;  // Run: what the command left out, for standard error (models narrower than a target)
};

// args: the arguments after the program name, UTF-8. -h/--help and -V/--version are taken anywhere before "--",
// which ends the options; an option's value is never another option. "spanscan help [COMMAND]" and
// "spanscan COMMAND --help" give a command's help, "spanscan --help" the overview.
ParsedCommandLine ParseCommandLine(std::span<const std::string> args);

// The overview, and the help of a command (nothing for a name that is none).
std::string_view OverviewHelp();
std::optional<std::string> CommandHelp(std::string_view command);
