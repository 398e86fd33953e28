// The message and value a sample gives for a checksum of a given size.
#include "reverse/Sample.h"

#include "ByteOrder.h"

namespace reverse {

std::optional<SampleView> ViewSample(const Sample& sample, int valueBytes) {
  const std::span<const uint8_t> bytes = sample.bytes;
  const size_t size = static_cast<size_t>(valueBytes);
  switch (sample.stored) {
    case Sample::Stored::kGiven: return SampleView{bytes, {}, sample.qwValue};
    case Sample::Stored::kAtEnd:
      if (bytes.size() < size) return std::nullopt;
      return SampleView{bytes.first(bytes.size() - size),
                        {},
                        LoadWord(bytes.data() + bytes.size() - size, valueBytes, sample.bBigEndian)};
    case Sample::Stored::kAtOffset:
      if (sample.qwOffset > bytes.size() || bytes.size() - sample.qwOffset < size) return std::nullopt;
      return SampleView{bytes.first(sample.qwOffset), bytes.subspan(sample.qwOffset + size),
                        LoadWord(bytes.data() + sample.qwOffset, valueBytes, sample.bBigEndian)};
  }
  return std::nullopt;
}

void JoinMessages(std::span<const SampleView> views, JoinedMessages& out) {
  out.joined.assign(views.size(), {});
  out.messages.clear();
  for (size_t i = 0; i < views.size(); ++i) {
    const SampleView& v = views[i];
    if (v.tail.empty()) {
      out.messages.push_back(v.head);
      continue;
    }
    out.joined[i].assign(v.head.begin(), v.head.end());
    out.joined[i].insert(out.joined[i].end(), v.tail.begin(), v.tail.end());
    out.messages.push_back(out.joined[i]);
  }
}

}  // namespace reverse
