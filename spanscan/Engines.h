// The one table of engines: for each command, the checksums it computes, each behind the interface the run path
// drives (a plain pass over chunks, a brute force over a range held whole, the lines and values it prints).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BruteForce.h"
#include "CommandLine.h"
#include "DialogLog.h"
#include "RangeChunks.h"
#include "ScanEvents.h"
#include "ScanHooks.h"
#include "model/SpanGroups.h"
#include "model/SpanValues.h"

// What a brute force compares each span with: fixed values, or the value stored right after the span.
struct BruteTargets {
  std::span<const model::Wide> fixed;  // empty with bStored
  bool bStored = false;
  bool bStoredBigEndian = false;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // The name its match lines and reports give it: "crc16", "crc32", a model's name, "modsum"; sums have none.
  virtual const std::string& Name() const = 0;
  // The sum tool's nine sums: a header line, a summary and no single value.
  virtual bool IsSums() const { return false; }
  // The line that opens its output in the tools' text ("<加算>\r\n"); empty for none.
  virtual std::string_view HeaderLine() const { return {}; }
  virtual int ValueBits() const = 0;
  // A value as its report prints it.
  virtual std::string FormatValue(model::Wide value) const = 0;
  // A value stored in a file: its bytes, and its byte order unless the command gives one.
  virtual int StoredBytes() const { return (ValueBits() + 7) / 8; }
  virtual bool StoredBigEndian() const { return false; }
  // Spans, and a whole range's value, hold whole elements of this many bytes.
  virtual size_t ElementBytes() const { return 1; }
  // Several targets in one pass; otherwise each target is a job of its own.
  virtual bool TakesSeveralTargets() const { return false; }
  // About how many bytes a brute force over n bytes with targets targets needs, the range not included.
  virtual uint64_t BruteForceBytes(uint64_t n, size_t targets) const = 0;
  // What a brute force over n bytes should say before it starts, for standard error (a search that takes long).
  virtual std::string BruteForceNote(uint64_t) const { return {}; }

  // The lines of its matches and closing text, as its dialog or --as-dialog would show them; base is the range's
  // file offset, targets its targets as reported.
  virtual DialogLog Lines(LogSink& sink, uint64_t base, std::span<const model::Wide> targets) const = 0;
  // The plain pass: the range's value (nothing for sums, whose summary is an event), and a match for every
  // prefix whose value is one of targets. The value means nothing once chunks.Failed().
  virtual std::optional<model::Wide> PlainPass(RangeChunks& chunks, std::span<const model::Wide> targets,
                                               ScanEvents& events) const = 0;
  // Brute force over bytes (with a stored value: the range and the value's bytes after it); false when its
  // memory cannot be had (no event then).
  virtual bool BruteForce(std::span<const uint8_t> bytes, const BruteTargets& targets, const CancelPoll& cancel,
                          ScanEvents& events, const BruteForceSetup& setup) const = 0;
  // The number of matches BruteForce would report, counted without them; nothing where the engine does not count
  // (then the brute force enumerates them) or the count's memory cannot be had. stop is asked as SpanCountStop says.
  virtual std::optional<SpanCount> CountSpans(std::span<const uint8_t>, const BruteTargets&, const SpanCountStop&,
                                              const BruteForceSetup&) const {
    return std::nullopt;
  }
  // The values of chosen spans of bytes, from one pass (model/SpanValues.h); empty for the sums, which have
  // nine values a span.
  virtual std::vector<model::Wide> SpanValues(std::span<const uint8_t>, std::span<const model::SpanRef>) const {
    return {};
  }
  // --group: the checksum whose brute force groups its spans (model/SpanGroups.h); nothing for one that cannot.
  virtual std::optional<model::GroupFamily> GroupFamily() const { return std::nullopt; }
};

// The engines of a command, in the order their output comes.
std::vector<std::unique_ptr<Engine>> EnginesOf(const Command& command);

// The targets an engine looks for: the given ones as its bits hold them, in the byte order --target-endian asks
// (big: the bytes of each value reversed; both: either), each once.
std::vector<model::Wide> EngineTargets(const Engine& engine, const Command& command);
