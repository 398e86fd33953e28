// The models of a model file (crc --model @FILE): one a line, read with a bound.
#pragma once

#include <string>
#include <vector>

struct ModelFileResult {
  std::string strError;      // empty when the file was read
  bool bUnreadable = false;  // the file cannot be opened or read (not a usage error)
};

// The lines of name that name models, "#" lines and blank lines skipped, leading blanks and a CR taken off. A
// file of more than kModelFileLimit bytes is refused: no list of models is that long, and /dev/zero would be endless.
inline constexpr size_t kModelFileLimit = size_t{4} << 20;
ModelFileResult ReadModelFile(const std::string& name, std::vector<std::string>& lines);
