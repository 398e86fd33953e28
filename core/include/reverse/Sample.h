// A sample for recovering a checksum's parameters: a file's bytes and where its checksum is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/CrcParameters.h"

namespace reverse {

struct Sample {
  enum class Stored {
    kGiven,     // qwValue (and qwValueHigh) is the checksum of all the bytes
    kAtEnd,     // the bytes end with the checksum, and it covers the bytes before it
    kAtOffset,  // the checksum is at qwOffset and covers every other byte (those before and after it)
  };
  std::span<const uint8_t> bytes;
  Stored stored = Stored::kGiven;
  uint64_t qwValue = 0;
  uint64_t qwOffset = 0;
  bool bBigEndian = false;   // a stored value's byte order
  uint64_t qwValueHigh = 0;  // the given value's bits past 64 (CRCs of 65 to 128 bits)
};

// What a sample says about a checksum whose value takes valueBytes (1 to 16) bytes: the message
// (head then tail) and the value. Nothing when a stored value does not fit in the bytes, or when a
// given value has bits past 64 and valueBytes is at most 8 (no checksum of that size gives it).
struct SampleView {
  std::span<const uint8_t> head, tail;
  uint64_t qwValue;
  uint64_t qwValueHigh = 0;  // the value's bits past 64
  size_t Size() const { return head.size() + tail.size(); }
  model::Wide Value() const { return model::Wide{qwValueHigh} << 64 | qwValue; }
};
std::optional<SampleView> ViewSample(const Sample& sample, int valueBytes);

// The views' messages whole: a view's head where it has no tail, else head and tail joined into joined (which the
// messages then point into, and which must outlive them).
struct JoinedMessages {
  std::vector<std::vector<uint8_t>> joined;
  std::vector<std::span<const uint8_t>> messages;
};
void JoinMessages(std::span<const SampleView> views, JoinedMessages& out);

// What one more sample could settle, when the samples leave the answer open.
enum NextSample : uint32_t {
  kNoSampleHelps = 0,
  kSameLength = 1u << 0,  // a sample as long as one given
  kNewLength = 1u << 1,   // a sample of a length not given yet
};

}  // namespace reverse
