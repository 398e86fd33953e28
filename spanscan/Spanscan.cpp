// spanscan's whole run: the command line, then its command in strict mode or as a dialog.
#include "Spanscan.h"

#include <cstdio>

#include "AsDialog.h"
#include "CommandLine.h"
#include "EachRun.h"
#include "Escape.h"
#include "FileRun.h"
#include "Identify.h"
#include "Reverse.h"

#ifndef SPANSCAN_VERSION
#error "the build defines SPANSCAN_VERSION"
#endif

// The views need not end in a null character, so their lengths go along as precisions, which
// printf takes as int. Returning the status lets a caller report and leave in one statement.
ExitStatus ReportFailure(ExitStatus status, std::string_view english, std::string_view japanese) {
  std::fprintf(stderr, "spanscan: %.*s / %.*s\n", static_cast<int>(english.size()), english.data(),
               static_cast<int>(japanese.size()), japanese.data());
  std::fflush(stderr);
  return status;
}

namespace {

ExitStatus ReportUsage(std::string_view message) {
  // The message may repeat what was typed, so control characters are escaped before they reach the
  // terminal. The joined string is a temporary that lives until the call returns, long enough for
  // the view of it.
  return ReportFailure(ExitStatus::Usage, EscapeControls(message) + " (see spanscan --help)",
                       "使い方が正しくありません（spanscan --help を参照）");
}

// text on standard output, flushed; a failed write is an error (written, and its status).
ExitStatus WriteStandardOutput(std::string_view text) {
  // Both calls are checked because stdout may be buffered: fwrite can take all the text and the
  // failure show only at the flush.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return ReportFailure(ExitStatus::WriteFailed, "cannot write standard output", "標準出力に書き込めません");
  }
  return ExitStatus::Done;
}

}  // namespace

ExitStatus RunSpanscan(std::span<const std::string> args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.kind) {
    case ParsedCommandLine::Kind::Help: return WriteStandardOutput(parsed.strHelp);
    case ParsedCommandLine::Kind::Version: return WriteStandardOutput("spanscan " SPANSCAN_VERSION "\n");
    // The model list travels in strHelp, as the help text does.
    case ParsedCommandLine::Kind::ListModels: return WriteStandardOutput(parsed.strHelp);
    case ParsedCommandLine::Kind::Usage: return ReportUsage(parsed.strMessage);
    case ParsedCommandLine::Kind::Unreadable:
      return ReportFailure(ExitStatus::OpenFailed, EscapeControls(parsed.strMessage), "ファイルオープンエラー");
    case ParsedCommandLine::Kind::Run: break;
  }
  // Notes do not stop the run. They are joined with "; " into one line on standard error, which
  // keeps them out of the results on standard output.
  if (!parsed.notes.empty()) {
    std::string notes;
    for (const std::string& note : parsed.notes) notes += (notes.empty() ? "" : "; ") + note;
    std::fprintf(stderr, "spanscan: %s / 目標値より狭いモデルは除外しました\n", EscapeControls(notes).c_str());
  }
  // The order decides: Reverse and Identify go first, so the dialog and each flags are not looked
  // at for them, and the dialog flag wins over each.
  if (parsed.command.kind == CommandKind::Reverse) return RunReverse(parsed.command);
  if (parsed.command.kind == CommandKind::Identify) return RunIdentify(parsed.command);
  if (parsed.command.bAsDialog) return RunAsDialog(parsed.command);
  if (parsed.command.bEach) return RunEach(parsed.command);
  return RunFiles(parsed.command);
}
