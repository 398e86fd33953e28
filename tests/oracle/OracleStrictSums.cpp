// The sum brute force of strict mode as its steps are defined: every byte position a start, at
// every width, element by element, the three tests after each.
#include "Oracle.h"

namespace {

// The element of width w at position p: little-endian, positions past the range reading as 0.
uint32_t ElementAt(std::span<const uint8_t> bytes, uint64_t p, unsigned w) {
  uint32_t value = 0;
  for (unsigned j = 0; j < w; ++j) {
    const uint32_t byte = p + j < bytes.size() ? bytes[p + j] : 0;
    value |= byte << (8 * j);
  }
  return value;
}

uint32_t Apply(SumOperation operation, uint32_t acc, uint32_t e) {
  if (operation == SumOperation::Add) return acc + e;
  if (operation == SumOperation::Subtract) return acc - e;
  return acc ^ e;
}

}  // namespace

std::vector<OracleSumMatch> OracleStrictSumMatches(std::span<const uint8_t> bytes, SumOperation operation,
                                                   uint32_t initial, uint32_t target) {
  std::vector<OracleSumMatch> matches;
  const unsigned widths[3] = {1, 2, 4};
  for (uint64_t a = 0; a < bytes.size(); ++a) {
    for (const unsigned w : widths) {
      uint8_t bySum = static_cast<uint8_t>(initial);
      uint16_t wSum = static_cast<uint16_t>(initial);
      uint32_t dwSum = initial;
      for (uint64_t p = a; p < bytes.size(); p += w) {
        const uint32_t e = ElementAt(bytes, p, w);
        bySum = static_cast<uint8_t>(Apply(operation, bySum, e & 0xFF));
        wSum = static_cast<uint16_t>(Apply(operation, wSum, e & 0xFFFF));
        dwSum = Apply(operation, dwSum, e);
        if (bySum == (target & 0xFF) && (target & 0xFFFF) <= 0xFF) matches.push_back({w, 0, a, p});
        if (wSum == (target & 0xFFFF) && target <= 0xFFFF) matches.push_back({w, 1, a, p});
        if (dwSum == target) matches.push_back({w, 2, a, p});
      }
    }
  }
  return matches;
}
