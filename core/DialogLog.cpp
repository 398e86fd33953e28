// The tools' log lines from a scan's events, through the match-line formats.
#include "DialogLog.h"

#include <string>
#include <variant>
#include <vector>

#include "HexFormat.h"
#include "MatchLines.h"
#include "sum/SumTests.h"

struct DialogLog::Impl {
  Impl(LogSink& sink, uint64_t base, std::variant<CrcLineFormat, SumLineFormat> format)
      : sink(sink), qwBase(base), format(std::move(format)) {
    const size_t maxLine = std::visit([](const auto& f) { return f.MaxLine(); }, this->format);
    text.resize(kText + maxLine);
  }

  // 64 KiB of lines a call to the sink: about 1,400 lines, so its cost per call no longer counts.
  static constexpr size_t kText = size_t{64} << 10;
  LogSink& sink;
  uint64_t qwBase;
  std::variant<CrcLineFormat, SumLineFormat> format;
  std::vector<char> text;  // made before the scan, so no allocation fails half way through it
};

DialogLog::DialogLog(std::unique_ptr<Impl> impl) : m_pImpl(std::move(impl)) {}
DialogLog::DialogLog(DialogLog&&) noexcept = default;
DialogLog::~DialogLog() = default;

DialogLog DialogLog::ForCrc(LogSink& sink, uint64_t base, std::string_view tag, int valueDigits,
                            std::span<const model::Wide> targets) {
  return DialogLog(
      std::make_unique<Impl>(sink, base, CrcLineFormat(base, tag, valueDigits, targets, sink.WantsLfLines())));
}

DialogLog DialogLog::ForSums(LogSink& sink, uint64_t base, uint32_t target) {
  return DialogLog(std::make_unique<Impl>(sink, base, SumLineFormat(base, target, sink.WantsLfLines())));
}

void DialogLog::OnMatches(std::span<const MatchEvent> matches) {
  Impl& impl = *m_pImpl;
  char* const text = impl.text.data();
  std::visit(
      [&](const auto& format) {
        size_t used = 0;
        for (const MatchEvent& match : matches) {
          used += format.Write(text + used, match);
          if (used >= Impl::kText) {
            impl.sink.AppendMatchLines({text, used});
            used = 0;
          }
        }
        if (used != 0) impl.sink.AppendMatchLines({text, used});
      },
      impl.format);
}

void DialogLog::OnSums(const SumTotals& totals) {
  LogSink& sink = m_pImpl->sink;
  const uint64_t base = m_pImpl->qwBase;
  std::string line = "== オフセット";
  AppendHex64(line, base, 1);
  line += '-';
  // A dialog's range holds a byte at least; a command line's whole empty file has no last one.
  if (totals.qwLength != 0) AppendHex64(line, base + totals.qwLength - 1, 1);
  line += " 計算結果 ==\r\n";
  sink.AppendLine(line);
  for (size_t w = 0; w < sum::kWidths.size(); ++w) {
    line = "読込幅";
    AppendHex(line, sum::kWidths[w], 1);
    line += "バイト:";
    const SumAccumulators& acc = totals.widths[w];
    const std::array<uint32_t, 3> values = {acc.bySum, acc.wSum, acc.dwSum};
    for (size_t t = 0; t < values.size(); ++t) {
      if (t > 0) line += ' ';
      line += sum::kTestNames[t];
      line += '[';
      AppendHex(line, values[t], sum::kTestDigits[t]);
      line += ']';
    }
    line += "\r\n";
    sink.AppendLine(line);
  }
}

void DialogLog::OnNotice(ScanNotice notice) {
  m_pImpl->sink.AppendLine(notice == ScanNotice::NotFound ? kCrcNotFoundLine : kSumBruteForceLine);
}

bool DialogLog::WantsMatches() const { return m_pImpl->sink.WantsMatchLines(); }
