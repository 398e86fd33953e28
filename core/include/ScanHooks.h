// How a scan hands out its log text and asks whether the user wants it to stop.
#pragma once

#include <functional>
#include <string_view>

// Where a scan's log text goes, in log order. Every line ends in "\r\n".
class LogSink {
 public:
  virtual ~LogSink() = default;
  // One whole line that is not a match line: sum header, summary lines, brute-force notice, not-found line.
  virtual void AppendLine(std::string_view line) = 0;
  // One or more whole match lines, in log order ("\r\n" included).
  virtual void AppendMatchLines(std::string_view lines) = 0;
  // False once no further match line would be kept. A scan may then stop formatting match lines and skip
  // passes whose only output would be match lines, as long as every other line, every cancel poll that can
  // still matter and the result are those of the complete run.
  virtual bool WantsMatchLines() const { return true; }
  // True when the match lines are to end in "\n" alone instead of the tools' "\r\n" (a text that a shell reads):
  // made so, they need no rewriting, which took a fifth of a run of a hundred million lines.
  virtual bool WantsLfLines() const { return false; }
};

// Asked between the passes of a brute-force scan; true ends the scan after the
// pass that has just finished.
using CancelPoll = std::function<bool()>;
