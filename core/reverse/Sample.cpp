// The message and value a sample gives for a checksum of a given size.
#include "reverse/Sample.h"

namespace reverse {
namespace {

SampleView StoredView(std::span<const uint8_t> head, std::span<const uint8_t> tail, const uint8_t* value,
                      int valueBytes, bool bigEndian) {
  const model::Wide v = model::LoadWide(value, valueBytes, bigEndian);
  return SampleView{head, tail, static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64)};
}

}  // namespace

// Gives nullopt when the sample cannot hold a value of valueBytes bytes; ReversePolyHash then
// drops that size for every sample.
std::optional<SampleView> ViewSample(const Sample& sample, int valueBytes) {
  const std::span<const uint8_t> bytes = sample.bytes;
  const size_t size = static_cast<size_t>(valueBytes);
  switch (sample.stored) {
    case Sample::Stored::kGiven:
      // A nonzero high half needs more than 8 bytes. Excess bits within the low half are not
      // checked here.
      if (sample.qwValueHigh != 0 && valueBytes <= 8) return std::nullopt;
      return SampleView{bytes, {}, sample.qwValue, sample.qwValueHigh};
    case Sample::Stored::kAtEnd:
      if (bytes.size() < size) return std::nullopt;
      return StoredView(bytes.first(bytes.size() - size), {}, bytes.data() + bytes.size() - size, valueBytes,
                        sample.bBigEndian);
    case Sample::Stored::kAtOffset:
      // The offset is compared first, so the unsigned subtraction cannot wrap.
      if (sample.qwOffset > bytes.size() || bytes.size() - sample.qwOffset < size) return std::nullopt;
      // The value's own bytes are left out of the message: with 10 bytes, offset 4 and size 2,
      // head is bytes 0-3 and tail 6-9.
      return StoredView(bytes.first(sample.qwOffset), bytes.subspan(sample.qwOffset + size),
                        bytes.data() + sample.qwOffset, valueBytes, sample.bBigEndian);
  }
  return std::nullopt;
}

// Messages without a tail still point into the sample's bytes, the others into out.joined, so both
// must outlive out.messages.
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
    // The span is taken only after both copies, since the insert may reallocate.
    out.messages.push_back(out.joined[i]);
  }
}

}  // namespace reverse
