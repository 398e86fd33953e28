// spanscan's command line, parsed with CLI11: subcommands, options and the help text.
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "HexField.h"

namespace {

ParsedCommandLine UsageError(std::string message) {
  ParsedCommandLine parsed;
  parsed.kind = ParsedCommandLine::Kind::Usage;
  parsed.strMessage = std::move(message);
  return parsed;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// No short option is a hexadecimal digit, so "-1", "-FF" and "-10:" are negative offsets and
// "-h" or "--help" are options, wherever they stand.
bool LooksLikeOption(std::string_view text) {
  return text.size() > 1 && text[0] == '-' && (text[1] == '-' || !IsHexDigit(text[1]));
}

const CLI::Validator kNotAnOption(
    [](const std::string& value) {
      return LooksLikeOption(value) ? "'" + value + "' is an option, not a value (write --option=VALUE)"
                                    : std::string();
    },
    "", "not an option");

// The texts CLI11 gathers; numbers are read after parsing, by the mode's rules.
struct OptionTexts {
  std::vector<std::string> targets;
  std::string initial;
  std::string operation = "add";
  std::string range;
  std::string targetEndian = "little";
  bool logOnMatch = false;
  bool scanAll = false;
  bool count = false;
  bool crlf = false;
  bool pad = false;
  bool json = false;
  bool asDialog = false;
  bool version = false;
  unsigned threads = 0;
};

CLI::App* AddToolCommand(CLI::App& app, const char* name, ScanTool tool, OptionTexts& texts) {
  CLI::App* command = app.add_subcommand(name);
  command->allow_extras();  // FILE, START and END, read below in order with the options
  command->set_help_flag("-h,--help");
  command->add_flag("-V,--version", texts.version);
  command->add_option("-t,--target", texts.targets)->check(kNotAnOption)->delimiter(',')->allow_extra_args(false);
  if (tool != ScanTool::Sum) {
    command->add_option("--target-endian", texts.targetEndian)
        ->check(kNotAnOption)
        ->check(CLI::IsMember({"little", "big", "both"}));
  }
  if (tool != ScanTool::Crc32) command->add_option("-i,--initial", texts.initial)->check(kNotAnOption);
  if (tool == ScanTool::Sum) {
    command->add_option("-o,--op", texts.operation)->check(kNotAnOption)->check(CLI::IsMember({"add", "sub", "xor"}));
  }
  command->add_option("-r,--range", texts.range)->check(kNotAnOption);
  command->add_flag("-l,--log-matches", texts.logOnMatch);
  command->add_flag("-s,--scan-all", texts.scanAll);
  auto* count = command->add_flag("-n,--count", texts.count);
  command->add_flag("-j,--json", texts.json)->excludes(count);
  command->add_flag("--crlf", texts.crlf);
  command->add_flag("-p,--pad", texts.pad);
  command->add_flag("--as-dialog", texts.asDialog);
  command->add_option("--threads", texts.threads)->check(kNotAnOption)->check(CLI::Range(1u, 1024u));
  return command;
}

bool ToolNamed(std::string_view name, ScanTool& tool) {
  if (name == "sum")
    tool = ScanTool::Sum;
  else if (name == "crc16")
    tool = ScanTool::Crc16;
  else if (name == "crc32")
    tool = ScanTool::Crc32;
  else
    return false;
  return true;
}

SumOperation OperationNamed(std::string_view name) {
  if (name == "sub") return SumOperation::Subtract;
  if (name == "xor") return SumOperation::Xor;
  return SumOperation::Add;
}

// A value option in strict mode: hexadecimal that fits the tool's bits.
std::optional<std::string> ReadStrictValue(std::string_view option, const std::string& text, int bits,
                                           uint32_t& value) {
  const std::optional<uint64_t> parsed = ParseStrictHex(text);
  if (!parsed) return std::string(option) + ": '" + text + "' is no hexadecimal number";
  if (*parsed >> bits != 0)
    return std::string(option) + ": '" + text + "' has more than " + std::to_string(bits) + " bits";
  value = static_cast<uint32_t>(*parsed);
  return std::nullopt;
}

std::optional<std::string> ReadStrictOffset(std::string_view what, const std::string& text, bool allowLength,
                                            std::optional<OffsetText>& offset) {
  offset = ParseOffset(text, allowLength);
  if (offset) return std::nullopt;
  return std::string(what) + " '" + text + "' is no offset (hexadecimal, -N from the end" +
         (allowLength ? ", +N bytes)" : ")");
}

// Fills in the request from the texts and FILE, START and END; a message when they are wrong.
std::optional<std::string> ReadRequest(ScanTool tool, const OptionTexts& texts, std::vector<std::string> positional,
                                       ScanRequest& request) {
  request.tool = tool;
  request.operation = OperationNamed(texts.operation);
  request.bAsDialog = texts.asDialog;
  request.bTargetGiven = !texts.targets.empty();
  request.bScanAll = texts.scanAll;
  request.bCountOnly = texts.count;
  request.bCrlf = texts.crlf;
  request.bPad = texts.pad;
  request.bJson = texts.json;
  request.nThreads = texts.threads;
  request.dwInitial = tool == ScanTool::Crc16 ? 0xFFFF : 0;
  if (texts.asDialog) {
    if (texts.pad || texts.json || !texts.range.empty() || texts.targetEndian != "little") {
      return "--as-dialog takes no --pad, --json, --range or --target-endian";
    }
    if (positional.size() != 3) {
      return "--as-dialog expects FILE START END, got " + std::to_string(positional.size()) + " argument(s)";
    }
    if (texts.targets.size() > 1) return "--as-dialog takes one --target, the field's text";
    if (request.bTargetGiven) request.targets = {ParseHexField(texts.targets[0])};
    if (!texts.initial.empty()) request.dwInitial = ParseHexField(texts.initial);
    request.bLogOnMatch = texts.logOnMatch || texts.count;
    request.files = {positional[0]};
    request.strStart = positional[1];
    request.strEnd = positional[2];
    return std::nullopt;
  }

  const int bits = tool == ScanTool::Crc16 ? 16 : 32;
  if (request.bTargetGiven) {
    request.targets.clear();
    for (const std::string& text : texts.targets) {
      uint32_t target = 0;
      if (auto error = ReadStrictValue("--target", text, bits, target)) return error;
      request.targets.push_back(target);
    }
  } else if (texts.logOnMatch || texts.scanAll || texts.count) {
    return "--log-matches, --scan-all and --count need --target";
  }
  if (!texts.initial.empty()) {
    if (auto error = ReadStrictValue("--initial", texts.initial, bits, request.dwInitial)) return error;
  }
  request.bLogOnMatch = request.bTargetGiven;
  // A CRC stored big-endian and read off a hex dump byte by byte: the register's value is the
  // reverse. "both" looks for each target either way.
  if (texts.targetEndian != "little") {
    const std::vector<uint32_t> given = request.targets;
    if (texts.targetEndian == "big") request.targets.clear();
    for (const uint32_t target : given) {
      const uint32_t swapped = bits == 16 ? ((target & 0xFF) << 8 | target >> 8) : __builtin_bswap32(target);
      if (std::find(request.targets.begin(), request.targets.end(), swapped) == request.targets.end()) {
        request.targets.push_back(swapped);
      }
    }
  }
  if (tool == ScanTool::Sum && request.targets.size() > 1) return "sum looks for one --target at a time";

  if (!texts.range.empty()) {
    const size_t colon = texts.range.find(':');
    const std::string start = texts.range.substr(0, colon);
    const std::string end = colon == std::string::npos ? std::string() : texts.range.substr(colon + 1);
    if (!start.empty()) {
      if (auto error = ReadStrictOffset("--range: START", start, false, request.start)) return error;
    }
    if (!end.empty()) {
      if (auto error = ReadStrictOffset("--range: END", end, true, request.end)) return error;
    }
    request.files = std::move(positional);
  } else {
    if (positional.size() > 3) {
      return "unexpected argument '" + positional[3] + "' (several files take their range from --range)";
    }
    if (positional.size() >= 2) {
      if (auto error = ReadStrictOffset("START", positional[1], false, request.start)) {
        return *error + " (several files take their range from --range)";
      }
    }
    if (positional.size() == 3) {
      if (auto error = ReadStrictOffset("END", positional[2], true, request.end)) return error;
    }
    positional.resize(std::min<size_t>(positional.size(), 1));
    request.files = std::move(positional);
  }
  if (request.files.empty()) return "no FILE given (\"-\" is standard input)";
  if (std::count(request.files.begin(), request.files.end(), "-") > 1) return "standard input \"-\" given twice";
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> args) {
  // "--" ends the options: what follows is FILE, START and END whatever it looks like.
  const auto optionsEnd = std::find(args.begin(), args.end(), "--");
  const std::vector<std::string> options(args.begin(), optionsEnd);
  std::vector<std::string> positional;

  CLI::App app("spanscan", "spanscan");
  app.set_help_flag("-h,--help");
  OptionTexts texts;
  app.add_flag("-V,--version", texts.version);
  ScanTool tool = ScanTool::Sum;
  const bool known = !options.empty() && ToolNamed(options[0], tool);
  CLI::App* command = known ? AddToolCommand(app, options[0].c_str(), tool, texts) : nullptr;

  std::vector<std::string> reversed(options.rbegin(), options.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    ParsedCommandLine parsed;
    parsed.kind = ParsedCommandLine::Kind::Help;
    return parsed;
  } catch (const CLI::ParseError& error) {
    if (!options.empty() && !known && !LooksLikeOption(options[0])) {
      return UsageError("unknown subcommand '" + options[0] + "': sum, crc16, crc32, crc or modsum");
    }
    return UsageError(error.what());
  }
  if (texts.version) {
    ParsedCommandLine parsed;
    parsed.kind = ParsedCommandLine::Kind::Version;
    return parsed;
  }
  if (!known) return UsageError("missing subcommand: sum, crc16, crc32, crc or modsum");
  for (const std::string& arg : command->remaining()) {
    if (LooksLikeOption(arg)) return UsageError("unknown option '" + arg + "' for " + options[0]);
    positional.push_back(arg);
  }
  if (optionsEnd != args.end()) positional.insert(positional.end(), optionsEnd + 1, args.end());

  ParsedCommandLine parsed;
  if (auto error = ReadRequest(tool, texts, std::move(positional), parsed.request)) return UsageError(*error);
  parsed.kind = ParsedCommandLine::Kind::Run;
  return parsed;
}

std::string_view HelpText() {
  return R"(spanscan: the sums, CRC-16 and CRC-32 of foldscan, wordpoly and quadpoly, from the command line.

Usage:
  spanscan sum|crc16|crc32 [OPTIONS] FILE [START [END]]
  spanscan sum|crc16|crc32 [OPTIONS] --range START:END FILE...
  spanscan sum|crc16|crc32 --as-dialog [OPTIONS] FILE START END
  spanscan crc --model MODEL [OPTIONS] FILE [START [END]]
  spanscan modsum [OPTIONS] FILE [START [END]]

FILE "-" is standard input. START and END are hexadecimal (0x allowed) and inclusive; -N counts
from the end (-1 is the last byte), END may be +N bytes; without them the whole file. A range
past the end of the file is an error unless --pad. --as-dialog reads FILE START END and every
value as the tools' fields do and prints exactly the tool's log and result.

Options:
  -t, --target HEX    find the spans whose value is HEX (and write a line for each);
                      crc16, crc32: several as HEX,HEX or -t again, in one pass
      --target-endian little|big|both  crc16, crc32: HEX as stored in file order, or either
  -s, --scan-all      brute force: try every start offset (Ctrl-C ends it early)
  -i, --initial HEX   sum: seed of the accumulators (0); crc16: initial register (FFFF)
  -o, --op OP         sum: add, sub or xor (add)
  -r, --range S:E     the range for every FILE; either side may be left empty
  -n, --count         print only the number of match lines
  -j, --json          JSON Lines: one object per match and one per file
  -p, --pad           zeros past the end of the file, as the tools read them
  -l, --log-matches   (--as-dialog: the log-on-match box; implied by --target otherwise)
      --crlf          CR LF line ends, as the log view has them
      --as-dialog     read and print as the dialogs do
      --threads N     brute force: N threads (default one per core; 1: no other thread)
  -h, --help          this text;  -V, --version  the version

crc and modsum (range held in memory; -t, -s, -n as above; --threads N: one model on N threads,
or N models at a time):
  -m, --model MODEL   a catalogue name, "width=W poly=P init=I refin=B refout=B xorout=X",
                      @FILE (one a line), or all (the catalogue, over the cores); again for more
      --min-width W   leave out models narrower than W bits
      --list-models   the catalogue with each model's parameters and check value
      --accumulator 8|16|32|64  --element 1|2|4|8  --endian little|big
      --modulus HEX   --negate  modsum: sum modulo HEX (not 2^bits); the negated checksum
      --stored after[:little|big] | at:OFFSET[:little|big]
                      each span's target is the value stored right after it, or at OFFSET;
                      every span is searched

Exit status: 0 a target matched (or none was given), 1 no target matched, 2 bad usage,
3 bad range, 4 cannot open or read, 5 too large for memory, 6 Ctrl-C, 7 cannot write output.

Examples:
  spanscan crc32 firmware.bin                   CRC-32 of the whole file
  spanscan crc32 -r : *.bin                     of several files
  spanscan crc32 -t CBF43926 -s image.bin 0 FFF every span with that CRC
  spanscan crc16 -i 0 image.bin 100 +100        256 bytes from offset 100
  spanscan sum -o xor -j data.bin -8            the last 8 bytes, as JSON
  spanscan crc32 --as-dialog image.bin 0 8      exactly what quadpoly shows
  spanscan crc -m CRC-32C --stored after fw.bin every span followed by its CRC-32C
  spanscan modsum --accumulator 8 --negate a.bin the byte that makes a.bin sum to 0
)";
}
