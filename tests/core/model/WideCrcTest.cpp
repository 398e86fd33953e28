// CRCs up to 128 bits: CRC-82/DARC's check value, random models' plain passes, arithmetic and span
// search against the bitwise definition, and narrow models against ModelCrc.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/CrcBitwise.h"
#include "model/CrcWordSpanFinder.h"
#include "model/ModelCrc.h"
#include "model/WideCrc.h"

namespace {

using model::Wide;
using model::WideCrcParameters;

// Tests WideCrc against BitwiseCrc, the slow reference, and the word span finder against a
// brute-force list of spans. RandomModels supplies parameter sets from a fixed seed, and each test
// builds a WideCrc from them and compares values, registers or found spans. The catalogue test
// runs the nine digits through both implementations and checks the text parser as well. Widths of
// 64 bits and less are also compared with ModelCrc.
const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The same seed gives the same bytes, so the expected spans and values do not change between runs.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// A random model of each width and reflection pair, with an odd polynomial (the span search's condition).
std::vector<WideCrcParameters> RandomModels(std::initializer_list<int> widths, uint32_t seed) {
  std::mt19937_64 random(seed);
  const auto wide = [&] { return Wide{random()} << 64 | random(); };
  std::vector<WideCrcParameters> models;
  for (const int width : widths) {
    for (int pair = 0; pair < 4; ++pair) {
      WideCrcParameters params;
      params.width = width;
      params.name = "random";
      // The low bit is set after masking, so the constant term is 1 at every width; at width 1 the
      // poly is always 1.
      params.poly = (wide() & params.Mask()) | 1;
      params.init = wide() & params.Mask();
      params.xorout = wide() & params.Mask();
      // Bit 0 of pair is refin and bit 1 is refout: pair 2 gives refin false and refout true.
      params.refin = (pair & 1) != 0;
      params.refout = (pair & 2) != 0;
      models.push_back(params);
    }
  }
  return models;
}

// Random models share one name, so a failure is told apart by its width and reflections.
std::string Describe(const WideCrcParameters& p) {
  return "width " + std::to_string(p.width) + " refin " + std::to_string(p.refin) + " refout " +
         std::to_string(p.refout);
}

TEST(WideCrc, EveryWideCatalogueModelGivesItsCheckValue) {
  for (const WideCrcParameters& params : model::WideCrcCatalogue()) {
    EXPECT_GT(params.width, 64) << params.name;
    // The reference is checked by itself first, so a failure shows whether it or WideCrc is off.
    EXPECT_TRUE(BitwiseCrc(params, kCheck, sizeof kCheck) == params.check) << params.name << " (reference)";
    const model::WideCrc crc(params);
    EXPECT_TRUE(crc.Value(crc.Update(crc.Initial(), kCheck, sizeof kCheck)) == params.check) << params.name;
  }
  // The lower-case spelling must find the entry too.
  ASSERT_NE(model::FindWideCrcModel("crc-82/darc"), nullptr);
  model::WideCrcParameters parsed;
  // An empty optional means that the text was parsed; otherwise it holds a value and the test
  // stops before parsed is compared.
  ASSERT_EQ(
      model::ParseWideCrcParameters("crc width=82 poly=0x308c0111011401440411 init=0 refin=true refout=true "
                                    "xorout=0 check=0x9ea83f625023801fd612 name=\"CRC-82/DARC\" out_endian=little",
                                    parsed),
      std::nullopt);
  EXPECT_TRUE(parsed == *model::FindWideCrcModel("CRC-82/DARC"));
}

TEST(WideCrc, RandomModelsAgreeWithTheBitwiseReferenceAndNarrowOnesWithModelCrc) {
  const std::vector<uint8_t> bytes = RandomBytes(700, 1);
  for (const WideCrcParameters& params : RandomModels({1, 7, 8, 33, 64, 65, 82, 100, 127, 128}, 2)) {
    const model::WideCrc crc(params);
    // Length 0 reads no bytes, so the value then comes from init, xorout and the reflections
    // alone.
    for (const size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{77}, size_t{700}}) {
      EXPECT_TRUE(crc.Value(crc.Update(crc.Initial(), bytes.data(), n)) == BitwiseCrc(params, bytes.data(), n))
          << Describe(params) << " n " << n;
    }
    // Registers must be interchangeable between the two ways of advancing: 13 bytes by Update and
    // then 687 single steps have to end in the register of one Update over 700.
    Wide reg = crc.Update(crc.Initial(), bytes.data(), 13);
    for (size_t i = 13; i < bytes.size(); ++i) reg = crc.Step(reg, bytes[i]);
    EXPECT_TRUE(reg == crc.Update(crc.Initial(), bytes.data(), bytes.size())) << Describe(params);
    const Wide value = BitwiseCrc(params, bytes.data(), 100);
    // PassRegisterOf has to undo Value, output reflection and xorout included.
    EXPECT_TRUE(crc.Value(crc.PassRegisterOf(value)) == value) << Describe(params);
    if (params.width <= 64) {
      // The casts lose nothing, since RandomModels masks poly, init and xorout to at most 64 bits
      // here.
      const model::CrcParameters narrow{params.name,  params.width,  uint64_t(params.poly),   uint64_t(params.init),
                                        params.refin, params.refout, uint64_t(params.xorout), 0};
      const model::ModelCrc modelCrc(narrow);
      EXPECT_TRUE(Wide{modelCrc.Value(modelCrc.Update(modelCrc.Initial(), bytes.data(), 700))} ==
                  crc.Value(crc.Update(crc.Initial(), bytes.data(), 700)))
          << Describe(params);
    }
  }
}

TEST(WideCrc, ProductsAndRepeatedInverseStepsAgreeWithOneStepAtATime) {
  for (const WideCrcParameters& params : RandomModels({65, 82, 128}, 3)) {
    const model::WideCrc crc(params);
    const int w = params.width;
    // Exponents add under Mul. The pairs cover a sum of 0 (-128 and 128), sums past the width (150
    // + 190 = 340) and negative ones (-100 - 24 = -124). A negative power needs x to have an
    // inverse modulo the polynomial, which the odd poly ensures.
    for (const auto& [i, j] : {std::pair{0, 0}, std::pair{0, w - 1}, std::pair{w - 1, w - 1}, std::pair{-128, 128},
                               std::pair{-8, 3}, std::pair{150, 190}, std::pair{-100, -24}}) {
      EXPECT_TRUE(crc.Mul(crc.XPow(i), crc.XPow(j)) == crc.XPow(i + j)) << Describe(params) << " x^" << i << " x^" << j;
    }
    const Wide r = crc.ReflectedRegisterOf(params.init ^ params.xorout);
    Wide stepped = r;
    for (uint64_t k = 0; k <= 300; ++k) {
      // At iteration k, stepped has been through k single inverse steps. The jump by k is compared
      // for 0 to 8 and then at multiples of 37, up to 296.
      if (k % 37 == 0 || k < 9) {
        EXPECT_TRUE(crc.Unstep(r, k) == stepped) << Describe(params) << " k " << k;
      }
      stepped = crc.Unstep(stepped);
    }
    // One forward step over a zero must cancel one inverse step.
    EXPECT_TRUE(crc.ZeroStep(crc.Unstep(r, 1)) == r) << Describe(params);
  }
}

using Spans = std::vector<std::pair<size_t, size_t>>;

struct FinderRoute {
  const char* name;
  span::JoinShape shape;
  unsigned threads;
};
// Block sizes, chunk sizes and thread counts may change how the search is split but not what it
// finds. Fields left out of an initializer keep their defaults.
const FinderRoute kRoutes[] = {
    {"defaults", {}, 1},
    {"small blocks, 3 threads", {.partitionEntries = 4, .blockStarts = 5}, 3},
    {"chunks of 1", {.keyChunk = 1}, 1},
    {"chunks of 5 in blocks of 16, 8 threads", {.blockStarts = 16, .keyChunk = 5}, 8},
};

TEST(WideCrcSpans, FixedAndStoredTargetsFindExactlyTheSpansOfTheBitwiseReference) {
  // Narrow widths match often, so that the whole-key compare has work; wide ones only where the
  // target was taken from.
  const std::vector<uint8_t> bytes = RandomBytes(48, 4);
  for (const WideCrcParameters& params : RandomModels({5, 40, 65, 82, 128}, 5)) {
    const model::WideCrc crc(params);
    const int width = params.Bytes();
    for (const model::WordOptions words : {model::WordOptions{1, false, false, false},
                                           {2, false, false, false},
                                           {4, true, false, false},
                                           {8, false, false, false}}) {
      for (const bool stored : {false, true}) {
        // A fresh copy for each case, so that a value stored for one does not stay in the data of
        // the next.
        std::vector<uint8_t> data = bytes;
        // Covers bytes 3..18. Sixteen bytes are a whole number of words at each of the sizes 1, 2,
        // 4 and 8.
        const Wide value = BitwiseCrcWords(params, words.bytes, words.bInBigEndian, &data[3], 16);
        if (stored) {
          // Written lowest byte first from offset 19, just behind the span, so the span's own
          // bytes and its value stay as they were. The widest value, 16 bytes, ends at 34.
          for (int i = 0; i < width; ++i) data[19 + i] = static_cast<uint8_t>(value >> (8 * i));
        }
        Spans expected;
        for (size_t a = 0; a < data.size(); ++a) {
          // The end moves by whole words while the start takes every byte offset.
          for (size_t b = a + words.bytes - 1; b < data.size(); b += words.bytes) {
            // The value needs bytes b + 1 to b + width. With 48 bytes and a width of 11, b = 36
            // still fits (37..47) and 37 does not.
            if (stored && b + width >= data.size()) break;
            const Wide wanted = stored ? model::LoadRegister<Wide>(&data[b + 1], width, false) : value;
            if (BitwiseCrcWords(params, words.bytes, words.bInBigEndian, &data[a], b - a + 1) == wanted) {
              expected.push_back({a, b});
            }
          }
        }
        // Guards the reference itself: the span the value was taken from has to be in its list, or
        // an empty result could pass.
        ASSERT_NE(std::find(expected.begin(), expected.end(), std::pair<size_t, size_t>{3, 18}), expected.end());
        const model::CrcWordTarget<Wide> target{stored, false, value};
        for (const FinderRoute& route : kRoutes) {
          Spans found;
          model::CrcWordSpanFinder<model::WideCrc> finder(crc, words, data, target, route.shape, route.threads);
          finder.Run([&](size_t a, size_t b) { found.push_back({a, b}); }, [](size_t) { return false; });
          // Compares whole vectors, so the finder must also report by start and then by end,
          // without repeats.
          EXPECT_EQ(found, expected) << Describe(params) << " words " << words.bytes << (stored ? " stored" : " fixed")
                                     << ", " << route.name;
        }
      }
    }
  }
}

}  // namespace
