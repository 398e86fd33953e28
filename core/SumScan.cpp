// The sum tool's engine: nine running sums of one operation (a BYTE, a WORD and a DWORD
// accumulator at each reading width 1, 2 and 4), matched against a target after every element.
//
// Element k of width w is the little-endian number at positions k*w .. k*w+w-1; positions
// after the range's last one contribute 0, so a partial final element never reads past it.
#include "SumScan.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

#include "HexFormat.h"
#include "span/SumSpanSearch.h"
#include "span/WorkerPool.h"
#include "sum/LaneSums.h"
#include "sum/SumElements.h"

namespace {

constexpr std::array<unsigned, 3> kWidths = {1, 2, 4};

// Which accumulators may be tested at all, and what they are compared with.
struct TargetViews {
  uint8_t t8;
  uint16_t t16;
  uint32_t t32;
  bool byteGuard;  // the low 16 bits, not all 32, decide whether BYTE is tested
  bool wordGuard;

  explicit TargetViews(uint32_t target)
      : t8(static_cast<uint8_t>(target)),
        t16(static_cast<uint16_t>(target)),
        t32(target),
        byteGuard(t16 <= 0xFF),
        wordGuard(target <= 0xFFFF) {}
};

struct PassContext {
  const RangeBuffer& range;
  SumOperation operation;
  TargetViews target;
  bool logOnMatch;
  LogSink& sink;
  std::string& line;  // one buffer for every match line: a brute-force scan writes millions
};

template <typename T>
T Combine(SumOperation operation, T acc, uint32_t element) {
  const auto e = static_cast<T>(element);
  switch (operation) {
    case SumOperation::Add: return static_cast<T>(acc + e);
    case SumOperation::Subtract: return static_cast<T>(acc - e);
    case SumOperation::Xor: return static_cast<T>(acc ^ e);
  }
  return acc;
}

std::string_view WidthLabel(unsigned width) {
  return width == 1 ? "1byte" : width == 2 ? "2bytes" : "4bytes";
}

void SendMatchLine(const PassContext& ctx, unsigned width, uint32_t startField, uint32_t endField,
                   std::string_view name, uint32_t value, int digits) {
  std::string& line = ctx.line;
  line.assign("Get:offset(");
  AppendHex(line, startField, 1);
  line += '-';
  AppendHex(line, endField, 1);
  line += ") 読込幅[";
  line += WidthLabel(width);
  line += "] ";
  line += name;
  line += '[';
  AppendHex(line, value, digits);
  line += "]\r\n";
  ctx.sink.AppendMatchLines(line);
}

// Combines elements startIndex..L/width into acc, testing after each one. The start field of
// a match line is the offset of the first element summed, B + width*startIndex.
void RunWidthPass(const PassContext& ctx, unsigned width, uint64_t startIndex, SumAccumulators& acc) {
  const std::span<const uint8_t> bytes = ctx.range.Bytes();
  const uint64_t last = ctx.range.dwLast;
  const auto startField = static_cast<uint32_t>(ctx.range.dwBase + width * startIndex);
  for (uint64_t k = startIndex; k <= last / width; ++k) {
    const uint32_t element = sum::ReadElement(bytes, k, width);
    acc.bySum = Combine(ctx.operation, acc.bySum, element);
    acc.wSum = Combine(ctx.operation, acc.wSum, element);
    acc.dwSum = Combine(ctx.operation, acc.dwSum, element);
    if (!ctx.logOnMatch) continue;
    const auto endField = static_cast<uint32_t>(ctx.range.dwBase + k * width);
    const TargetViews& t = ctx.target;
    if (t.byteGuard && acc.bySum == t.t8) {
      SendMatchLine(ctx, width, startField, endField, "BYTE", acc.bySum, 2);
    }
    if (t.wordGuard && acc.wSum == t.t16) {
      SendMatchLine(ctx, width, startField, endField, "WORD", acc.wSum, 4);
    }
    // The DWORD of a match line is zero-filled to 4 digits only, unlike the summary's 8.
    if (acc.dwSum == t.t32) SendMatchLine(ctx, width, startField, endField, "DWORD", acc.dwSum, 4);
  }
}

void AppendSumReport(const RangeBuffer& range, bool scanAll, const std::array<SumAccumulators, 3>& accs,
                     LogSink& sink) {
  if (scanAll) {
    sink.AppendLine("総当たりモードなので計算結果は出ません。\r\n");
    return;
  }
  std::string line = "== オフセット";
  AppendHex(line, range.dwBase, 1);
  line += '-';
  AppendHex(line, range.dwBase + range.dwLast, 1);
  line += " 計算結果 ==\r\n";
  sink.AppendLine(line);
  for (size_t w = 0; w < kWidths.size(); ++w) {
    line = "読込幅";
    AppendHex(line, kWidths[w], 1);
    line += "バイト:BYTE[";
    AppendHex(line, accs[w].bySum, 2);
    line += "] WORD[";
    AppendHex(line, accs[w].wSum, 4);
    line += "] DWORD[";
    AppendHex(line, accs[w].dwSum, 8);
    line += "]\r\n";
    sink.AppendLine(line);
  }
}

// The nine sums of the pass from start index 0, from one pass over the bytes.
std::array<SumAccumulators, 3> WholeRangeSums(const RangeBuffer& range, SumOperation operation,
                                              const SumAccumulators& seed) {
  const sum::LaneSums lanes = sum::ComputeLaneSums(range.Bytes());
  std::array<SumAccumulators, 3> accs;
  for (size_t w = 0; w < kWidths.size(); ++w) {
    const bool isXor = operation == SumOperation::Xor;
    const uint32_t e = isXor ? sum::ElementXor(lanes, kWidths[w]) : sum::ElementSum(lanes, kWidths[w]);
    accs[w] = seed;
    accs[w].bySum = Combine(operation, accs[w].bySum, e);
    accs[w].wSum = Combine(operation, accs[w].wSum, e);
    accs[w].dwSum = Combine(operation, accs[w].dwSum, e);
  }
  return accs;
}

}  // namespace

std::string_view SumHeaderLine(SumOperation operation) {
  switch (operation) {
    case SumOperation::Add: return "<加算>\r\n";
    case SumOperation::Subtract: return "<減算>\r\n";
    case SumOperation::Xor: return "<XOR計算>\r\n";
  }
  return {};
}

ScanStatus RunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink,
                      const BruteForceSetup& setup) {
  std::string line;
  const PassContext ctx{range, operation, TargetViews(target), logOnMatch, sink, line};
  const SumAccumulators seed{static_cast<uint8_t>(initial), static_cast<uint16_t>(initial), initial};
  std::array<SumAccumulators, 3> accs;
  if (!scanAll && !logOnMatch) {
    accs = WholeRangeSums(range, operation, seed);
  } else if (!scanAll) {
    for (size_t w = 0; w < kWidths.size(); ++w) {
      accs[w] = seed;
      RunWidthPass(ctx, kWidths[w], 0, accs[w]);
    }
  } else if (!logOnMatch) {
    // Brute force that writes no line: only the polls remain, after start indices 0 .. L-1.
    for (uint64_t i = 0; i < range.dwLast && !cancel();) ++i;
  } else {
    const size_t n = size_t{range.dwLast} + 1;
    size_t next = 0;  // the first start index whose lines and poll are still to come
    bool sent = false;
    auto pollAfter = [&](size_t i) {
      next = i + 1;
      return cancel();
    };
    static constexpr std::array<std::string_view, 3> kNames = {"BYTE", "WORD", "DWORD"};
    static constexpr std::array<int, 3> kDigits = {2, 4, 4};
    try {
      span::WorkerPool pool(setup.nThreads, n, setup.fnInterrupt);
      // Asked to stop before the joins have reached start index `next`: its three passes run
      // as in normal mode, then its poll decides (there is none after the last one).
      pool.SetOnInterrupt([&] {
        if (next + 1 >= n) return false;
        for (size_t w = 0; w < kWidths.size(); ++w) {
          SumAccumulators acc = seed;
          RunWidthPass(ctx, kWidths[w], next, acc);
        }
        sent = true;
        return pollAfter(next);
      });
      std::optional<span::SumSpanFinder> finder;
      finder.emplace(range.Bytes(), operation, initial, target, setup.shape, pool);
      finder->Run(
          pool,
          [&](unsigned width, uint64_t i, uint64_t k, span::SumTest test, uint32_t value) {
            if (i < next) return;
            const auto t = static_cast<size_t>(test);
            sent = true;
            SendMatchLine(ctx, width, static_cast<uint32_t>(range.dwBase + width * i),
                          static_cast<uint32_t>(range.dwBase + width * k), kNames[t], value, kDigits[t]);
          },
          [&](size_t i) { return i >= next && pollAfter(i); });
    } catch (const std::bad_alloc&) {
      if (sent || next != 0) throw;  // not the joins' memory: the lines' own
      return ScanStatus::SCAN_TOO_LARGE;
    } catch (const span::Abandoned&) {
    }
  }
  AppendSumReport(range, scanAll, accs, sink);
  return ScanStatus::SCAN_DONE;
}
