// The strict reading of offsets and how START and END resolve against an input's length.
#include <gtest/gtest.h>

#include "Offsets.h"

namespace {

// Runs the offset reader and the range resolver through tables of inputs and expected results. The
// first test turns text into an OffsetText, a kind with a value; the second turns an optional
// start and end plus a size into a status, a first byte and a count. The second builds its
// OffsetText values by hand, so a parsing failure does not spread into it.
TEST(ParseOffset, ReadsFromTheStartFromTheEndAndLengths) {
  const struct {
    const char* text;
    bool allowLength;
    std::optional<OffsetText> expected;
  } cases[] = {
      {"0", false, OffsetText{OffsetText::Kind::FromStart, 0}},
      {"0x1F", false, OffsetText{OffsetText::Kind::FromStart, 0x1F}},
      {"-1", false, OffsetText{OffsetText::Kind::FromEnd, 1}},
      {"+10", true, OffsetText{OffsetText::Kind::Length, 0x10}},
      {"+10", false, std::nullopt},  // a length is an end's only
      {"-0", false, std::nullopt},   // names no byte
      {"+0", true, std::nullopt},
      {"", false, std::nullopt},
      {"-", false, std::nullopt},
      {"0x", false, std::nullopt},
      {" 1", false, std::nullopt},
      {"1h", false, std::nullopt},
      {"FFFFFFFFFFFFFFFF", false, OffsetText{OffsetText::Kind::FromStart, ~uint64_t{0}}},
      {"10000000000000000", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<OffsetText> got = ParseOffset(c.text, c.allowLength);
    // Both sides must agree on having a value before the fields are compared, since c.expected is
    // dereferenced whenever got holds one.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->kind, c.expected->kind) << c.text;
      EXPECT_EQ(got->value, c.expected->value) << c.text;
    }
  }
  // A minus sign alone is not enough: a hex digit has to follow it, and h is none.
  EXPECT_TRUE(IsNegativeOffsetText("-FF"));
  EXPECT_FALSE(IsNegativeOffsetText("-h"));
}

TEST(ResolveRange, NamesTheBytesOrSaysWhyNot) {
  using Kind = OffsetText::Kind;
  const auto from = [](uint64_t v) { return std::optional(OffsetText{Kind::FromStart, v}); };
  const auto back = [](uint64_t v) { return std::optional(OffsetText{Kind::FromEnd, v}); };
  const auto length = [](uint64_t v) { return std::optional(OffsetText{Kind::Length, v}); };
  const std::optional<OffsetText> none;
  // No size means the input's length is not known, which differs from a size of 0.
  const std::optional<uint64_t> stream;
  const struct {
    const char* name;
    std::optional<OffsetText> start, end;
    std::optional<uint64_t> size;
    bool pad;
    // END names the last byte, inclusive, so 1 to 3 counts 3 bytes. With 9 bytes, back(4) is 9 - 4
    // = 5 and back(1) is 8, a count of 8 - 5 + 1 = 4. A nullopt count leaves the end open. Offsets
    // 0 to the highest would be 2^64 bytes, more than uint64_t holds, so ~0 is expected there.
    ResolvedRange expected;
  } cases[] = {
      {"the whole file", none, none, 9, false, {RangeStatus::RANGE_OK, 0, std::nullopt}},
      {"the whole of an empty file", none, none, 0, false, {RangeStatus::RANGE_OK, 0, std::nullopt}},
      {"0 on an empty file is its whole", from(0), none, 0, false, {RangeStatus::RANGE_OK, 0, std::nullopt}},
      {"a start at the end asks for a byte", from(9), none, 9, false, {RangeStatus::RANGE_PAST_END, 0, {}}},
      {"both ends", from(1), from(3), 9, false, {RangeStatus::RANGE_OK, 1, 3}},
      {"a length", from(1), length(3), 9, false, {RangeStatus::RANGE_OK, 1, 3}},
      {"from the end", back(4), back(1), 9, false, {RangeStatus::RANGE_OK, 5, 4}},
      {"before the start", back(10), none, 9, false, {RangeStatus::RANGE_BEFORE_START, 0, {}}},
      {"an end before the start", from(0), back(10), 9, false, {RangeStatus::RANGE_BEFORE_START, 0, {}}},
      {"reversed", from(5), from(4), 9, false, {RangeStatus::RANGE_REVERSED, 0, {}}},
      {"past the end", from(0), from(9), 9, false, {RangeStatus::RANGE_PAST_END, 0, {}}},
      {"padded past the end", from(0), from(0xFF), 9, true, {RangeStatus::RANGE_OK, 0, 0x100}},
      {"a length that overflows", from(2), length(~uint64_t{0}), 9, true, {RangeStatus::RANGE_PAST_END, 0, {}}},
      {"a stream from an offset", from(4), none, stream, false, {RangeStatus::RANGE_OK, 4, std::nullopt}},
      {"a stream with an end", from(4), from(7), stream, false, {RangeStatus::RANGE_OK, 4, 4}},
      {"the top of the offsets", from(0), from(~uint64_t{0}), stream, true, {RangeStatus::RANGE_OK, 0, ~uint64_t{0}}},
  };
  for (const auto& c : cases) {
    const ResolvedRange got = ResolveRange(c.start, c.end, c.size, c.pad);
    EXPECT_EQ(got.status, c.expected.status) << c.name;
    // The first and count of a refused range are not compared; the zeros in those rows only fill
    // the struct.
    if (got.status != RangeStatus::RANGE_OK) continue;
    EXPECT_EQ(got.first, c.expected.first) << c.name;
    EXPECT_EQ(got.count, c.expected.count) << c.name;
  }
  // Only a distance from the end needs the size; a Length end counts from the start.
  EXPECT_TRUE(NeedsLength(back(1), none));
  EXPECT_TRUE(NeedsLength(none, back(1)));
  EXPECT_FALSE(NeedsLength(from(1), length(2)));
}

}  // namespace
