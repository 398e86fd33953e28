// Every model family's plain pass and brute force, reported as match events.
#include "model/ModelScans.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "ByteOrder.h"
#include "EventBatch.h"
#include "model/CrcWords.h"
#include "model/FamilySpans.h"
#include "model/ModelSpans.h"
#include "span/WorkerPool.h"

namespace model {

namespace {

// A 128-bit value travels in two halves, the low 64 bits in the event's third field and the high
// 64 in its last.
MatchEvent WideMatch(uint64_t first, uint64_t last, Wide value, uint32_t target) {
  return {first, last, static_cast<uint64_t>(value), target, 0, 0, static_cast<uint64_t>(value >> 64)};
}

// A search's spans as match events, its polls through cancel.
class SpanEvents final : public SpanVisitor {
 public:
  // Only references to target, cancel and matches are kept, so all three must outlive the visitor.
  SpanEvents(std::span<const uint8_t> bytes, const SpanTargets& target, int storedBytes, const CancelPoll& cancel,
             EventBatch& matches)
      : m_bytes(bytes), m_target(target), m_nStoredBytes(storedBytes), m_cancel(cancel), m_matches(matches) {}

  void OnMatch(size_t a, size_t b) override {
    // Set before the event is added, so that a std::bad_alloc thrown while adding counts as the
    // sink's in Run.
    m_bStarted = true;
    if (m_target.fixed) {
      m_matches.Add(WideMatch(a, b, *m_target.fixed, 0));
    } else {
      // The event carries the value found in the data, read from the bytes right after the
      // inclusive end b. The search must therefore report only spans that have storedBytes bytes
      // behind them.
      m_matches.Add(
          WideMatch(a, b, LoadWide(&m_bytes[b + 1], m_nStoredBytes, m_target.bStoredBigEndian), kStoredTarget));
    }
  }
  // Called once a start's spans are all reported. True tells the search to stop, and the start is
  // kept so that Run can report the cancellation after the search has returned.
  bool AfterStart(size_t a) override {
    m_bStarted = true;
    m_next = a + 1;
    if (!m_matches.Poll(m_cancel)) return false;
    m_cancelledAfter = a;
    return true;
  }

  // Runs search (which calls this visitor), then reports how it ended.
  template <class Search>
  ScanStatus Run(Search&& search) {
    try {
      search();
    } catch (const std::bad_alloc&) {
      // Memory that runs out before the first callback is taken for the search's own and becomes a
      // status. After that, events may already have gone out, so the exception passes on.
      if (m_bStarted) throw;  // not the join's memory: the sink's own
      return ScanStatus::SCAN_TOO_LARGE;
    } catch (const span::Abandoned&) {
      // A search abandoned midway never got to return true from AfterStart, so the position comes
      // from m_next. It ends as a cancellation and not as an error.
      m_cancelledAfter = m_next;
    }
    if (m_cancelledAfter) m_matches.Events().OnCancelled(*m_cancelledAfter);
    return ScanStatus::SCAN_DONE;
  }

 private:
  std::span<const uint8_t> m_bytes;
  const SpanTargets& m_target;
  int m_nStoredBytes;
  const CancelPoll& m_cancel;
  EventBatch& m_matches;
  // Whether any callback has come yet; Run uses it to tell the two kinds of std::bad_alloc apart.
  bool m_bStarted = false;
  size_t m_next = 0;  // the first start whose spans are still to come
  // Empty unless the search was cut short; OnCancelled is called only when it holds a start.
  std::optional<size_t> m_cancelledAfter;
};

template <class Search>
ScanStatus RunSearch(std::span<const uint8_t> bytes, const SpanTargets& target, int storedBytes,
                     const CancelPoll& cancel, ScanEvents& events, Search&& search) {
  // Declared before found, which refers to it, so it is destroyed after it.
  EventBatch matches(events);
  SpanEvents found(bytes, target, storedBytes, cancel, matches);
  return found.Run([&] { search(found); });
}

SpanTarget NarrowTarget(const SpanTargets& target) {
  // Keeps the low 64 bits only, so it serves the families whose values fit them; WideCrcBruteForce
  // builds its own target. Without a fixed value the first field is true and the 0 is a filler.
  return {!target.fixed, target.bStoredBigEndian, static_cast<uint64_t>(target.fixed.value_or(0))};
}

// The range's whole words of step bytes as run(p, n, at) takes them: n a multiple of step, at the range position of
// p; a word that a chunk's end cuts is put together first. The bytes of a last partial word are left in tail, their
// number returned.
template <class Run>
size_t ForWholeWords(RangeChunks& chunks, size_t step, std::array<uint8_t, 8>& tail, Run&& run) {
  // Between chunks, held is the number of bytes waiting in tail and stays below step; step may be
  // at most 8, the size of tail.
  size_t held = 0;
  uint64_t at = 0;
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    size_t p = 0;
    if (held != 0) {
      p = std::min(step - held, chunk.size());
      std::memcpy(tail.data() + held, chunk.data(), p);
      held += p;
      // A chunk shorter than the missing part only adds to tail, and the word goes on into the
      // next chunk.
      if (held < step) continue;
      run(tail.data(), step, at);
      at += step;
      held = 0;
    }
    // With step 4 and chunks of 6 and 5 bytes, the first gives a word at 0 and holds 2 bytes. The
    // second completes the word at 4 with its first 2 bytes, and its last 3 are held and counted
    // in the result.
    const size_t whole = (chunk.size() - p) / step * step;
    if (whole != 0) run(chunk.data() + p, whole, at);
    at += whole;
    p += whole;
    held = chunk.size() - p;
    std::memcpy(tail.data(), chunk.data() + p, held);
  }
  return held;
}

// A plain pass over whole words: update(p, n) without targets, else step(p) a word at a time, each word's state
// compared by matches(t) with target t's.
template <class Update, class Step, class Matches>
void WordPass(RangeChunks& chunks, size_t step, size_t targets, ScanEvents& events, Update&& update, Step&& stepWord,
              Matches&& matches) {
  EventBatch batch(events);
  std::array<uint8_t, 8> tail{};
  // The count of left-over bytes is ignored: a last partial word takes no part in these passes.
  ForWholeWords(chunks, step, tail, [&](const uint8_t* p, size_t n, uint64_t at) {
    // With nothing to compare, whole runs go to the bulk update; targets need the state after
    // every word.
    if (targets == 0) {
      update(p, n);
      return;
    }
    for (size_t i = 0; i < n; i += step) {
      stepWord(p + i);
      // Targets are tried in ascending order from 0 after every word. FletcherPlainPass relies on
      // it, so keep the order.
      for (uint32_t t = 0; t < targets; ++t) {
        // The prefix ends on the word's last byte: with step 2, at 4 and i 2, that is position 7.
        if (matches(t)) batch.Add(matches.Event(t, at + i + step - 1));
      }
    }
  });
}

// matches(t) and the event of a prefix whose state is target t's.
template <class State, class Value>
struct StateTargets {
  // A reference to the pass's running register, so each test sees the current state without being
  // handed it.
  const State& state;
  // One entry per target, in the same order. An empty one compares unequal to every state, so such
  // a target never matches.
  std::vector<std::optional<State>> wanted;  // nothing: no state gives the target
  std::span<const Value> targets;
  bool operator()(uint32_t t) const { return state == wanted[t]; }
  MatchEvent Event(uint32_t t, uint64_t last) const { return WideMatch(0, last, targets[t], t); }
};

// A CRC's plain pass over its words, a byte at a time where it reads bytes.
template <class Register, class Crc, class Value>
Register CrcWordsPass(const Crc& crc, RangeChunks& chunks, std::span<const Value> targets, ScanEvents& events) {
  const WordOptions& words = crc.Parameters().words;
  Register reg = crc.Initial();
  StateTargets<Register, Value> matches{reg, {}, targets};
  // Each target is turned back into a register once, so the loop compares registers and need not
  // call Value after every word.
  for (const Value target : targets) matches.wanted.push_back(crc.PassRegisterOf(target));
  const auto step = static_cast<size_t>(words.bytes);
  WordPass(
      chunks, step, targets.size(), events,
      [&](const uint8_t* p, size_t n) { reg = UpdateCrcWords(crc, words, reg, p, n); },
      [&](const uint8_t* p) { reg = step == 1 ? crc.Step(reg, *p) : UpdateCrcWords(crc, words, reg, p, step); },
      matches);
  return crc.Value(reg);
}

}  // namespace

uint64_t CrcPlainPass(const ModelCrc& crc, RangeChunks& chunks, std::span<const uint64_t> targets, ScanEvents& events) {
  return CrcWordsPass<uint64_t>(crc, chunks, targets, events);
}

Wide WideCrcPlainPass(const WideCrc& crc, RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) {
  return CrcWordsPass<Wide>(crc, chunks, targets, events);
}

uint64_t ModSumPlainPass(const ModSum& sum, RangeChunks& chunks, std::span<const uint64_t> targets,
                         ScanEvents& events) {
  EventBatch matches(events);
  const auto step = static_cast<size_t>(sum.Parameters().elementBytes);
  uint64_t acc = 0;
  // Adds one element and reports the targets its prefix reaches; last is the position of the
  // element's final real byte. The value is worked out once and shared by all targets.
  auto take = [&](const uint8_t* p, uint64_t last) {
    acc = sum.Add(acc, sum.Element(p));
    if (targets.empty()) return;
    const uint64_t value = sum.Value(acc);
    for (uint32_t t = 0; t < targets.size(); ++t) {
      if (value == targets[t]) matches.Add({0, last, targets[t], t, 0, 0});
    }
  };
  std::array<uint8_t, 8> tail{};
  // The bytes covered by whole words so far, which is also where a partial last word begins.
  uint64_t end = 0;
  const size_t held = ForWholeWords(chunks, step, tail, [&](const uint8_t* p, size_t n, uint64_t at) {
    for (size_t i = 0; i < n; i += step) take(p + i, at + i + step - 1);
    end = at + n;
  });
  // Unlike WordPass, this pass counts a partial last word, filled up with zeros; tail may still
  // hold bytes of an earlier word, hence the memset. With 4-byte elements and 10 bytes, end is 8
  // and held 2, so two zeros are added and the prefix ends at 9, not at the padding.
  if (held != 0) {
    std::memset(tail.data() + held, 0, step - held);
    take(tail.data(), end + held - 1);
  }
  return sum.Value(acc);
}

uint64_t FletcherPlainPass(const Fletcher& fletcher, RangeChunks& chunks, std::span<const uint64_t> targets,
                           ScanEvents& events) {
  Fletcher::Sums sums = fletcher.Initial();
  uint64_t value = 0;
  // Plays the part of StateTargets but compares values, not states. The value is computed at t = 0
  // and reused for the word's other targets, which holds only because WordPass starts each word at
  // target 0.
  struct {
    const Fletcher& fletcher;
    const Fletcher::Sums& sums;
    uint64_t& value;
    std::span<const uint64_t> targets;
    bool operator()(uint32_t t) const {
      if (t == 0) value = fletcher.Value(sums);
      return value == targets[t];
    }
    MatchEvent Event(uint32_t t, uint64_t last) const { return {0, last, targets[t], t, 0, 0}; }
  } matches{fletcher, sums, value, targets};
  WordPass(
      chunks, static_cast<size_t>(fletcher.Parameters().words.bytes), targets.size(), events,
      [&](const uint8_t* p, size_t n) { sums = fletcher.Update(sums, p, n); },
      [&](const uint8_t* p) { sums = fletcher.Step(sums, p); }, matches);
  return fletcher.Value(sums);
}

uint64_t PolyHashPlainPass(const PolyHash& hash, RangeChunks& chunks, std::span<const uint64_t> targets,
                           ScanEvents& events) {
  uint64_t h = hash.Initial();
  StateTargets<uint64_t, uint64_t> matches{h, {}, targets};
  // HashOf may give nothing for a target; its slot is still filled, so wanted and targets keep the
  // same indices.
  for (const uint64_t target : targets) matches.wanted.push_back(hash.HashOf(target));
  WordPass(
      chunks, static_cast<size_t>(hash.Parameters().words.bytes), targets.size(), events,
      [&](const uint8_t* p, size_t n) { h = hash.Update(h, p, n); }, [&](const uint8_t* p) { h = hash.Step(h, p); },
      matches);
  return hash.Value(h);
}

ScanStatus CrcBruteForce(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTargets& target,
                         const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup) {
  const WordOptions& words = crc.Parameters().words;
  // The lambda may capture by reference because RunSearch finishes the search before it returns.
  // Bytes() sets how many bytes behind a match are read as its stored value.
  return RunSearch(bytes, target, crc.Parameters().Bytes(), cancel, events, [&](SpanVisitor& found) {
    if (words.bytes == 1) {
      FindCrcSpans(crc, bytes, NarrowTarget(target), setup, found);
    } else {
      FindCrcWordSpans(crc, words, bytes, NarrowTarget(target), setup, found);
    }
  });
}

ScanStatus WideCrcBruteForce(const WideCrc& crc, std::span<const uint8_t> bytes, const SpanTargets& target,
                             const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup) {
  // Built here and not by NarrowTarget, which would drop the bits of a fixed target above the low
  // 64.
  const WideSpanTarget wide{!target.fixed, target.bStoredBigEndian, target.fixed.value_or(0)};
  return RunSearch(bytes, target, crc.Parameters().Bytes(), cancel, events, [&](SpanVisitor& found) {
    FindWideCrcSpans(crc, crc.Parameters().words, bytes, wide, setup, found);
  });
}

ScanStatus ModSumBruteForce(const ModSum& sum, std::span<const uint8_t> bytes, const SpanTargets& target,
                            const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup) {
  // The stored width comes from the model's ValueBytes(), the same figure ModSumSpanFinder uses to
  // leave room for the value at the end of the data.
  return RunSearch(bytes, target, sum.ValueBytes(), cancel, events,
                   [&](SpanVisitor& found) { FindModSumSpans(sum, bytes, NarrowTarget(target), setup, found); });
}

ScanStatus FletcherBruteForce(const Fletcher& fletcher, std::span<const uint8_t> bytes, const SpanTargets& target,
                              const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup) {
  return RunSearch(bytes, target, fletcher.ValueBytes(), cancel, events,
                   [&](SpanVisitor& found) { FindFletcherSpans(fletcher, bytes, NarrowTarget(target), setup, found); });
}

ScanStatus PolyHashBruteForce(const PolyHash& hash, std::span<const uint8_t> bytes, const SpanTargets& target,
                              const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup) {
  // As in the other searches, the status tells only whether the search could run; a cancelled one
  // still returns SCAN_DONE and is known by its OnCancelled event.
  return RunSearch(bytes, target, hash.ValueBytes(), cancel, events,
                   [&](SpanVisitor& found) { FindPolyHashSpans(hash, bytes, NarrowTarget(target), setup, found); });
}

}  // namespace model
