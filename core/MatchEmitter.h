// Where an engine reports its matches: index events, written as lines into one fixed batch.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "MatchLines.h"
#include "ScanHooks.h"

// Engines hand every match to Add as an event (the indices that define its line); Format
// writes the line into the batch, which goes to the sink's AppendMatchLines whole when it is
// full, before any other line and before every cancel poll, so the sink sees the lines in log
// order and everything it decides at a poll (a bounded log that is full) as if they had come
// one by one. Once the sink wants no more match lines, events are no longer formatted.
template <class Format, class Match>
class MatchEmitter {
 public:
  // 64 KiB: about 1,400 lines a call, so the sink's cost per call no longer counts.
  static constexpr size_t kBatch = size_t{64} << 10;

  MatchEmitter(LogSink& sink, const Format& format)
      : m_sink(sink), m_format(format), m_bWanted(sink.WantsMatchLines()) {}
  MatchEmitter(const MatchEmitter&) = delete;
  MatchEmitter& operator=(const MatchEmitter&) = delete;
  ~MatchEmitter() { Flush(); }

  void Add(const Match& match) {
    if (!m_bWanted) return;
    if (kBatch - m_nUsed < Format::kMaxLine) Flush();
    m_nUsed += m_format.Write(m_data.data() + m_nUsed, match);
  }
  // Hands the lines held to the sink.
  void Flush() {
    if (m_nUsed == 0) return;
    m_sink.AppendMatchLines({m_data.data(), m_nUsed});
    m_nUsed = 0;
    m_bWanted = m_sink.WantsMatchLines();
  }
  // Whether the sink still wants match lines, once it has those held: a pass whose only
  // output would be match lines can be skipped when it does not.
  bool StillWanted() {
    Flush();
    return m_bWanted;
  }
  // A line that is no match line, after those held.
  void AppendLine(std::string_view line) {
    Flush();
    m_sink.AppendLine(line);
  }
  // The scan's cancel poll, after the lines held.
  bool Poll(const CancelPoll& cancel) {
    Flush();
    return cancel();
  }

 private:
  LogSink& m_sink;
  Format m_format;
  // On the stack with the scan: no allocation that could fail half way through a scan.
  std::array<char, kBatch> m_data;
  size_t m_nUsed = 0;
  bool m_bWanted;
};

using CrcMatchEmitter = MatchEmitter<CrcMatchFormat, CrcMatch>;
using SumMatchEmitter = MatchEmitter<SumMatchFormat, SumMatch>;
