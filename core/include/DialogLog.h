// The tools' log lines made from a scan's events: byte for byte what the dialogs' log views show.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ScanEvents.h"
#include "ScanHooks.h"

// Match lines go to the sink's AppendMatchLines a batch at a time, every other line (the sums' summary, the
// notices) to AppendLine; a cancel writes nothing. Offsets are the range's positions plus base.
class DialogLog final : public ScanEvents {
 public:
  // A CRC's lines, "Get! addr:FIRST-LAST / tag[VALUE]": tag as it is to appear ("crc16", "crc32", a model's
  // name), values zero-filled to valueDigits; targets are the scan's, by index.
  static DialogLog ForCrc(LogSink& sink, uint64_t base, std::string_view tag, int valueDigits,
                          std::span<const model::Wide> targets);
  // The sum tool's lines for target.
  static DialogLog ForSums(LogSink& sink, uint64_t base, uint32_t target);

  DialogLog(DialogLog&&) noexcept;
  ~DialogLog() override;

  void OnMatches(std::span<const MatchEvent> matches) override;
  void OnSums(const SumTotals& totals) override;
  void OnNotice(ScanNotice notice) override;
  void OnCancelled(uint64_t) override {}
  bool WantsMatches() const override;

 private:
  struct Impl;
  explicit DialogLog(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_pImpl;
};

// The closing lines that are not match lines.
inline constexpr std::string_view kCrcNotFoundLine = "計算範囲内に目標値が見つかりませんでした。\r\n";
inline constexpr std::string_view kSumBruteForceLine = "総当たりモードなので計算結果は出ません。\r\n";
