// Any CRC model's and a modular sum's plain pass and brute force, reported as match events.
#include "model/ModelScans.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "ByteOrder.h"
#include "EventBatch.h"
#include "model/ModelSpans.h"
#include "span/WorkerPool.h"

namespace model {

namespace {

// A search's spans as match events, its polls through cancel.
class SpanEvents final : public SpanVisitor {
 public:
  SpanEvents(std::span<const uint8_t> bytes, const SpanTargets& target, int storedBytes, const CancelPoll& cancel,
             EventBatch& matches)
      : m_bytes(bytes), m_target(target), m_nStoredBytes(storedBytes), m_cancel(cancel), m_matches(matches) {}

  void OnMatch(size_t a, size_t b) override {
    m_bStarted = true;
    if (m_target.fixed) {
      m_matches.Add({a, b, *m_target.fixed, 0, 0, 0});
    } else {
      m_matches.Add({a, b, LoadWord(&m_bytes[b + 1], m_nStoredBytes, m_target.bStoredBigEndian), kStoredTarget, 0, 0});
    }
  }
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
      if (m_bStarted) throw;  // not the join's memory: the sink's own
      return ScanStatus::SCAN_TOO_LARGE;
    } catch (const span::Abandoned&) {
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
  bool m_bStarted = false;
  size_t m_next = 0;  // the first start whose spans are still to come
  std::optional<size_t> m_cancelledAfter;
};

}  // namespace

uint64_t CrcPlainPass(const ModelCrc& crc, RangeChunks& chunks, std::span<const uint64_t> targets, ScanEvents& events) {
  EventBatch matches(events);
  std::vector<uint64_t> wanted;
  for (const uint64_t target : targets) wanted.push_back(crc.PassRegisterOf(target));
  uint64_t reg = crc.Initial();
  uint64_t at = 0;  // range position of the chunk
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    if (wanted.empty()) {
      reg = crc.Update(reg, chunk.data(), chunk.size());
    } else {
      for (size_t p = 0; p < chunk.size(); ++p) {
        reg = crc.Step(reg, chunk[p]);
        for (uint32_t t = 0; t < wanted.size(); ++t) {
          if (reg == wanted[t]) matches.Add({0, at + p, targets[t], t, 0, 0});
        }
      }
    }
    at += chunk.size();
  }
  return crc.Value(reg);
}

uint64_t ModSumPlainPass(const ModSum& sum, RangeChunks& chunks, std::span<const uint64_t> targets,
                         ScanEvents& events) {
  EventBatch matches(events);
  const size_t step = static_cast<size_t>(sum.Parameters().elementBytes);
  std::array<uint8_t, 8> element{};  // an element that the chunks' end cut, zeros past the range
  size_t held = 0;
  uint64_t acc = 0;
  uint64_t at = 0;  // range position of the next byte
  auto take = [&](const uint8_t* p) {
    acc = sum.Add(acc, sum.Element(p));
    at += step;
    const uint64_t value = sum.Value(acc);
    for (uint32_t t = 0; t < targets.size(); ++t) {
      if (value == targets[t]) matches.Add({0, at - 1, targets[t], t, 0, 0});
    }
  };
  for (std::span<const uint8_t> chunk = chunks.Next(); !chunk.empty(); chunk = chunks.Next()) {
    size_t p = 0;
    if (held != 0) {
      const size_t more = std::min(step - held, chunk.size());
      std::memcpy(element.data() + held, chunk.data(), more);
      held += more;
      p = more;
      if (held == step) {
        take(element.data());
        held = 0;
      }
    }
    for (; p + step <= chunk.size(); p += step) take(&chunk[p]);
    held = chunk.size() - p;
    std::memcpy(element.data(), chunk.data() + p, held);
  }
  if (held != 0) {
    std::memset(element.data() + held, 0, step - held);
    take(element.data());
  }
  return sum.Value(acc);
}

ScanStatus CrcBruteForce(const ModelCrc& crc, std::span<const uint8_t> bytes, const SpanTargets& target,
                         const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup) {
  EventBatch matches(events);
  SpanEvents found(bytes, target, crc.Parameters().Bytes(), cancel, matches);
  const SpanTarget kind{!target.fixed, target.bStoredBigEndian, target.fixed.value_or(0)};
  return found.Run([&] { FindCrcSpans(crc, bytes, kind, setup, found); });
}

ScanStatus ModSumBruteForce(const ModSum& sum, std::span<const uint8_t> bytes, const SpanTargets& target,
                            const CancelPoll& cancel, ScanEvents& events, const BruteForceSetup& setup) {
  EventBatch matches(events);
  SpanEvents found(bytes, target, sum.ValueBytes(), cancel, matches);
  const SpanTarget kind{!target.fixed, target.bStoredBigEndian, target.fixed.value_or(0)};
  return found.Run([&] { FindModSumSpans(sum, bytes, kind, setup, found); });
}

}  // namespace model
