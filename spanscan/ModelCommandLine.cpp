// spanscan crc and modsum, read with CLI11: models, sums, targets and where they are stored.
#include "ModelCommandLine.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>

#include "model/CrcCatalogue.h"

namespace {

// Each refusal of ParseModelCommandLine returns through here with a new request, so nothing read
// before the error is passed on.
ModelRequest Usage(std::string message) {
  ModelRequest request;
  request.kind = ModelRequest::Kind::Usage;
  request.strMessage = std::move(message);
  return request;
}

// "after[:little|big]" or "at:OFFSET[:little|big]"; defaultBig when no order is given.
std::optional<std::string> ReadStored(const std::string& text, bool defaultBig, StoredTarget& stored) {
  // Splits at every colon and keeps empty parts: "at:1F0:big" gives "at", "1F0" and "big", and
  // "after" gives one part.
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  // The index of the part that may hold the byte order: 1 behind "after", 2 behind "at:OFFSET". So
  // "at:1F0:big" has its order in parts[2], while "after:big:x" has three parts where two are the
  // most and is refused.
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
  // Set before the optional part is looked at, so a text without an order keeps the caller's
  // default.
  stored.bBigEndian = defaultBig;
  if (parts.size() > next + 1) return "--stored: '" + text + "' has more parts than it takes";
  if (parts.size() == next + 1) {
    if (parts[next] != "little" && parts[next] != "big")
      return "--stored: byte order '" + parts[next] + "' is neither little nor big";
    stored.bBigEndian = parts[next] == "big";
  }
  return std::nullopt;
}

// The models of a file, one a line (names or parameters); blank lines and "#" lines are skipped.
std::optional<std::string> ReadModelFile(const std::string& name, std::vector<std::string>& texts) {
  // Going through u8string makes the name UTF-8 on Windows too, where a narrow string would be
  // read in the ANSI code page.
  std::ifstream file(std::filesystem::path(std::u8string(name.begin(), name.end())));
  if (!file) return "--model: cannot read the model file '" + name + "'";
  for (std::string line; std::getline(file, line);) {
    // A file with CRLF line ends may keep the CR after getline, and it would become part of the
    // name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // Leading blanks are dropped, but trailing ones stay part of the text.
    texts.push_back(line.substr(first));
  }
  if (texts.empty()) return "--model: the model file '" + name + "' names no model";
  return std::nullopt;
}

std::optional<std::string> ReadModels(const std::vector<std::string>& texts,
                                      std::vector<model::CrcParameters>& models) {
  for (const std::string& text : texts) {
    if (text.starts_with("@")) {
      std::vector<std::string> lines;
      if (auto error = ReadModelFile(text.substr(1), lines)) return error;
      for (const std::string& line : lines) {
        // Keeps the recursion to one level, since a file cannot name another file or itself.
        if (line == "all" || line.starts_with("@")) return "--model: a model file names models, not '" + line + "'";
      }
      if (auto error = ReadModels(lines, models)) return error;
    } else if (text == "all") {
      models.insert(models.end(), model::CrcCatalogue().begin(), model::CrcCatalogue().end());
    } else if (text.find('=') != std::string::npos) {
      model::CrcParameters params;
      if (auto error = model::ParseCrcParameters(text, params)) return "--model: " + *error;
      models.push_back(params);
    } else if (const model::CrcParameters* params = model::FindCrcModel(text)) {
      models.push_back(*params);
    } else {
      return "--model: no model is named '" + text + "' (see --list-models)";
    }
  }
  // This fires when no --model was given: a text that is read either adds models or returns an
  // error, and ReadModelFile refuses a file that names none.
  if (models.empty()) return "crc needs --model NAME, --model \"width=.. poly=..\", --model @FILE or --model all";
  return std::nullopt;
}

}  // namespace

// ParseModelCommandLine expects one of these two words in args[0] and treats anything but modsum
// as crc.
bool IsModelCommand(std::string_view name) { return name == "crc" || name == "modsum"; }

ModelRequest ParseModelCommandLine(std::span<const std::string> args) {
  const bool modsum = args[0] == "modsum";
  CLI::App app("spanscan " + args[0], "spanscan " + args[0]);
  app.set_help_flag("-h,--help");
  // Arguments CLI11 does not know are collected, not refused, because START and END may begin with
  // a minus sign. The loop over remaining() sorts them from mistyped options.
  app.allow_extras();
  bool version = false, list = false, scanAll = false, count = false, negate = false;
  std::vector<std::string> modelTexts;
  std::string target, stored, modulus, endian = "little";
  int accumulator = 16, element = 1, minWidth = 1;
  unsigned threads = 0;
  app.add_flag("-V,--version", version);
  app.add_option("-t,--target", target);
  app.add_option("--stored", stored);
  app.add_flag("-s,--scan-all", scanAll);
  app.add_flag("-n,--count", count);
  app.add_option("--threads", threads)->check(CLI::Range(1u, 1024u));
  if (modsum) {
    app.add_option("--accumulator", accumulator)->check(CLI::IsMember({8, 16, 32, 64}));
    app.add_option("--element", element)->check(CLI::IsMember({1, 2, 4, 8}));
    app.add_option("--endian", endian)->check(CLI::IsMember({"little", "big"}));
    app.add_option("--modulus", modulus);
    app.add_flag("--negate", negate);
  } else {
    // One value for each --model: an option filling a vector would otherwise take the FILE behind
    // it as another model.
    app.add_option("-m,--model", modelTexts)->allow_extra_args(false);
    app.add_option("--min-width", minWidth)->check(CLI::Range(1, 64));
    app.add_flag("--list-models", list);
  }
  // "--" ends the options, as for the other subcommands.
  const auto optionsEnd = std::find(args.begin() + 1, args.end(), "--");
  // CLI11 takes a vector of arguments last first. The subcommand's own word is left out, so "crc
  // -n f" is handed over as "f", "-n".
  std::vector<std::string> reversed(std::make_reverse_iterator(optionsEnd),
                                    std::make_reverse_iterator(args.begin() + 1));
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so its handler has to come first or --help would be
    // reported as a usage error.
    ModelRequest request;
    request.kind = ModelRequest::Kind::Help;
    return request;
  } catch (const CLI::ParseError& error) {
    return Usage(error.what());
  }
  ModelRequest request;
  // Version and list are answered before models, targets and FILE are checked, so neither needs
  // them.
  if (version) {
    request.kind = ModelRequest::Kind::Version;
    return request;
  }
  if (list) {
    request.kind = ModelRequest::Kind::List;
    return request;
  }
  std::vector<std::string> positional;
  for (const std::string& arg : app.remaining()) {
    // A lone "-" is standard input and a negative offset is a position; anything else with a
    // leading minus is a mistyped option.
    if (arg.size() > 1 && arg[0] == '-' && !IsNegativeOffsetText(arg))
      return Usage("unknown option '" + arg + "' for " + args[0]);
    positional.push_back(arg);
  }
  // Arguments behind "--" skip that test, so a file whose name begins with a minus can be given
  // there.
  if (optionsEnd != args.end()) positional.insert(positional.end(), optionsEnd + 1, args.end());

  request.bModSum = modsum;
  request.bCountOnly = count;
  request.nThreads = threads;
  if (modsum) {
    request.sum = {accumulator, element, endian == "big", 0, negate};
    if (!modulus.empty()) {
      const std::optional<uint64_t> value = ParseStrictHex(modulus);
      // Shifting a 64-bit one by 64 is undefined, so that size has its own case. For 16 bits the
      // mask is FFFF: a modulus of FFFF passes and 10000 is refused.
      const uint64_t mask = accumulator == 64 ? ~uint64_t{0} : (uint64_t{1} << accumulator) - 1;
      if (!value || *value < 2 || *value > mask) {
        return Usage("--modulus: '" + modulus + "' is no hexadecimal number from 2 to " + std::to_string(accumulator) +
                     " bits");
      }
      request.sum.modulus = *value;
    }
  } else {
    if (auto error = ReadModels(modelTexts, request.models)) return Usage(*error);
    // Narrow models match by chance about once in 2^width spans: --min-width leaves them out.
    std::erase_if(request.models, [&](const model::CrcParameters& params) { return params.width < minWidth; });
    // ReadModels has already refused an empty list, so only the width filter can have emptied it.
    if (request.models.empty()) return Usage("--min-width " + std::to_string(minWidth) + " leaves no model");
  }
  if (!target.empty()) {
    request.target = ParseStrictHex(target);
    // A failed parse leaves target empty, which the code below would take for no --target at all,
    // so it has to be refused here.
    if (!request.target) return Usage("--target: '" + target + "' is no hexadecimal number");
  }
  if (!stored.empty()) {
    if (request.target) return Usage("--target and --stored are two ways of giving the target: give one");
    StoredTarget place;
    // Without an order of its own the stored value follows --endian for modsum and is
    // little-endian for crc.
    if (auto error = ReadStored(stored, modsum && endian == "big", place)) return Usage(*error);
    request.stored = place;
  }
  // --stored implies a scan of all spans, so the polynomial test further down covers it as well.
  request.bScanAll = scanAll || request.stored.has_value();
  if ((scanAll || count) && !request.target && !request.stored)
    return Usage("--scan-all and --count need --target or --stored");
  if (!request.stored) {
    // A target wider than a model is no value of it: several models leave those out, one is an error.
    const auto narrower = [&](const model::CrcParameters& params) {
      // Any target bit outside the model's mask rules it out: 1FFFF against a 16-bit mask of FFFF
      // leaves 10000. Without a target nothing is narrower.
      return request.target && (*request.target & ~params.Mask()) != 0;
    };
    // Comes before the erase, while the model is still there to be named. The list may also have
    // been cut to one by --min-width.
    if (request.models.size() == 1 && narrower(request.models[0])) {
      const model::CrcParameters& params = request.models[0];
      return Usage("--target: '" + target + "' has more bits than " + params.name + " (" +
                   std::to_string(params.width) + ")");
    }
    std::erase_if(request.models, narrower);
    // For modsum the model list is empty by design, so the emptiness test is limited to crc.
    if (!modsum && request.models.empty()) return Usage("--target: '" + target + "' has more bits than every model");
    if (modsum && request.target && !model::ModSum(request.sum).SumOf(*request.target)) {
      return Usage("--target: '" + target + "' is no value of this sum");
    }
  }
  if (request.bScanAll) {
    // Runs after the filters, so a model already left out for its width cannot fail the command.
    for (const model::CrcParameters& params : request.models) {
      if ((params.poly & 1) == 0)
        return Usage("--model: " + params.name + " has a polynomial without x^0: its spans cannot be searched");
    }
  }
  if (positional.empty()) return Usage("no FILE given (\"-\" is standard input)");
  if (positional.size() > 3) return Usage("unexpected argument '" + positional[3] + "'");
  request.strFile = positional[0];
  if (positional.size() >= 2) {
    // The flag tells ParseOffset whether the +N form is allowed: it is for END, as a byte count,
    // but not for START.
    request.start = ParseOffset(positional[1], false);
    if (!request.start) return Usage("START '" + positional[1] + "' is no offset (hexadecimal, -N from the end)");
  }
  if (positional.size() == 3) {
    request.end = ParseOffset(positional[2], true);
    if (!request.end) return Usage("END '" + positional[2] + "' is no offset (hexadecimal, -N from the end, +N bytes)");
  }
  // Run is set only here, so a request that carries it has passed all the checks above.
  request.kind = ModelRequest::Kind::Run;
  return request;
}
