// Which spans of a brute force are findings: those within --start-range and --end-range that cover no stored
// target's own bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

struct SpanRule {
  uint64_t qwStartsTo = UINT64_MAX;  // the last start a window allows (positions of the scanned bytes)
  uint64_t qwEndsFrom = 0;           // the first end
  std::optional<std::pair<uint64_t, uint64_t>> covered;  // the bytes a target was read from

  bool KeepsAll() const { return qwStartsTo == UINT64_MAX && qwEndsFrom == 0 && !covered; }
  bool Keeps(uint64_t first, uint64_t last) const {
    if (first > qwStartsTo || last < qwEndsFrom) return false;
    return !covered || last < covered->first || first > covered->second;
  }
};
