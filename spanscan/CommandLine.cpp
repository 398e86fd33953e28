// spanscan's command line: subcommands, options and the help text.
#include "CommandLine.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

ParsedCommandLine UsageError(std::string english, std::string japanese) {
  ParsedCommandLine parsed;
  parsed.kind = ParsedCommandLine::Kind::Usage;
  parsed.strEnglish = std::move(english);
  parsed.strJapanese = std::move(japanese);
  return parsed;
}

std::optional<ScanTool> ToolNamed(std::string_view name) {
  if (name == "sum") return ScanTool::Sum;
  if (name == "crc16") return ScanTool::Crc16;
  if (name == "crc32") return ScanTool::Crc32;
  return std::nullopt;
}

std::optional<SumOperation> OperationNamed(std::string_view name) {
  if (name == "add") return SumOperation::Add;
  if (name == "sub") return SumOperation::Subtract;
  if (name == "xor") return SumOperation::Xor;
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> args) {
  ParsedCommandLine parsed;
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      (!args.empty() && (args[0] == "-h" || args[0] == "help"))) {
    parsed.kind = ParsedCommandLine::Kind::Help;
    return parsed;
  }
  if (!args.empty() && args[0] == "--version") {
    parsed.kind = ParsedCommandLine::Kind::Version;
    return parsed;
  }
  if (args.empty()) {
    return UsageError("missing subcommand: sum, crc16 or crc32",
                      "サブコマンド (sum, crc16, crc32) がありません");
  }
  const std::optional<ScanTool> tool = ToolNamed(args[0]);
  if (!tool) {
    return UsageError("unknown subcommand '" + args[0] + "'",
                      "不明なサブコマンドです: '" + args[0] + "'");
  }

  ScanRequest& request = parsed.request;
  request.tool = *tool;
  request.strInitial = *tool == ScanTool::Crc16 ? "FFFF" : "0";
  std::optional<std::string> operationText;
  std::optional<std::string> threadsText;
  std::vector<std::string_view> positional;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Anything else is a field text, "-1" and "-" included: the fields accept any text.
    if (optionsEnded || !arg.starts_with("--")) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name(arg.substr(0, equals));
    std::optional<std::string> value;
    if (equals != std::string_view::npos) value = std::string(arg.substr(equals + 1));

    bool* flag = nullptr;
    std::string* text = nullptr;
    if (name == "--log-matches") flag = &request.bLogOnMatch;
    else if (name == "--scan-all") flag = &request.bScanAll;
    else if (name == "--count") flag = &request.bCountOnly;
    else if (name == "--crlf") flag = &request.bCrlf;
    else if (name == "--target") text = &request.strTarget;
    else if (name == "--initial" && request.tool != ScanTool::Crc32) text = &request.strInitial;
    else if (name == "--op" && request.tool == ScanTool::Sum) text = &operationText.emplace();
    else if (name == "--threads") text = &threadsText.emplace();
    else {
      return UsageError("unknown option '" + name + "' for " + args[0],
                        args[0] + " に不明なオプションです: '" + name + "'");
    }

    if (flag != nullptr) {
      if (value) {
        return UsageError("option '" + name + "' takes no value",
                          "オプション '" + name + "' は値を取りません");
      }
      *flag = true;
      continue;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        return UsageError("option '" + name + "' needs a value",
                          "オプション '" + name + "' に値がありません");
      }
      value = args[++i];
    }
    *text = *value;
  }

  if (operationText) {
    const std::optional<SumOperation> operation = OperationNamed(*operationText);
    if (!operation) {
      return UsageError("--op takes add, sub or xor, not '" + *operationText + "'",
                        "--op には add, sub, xor のいずれかを指定してください: '" +
                            *operationText + "'");
    }
    request.operation = *operation;
  }
  if (threadsText) {
    // A decimal count from 1 to 1024.
    const std::string& t = *threadsText;
    unsigned n = 0;
    const bool digits = !t.empty() && t.size() <= 4 && t.find_first_not_of("0123456789") == std::string::npos;
    if (digits) n = static_cast<unsigned>(std::stoul(t));
    if (n < 1 || n > 1024) {
      return UsageError("--threads takes a number from 1 to 1024, not '" + t + "'",
                        "--threads には 1 から 1024 までの数を指定してください: '" + t + "'");
    }
    request.nThreads = n;
  }
  if (positional.size() != 3) {
    return UsageError("expected FILE START END, got " + std::to_string(positional.size()) +
                          " argument(s)",
                      "FILE START END の 3 つの引数が必要です (" +
                          std::to_string(positional.size()) + " 個あります)");
  }
  request.strFilePath = positional[0];
  request.strStart = positional[1];
  request.strEnd = positional[2];
  if (request.bCountOnly) request.bLogOnMatch = true;
  parsed.kind = ParsedCommandLine::Kind::Run;
  return parsed;
}

std::string_view HelpText() {
  return R"(spanscan: the sums, CRC-16 and CRC-32 of foldscan, wordpoly and quadpoly, from the command line.

Usage:
  spanscan sum   [--op add|sub|xor] [--initial HEX] [--target HEX] [OPTIONS] FILE START END
  spanscan crc16 [--initial HEX] [--target HEX] [OPTIONS] FILE START END
  spanscan crc32 [--target HEX] [OPTIONS] FILE START END
  spanscan --help | --version

FILE is read over the inclusive offset range START..END. START, END and every HEX are read
as the tools' fields read them: hexadecimal, optional 0x, text after the digits ignored, no
digits giving 0, -1 giving FFFFFFFF. Standard output gets exactly the lines the tool's log
view would get, in order, as they are found; the CRC commands add the result text last.

Options:
  --op add|sub|xor  sum: the operation (default add). Output starts with its header line.
  --initial HEX     sum: seed of all nine accumulators (default 0).
                    crc16: initial register, low 16 bits (default FFFF).
  --target HEX      value to compare with (default 0); crc16 takes its low 16 bits.
  --log-matches     write a line for every match (the dialogs' log-on-match box).
  --scan-all        brute-force mode: try every start offset (the dialogs' scan-all box).
                    On a terminal, progress appears on standard error after a second.
                    Ctrl-C ends the pass under way and the scan as the SHIFT key does;
                    a second Ctrl-C ends the program at once.
  --threads N       brute force: N threads (default: one per core; 1: no other thread).
  --count           write only the number of match lines (implies --log-matches).
  --crlf            end lines with CR LF, as the log view does, instead of LF.
  --help            this text.
  --version         the program's version.
Options may also be written --target=HEX; "--" ends the options.

Exit status:
  0  done (whether or not anything matched)
  2  bad usage
  3  reversed range: END below START
  4  the file cannot be opened
  5  the range is too large for memory
  6  cancelled with Ctrl-C (the lines so far and the closing text were written)
  7  standard output could not be written

Examples:
  spanscan crc32 firmware.bin 0 FFFF
  spanscan crc16 --initial 0 image.bin 100 1FF
  spanscan sum --op xor --target 24 --log-matches data.bin 0 7
  spanscan crc32 --target CBF43926 --log-matches --scan-all firmware.bin 0 FFF
  spanscan crc16 --target 6F91 --scan-all --count image.bin 0 FFFF
  spanscan crc32 --target=0x1234ABCD --log-matches --crlf image.bin 200 2FF > log.txt
)";
}
