// One job's output (a file and an engine) in the style asked for, made from the scan's events: the dialogs' lines
// with the file's offsets, JSON Lines, or a count.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engines.h"
#include "OrderedOutput.h"
#include "ScanEvents.h"

enum class ReportStyle { Text, Json, Count };

struct ReportSettings {
  ReportStyle style = ReportStyle::Text;
  std::string strFile;    // the file's name as given ("-": standard input)
  std::string strPrefix;  // Text, Count: before every line ("name:" with several files, the name escaped)
  bool bNamed = false;    // Text, Count: the engine's name after a value (several engines)
  bool bCrlf = false;
  uint64_t qwFirst = 0;              // the range's file offset
  std::vector<model::Wide> targets;  // as the engine looks for them; empty with a stored value, or none
  bool bStored = false;              // each span's target is stored in the file
  std::optional<model::Wide> check;  // --check: the value the range must have
};

// How a job's scan ended.
struct JobOutcome {
  std::optional<model::Wide> value;  // the plain pass's value of the range (nothing: sums, or brute force)
  uint64_t qwLength = 0;             // the range's length, known once it has been read
  bool bBruteForce = false;
  bool bCancelled = false;
};

class Report : public ScanEvents {
 public:
  static std::unique_ptr<Report> Make(const ReportSettings& settings, const Engine& engine, OutputChannel& out);

  // Before the scan: the sum tool's header line.
  virtual void Begin() = 0;
  // After it: the value, the check, the count, or the file's JSON object.
  virtual void Finish(const JobOutcome& outcome) = 0;

  bool WantsMatches() const override { return !m_out.Failed(); }
  // A poll here reads Ctrl-C and whether the output failed: lines held to the batch's end find a failed output a
  // batch later, which changes no result.
  bool WantsMatchesAtPolls() const override { return false; }
  uint64_t Matches() const { return m_qwMatches; }
  // Matches counted without their events (a count alone).
  void AddCounted(uint64_t matches) { m_qwMatches += matches; }
  // --check: whether the range had the value.
  bool CheckPassed() const { return m_bCheckPassed; }

 protected:
  Report(const ReportSettings& settings, const Engine& engine, OutputChannel& out)
      : m_settings(settings), m_engine(engine), m_out(out) {}
  // The line of the range's value (or of its check), as Text and Count print it.
  std::string ValueLine(model::Wide value);
  void EndLine() { m_out.Append(m_settings.bCrlf ? std::string_view("\r\n") : std::string_view("\n")); }

  ReportSettings m_settings;
  const Engine& m_engine;
  OutputChannel& m_out;
  uint64_t m_qwMatches = 0;
  bool m_bCheckPassed = false;
};
