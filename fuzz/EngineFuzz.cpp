// Fuzz target: the production (fast) scans against the oracle on fuzzed ranges, targets, options and CPU features.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CollectingSink.h"
#include "Crc16.h"
#include "Crc32.h"
#include "Oracle.h"
#include "ReadRange.h"
#include "ScanTrace.h"
#include "SumScan.h"
#include "TestData.h"
#include "cpu/CpuFeatures.h"

namespace {

// The oracle's brute-force scan is quadratic in the range length: 512 bytes keep a run
// at hundreds of inputs a second. A single pass is linear and takes the whole input.
constexpr size_t kMaxBruteForceRange = 512;

// What one scan did: its lines (and which came as match lines), how often it asked to cancel
// and its returned register.
struct Run {
  ScanTrace trace;
  uint32_t reg = 0;
  bool operator==(const Run& other) const {
    return trace.lines == other.trace.lines && trace.matchLine == other.trace.matchLine &&
           trace.polls == other.trace.polls && reg == other.reg;
  }
};

void Report(const char* engine, const Run& fast, const Run& oracle) {
  std::fprintf(stderr, "%s: %zu lines, register %08X, %d polls; oracle: %zu lines, register %08X, %d polls\n", engine,
               fast.trace.lines.size(), fast.reg, fast.trace.polls, oracle.trace.lines.size(), oracle.reg,
               oracle.trace.polls);
  const std::vector<std::string>& lines = fast.trace.lines;
  const std::vector<std::string>& expected = oracle.trace.lines;
  for (size_t n = 0; n < lines.size() && n < expected.size(); ++n) {
    if (lines[n] != expected[n]) {
      std::fprintf(stderr, "line %zu: %s  oracle: %s", n, lines[n].c_str(), expected[n].c_str());
      break;
    }
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int engine = in.ConsumeIntegralInRange(0, 4);  // add, subtract, XOR, CRC-16, CRC-32
  const bool logOnMatch = in.ConsumeBool();
  const bool scanAll = in.ConsumeBool();
  const unsigned cancelAt = in.ConsumeIntegral<uint16_t>();
  const uint32_t initial = in.ConsumeIntegral<uint32_t>();
  const int targetKind = in.ConsumeIntegralInRange(0, 3);  // as given, low 8 bits, low 16 bits, a real span's
  const uint32_t rawTarget = in.ConsumeIntegral<uint32_t>();
  const size_t spanFirst = in.ConsumeIntegral<uint16_t>();
  const size_t spanLength = in.ConsumeIntegral<uint16_t>();
  const uint32_t requestedBase = in.ConsumeIntegral<uint32_t>();
  // Every kernel variant, the portable one included, runs on this one machine.
  cpu::DisableCpuFeatures(in.ConsumeIntegralInRange<uint32_t>(0, cpu::kPclmul | cpu::kAvx2 | cpu::kVpclmul));
  std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
  if (bytes.empty()) return 0;
  if (scanAll && bytes.size() > kMaxBruteForceRange) bytes.resize(kMaxBruteForceRange);

  const auto last = static_cast<uint32_t>(bytes.size() - 1);
  // Any base whose range still ends by FFFFFFFF, the top offsets included.
  const uint32_t base = requestedBase <= UINT32_MAX - last ? requestedBase : UINT32_MAX - last;
  const RangeBuffer range = MakeRange(base, bytes);

  const size_t first = spanFirst % bytes.size();
  const std::span<const uint8_t> span =
      std::span<const uint8_t>(bytes).subspan(first, 1 + spanLength % (bytes.size() - first));
  const auto sumOperation = static_cast<SumOperation>(engine < 3 ? engine : 0);
  uint32_t spanValue = 0;
  if (targetKind == 3) {
    const RangeBuffer spanRange = MakeRange(0, span);
    const CancelPoll never = [] { return false; };
    CollectingSink discard;
    spanValue = engine < 3 ? SpanSum(span, sumOperation, initial)
                : engine == 3
                    ? OracleScanCrc16(spanRange, static_cast<uint16_t>(initial), 0, false, false, never, discard)
                    : OracleScanCrc32(spanRange, 0, false, false, never, discard);
  }
  const uint32_t target = targetKind == 0   ? rawTarget
                          : targetKind == 1 ? rawTarget & 0xFF
                          : targetKind == 2 ? rawTarget & 0xFFFF
                                            : spanValue;

  // Every input cancels at some poll: poll cancelAt + 1, or none when the scan asks fewer.
  Run fast;
  Run oracle;
  fast.trace.cancelAtPoll = oracle.trace.cancelAtPoll = static_cast<int>(cancelAt) + 1;
  if (engine < 3) {
    RunSumScan(range, sumOperation, initial, target, logOnMatch, scanAll, fast.trace.Cancel(), fast.trace);
    OracleRunSumScan(range, sumOperation, initial, target, logOnMatch, scanAll, oracle.trace.Cancel(), oracle.trace);
  } else if (engine == 3) {
    const auto initial16 = static_cast<uint16_t>(initial);
    const auto target16 = static_cast<uint16_t>(target);
    fast.reg = ScanCrc16(range, initial16, target16, logOnMatch, scanAll, fast.trace.Cancel(), fast.trace).value();
    oracle.reg = OracleScanCrc16(range, initial16, target16, logOnMatch, scanAll, oracle.trace.Cancel(), oracle.trace);
  } else {
    fast.reg = ScanCrc32(range, target, logOnMatch, scanAll, fast.trace.Cancel(), fast.trace).value();
    oracle.reg = OracleScanCrc32(range, target, logOnMatch, scanAll, oracle.trace.Cancel(), oracle.trace);
  }
  if (!(fast == oracle)) Report(engine < 3 ? "RunSumScan" : engine == 3 ? "ScanCrc16" : "ScanCrc32", fast, oracle);
  return 0;
}
