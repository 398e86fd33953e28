// Where an engine puts its matches: one fixed batch, handed to the events sink whole and in log order.
#pragma once

#include <array>
#include <cstddef>

#include "ScanEvents.h"
#include "ScanHooks.h"

// Engines Add every match; the batch goes to the sink's OnMatches when it is full, before any other event and,
// where the sink wants them there, before every cancel poll, so the sink sees the matches in log order and
// everything it decides at a poll (a bounded log that is full) as if they had come one by one. Once the sink
// wants no more matches, Add drops them.
class EventBatch {
 public:
  // 2048 events (64 KiB): the sink's cost per call no longer counts, and the batch stays in L2.
  static constexpr size_t kEvents = 2048;

  explicit EventBatch(ScanEvents& events)
      : m_events(events), m_bWanted(events.WantsMatches()), m_bAtPolls(events.WantsMatchesAtPolls()) {}
  EventBatch(const EventBatch&) = delete;
  EventBatch& operator=(const EventBatch&) = delete;
  ~EventBatch() { Flush(); }

  void Add(const MatchEvent& match) {
    if (!m_bWanted) return;
    m_batch[m_nUsed++] = match;
    if (m_nUsed == kEvents) Flush();
  }
  // Hands the matches held to the sink.
  void Flush() {
    if (m_nUsed == 0) return;
    m_events.OnMatches({m_batch.data(), m_nUsed});
    m_nUsed = 0;
    m_bWanted = m_events.WantsMatches();
  }
  // Whether the sink still wants matches, once it has those held (or, for a sink that takes them in full
  // batches, as it said at the last batch): a pass whose only output would be matches can be skipped when it
  // does not.
  bool StillWanted() {
    if (m_bAtPolls) Flush();
    return m_bWanted;
  }
  ScanEvents& Events() {
    Flush();
    return m_events;
  }
  // The scan's cancel poll, after the matches held where the sink wants them there.
  bool Poll(const CancelPoll& cancel) {
    if (m_bAtPolls) Flush();
    return cancel();
  }
  // The polls after the passes first .. last - 1, no match added between them, as Poll asks each: the first
  // that said stop, or last. The sink has nothing new to see after the first, so only the cancel poll is asked:
  // a brute force's starts are mostly such runs, and its calling thread does little else.
  size_t PollRun(const CancelPoll& cancel, size_t first, size_t last) {
    if (m_bAtPolls) Flush();
    for (size_t a = first; a < last; ++a) {
      if (cancel()) return a;
    }
    return last;
  }

 private:
  ScanEvents& m_events;
  // On the stack with the scan: no allocation that could fail half way through a scan.
  std::array<MatchEvent, kEvents> m_batch;
  size_t m_nUsed = 0;
  bool m_bWanted;
  bool m_bAtPolls;
};
