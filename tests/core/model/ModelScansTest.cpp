// The families' plain passes as the run path drives them: over chunks of any size (a stream's, cut inside words),
// with a match for every prefix of whole words whose value is a target.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "model/CrcBitwise.h"
#include "model/CrcCatalogue.h"
#include "model/FletcherReference.h"
#include "model/ModSumReference.h"
#include "model/ModelScans.h"
#include "model/PolyHashReference.h"

namespace {

using model::Wide;

// The bytes in chunks of 1, 2, 3, ... bytes, each cut where a word may be.
class RaggedChunks final : public RangeChunks {
 public:
  explicit RaggedChunks(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  std::span<const uint8_t> Next() override {
    const size_t take = std::min(m_nSize++, m_bytes.size() - m_nNext);
    const std::span<const uint8_t> chunk(m_bytes.data() + m_nNext, take);
    m_nNext += take;
    return chunk;
  }
  void Restart(uint64_t position) override { m_nNext = static_cast<size_t>(position); }
  bool Failed() const override { return false; }

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_nNext = 0;
  size_t m_nSize = 1;
};

class Prefixes final : public ScanEvents {
 public:
  void OnMatches(std::span<const MatchEvent> matches) override {
    for (const MatchEvent& match : matches) last.push_back(match.qwLast);
  }
  void OnSums(const SumTotals&) override {}
  void OnNotice(ScanNotice) override {}
  void OnCancelled(uint64_t) override {}
  std::vector<uint64_t> last;
};

struct Family {
  const char* name;
  int wordBytes;
  std::function<Wide(const uint8_t*, size_t)> reference;  // the value of the first n bytes' whole words
  std::function<Wide(RangeChunks&, std::span<const Wide> targets, ScanEvents&)> pass;
};

std::vector<Family> Families() {
  model::CrcParameters crcWords = *model::FindCrcModel("CRC-32");
  crcWords.words = {4, true, false, false};
  model::WideCrcParameters wide = *model::FindWideCrcModel("CRC-82/DARC");
  wide.words = {2, false, false, false};
  model::FletcherParameters fletcher = *model::FindFletcherModel("Fletcher-64");
  fletcher.words.bSigned = true;
  model::PolyHashParameters poly = *model::FindPolyHashModel("djb2");
  poly.words = {8, true, false, false};
  const model::ModSumParameters sum{32, 8, false, 0, true};
  return {
      {"CRC-32 over big-endian words of 4", 4,
       [=](const uint8_t* p, size_t n) { return BitwiseCrcWords(crcWords, 4, true, p, n); },
       [=](RangeChunks& chunks, std::span<const Wide> wanted, ScanEvents& events) {
         const std::vector<uint64_t> targets(wanted.begin(), wanted.end());
         return Wide{model::CrcPlainPass(model::ModelCrc(crcWords), chunks, targets, events)};
       }},
      {"CRC-82 over words of 2", 2, [=](const uint8_t* p, size_t n) { return BitwiseCrcWords(wide, 2, false, p, n); },
       [=](RangeChunks& chunks, std::span<const Wide> targets, ScanEvents& events) {
         return model::WideCrcPlainPass(model::WideCrc(wide), chunks, targets, events);
       }},
      {"Fletcher-64, signed words", 4,
       [=](const uint8_t* p, size_t n) { return Wide{ReferenceFletcher(fletcher, p, n)}; },
       [=](RangeChunks& chunks, std::span<const Wide> wanted, ScanEvents& events) {
         const std::vector<uint64_t> targets(wanted.begin(), wanted.end());
         return Wide{model::FletcherPlainPass(model::Fletcher(fletcher), chunks, targets, events)};
       }},
      {"djb2 over big-endian words of 8", 8,
       [=](const uint8_t* p, size_t n) { return Wide{ReferencePolyHash(poly, p, n)}; },
       [=](RangeChunks& chunks, std::span<const Wide> wanted, ScanEvents& events) {
         const std::vector<uint64_t> targets(wanted.begin(), wanted.end());
         return Wide{model::PolyHashPlainPass(model::PolyHash(poly), chunks, targets, events)};
       }},
      {"modsum of elements of 8", 8, [=](const uint8_t* p, size_t n) { return Wide{ReferenceChecksum(sum, p, n)}; },
       [=](RangeChunks& chunks, std::span<const Wide> wanted, ScanEvents& events) {
         const std::vector<uint64_t> targets(wanted.begin(), wanted.end());
         return Wide{model::ModSumPlainPass(model::ModSum(sum), chunks, targets, events)};
       }},
  };
}

TEST(ModelScans, PlainPassesReadWholeWordsAcrossAnyChunksAndMatchTheirPrefixes) {
  std::mt19937 random(5);
  // Mostly zeros, so that the value of a prefix comes back at other prefixes too.
  // 600 bytes and room for a partial word after them.
  std::vector<uint8_t> bytes(608);
  for (size_t i = 0; i < bytes.size(); i += 37) bytes[i] = static_cast<uint8_t>(random());
  for (const Family& family : Families()) {
    const auto step = static_cast<size_t>(family.wordBytes);
    // A length of whole words (a modular sum reads zeros past a partial last element, the others leave it out).
    const size_t n = 600 / step * step;
    const Wide target = family.reference(bytes.data(), 24 * step);
    std::vector<uint64_t> expected;
    for (size_t k = step; k <= n; k += step) {
      if (family.reference(bytes.data(), k) == target) expected.push_back(k - 1);
    }
    const std::vector<uint8_t> range(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    RaggedChunks chunks(range);
    Prefixes prefixes;
    const Wide targets[] = {target};
    EXPECT_EQ(family.pass(chunks, targets, prefixes), family.reference(range.data(), n)) << family.name;
    EXPECT_EQ(prefixes.last, expected) << family.name;
    EXPECT_NE(std::find(expected.begin(), expected.end(), 24 * step - 1), expected.end());
    // Without targets, the whole words in runs; a last partial word is left out (zeros, for a modular sum).
    const std::vector<uint8_t> ragged(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n + step - 1));
    RaggedChunks again(ragged);
    Prefixes none;
    std::vector<uint8_t> padded = ragged;
    padded.resize(n + step, 0);
    const Wide whole = std::string(family.name).starts_with("modsum") ? family.reference(padded.data(), n + step)
                                                                      : family.reference(ragged.data(), n);
    EXPECT_EQ(family.pass(again, {}, none), whole) << family.name;
    EXPECT_TRUE(none.last.empty());
  }
}

}  // namespace
