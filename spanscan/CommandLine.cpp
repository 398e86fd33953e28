// spanscan's command line, parsed with CLI11: one table of options for every command, numbers read strictly.
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "HexField.h"

namespace {

// These names are repeated in error messages only as text. Nothing ties them to the table in
// CommandNamed, so a new command has to be entered in both.
constexpr std::string_view kCommands = "sum, crc16, crc32, crc, modsum, fletcher, polyhash, reverse or identify";

// Leaves the command at its defaults, so a caller has to look at kind before it uses anything else
// in the result.
ParsedCommandLine UsageError(std::string message) {
  ParsedCommandLine parsed;
  parsed.kind = ParsedCommandLine::Kind::Usage;
  parsed.strMessage = std::move(message);
  return parsed;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// No short option is a hexadecimal digit, so "-1", "-FF" and "-10:" are offsets and "-h" or "--help" are
// options, wherever they stand.
bool LooksLikeOption(std::string_view text) {
  // A lone "-" is too short to count as an option and so passes as an operand, the name of
  // standard input. "-x" and "--json" count as options; "-1F" does not.
  return text.size() > 1 && text[0] == '-' && (text[1] == '-' || !IsHexDigit(text[1]));
}

// CLI11 takes an empty string from a validator as acceptance and any other as the error text.
// Without this check "--target --json" would take "--json" as the target, because an option that
// needs a value consumes the next argument whatever it looks like.
const CLI::Validator kNotAnOption(
    [](const std::string& value) {
      return LooksLikeOption(value) ? "'" + value + "' is an option, not a value (write --option=VALUE)"
                                    : std::string();
    },
    "", "not an option");

// Compares whole names, case included, so "crc" is not taken for a shortened "crc16". When nothing
// matches, kind keeps the value the caller gave it, and only the return value tells the two cases
// apart.
bool CommandNamed(std::string_view name, CommandKind& kind) {
  static constexpr std::pair<std::string_view, CommandKind> kNames[] = {
      {"sum", CommandKind::Sum},           {"crc16", CommandKind::Crc16},     {"crc32", CommandKind::Crc32},
      {"crc", CommandKind::Crc},           {"modsum", CommandKind::ModSum},   {"fletcher", CommandKind::Fletcher},
      {"polyhash", CommandKind::PolyHash}, {"reverse", CommandKind::Reverse}, {"identify", CommandKind::Identify}};
  for (const auto& [known, k] : kNames) {
    if (name == known) {
      kind = k;
      return true;
    }
  }
  return false;
}

// The texts CLI11 gathers; numbers are read after parsing, by the mode's rules.
struct OptionTexts {
  // One entry per --target as typed; an entry may still hold several values joined by commas,
  // which ReadTargets splits.
  std::vector<std::string> targets;
  std::vector<std::string> models;
  std::vector<std::string> families;
  std::string width;
  // Kept as text because the command decides how wide a value may be, and for the commands with
  // models that is known only once the models are read. An empty string stands for an option not
  // given.
  std::string check, initial, range, stored, modulus, threads, minWidth;
  std::string word, inEndian, outEndian;  // empty: not given
  std::string startWindow, endWindow;
  bool each = false;
  std::string operation = "add";
  // The default doubles as "not given": ReadAsDialog refuses any other value, so changing it here
  // would make --as-dialog fail without the option.
  std::string targetEndian = "little";
  std::string endian = "little";
  // CLI11 converts these two itself, so they are decimal, unlike the hexadecimal values kept as
  // text above.
  int accumulator = 16, element = 1;
  bool logOnMatch = false, scanAll = false, count = false, crlf = false, pad = false, json = false;
  bool asDialog = false, version = false, listModels = false, negate = false, onesComplement = false;
  bool isSigned = false;
  bool group = false;
  // identify's own.
  std::string top, header;
  bool fnv = false;
  // modsum's options that make its one model, which --model replaces.
  std::vector<CLI::Option*> sumShape;
  // The options whose empty value is no value: given, they must hold one.
  std::vector<CLI::Option*> valued;
};

// An option that takes a value, which must not be empty when the option is given.
CLI::Option* AddValued(CLI::App& command, OptionTexts& texts, const std::string& names, std::string& text) {
  // The validator lets an empty string through, since it does not look like an option. The option
  // is therefore also remembered in valued, and ParseCommandLine refuses it there if it was given
  // empty; otherwise --range "" would pass for no range at all.
  CLI::Option* option = command.add_option(names, text)->check(kNotAnOption);
  texts.valued.push_back(option);
  return option;
}

// The tools' own checksums, which take no models.
bool IsToolCommand(CommandKind kind) {
  return kind == CommandKind::Sum || kind == CommandKind::Crc16 || kind == CommandKind::Crc32;
}

// reverse's options: its samples are operands.
void AddReverseOptions(CLI::App& command, OptionTexts& texts) {
  command.allow_extras();
  command.set_help_flag("-h,--help");
  command.add_flag("-V,--version", texts.version);
  // An option bound to a vector would go on taking the arguments after it. With extra arguments
  // off, "-f crc a.bin:1234" takes "crc" and leaves the sample as an operand; several families
  // need several -f.
  command.add_option("-f,--family", texts.families)
      ->check(kNotAnOption)
      ->check(CLI::IsMember({"crc", "modsum", "fletcher", "polyhash"}))
      ->allow_extra_args(false);
  AddValued(command, texts, "--width", texts.width);
  AddValued(command, texts, "--stored", texts.stored);
  AddValued(command, texts, "--threads", texts.threads);
}

// identify's options: it reads whole files and tries every checksum.
void AddIdentifyOptions(CLI::App& command, OptionTexts& texts) {
  command.allow_extras();
  command.set_help_flag("-h,--help");
  command.add_flag("-V,--version", texts.version);
  command.add_flag("-j,--json", texts.json);
  command.add_flag("--fnv", texts.fnv);
  AddValued(command, texts, "--min-width", texts.minWidth);
  AddValued(command, texts, "--top", texts.top);
  AddValued(command, texts, "--header", texts.header);
  AddValued(command, texts, "--threads", texts.threads);
}

// The options of a command: what every command takes, then its own.
void AddOptions(CLI::App& command, CommandKind kind, OptionTexts& texts) {
  // Both of these commands return before the common options are added, so an option such as
  // --target or --range is reported as unknown for them.
  if (kind == CommandKind::Reverse) {
    AddReverseOptions(command, texts);
    return;
  }
  if (kind == CommandKind::Identify) {
    AddIdentifyOptions(command, texts);
    return;
  }
  command.allow_extras();  // the files (--as-dialog: FILE START END), read below in order with the options
  command.set_help_flag("-h,--help");
  command.add_flag("-V,--version", texts.version);
  // Takes one value each time it is given, so that in "-t 1234 a.bin" the file stays an operand.
  // Several targets are written with commas or with several -t.
  command.add_option("-t,--target", texts.targets)->check(kNotAnOption)->allow_extra_args(false);
  AddValued(command, texts, "-c,--check", texts.check);
  AddValued(command, texts, "-r,--range", texts.range);
  command.add_flag("-s,--scan-all", texts.scanAll);
  auto* count = command.add_flag("-n,--count", texts.count);
  // CLI11 itself raises a parse error when --json and --count are given together, so ReadCommand
  // has no test for the pair.
  command.add_flag("-j,--json", texts.json)->excludes(count);
  command.add_flag("--crlf", texts.crlf);
  command.add_flag("-p,--pad", texts.pad);
  AddValued(command, texts, "--threads", texts.threads);
  AddValued(command, texts, "--start-range", texts.startWindow);
  AddValued(command, texts, "--end-range", texts.endWindow);
  command.add_flag("--group", texts.group);
  if (kind != CommandKind::Sum) {
    command.add_flag("--each", texts.each);
    command.add_option("--target-endian", texts.targetEndian)
        ->check(kNotAnOption)
        ->check(CLI::IsMember({"little", "big", "both"}));
  }
  if (IsToolCommand(kind)) {
    command.add_flag("-l,--log-matches", texts.logOnMatch);
    command.add_flag("--as-dialog", texts.asDialog);
  }
  // For modsum this must come before sumShape is filled below, because get_option throws for an
  // option that has not been added yet.
  if (kind == CommandKind::Sum || kind == CommandKind::Crc16 || kind == CommandKind::ModSum) {
    AddValued(command, texts, "-i,--initial", texts.initial);
  }
  if (kind == CommandKind::Sum) {
    command.add_option("-o,--op", texts.operation)->check(kNotAnOption)->check(CLI::IsMember({"add", "sub", "xor"}));
  }
  if (!IsToolCommand(kind)) {
    AddValued(command, texts, "--stored", texts.stored);
    command.add_option("-m,--model", texts.models)->check(kNotAnOption)->allow_extra_args(false);
  }
  if (kind == CommandKind::Crc || kind == CommandKind::Fletcher || kind == CommandKind::PolyHash) {
    command.add_flag("--list-models", texts.listModels);
    // The allowed set is what lets ReadModels hand the text to std::stoi without a check of its
    // own.
    AddValued(command, texts, "--word", texts.word)->check(CLI::IsMember({"8", "16", "32", "64"}));
    AddValued(command, texts, "--in-endian", texts.inEndian)->check(CLI::IsMember({"little", "big"}));
    AddValued(command, texts, "--out-endian", texts.outEndian)->check(CLI::IsMember({"little", "big"}));
  }
  if (kind == CommandKind::ModSum || kind == CommandKind::Fletcher || kind == CommandKind::PolyHash) {
    command.add_flag("--signed", texts.isSigned);
  }
  if (kind == CommandKind::Crc) AddValued(command, texts, "--min-width", texts.minWidth);
  if (kind == CommandKind::ModSum) {
    // ReadModels asks each of these whether it was given, not what it holds: "--accumulator 16"
    // counts as given although 16 is the default. The pointers belong to the CLI::App and are
    // valid only while it lives.
    texts.sumShape = {
        command.add_option("--accumulator", texts.accumulator)->check(CLI::IsMember({8, 16, 32, 64})),
        command.add_option("--element", texts.element)->check(CLI::IsMember({1, 2, 4, 8})),
        command.add_option("--endian", texts.endian)->check(kNotAnOption)->check(CLI::IsMember({"little", "big"})),
        AddValued(command, texts, "--modulus", texts.modulus),
        command.add_flag("--negate", texts.negate),
        command.add_flag("--ones-complement", texts.onesComplement),
        command.get_option("--initial")};
  }
}

// Any other name means Add; the option's own check has already limited the text to add, sub and
// xor.
SumOperation OperationNamed(std::string_view name) {
  if (name == "sub") return SumOperation::Subtract;
  if (name == "xor") return SumOperation::Xor;
  return SumOperation::Add;
}

// A value option in strict mode: hexadecimal that fits bits (up to 128).
std::optional<std::string> ReadStrictValue(std::string_view option, const std::string& text, int bits,
                                           model::Wide& value) {
  // value is written only on success, so a caller's variable keeps its old content when a message
  // is returned.
  const std::optional<model::Wide> parsed = ParseStrictHexWide(text);
  if (!parsed) return std::string(option) + ": '" + text + "' is no hexadecimal number";
  // Tests the number, not how many digits were typed: with 16 bits, FFFF >> 16 is 0 and passes,
  // while 1FFFF >> 16 is 1 and is refused. The test for 128 comes first because shifting a 128-bit
  // value by its full width is undefined.
  if (bits < 128 && *parsed >> bits != 0)
    return std::string(option) + ": '" + text + "' has more than " + std::to_string(bits) + " bits";
  value = *parsed;
  return std::nullopt;
}

// --target's values: each option's text split at commas, none of them empty, each once.
std::optional<std::string> ReadTargets(const std::vector<std::string>& texts, int bits,
                                       std::vector<model::Wide>& targets) {
  // Values from every --target land in one list in the order they were first given, and the first
  // bad value ends the reading.
  for (const std::string& text : texts) {
    for (size_t from = 0;;) {
      const size_t comma = text.find(',', from);
      // Without a further comma the count is npos minus from, which substr cuts to the end of the
      // text. "12,34" gives "12" from 0 and "34" from 3; "12," gives an empty second value, which
      // is refused.
      const std::string value = text.substr(from, comma - from);
      if (value.empty()) return "--target: an empty value in '" + text + "'";
      model::Wide target = 0;
      if (auto error = ReadStrictValue("--target", value, bits, target)) return error;
      if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  return std::nullopt;
}

// A count given in decimal, as --threads and --min-width take them: digits only.
std::optional<unsigned> ReadDecimal(const std::string& text, unsigned low, unsigned high) {
  // At most five digits keep the number at 99999 or less, so std::stoul cannot overflow. The digit
  // test has to come first, as std::stoul would accept leading blanks, a sign or trailing letters.
  // Leading zeros are fine: "007" is 7.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned value = static_cast<unsigned>(std::stoul(text));
  if (value < low || value > high) return std::nullopt;
  return value;
}

// "after[:little|big]" or "at:OFFSET[:little|big]".
std::optional<std::string> ReadStored(const std::string& text, StoredTarget& stored) {
  // Splits at every colon and keeps empty parts, so a trailing colon is noticed: "after:" becomes
  // "after" and "", and the empty part is refused below as a byte order.
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  // The index where a byte order may stand: 1 for "after:big", 2 for "at:1F:big", whose offset
  // takes part 1.
  size_t next = 1;
  if (parts[0] == "after") {
    stored.place = StoredTarget::Place::After;
  } else if (parts[0] == "at" && parts.size() >= 2) {
    stored.place = StoredTarget::Place::At;
    const std::optional<uint64_t> offset = ParseStrictHex(parts[1]);
    if (!offset) return "--stored: '" + parts[1] + "' is no hexadecimal offset";
    stored.qwOffset = *offset;
    next = 2;
  } else {
    return "--stored: '" + text + "' is neither after[:little|big] nor at:OFFSET[:little|big]";
  }
  // Must precede the byte order test, which looks only at the exact count: "after:big:big" has
  // three parts where at most two are allowed.
  if (parts.size() > next + 1) return "--stored: '" + text + "' has more parts than it takes";
  // With no byte order given, bigEndian keeps the default of StoredTarget.
  if (parts.size() == next + 1) {
    if (parts[next] != "little" && parts[next] != "big")
      return "--stored: byte order '" + parts[next] + "' is neither little nor big";
    stored.bigEndian = parts[next] == "big";
  }
  return std::nullopt;
}

std::optional<std::string> ReadOffsetOf(std::string_view what, const std::string& text, bool allowLength,
                                        std::optional<OffsetText>& offset) {
  // Whether "+N" is allowed is passed on to ParseOffset and repeated in the message, so the user
  // is told only of the forms this place accepts. On failure offset is left empty.
  offset = ParseOffset(text, allowLength);
  if (offset) return std::nullopt;
  return std::string(what) + " '" + text + "' is no offset (hexadecimal, -N from the end" +
         (allowLength ? ", +N bytes)" : ")");
}

// --range START:END, either side empty.
std::optional<std::string> ReadRange(const std::string& text, Command& command) {
  // A side left out leaves its field in the command unset, so ":" alone is accepted and sets
  // neither. START and END are not compared here: either may count from the end of a file whose
  // size is not known yet.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return "--range: '" + text + "' is not START:END (either may be left out)";
  const std::string start = text.substr(0, colon), end = text.substr(colon + 1);
  if (!start.empty()) {
    if (auto error = ReadOffsetOf("--range: START", start, false, command.start)) return error;
  }
  if (!end.empty()) {
    // END alone may be "+N", a number of bytes, which makes no sense for START.
    if (auto error = ReadOffsetOf("--range: END", end, true, command.end)) return error;
  }
  return std::nullopt;
}

model::ModelFamily FamilyOf(CommandKind kind) {
  // Meant for the commands that take models; crc has no case of its own and is served by the
  // default.
  switch (kind) {
    case CommandKind::ModSum: return model::ModelFamily::ModSum;
    case CommandKind::Fletcher: return model::ModelFamily::Fletcher;
    case CommandKind::PolyHash: return model::ModelFamily::PolyHash;
    default: return model::ModelFamily::Crc;
  }
}

// modsum's one model from its shape options.
std::optional<std::string> ReadSumShape(const OptionTexts& texts, model::ModSumParameters& sum) {
  // The values fill the members of ModSumParameters by position, so reordering that struct changes
  // their meaning here without a compile error wherever the types still convert.
  sum = {texts.accumulator, texts.element, texts.endian == "big", 0, texts.negate};
  sum.bOnesComplement = texts.onesComplement;
  const int bits = texts.accumulator;
  // The largest value the accumulator holds, FFFF for 16 bits. 64 bits are handled apart because
  // shifting a 64-bit number by 64 is undefined.
  const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  if (!texts.modulus.empty()) {
    const std::optional<uint64_t> value = ParseStrictHex(texts.modulus);
    // Below 2 no modulus is useful, and above the mask it would not fit: for an 8-bit accumulator
    // FF is the highest accepted and 100 is refused.
    if (!value || *value < 2 || *value > mask) {
      return "--modulus: '" + texts.modulus + "' is no hexadecimal number from 2 to " + std::to_string(bits) + " bits";
    }
    if (texts.onesComplement) return "--modulus and --ones-complement are two moduli: give one";
    sum.modulus = *value;
  }
  if (!texts.initial.empty()) {
    model::Wide initial = 0;
    if (auto error = ReadStrictValue("--initial", texts.initial, bits, initial)) return error;
    // Ones' complement counts as a modulus equal to the mask: with 16 bits an initial value of
    // FFFE is accepted and FFFF refused. A modulus of 0 means none was set, and then the width
    // checked just above is the only limit.
    const uint64_t modulus = sum.bOnesComplement ? mask : sum.modulus;
    if (modulus != 0 && initial >= modulus) return "--initial: '" + texts.initial + "' is not below the modulus";
    sum.init = static_cast<uint64_t>(initial);
  }
  return std::nullopt;
}

// --start-range and --end-range: START:END as --range reads them, without +N.
std::optional<std::string> ReadWindow(std::string_view option, const std::string& text,
                                      std::optional<OffsetWindow>& window) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::string(option) + ": '" + text + "' is not START:END";
  // Both sides are read into a local first, so window stays unset if either is wrong. A bare ":"
  // still yields a window with two open sides, which counts as given: it needs a target and turns
  // on the brute force.
  OffsetWindow read;
  const std::string what = std::string(option) + ":";
  if (colon != 0) {
    if (auto error = ReadOffsetOf(what + " START", text.substr(0, colon), false, read.from)) return error;
  }
  if (colon + 1 != text.size()) {
    if (auto error = ReadOffsetOf(what + " END", text.substr(colon + 1), false, read.to)) return error;
  }
  window = read;
  return std::nullopt;
}

// --each's operands: FILE:HEX, the checksum after the last colon (none with --stored: each file holds its own).
std::optional<std::string> ReadEach(std::vector<std::string> positional, int bits, Command& command) {
  if (positional.empty()) return "--each needs files: FILE:HEX..., or FILE... with --stored";
  for (std::string& operand : positional) {
    if (command.stored) {
      // An empty entry keeps fileTargets in step with files, so that entry i of one belongs to
      // entry i of the other in both forms of --each.
      command.fileTargets.emplace_back();
      continue;
    }
    // The last colon is the separator, so a path may hold colons itself: "C:\a.bin:1234" gives the
    // file "C:\a.bin" and the checksum 1234.
    const size_t colon = operand.rfind(':');
    if (colon == std::string::npos) return "--each: '" + operand + "' has no checksum: write FILE:HEX";
    model::Wide target = 0;
    if (auto error = ReadStrictValue("--each", operand.substr(colon + 1), bits, target)) return error;
    command.fileTargets.emplace_back(target);
    // Cuts the checksum off in place, so that positional holds bare file names when it is moved
    // into the command.
    operand.resize(colon);
  }
  command.files = std::move(positional);
  return std::nullopt;
}

// The models of crc, modsum, fletcher and polyhash: --model's, or modsum's shape; then the word options applied
// to each, and --min-width's narrow ones left out.
std::optional<std::string> ReadModels(const OptionTexts& texts, Command& command, bool& modelFileUnreadable) {
  // sumShape is filled for modsum alone; for the other commands it is empty and this is false.
  const bool shapeGiven = std::any_of(texts.sumShape.begin(), texts.sumShape.end(),
                                      [](const CLI::Option* option) { return option->count() > 0; });
  // modsum works without --model: its shape options, with defaults of a 16-bit accumulator and
  // one-byte elements, describe exactly one model. The other commands fall through and must name
  // theirs.
  if (command.kind == CommandKind::ModSum && texts.models.empty()) {
    model::ModSumParameters sum;
    if (auto error = ReadSumShape(texts, sum)) return error;
    command.models.push_back({sum});
  } else if (shapeGiven) {
    return "modsum takes --model or its sum's options (--accumulator, --element, --endian, --modulus, --negate, "
           "--ones-complement, --initial), not both";
  } else {
    if (auto error = ParseModels(FamilyOf(command.kind), texts.models, command.models, modelFileUnreadable))
      return error;
    if (command.models.empty()) {
      return command.strName + " needs --model NAME, --model \"PARAMETERS\", --model @FILE or --model all";
    }
  }
  // Only a given option writes its field. --word is in bits and is stored in bytes, so 16 becomes
  // 2. modsum has no --word or endian options here, so for it --signed is the only one that can
  // apply.
  WordChoice words;
  if (!texts.word.empty()) words.bytes = std::stoi(texts.word) / 8;
  if (!texts.inEndian.empty()) words.bInBigEndian = texts.inEndian == "big";
  if (!texts.outEndian.empty()) words.bOutBigEndian = texts.outEndian == "big";
  if (texts.isSigned) words.bSigned = true;
  // Must come before any use of Bits(), both in the --min-width filter below and later in
  // TargetBits, so that widths are asked of the models as they will be run.
  for (ChosenModel& chosen : command.models) ApplyWords(words, chosen);
  if (!texts.minWidth.empty()) {
    const std::optional<unsigned> minWidth = ReadDecimal(texts.minWidth, 1, 128);
    if (!minWidth) return "--min-width: '" + texts.minWidth + "' is no number from 1 to 128";
    // Narrow models match by chance about once in 2^width spans: --min-width leaves them out.
    std::erase_if(command.models,
                  [&](const ChosenModel& chosen) { return chosen.Bits() < static_cast<int>(*minWidth); });
    // An empty list is an error here, as the run would otherwise have nothing to compute.
    if (command.models.empty()) return "--min-width " + texts.minWidth + " leaves no model";
  }
  return std::nullopt;
}

// The bits a value needs.
int BitsOf(model::Wide value) {
  // Counts up to the highest set bit: 100 hexadecimal needs 9 and 0 needs 0, so a zero target fits
  // every model.
  int bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return bits;
}

// The bits a target of the command may have: the widest of its checksums.
int TargetBits(const Command& command) {
  switch (command.kind) {
    case CommandKind::Crc16: return 16;
    case CommandKind::Sum:
    case CommandKind::Crc32: return 32;
    case CommandKind::Reverse: return 64;
    default: break;
  }
  // Reads the models, so they have to be in the command already. Taking the widest lets a target
  // through if at least one model can hold it; ReadCommand then drops the narrower models.
  int widest = 1;
  for (const ChosenModel& chosen : command.models) widest = std::max(widest, chosen.Bits());
  return widest;
}

// The fields' texts of --as-dialog: FILE START END and every value as the tool's dialog reads it.
std::optional<std::string> ReadAsDialog(const OptionTexts& texts, std::vector<std::string> positional,
                                        Command& command) {
  // These options are refused with a message instead of being ignored, since this path returns
  // before ReadCommand would read them.
  if (texts.pad || texts.json || !texts.range.empty() || texts.targetEndian != "little" || !texts.check.empty() ||
      texts.each || !texts.startWindow.empty() || !texts.endWindow.empty()) {
    return "--as-dialog takes no --pad, --json, --range, --target-endian, --check, --each, --start-range or "
           "--end-range";
  }
  if (positional.size() != 3) {
    return "--as-dialog expects FILE START END, got " + std::to_string(positional.size()) + " argument(s)";
  }
  if (texts.targets.size() > 1) return "--as-dialog takes one --target, the field's text";
  command.bAsDialog = true;
  // --count also turns on the log of matches in this mode.
  command.bLogOnMatch = texts.logOnMatch || texts.count;
  // Keeps a target that was not given apart from one given as an empty text, which strTarget alone
  // could not show.
  command.bDialogTarget = !texts.targets.empty();
  command.strTarget = texts.targets.empty() ? std::string() : texts.targets[0];
  // The field's text when --initial is absent: FFFF for crc16 and 0 for sum and crc32. Like the
  // target and the offsets it is passed on unread, so no strict check applies to it here.
  command.strInitial =
      texts.initial.empty() ? std::string(command.kind == CommandKind::Crc16 ? "FFFF" : "0") : texts.initial;
  command.files = {positional[0]};
  command.strStart = positional[1];
  command.strEnd = positional[2];
  return std::nullopt;
}

// reverse's samples and options: FILE:HEX, or FILE with --stored end or at.
std::optional<std::string> ReadReverse(const OptionTexts& texts, std::vector<std::string> positional,
                                       Command& command) {
  // Left empty when no --family was given.
  command.families = texts.families;
  if (!texts.width.empty()) {
    const std::optional<unsigned> width = ReadDecimal(texts.width, 1, 128);
    if (!width) return "--width: '" + texts.width + "' is no number from 1 to 128";
    command.nWidth = static_cast<int>(*width);
  }
  if (!texts.threads.empty()) {
    const std::optional<unsigned> threads = ReadDecimal(texts.threads, 1, 1024);
    if (!threads) return "--threads: '" + texts.threads + "' is no number from 1 to 1024";
    command.nThreads = *threads;
  }
  if (!texts.stored.empty()) {
    StoredTarget stored;
    const bool end = texts.stored == "end" || texts.stored.starts_with("end:");
    // "end" reads as "after" does: the value right after the message, which is the rest of the file.
    if (auto error = ReadStored(end ? "after" + texts.stored.substr(3) : texts.stored, stored)) {
      return "--stored: '" + texts.stored + "' is neither end[:little|big] nor at:OFFSET[:little|big]";
    }
    // ReadStored accepts "after" as well, so one typed by the user has to be refused here; the end
    // flag tells it from the rewritten form.
    if (!end && stored.place == StoredTarget::Place::After) {
      return "--stored: reverse takes end[:little|big] or at:OFFSET[:little|big]";
    }
    command.stored = stored;
  }
  if (positional.empty()) return "reverse needs samples: FILE:HEX, or FILE with --stored";
  for (const std::string& sample : positional) {
    // Looks only for a colon. The checksum itself is not read here, and the sample goes on whole,
    // as FILE:HEX, in files.
    if (!command.stored && sample.rfind(':') == std::string::npos) {
      return "sample '" + sample + "' has no checksum: write FILE:HEX, or give --stored";
    }
  }
  command.files = std::move(positional);
  return std::nullopt;
}

// identify's options and files (none: standard input).
std::optional<std::string> ReadIdentify(const OptionTexts& texts, std::vector<std::string> positional,
                                        Command& command) {
  command.bJson = texts.json;
  command.bQuadraticHashes = texts.fnv;
  if (!texts.minWidth.empty()) {
    const std::optional<unsigned> minWidth = ReadDecimal(texts.minWidth, 1, 128);
    if (!minWidth) return "--min-width: '" + texts.minWidth + "' is no number from 1 to 128";
    command.nMinWidth = static_cast<int>(*minWidth);
  }
  if (!texts.top.empty()) {
    // 99999 is also the most ReadDecimal can read, as it takes five digits; a higher limit needs a
    // change there too.
    const std::optional<unsigned> top = ReadDecimal(texts.top, 1, 99999);
    if (!top) return "--top: '" + texts.top + "' is no number from 1 to 99999";
    command.nTop = *top;
  }
  if (!texts.header.empty()) {
    // Each offset costs a search per wide model and byte order: a few thousand are hours for a large file.
    const std::optional<unsigned> header = ReadDecimal(texts.header, 0, 4096);
    if (!header) return "--header: '" + texts.header + "' is no number from 0 to 4096";
    command.headerBytes = *header;
  }
  if (!texts.threads.empty()) {
    const std::optional<unsigned> threads = ReadDecimal(texts.threads, 1, 1024);
    if (!threads) return "--threads: '" + texts.threads + "' is no number from 1 to 1024";
    command.nThreads = *threads;
  }
  command.files = std::move(positional);
  // Standard input can be read through only once, so a second "-" would find nothing left.
  if (std::count(command.files.begin(), command.files.end(), "-") > 1) return "standard input \"-\" given twice";
  return std::nullopt;
}

// --group: a brute force's spans as groups of equal keys, for the checksums whose finders join keys over bytes.
std::optional<std::string> ReadGroup(Command& command) {
  // Relies on bScanAll as ReadCommand has widened it: --stored after turns it on by itself, so
  // --group then needs no --scan-all.
  if (!command.bScanAll) return "--group groups the spans of a brute force: give --scan-all and a --target";
  if (command.bCountOnly) return "--group and --count: a count is printed without enumerating the spans";
  if (command.bEach) return "--group takes no --each";
  if (command.stored && command.stored->place == StoredTarget::Place::At)
    return "--group takes a --target or --stored after (spans beside a value stored at an offset make no groups)";
  // get_if gives null when the model holds other parameters, so the word size is looked at only
  // for a crc. A crc over 16-bit words fails the test, and a modsum passes whatever its element
  // size.
  const auto groups = [](const ChosenModel& chosen) {
    const auto* crc = std::get_if<model::CrcParameters>(&chosen.params);
    return (crc != nullptr && crc->words.bytes == 1) || std::holds_alternative<model::ModSumParameters>(chosen.params);
  };
  const bool models = command.kind == CommandKind::Crc || command.kind == CommandKind::ModSum;
  if (command.kind != CommandKind::Crc16 && command.kind != CommandKind::Crc32 && !models) {
    return "--group: " + command.strName + " cannot group its spans; crc16, crc32, crc (up to 64 bits, over bytes) " +
           "and modsum can";
  }
  // One model that cannot be grouped refuses the whole command. For crc16 and crc32 the list is
  // empty and the loop does nothing.
  for (const ChosenModel& chosen : command.models) {
    if (!groups(chosen))
      return "--group: " + chosen.Name() + " cannot group its spans: a crc over bytes, up to 64 bits, can";
  }
  command.bGroup = true;
  return std::nullopt;
}

// Fills in the command from the texts and the files; a message when they are wrong.
std::optional<std::string> ReadCommand(const OptionTexts& texts, std::vector<std::string> positional, Command& command,
                                       bool& modelFileUnreadable, std::vector<std::string>& notes) {
  // reverse and identify have readers of their own and return here, so nothing below applies to
  // them.
  if (command.kind == CommandKind::Reverse) return ReadReverse(texts, std::move(positional), command);
  if (command.kind == CommandKind::Identify) return ReadIdentify(texts, std::move(positional), command);
  command.operation = OperationNamed(texts.operation);
  command.bScanAll = texts.scanAll;
  command.bCountOnly = texts.count;
  command.bCrlf = texts.crlf;
  command.bJson = texts.json;
  if (!texts.threads.empty()) {
    const std::optional<unsigned> threads = ReadDecimal(texts.threads, 1, 1024);
    if (!threads) return "--threads: '" + texts.threads + "' is no number from 1 to 1024";
    command.nThreads = *threads;
  }
  // Has to be tested here, because ReadAsDialog returns before --group is looked at.
  if (texts.asDialog && texts.group) return "--as-dialog takes no --group";
  if (texts.asDialog) return ReadAsDialog(texts, std::move(positional), command);
  command.bPad = texts.pad;
  command.targetEndian = texts.targetEndian == "big"    ? TargetEndian::Big
                         : texts.targetEndian == "both" ? TargetEndian::Both
                                                        : TargetEndian::Little;
  // The models come first because TargetBits takes the limit for --target, --check and --each from
  // them.
  if (!IsToolCommand(command.kind)) {
    if (auto error = ReadModels(texts, command, modelFileUnreadable)) return error;
  }
  const int bits = TargetBits(command);
  if (auto error = ReadTargets(texts.targets, bits, command.targets)) return error;
  // modsum's --initial is left out here, as ReadSumShape has already read it against the
  // accumulator and the modulus.
  if (!texts.initial.empty() && IsToolCommand(command.kind)) {
    model::Wide initial = 0;
    if (auto error = ReadStrictValue("--initial", texts.initial, bits, initial)) return error;
    command.initial = static_cast<uint64_t>(initial);
  }
  if (!texts.check.empty()) {
    model::Wide check = 0;
    if (auto error = ReadStrictValue("--check", texts.check, bits, check)) return error;
    command.check = check;
  }
  if (!texts.stored.empty()) {
    StoredTarget stored;
    if (auto error = ReadStored(texts.stored, stored)) return error;
    command.stored = stored;
  }
  if (command.stored && !command.targets.empty())
    return "--target and --stored are two ways of giving the target: give one";
  command.bEach = texts.each;
  if (command.bEach && (!command.targets.empty() || command.check || !texts.range.empty())) {
    return "--each takes each file's target from FILE:HEX (or --stored) and searches whole files: it takes no "
           "--target, --check or --range (--start-range and --end-range cut the spans)";
  }
  if (!texts.startWindow.empty()) {
    if (auto error = ReadWindow("--start-range", texts.startWindow, command.startWindow)) return error;
  }
  if (!texts.endWindow.empty()) {
    if (auto error = ReadWindow("--end-range", texts.endWindow, command.endWindow)) return error;
  }
  if (command.check && (command.startWindow || command.endWindow))
    return "--check compares the whole range's value: it takes no --start-range or --end-range";
  if (command.check && (command.TargetGiven() || texts.scanAll || texts.count)) {
    return "--check compares the whole range's value: it takes no --target, --stored, --scan-all or --count";
  }
  if (command.kind == CommandKind::Sum && command.targets.size() > 1) return "sum looks for one --target at a time";
  // A stored value, --each or a window of offsets implies the brute force. ReadGroup and the test
  // for searchable models below depend on this wider meaning, so it must be settled before them.
  command.bScanAll = command.bScanAll || command.stored || command.bEach || command.startWindow || command.endWindow;
  // Looks at the options as typed, not at bScanAll, which the line above may have turned on by
  // itself.
  if ((texts.scanAll || texts.count || command.startWindow || command.endWindow) && !command.TargetGiven())
    return "--scan-all, --count, --start-range and --end-range need a --target";
  if (command.bEach) {
    // Needs command.stored to be set already, since that decides whether the operands carry
    // checksums.
    if (auto error = ReadEach(std::move(positional), bits, command)) return error;
  }
  std::vector<model::Wide> given = command.targets;
  for (const std::optional<model::Wide>& target : command.fileTargets) {
    if (target) given.push_back(*target);
  }
  if (!given.empty()) {
    // A target wider than a model is no value of it: such models are left out, and said so.
    const int widest = BitsOf(*std::max_element(given.begin(), given.end()));
    std::vector<ChosenModel> kept;
    for (ChosenModel& chosen : command.models) {
      if (widest <= chosen.Bits()) {
        kept.push_back(std::move(chosen));
      } else {
        notes.push_back(chosen.Name() + " left out: the target has more than its " + std::to_string(chosen.Bits()) +
                        " bits");
      }
    }
    command.models = std::move(kept);
  }
  if (command.bScanAll) {
    // Comes after the narrow models are dropped, so one that was left out cannot stop the command.
    for (const ChosenModel& chosen : command.models) {
      if (!chosen.Searchable())
        return "--model: " + chosen.Name() + " has a polynomial without x^0: its spans cannot be searched";
    }
  }
  if (texts.group) {
    if (auto error = ReadGroup(command)) return error;
  }
  if (!texts.range.empty()) {
    if (auto error = ReadRange(texts.range, command)) return error;
  }
  // With --each, ReadEach has already moved the operands into files; assigning again would replace
  // them with what is left in positional.
  if (!command.bEach) command.files = std::move(positional);
  if (std::count(command.files.begin(), command.files.end(), "-") > 1) return "standard input \"-\" given twice";
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> args) {
  // "--" ends the options: what follows are files whatever they look like.
  const auto optionsEnd = std::find(args.begin(), args.end(), "--");
  const std::vector<std::string> options(args.begin(), optionsEnd);
  // Only a starting value; known says whether the first argument really named a command. The
  // command must come first, before its options.
  CommandKind kind = CommandKind::Crc32;
  const bool known = !options.empty() && CommandNamed(options[0], kind);
  // "help" is no command in the table, so it is answered before CLI11 would call it unknown. "help
  // crc" prints that command's text; an unknown name or a third word is a usage error.
  if (!options.empty() && options[0] == "help") {
    ParsedCommandLine parsed;
    parsed.kind = ParsedCommandLine::Kind::Help;
    if (options.size() == 1) {
      parsed.strHelp = OverviewHelp();
    } else if (std::optional<std::string> help = CommandHelp(options[1]); help && options.size() == 2) {
      parsed.strHelp = *help;
    } else {
      return UsageError("help takes one command: " + std::string(kCommands));
    }
    return parsed;
  }

  CLI::App app("spanscan", "spanscan");
  app.set_help_flag("-h,--help");
  OptionTexts texts;
  app.add_flag("-V,--version", texts.version);
  // Only the named command is registered, so one set of option texts serves them all without
  // clashes.
  CLI::App* command = known ? app.add_subcommand(options[0]) : nullptr;
  if (command) AddOptions(*command, kind, texts);
  // CLI11's parse for a vector expects the arguments last first and takes them from the back; in
  // their natural order they would be read backwards.
  std::vector<std::string> reversed(options.rbegin(), options.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    ParsedCommandLine parsed;
    parsed.kind = ParsedCommandLine::Kind::Help;
    // Dereferenced without a test, so CommandHelp must have a text for every name in the table of
    // CommandNamed.
    parsed.strHelp = known ? *CommandHelp(options[0]) : std::string(OverviewHelp());
    return parsed;
  } catch (const CLI::ParseError& error) {
    // A mistyped command reaches CLI11 as a stray argument; its message is replaced by one that
    // lists the commands. If the first argument is an option, CLI11's own message is kept.
    if (!options.empty() && !known && !LooksLikeOption(options[0])) {
      return UsageError("unknown command '" + options[0] + "': " + std::string(kCommands) + ", or help");
    }
    return UsageError(error.what());
  }
  // Asked before the missing command is reported, so that "spanscan --version" works alone.
  if (texts.version) {
    ParsedCommandLine parsed;
    parsed.kind = ParsedCommandLine::Kind::Version;
    return parsed;
  }
  if (!known) return UsageError("missing command: " + std::string(kCommands) + ", or help");
  // Answered before operands and models are looked at, as the list needs neither a file nor
  // --model.
  if (texts.listModels) {
    ParsedCommandLine parsed;
    parsed.kind = ParsedCommandLine::Kind::ListModels;
    parsed.strHelp = CatalogueText(FamilyOf(kind));
    return parsed;
  }
  std::vector<std::string> positional;
  // allow_extras makes CLI11 hand back what it did not recognise instead of failing, so unknown
  // options are caught here. "-1F" passes as an operand, which the offsets of --as-dialog need.
  for (const std::string& arg : command->remaining()) {
    if (LooksLikeOption(arg)) return UsageError("unknown option '" + arg + "' for " + options[0]);
    positional.push_back(arg);
  }
  // Added after that loop, so names behind "--" are not tested for looking like options.
  if (optionsEnd != args.end()) positional.insert(positional.end(), optionsEnd + 1, args.end());

  ParsedCommandLine parsed;
  parsed.command.kind = kind;
  parsed.command.strName = options[0];
  // Has to run before ReadCommand, which takes an empty text for an option not given.
  for (const CLI::Option* option : texts.valued) {
    if (option->count() > 0 && option->as<std::string>().empty()) {
      return UsageError(option->get_name() + ": an empty value");
    }
  }
  bool modelFileUnreadable = false;
  if (auto error = ReadCommand(texts, std::move(positional), parsed.command, modelFileUnreadable, parsed.notes)) {
    // Starts from a fresh result, so notes gathered before the error are dropped along with the
    // half-filled command.
    ParsedCommandLine failed = UsageError(*error);
    // A model file that cannot be read is no usage error: its status is a file's.
    if (modelFileUnreadable) failed.kind = ParsedCommandLine::Kind::Unreadable;
    return failed;
  }
  parsed.kind = ParsedCommandLine::Kind::Run;
  return parsed;
}
