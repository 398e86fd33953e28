// Any CRC model: the catalogue's check values, random models' plain passes and span search.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "CpuVariants.h"
#include "model/CrcBitwise.h"
#include "model/CrcCatalogue.h"
#include "model/ModelCrc.h"
#include "model/ModelSpanFinder.h"
#include "model/ModelSpans.h"
#include "span/WorkerPool.h"

namespace {

using model::CrcParameters;

// Single characters rather than a string literal, so that sizeof gives the nine digits without a
// terminating zero, which would change every CRC taken over them.
const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so a failing case has the same
  // bytes on every platform and in every run. Each byte is the low eight bits of one draw.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// A random model of each width and reflection pair, with an odd polynomial (the span search's condition).
std::vector<CrcParameters> RandomModels() {
  // A fixed seed: each test that calls this gets the same 256 models (64 widths by 4 reflection
  // pairs) in the same order.
  std::mt19937_64 random(15);
  std::vector<CrcParameters> models;
  for (int width = 1; width <= 64; ++width) {
    for (int pair = 0; pair < 4; ++pair) {
      CrcParameters params;
      // Set before the draws below, because Mask() depends on the width.
      params.width = width;
      params.name = "random";
      // The constant term is set after masking. It makes x invertible modulo the polynomial, which
      // the negative powers and the inverse steps tested below rely on. At width 1 it leaves x + 1
      // as the one possible polynomial.
      params.poly = (random() & params.Mask()) | 1;
      params.init = random() & params.Mask();
      params.xorout = random() & params.Mask();
      // Bit 0 of the pair is refin and bit 1 is refout, so pairs 1 and 2 are the mixed models that
      // reflect on one side only.
      params.refin = (pair & 1) != 0;
      params.refout = (pair & 2) != 0;
      models.push_back(params);
    }
  }
  return models;
}

TEST(ModelCrc, EveryCatalogueModelGivesItsCheckValue) {
  for (const CrcParameters& params : model::CrcCatalogue()) {
    // Checked first and on its own: if this line fails too, suspect the catalogue entry or the
    // reference; if only the one below fails, suspect ModelCrc.
    EXPECT_EQ(BitwiseCrc(params, kCheck, sizeof kCheck), params.check) << params.name << " (reference)";
    const model::ModelCrc crc(params);
    EXPECT_EQ(crc.Value(crc.Update(crc.Initial(), kCheck, sizeof kCheck)), params.check) << params.name;
  }
}

TEST(ModelCrc, NamesAndAliasesFindTheirModels) {
  std::map<std::string, std::string> seen;  // every name and alias, upper case, and whose it is
  auto upper = [](std::string_view text) {
    std::string s(text);
    // The cast to unsigned char is required: toupper is undefined for a negative char other than
    // EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const CrcParameters& params : model::CrcCatalogue()) {
    // Pointers are compared, not contents: the lookup has to return the very entry the loop refers
    // to, so the catalogue must keep one storage for all calls.
    EXPECT_EQ(model::FindCrcModel(params.name), &params) << params.name;
    // emplace leaves an existing key alone and returns false, so a name that repeats an earlier
    // name or an earlier entry's alias fails here. Keys are in upper case because lookups ignore
    // case, and two names that differ only in case would be one.
    EXPECT_TRUE(seen.emplace(upper(params.name), params.name).second) << params.name << " named twice";
    for (const std::string_view alias : model::CrcAliases(params.name)) {
      EXPECT_EQ(model::FindCrcModel(alias), &params) << alias;
      EXPECT_EQ(model::FindCrcModel(upper(alias)), &params) << alias;
      // When the key is already there, the iterator points to the earlier holder, whose model the
      // message can then name. An alias equal to its own model's name fails as well, since that
      // name went in just before.
      const auto [it, fresh] = seen.emplace(upper(alias), params.name);
      EXPECT_TRUE(fresh) << alias << " of " << params.name << " also names " << it->second;
    }
  }
  // The list type is written out because nested braces alone give the loop nothing to deduce a
  // type from. The spellings mix upper and lower case on purpose of the lookup's case rule.
  for (const auto& [alias, name] : std::initializer_list<std::pair<const char*, const char*>>{
           {"KERMIT", "CRC-16/KERMIT"},
           {"xmodem", "CRC-16/XMODEM"},
           {"MODBUS", "CRC-16/MODBUS"},
           {"X-25", "CRC-16/IBM-SDLC"},
           {"PKZIP", "CRC-32/ISO-HDLC"},
           {"JAMCRC", "CRC-32/JAMCRC"},
           {"CRC-32/XZ", "CRC-32/ISO-HDLC"},
           {"crc-32", "CRC-32/ISO-HDLC"},
           {"CRC-32C", "CRC-32/ISCSI"},
       }) {
    // ASSERT, not EXPECT: the next line dereferences the result.
    ASSERT_NE(model::FindCrcModel(alias), nullptr) << alias;
    EXPECT_EQ(model::FindCrcModel(alias)->name, name) << alias;
  }
  EXPECT_EQ(model::FindCrcModel("crc-64/xz")->check, 0x995dc9bbdf1939faULL);
  EXPECT_EQ(model::FindCrcModel("CRC-99/NONE"), nullptr);
  EXPECT_TRUE(model::CrcAliases("CRC-32/MPEG-2").empty());
  EXPECT_EQ(model::CrcAliases("CRC-16/MODBUS").size(), 1u);
}

TEST(ModelCrc, ParametersAreReadAndWrongOnesNamed) {
  // One object is used for all the parses, so values from an earlier text must not show through in
  // a later one.
  CrcParameters params;
  ASSERT_EQ(model::ParseCrcParameters("width=16 poly=0x1021 init=ffff refin=false refout=false xorout=0", params),
            std::nullopt);
  EXPECT_EQ(BitwiseCrc(params, kCheck, sizeof kCheck), 0x29b1u);
  // The polynomial stands before the width here, so whether it fits can be judged only once the
  // whole text is read. The previous parse left refout false and this text does not give it, so
  // the true expected below has to come from this text's refin.
  ASSERT_EQ(model::ParseCrcParameters("poly=04C11DB7 width=32 refin=true init=FFFFFFFF xorout=FFFFFFFF", params),
            std::nullopt);
  EXPECT_TRUE(params.refout);  // as refin when not given
  EXPECT_EQ(BitwiseCrc(params, kCheck, sizeof kCheck), 0xcbf43926u);
  // Whole messages are compared, so rewording one in the parser, or adding a parameter to its
  // list, means changing it here. In the third row, hexadecimal 107 needs nine bits and the width
  // is 8.
  const struct {
    const char* text;
    const char* message;
  } wrong[] = {
      {"width=0 poly=1", "width '0' is no number from 1 to 64"},
      {"width=65 poly=1", "width '65' is no number from 1 to 64"},
      {"width=8 poly=107", "a parameter has more bits than width=8"},
      {"width=8 poly=07 refin=yes", "refin 'yes' is neither true nor false"},
      {"width=8 poly=07 seed=1",
       "unknown parameter 'seed' (width, poly, init, refin, refout, xorout, check, residue, "
       "name, wordsize, in_endian, out_endian)"},
      {"width=8 poly=07 poly=07", "parameter 'poly' given twice"},
      {"width=8 init=0", "a model needs at least width= and poly="},
      {"width=8 poly=0g", "poly '0g' is no hexadecimal number"},
      {"CRC-32", "'CRC-32' is no parameter (write name=value)"},
  };
  for (const auto& c : wrong) EXPECT_EQ(model::ParseCrcParameters(c.text, params), c.message) << c.text;
}

class ModelCrcPlain : public testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override { ApplyCpuVariant(GetParam()); }
  // Runs after each test, also a failed one, so that a variant's setting does not carry over into
  // the tests that follow.
  void TearDown() override { cpu::DisableCpuFeatures(0); }
};

TEST_P(ModelCrcPlain, RandomModelsAgreeWithTheBitwiseReference) {
  // Past 255 bytes every model folds (x86 with PCLMULQDQ).
  const std::vector<uint8_t> bytes = RandomBytes(1500, 3);
  for (const CrcParameters& params : RandomModels()) {
    const model::ModelCrc crc(params);
    // The lengths cover empty input, both sides of eight bytes, an odd length in between, the
    // first length past 255 and a long one.
    for (const size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{77}, size_t{256}, size_t{1500}}) {
      EXPECT_EQ(crc.Value(crc.Update(crc.Initial(), bytes.data(), n)), BitwiseCrc(params, bytes.data(), n))
          << "width " << params.width << " refin " << params.refin << " refout " << params.refout << " n " << n;
    }
    // Split updates and the byte step give the same register.
    uint64_t reg = crc.Update(crc.Initial(), bytes.data(), 13);
    // The first 13 bytes go through Update and the other 1487 through Step. Registers are compared
    // rather than CRCs, so both routes must leave the same representation and can be mixed at any
    // byte.
    for (size_t i = 13; i < bytes.size(); ++i) reg = crc.Step(reg, bytes[i]);
    EXPECT_EQ(reg, crc.Update(crc.Initial(), bytes.data(), bytes.size()));
    // PassRegisterOf has to give a register whose Value is the CRC it was given.
    EXPECT_EQ(crc.Value(crc.PassRegisterOf(params.check)), params.check & params.Mask());
  }
}

INSTANTIATE_TEST_SUITE_P(Cpu, ModelCrcPlain, testing::ValuesIn(AllCpuVariants()), CpuVariantName);

TEST(ModelCrc, ProductsAndRepeatedInverseStepsAgreeWithOneStepAtATime) {
  for (const CrcParameters& params : RandomModels()) {
    const model::ModelCrc crc(params);
    const int w = params.width;
    // x^i * x^j = x^(i+j), whatever reduction either needed.
    for (const auto& [i, j] : {std::pair{0, 0}, std::pair{0, w - 1}, std::pair{w - 1, w - 1}, std::pair{-64, 64},
                               std::pair{-8, 3}, std::pair{70, 90}, std::pair{-40, -24}}) {
      EXPECT_EQ(crc.Mul(crc.XPow(i), crc.XPow(j)), crc.XPow(i + j)) << "width " << w << " x^" << i << " x^" << j;
    }
    // The start for both routes: a jump of k steps at once from r, and single steps kept in
    // stepped.
    const uint64_t r = crc.ReflectedRegisterOf(params.check);
    uint64_t stepped = r;
    for (uint64_t k = 0; k <= 300; ++k) {
      // Compares every k from 0 to 8, then the multiples of 37 up to 296, so jumps of many
      // different bit patterns are tried without comparing at all 301 values.
      if (k % 37 == 0 || k < 9) {
        EXPECT_EQ(crc.Unstep(r, k), stepped) << "width " << w << " k " << k;
      }
      // Must follow the comparison: at the top of each pass, stepped is r taken back exactly k
      // times.
      stepped = crc.Unstep(stepped);
    }
    // Ties the inverse to the forward step. The loop above compares two forms of Unstep with each
    // other, and they could agree while both were wrong.
    EXPECT_EQ(crc.ZeroStep(crc.Unstep(r, 1)), r) << "width " << w;
  }
}

using Spans = std::vector<std::pair<size_t, size_t>>;

Spans FoundSpans(const model::ModelCrc& crc, const std::vector<uint8_t>& bytes, const model::SpanTarget& target,
                 const span::JoinShape& shape = {}, unsigned threads = 1) {
  Spans found;
  model::ModelSpanFinder finder(crc, bytes, target, shape, threads);
  // Spans are appended without a lock and later compared in order, so on any number of threads the
  // finder has to report one at a time, by ascending start and then end. Both ends are inclusive.
  // The second callback never asks it to stop.
  finder.Run([&](size_t a, size_t b) { found.push_back({a, b}); }, [](size_t) { return false; });
  return found;
}

// The shapes and thread counts every search must give the same spans on: the defaults; small
// blocks and partitions; and key chunks of a few positions, across and inside blocks, so that
// each chunk starts from its own powers and takes the sums of the chunks and blocks before it.
struct FinderRoute {
  const char* name;
  span::JoinShape shape;
  unsigned threads;
};
// Fields not named keep the defaults of JoinShape. Chunk sizes 3, 4 and 5 do not divide their
// blocks of 5, 7 and 16, so chunk and block edges fall out of step.
const FinderRoute kRoutes[] = {
    {"defaults", {}, 1},
    {"small blocks, 3 threads", {.partitionEntries = 4, .blockStarts = 5}, 3},
    {"chunks of 1", {.keyChunk = 1}, 1},
    {"chunks of 3 in blocks of 5, 2 threads", {.blockStarts = 5, .keyChunk = 3}, 2},
    {"chunks of 4 in blocks of 7, 3 threads", {.partitionEntries = 4, .blockStarts = 7, .keyChunk = 4}, 3},
    {"chunks of 5 in blocks of 16, 8 threads", {.blockStarts = 16, .keyChunk = 5}, 8},
};

TEST(ModelSpanFinder, RandomModelsFindExactlyTheSpansOfTheBitwiseReference) {
  // Small widths match often, wide ones only where the target was taken from.
  const std::vector<uint8_t> bytes = RandomBytes(48, 5);
  for (const CrcParameters& params : RandomModels()) {
    const model::ModelCrc crc(params);
    model::SpanTarget target;
    // Taken from bytes 9 to 28, so every model, however wide, has at least the span {9, 28} to
    // find.
    target.qwCrc = BitwiseCrc(params, bytes.data() + 9, 20);
    // The reference tries all 1176 spans of the 48 bytes, in the order the finder must report
    // them.
    Spans expected;
    for (size_t a = 0; a < bytes.size(); ++a)
      for (size_t b = a; b < bytes.size(); ++b)
        if (BitwiseCrc(params, bytes.data() + a, b - a + 1) == target.qwCrc) expected.push_back({a, b});
    for (const FinderRoute& route : kRoutes) {
      EXPECT_EQ(FoundSpans(crc, bytes, target, route.shape, route.threads), expected)
          << route.name << ", width " << params.width << " pair " << params.refin << params.refout;
    }
  }
}

// Counting is enumeration without the spans: the same number, whole and stopped (at the first
// block edge from the middle on, counting the spans of the starts before it).
void ExpectCountOfFoundSpans(const model::ModelCrc& crc, const std::vector<uint8_t>& bytes,
                             const model::SpanTarget& target, const FinderRoute& route) {
  const Spans found = FoundSpans(crc, bytes, target, route.shape, route.threads);
  // Each run gets a finder of its own, so no count can lean on state left by another run.
  model::ModelSpanFinder whole(crc, bytes, target, route.shape, route.threads);
  const span::SpanCount all = whole.Count([](size_t) { return false; });
  EXPECT_EQ(all.matches, found.size());
  model::ModelSpanFinder part(crc, bytes, target, route.shape, route.threads);
  const size_t middle = bytes.size() / 2;
  // The callback is given the number of starts done and can end the count only at a block edge.
  // With blocks of 5 and a middle of 24, that is after 25 starts.
  const span::SpanCount some = part.Count([&](size_t starts) { return starts >= middle; });
  EXPECT_GE(some.starts, middle);
  // The stopped count must cover exactly the spans whose start lies below some.starts, whatever
  // their end.
  EXPECT_EQ(some.matches,
            std::count_if(found.begin(), found.end(), [&](const auto& s) { return s.first < some.starts; }));
}

TEST(ModelSpanFinder, CountsAreTheNumbersOfSpansFound) {
  // Zeros make a model's registers depend on the length alone: many spans of one length match.
  std::vector<uint8_t> bytes = RandomBytes(48, 7);
  std::fill(bytes.begin() + 10, bytes.begin() + 40, 0);
  for (const CrcParameters& params : RandomModels()) {
    const model::ModelCrc crc(params);
    model::SpanTarget fixed;
    // The CRC of three zero bytes. Every three-byte span inside the zeros at 10 to 39 has it,
    // which makes 28 matches with starts 10 to 37.
    fixed.qwCrc = BitwiseCrc(params, bytes.data() + 12, 3);
    model::SpanTarget stored;
    // No value is planted after a span here, so a wide model may have no match at all; the count
    // then has to be zero too.
    stored.bStored = true;
    for (const FinderRoute& route : kRoutes) {
      SCOPED_TRACE(testing::Message() << route.name << ", width " << params.width);
      ExpectCountOfFoundSpans(crc, bytes, fixed, route);
      ExpectCountOfFoundSpans(crc, bytes, stored, route);
    }
  }
}

TEST(ModelSpanFinder, StoredValuesAfterTheirSpanAreFoundInBothByteOrders) {
  for (const CrcParameters& params : RandomModels()) {
    const model::ModelCrc modelCrc(params);
    for (const bool big : {false, true}) {
      std::vector<uint8_t> bytes = RandomBytes(40, static_cast<uint32_t>(params.width));
      // The CRC of 5..20 written after it.
      const int n = params.Bytes();
      const uint64_t crc = BitwiseCrc(params, bytes.data() + 5, 16);
      // With two bytes and a CRC of 0x1234, big order writes 12 34 and little order 34 12.
      for (int i = 0; i < n; ++i) bytes[21 + i] = static_cast<uint8_t>(crc >> (8 * (big ? n - 1 - i : i)));
      Spans expected;
      // Written as a sum so that nothing unsigned is subtracted. The last end allowed is 39 - n,
      // whose stored value fills the final n bytes.
      for (size_t a = 0; a + n < bytes.size(); ++a)
        for (size_t b = a; b + n < bytes.size(); ++b)
          if (BitwiseCrc(params, bytes.data() + a, b - a + 1) == LoadWord(&bytes[b + 1], n, big)) {
            expected.push_back({a, b});
          }
      // Makes sure the planted span is among the expected ones; otherwise a finder that found
      // nothing could pass for wide models.
      ASSERT_NE(std::find(expected.begin(), expected.end(), std::pair<size_t, size_t>{5, 20}), expected.end());
      model::SpanTarget target;
      target.bStored = true;
      target.bBigEndian = big;
      for (const FinderRoute& route : kRoutes) {
        EXPECT_EQ(FoundSpans(modelCrc, bytes, target, route.shape, route.threads), expected)
            << route.name << ", width " << params.width << " big " << big;
      }
    }
  }
}

// The calls behind spanscan: a count that is the number of spans found, whole and stopped, and
// a search its interrupt ends while the join is built, having reported nothing.
class Collected final : public model::SpanVisitor {
 public:
  void OnMatch(size_t a, size_t b) override { spans.push_back({a, b}); }
  bool AfterStart(size_t a) override {
    // Counts the starts finished, so it equals the data's size after a full search and stays 0 if
    // no start was reached. Returning false lets the search go on.
    starts = a + 1;
    return false;
  }
  Spans spans;
  size_t starts = 0;
};

TEST(ModelSpans, CountsAndSearchesThroughTheirCalls) {
  const std::vector<uint8_t> bytes = RandomBytes(size_t{4} << 20, 9);
  const model::ModelCrc crc(*model::FindCrcModel("CRC-16/ARC"));
  model::SpanTarget target;
  target.qwCrc = BitwiseCrc(crc.Parameters(), bytes.data() + 100, 5);
  Collected all;
  model::FindCrcSpans(crc, bytes, target, BruteForceSetup{2, {}}, all);
  // The counts below are compared with these spans, which is only meaningful if the search went
  // through every start.
  ASSERT_EQ(all.starts, bytes.size());
  const SpanCount count = model::CountCrcSpans(crc, bytes, target, 2, [](size_t) { return false; });
  EXPECT_TRUE(count.bComplete);
  EXPECT_EQ(count.qwMatches, all.spans.size());
  const SpanCount half =
      model::CountCrcSpans(crc, bytes, target, 2, [&](size_t starts) { return starts >= bytes.size() / 2; });
  // A stopped count reports itself as incomplete, and nStarts tells which starts its matches
  // belong to.
  EXPECT_FALSE(half.bComplete);
  EXPECT_EQ(half.qwMatches,
            std::count_if(all.spans.begin(), all.spans.end(), [&](const auto& s) { return s.first < half.nStarts; }));
  // On one thread the keys of 4 MiB take longer than the interrupt's 20 ms: asked, it ends the search.
  Collected interrupted;
  // The interrupt always says to stop. The search ends by throwing out of the call, not by
  // returning early.
  EXPECT_THROW(model::FindCrcSpans(crc, bytes, target, BruteForceSetup{1, [](double) { return true; }}, interrupted),
               span::Abandoned);
  // AfterStart was never called, so the search ended before it had finished a single start.
  EXPECT_EQ(interrupted.starts, 0u);
}

}  // namespace
