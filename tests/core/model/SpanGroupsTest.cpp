// The groups of equal keys, expanded back into spans, against the span finders' enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/CrcCatalogue.h"
#include "model/ModelSpans.h"
#include "model/SpanGroups.h"
#include "model/SpanValues.h"

namespace {

using Spans = std::vector<std::pair<size_t, size_t>>;

class Collected final : public model::SpanVisitor {
 public:
  void OnMatch(size_t a, size_t b) override { spans.push_back({a, b}); }
  bool AfterStart(size_t) override { return false; }
  Spans spans;
};

// Every group's spans, with what the groups promise checked on the way: lists ascending, no position twice, a span
// in every group, groups in order of their first start, GroupMatches their number of spans.
class Expanded final : public model::SpanGroupVisitor {
 public:
  explicit Expanded(size_t n) : m_starts(n), m_ends(n) {}
  bool OnGroup(std::span<const uint32_t> starts, std::span<const uint32_t> ends) override {
    EXPECT_FALSE(starts.empty() || ends.empty());
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()) && std::is_sorted(ends.begin(), ends.end()));
    EXPECT_LE(starts.front(), ends.back());
    if (groups != 0) {
      EXPECT_GT(starts.front(), m_lastFirst);
    }
    m_lastFirst = starts.front();
    ++groups;
    for (const uint32_t a : starts) EXPECT_FALSE(std::exchange(m_starts[a], 1)) << "start " << a << " twice";
    for (const uint32_t b : ends) EXPECT_FALSE(std::exchange(m_ends[b], 1)) << "end " << b << " twice";
    const size_t before = spans.size();
    for (const uint32_t a : starts)
      for (const uint32_t b : ends)
        if (a <= b) spans.push_back({a, b});
    EXPECT_EQ(model::GroupMatches(starts, ends), spans.size() - before);
    return false;
  }
  Spans spans;
  size_t groups = 0;

 private:
  std::vector<char> m_starts, m_ends;
  uint32_t m_lastFirst = 0;
};

void StoreWord(uint8_t* p, int bytes, bool bigEndian, uint64_t value) {
  for (int i = 0; i < bytes; ++i, value >>= 8) p[bigEndian ? bytes - 1 - i : i] = static_cast<uint8_t>(value);
}

struct FamilyCase {
  std::string name;
  const model::CrcParameters* crc;  // or the modular sum
  model::ModSumParameters sum;
};

std::vector<FamilyCase> Families() {
  std::vector<FamilyCase> cases;
  // Counting (up to 16 bits) and radix (wider) keys; a width below 8; reflected and not.
  for (const char* name :
       {"CRC-5/USB", "CRC-8/SMBUS", "CRC-16/ARC", "CRC-16/XMODEM", "CRC-24/OPENPGP", "CRC-32", "CRC-64/XZ"}) {
    cases.push_back({name, model::FindCrcModel(name), {}});
  }
  // Chains of 1, 2, 4 and 8 bytes, a modulus, one's complement, 8 to 64 bits.
  cases.push_back({"modsum 8/1", nullptr, {8, 1}});
  cases.push_back({"modsum 16/2 big mod FFF1", nullptr, {16, 2, true, 0xFFF1}});
  cases.push_back({"modsum 16/2 ones' complement negated", nullptr, {16, 2, true, 0, true, 0, false, {}, true}});
  cases.push_back({"modsum 32/4", nullptr, {32, 4}});
  cases.push_back({"modsum 64/8 signed", nullptr, {64, 8, false, 0, false, 0, true}});
  return cases;
}

TEST(SpanGroups, ExpandToTheFindersSpans) {
  constexpr size_t kLength = 700;
  std::mt19937 random(11);
  std::vector<uint8_t> noise(kLength + 8);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  const std::vector<uint8_t> zeros(kLength + 8, 0);
  for (const FamilyCase& family : Families()) {
    std::optional<model::ModelCrc> crc;
    std::optional<model::ModSum> sum;
    model::GroupFamily groupFamily;
    if (family.crc != nullptr) {
      groupFamily.pCrc = &crc.emplace(*family.crc);
    } else {
      groupFamily.pSum = &sum.emplace(family.sum);
    }
    const size_t step = family.crc != nullptr ? 1 : static_cast<size_t>(family.sum.elementBytes);
    const int valueBytes = family.crc != nullptr ? family.crc->Bytes() : family.sum.accumulatorBits / 8;
    for (const bool zeroed : {false, true}) {
      for (const int place : {0, 1, 2}) {  // a fixed target, a value stored after its span little- or big-endian
        model::SpanTarget target;
        target.bStored = place != 0;
        target.bBigEndian = place == 2;
        std::vector<uint8_t> bytes = zeroed ? zeros : noise;
        // A span of whole elements that has the target, fixed or stored after it.
        const model::SpanRef planted{16, 16 + 32 * step - 1};
        const std::vector<model::SpanRef> refs{planted};
        const uint64_t value = static_cast<uint64_t>(crc ? model::CrcSpanValues(*crc, bytes, refs)[0]
                                                         : model::ModSumSpanValues(*sum, bytes, refs)[0]);
        if (target.bStored) {
          StoreWord(&bytes[planted.last + 1], valueBytes, target.bBigEndian, value);
        } else {
          target.qwCrc = value;
        }
        for (const unsigned threads : {1u, 3u}) {
          for (const model::GroupWindow window : {model::GroupWindow{}, model::GroupWindow{300, 200}}) {
            SCOPED_TRACE(testing::Message() << family.name << (zeroed ? ", zeros" : ", random") << ", target " << place
                                            << ", threads " << threads << ", window " << window.nStartsTo);
            const BruteForceSetup setup{threads, {}};
            Collected found;
            if (crc) {
              model::FindCrcSpans(*crc, bytes, target, setup, found);
            } else {
              model::FindModSumSpans(*sum, bytes, target, setup, found);
            }
            std::erase_if(found.spans,
                          [&](const auto& s) { return s.first > window.nStartsTo || s.second < window.nEndsFrom; });
            if (window.nStartsTo == SIZE_MAX) {
              ASSERT_NE(std::find(found.spans.begin(), found.spans.end(), std::pair{planted.first, planted.last}),
                        found.spans.end());
            }
            Expanded groups(bytes.size());
            ASSERT_EQ(model::GroupSpans(groupFamily, bytes, target, window, setup, groups),
                      model::GroupStatus::GROUP_DONE);
            std::sort(groups.spans.begin(), groups.spans.end());
            EXPECT_EQ(groups.spans, found.spans);
          }
        }
      }
    }
  }
}

// A visitor's true ends the grouping there, and an interrupt that answers true while keys are computed ends it
// before any group.
TEST(SpanGroups, StopsWhenAsked) {
  const model::ModelCrc crc(*model::FindCrcModel("CRC-8/SMBUS"));
  const std::vector<uint8_t> bytes(size_t{8} << 20, 0);
  model::SpanTarget target;  // every span of zeros has CRC 0: one group
  class First final : public model::SpanGroupVisitor {
   public:
    bool OnGroup(std::span<const uint32_t>, std::span<const uint32_t>) override { return ++groups != 0; }
    size_t groups = 0;
  } first;
  EXPECT_EQ(model::GroupSpans({&crc, nullptr}, bytes, target, {}, {2, {}}, first), model::GroupStatus::GROUP_STOPPED);
  EXPECT_EQ(first.groups, 1u);
  First none;
  EXPECT_EQ(model::GroupSpans({&crc, nullptr}, bytes, target, {}, {1, [](double) { return true; }}, none),
            model::GroupStatus::GROUP_STOPPED);
  EXPECT_EQ(none.groups, 0u);
}

}  // namespace
