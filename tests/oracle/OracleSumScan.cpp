// The sum scan as its steps are defined: seed, three width passes per start index, stop test, report.
#include <cinttypes>
#include <string>

#include "ClosingLines.h"
#include "Oracle.h"
#include "OracleFormat.h"

namespace {

// Computes the sum scan element by element and sends its lines to the sink. OracleRunSumScan seeds
// the accumulators for each start index, runs WidthPass at widths 1, 2 and 4 and decides whether
// to go on. OraclePass carries the settings shared by the passes; it refers to the range and the
// sink, so both must outlive it.
struct OraclePass {
  const RangeBuffer& range;
  SumOperation operation;
  uint32_t target;
  bool logOnMatch;
  LogSink& sink;
};

// The mask wraps the result to the accumulator's width: 0xF0 + 0x20 under 0xFF gives 0x10.
uint32_t Apply(SumOperation operation, uint32_t acc, uint32_t e, uint32_t mask) {
  if (operation == SumOperation::Add) return (acc + e) & mask;
  if (operation == SumOperation::Subtract) return (acc - e) & mask;
  return (acc ^ e) & mask;
}

// Element k at width w: positions k*w .. k*w+w-1, little-endian; positions after L give 0.
uint32_t Element(const RangeBuffer& range, uint64_t k, unsigned w) {
  uint32_t value = 0;
  for (unsigned j = 0; j < w; ++j) {
    const uint64_t p = k * w + j;
    const uint32_t byte = p <= range.dwLast ? range.pBytes[p] : 0;
    value |= byte << (8 * j);
  }
  return value;
}

void WidthPass(const OraclePass& pass, unsigned w, uint64_t i, SumAccumulators& acc) {
  const char* label = w == 1 ? "1byte" : w == 2 ? "2bytes" : "4bytes";
  const uint32_t B = pass.range.dwBase;
  const uint32_t T = pass.target;
  // The last element may reach past the range: dwLast 4 at width 4 gives k = 0 and 1, the second
  // with one real byte. A start beyond dwLast / w runs no element.
  for (uint64_t k = i; k <= pass.range.dwLast / w; ++k) {
    const uint32_t e = Element(pass.range, k, w);
    acc.bySum = static_cast<uint8_t>(Apply(pass.operation, acc.bySum, e & 0xFF, 0xFF));
    acc.wSum = static_cast<uint16_t>(Apply(pass.operation, acc.wSum, e & 0xFFFF, 0xFFFF));
    acc.dwSum = Apply(pass.operation, acc.dwSum, e, 0xFFFFFFFF);
    if (!pass.logOnMatch) continue;
    // i counts elements, not bytes: i = 3 at width 2 is offset 6. The end offset is the first byte
    // of element k.
    const auto start = static_cast<uint32_t>(B + w * i);
    const auto end = static_cast<uint32_t>(B + w * k);
    // The guard looks at the low word only: target 0x12340056 can match as BYTE 56, while 0x0100
    // never matches as 00.
    if (acc.bySum == (T & 0xFF) && (T & 0xFFFF) <= 0xFF) {
      pass.sink.AppendMatchLines(OraclePrintf("Get:offset(%" PRIX32 "-%" PRIX32 ") 読込幅[%s] BYTE[%02" PRIX32 "]\r\n",
                                              start, end, label, uint32_t{acc.bySum}));
    }
    if (acc.wSum == (T & 0xFFFF) && T <= 0xFFFF) {
      pass.sink.AppendMatchLines(OraclePrintf("Get:offset(%" PRIX32 "-%" PRIX32 ") 読込幅[%s] WORD[%04" PRIX32 "]\r\n",
                                              start, end, label, uint32_t{acc.wSum}));
    }
    if (acc.dwSum == T) {
      pass.sink.AppendMatchLines(OraclePrintf("Get:offset(%" PRIX32 "-%" PRIX32 ") 読込幅[%s] DWORD[%04" PRIX32 "]\r\n",
                                              start, end, label, acc.dwSum));
    }
  }
}

}  // namespace

void OracleRunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink) {
  const OraclePass pass{range, operation, target, logOnMatch, sink};
  const unsigned widths[3] = {1, 2, 4};
  SumAccumulators acc[3];
  uint64_t i = 0;
  for (;;) {
    for (SumAccumulators& a : acc) {
      a.bySum = static_cast<uint8_t>(initial & 0xFF);
      a.wSum = static_cast<uint16_t>(initial & 0xFFFF);
      a.dwSum = initial;
    }
    for (int n = 0; n < 3; ++n) WidthPass(pass, widths[n], i, acc[n]);
    if (!scanAll) break;
    // Tested before the poll, so the last start index ends the scan without polling.
    if (i >= range.dwLast) break;
    if (cancel()) break;
    i = i + 1;
  }
  // A brute force ends with the notice alone, whether it was cancelled or ran to the end.
  if (scanAll) {
    sink.AppendLine(kBruteForceNoticeLine);
    return;
  }
  sink.AppendLine(OraclePrintf("== オフセット%" PRIX32 "-%" PRIX32 " 計算結果 ==\r\n", range.dwBase,
                               static_cast<uint32_t>(range.dwBase + range.dwLast)));
  for (int n = 0; n < 3; ++n) {
    sink.AppendLine(OraclePrintf("読込幅%uバイト:BYTE[%02" PRIX32 "] WORD[%04" PRIX32 "] DWORD[%08" PRIX32 "]\r\n",
                                 widths[n], uint32_t{acc[n].bySum}, uint32_t{acc[n].wSum}, acc[n].dwSum));
  }
}
