// Reads a model file through the one input layer, never more than its bound.
#include "ModelFile.h"

#include <optional>

#include "Escape.h"
#include "InputFile.h"

// Gathers the whole input into one string and only then cuts it into lines, so a failed open, a
// failed read or an oversized file returns with lines untouched. Kept lines are appended, and the
// closing check looks at the vector itself, so it has to come in empty for that check to mean
// anything.
ModelFileResult ReadModelFile(const std::string& name, std::vector<std::string>& lines) {
  const std::string quoted = "the model file '" + EscapeControls(name) + "'";
  std::optional<InputFile> file;
  const RangeFailure opened = InputFile::Open(name, InputRules::FilesAndStreams, file);
  if (opened.status != RangeStatus::RANGE_OK) return {DescribeFailure(opened, quoted).strEnglish, true};
  // One byte more than the limit is requested: a file of exactly 4 MiB passes, while a longer one
  // shows itself by that extra byte without being read to its end.
  RangeReader reader(*file, 0, kModelFileLimit + 1, PastEnd::Stop, true);
  std::string text;
  for (std::span<const uint8_t> chunk = reader.Next(); !chunk.empty(); chunk = reader.Next()) {
    text.append(chunk.begin(), chunk.end());
  }
  if (reader.Failed()) return {DescribeFailure(reader.Failure(), quoted).strEnglish, true};
  if (text.size() > kModelFileLimit)
    return {quoted + " is larger than " + std::to_string(kModelFileLimit >> 20) + " MiB"};
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    lines.push_back(line.substr(first));
  }
  if (lines.empty()) return {quoted + " names no model"};
  return {};
}
