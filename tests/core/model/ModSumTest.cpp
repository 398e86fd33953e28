// Modular sums: plain sums and span search against a straightforward reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "model/ModSumReference.h"
#include "model/ModSumSpanFinder.h"

namespace {

using model::ModSumParameters;

// Every width, element size, byte order, negation and modulus kind; each once more with signed
// elements, an initial value and stored values in the other byte order.
std::vector<ModSumParameters> ParameterSets() {
  std::vector<ModSumParameters> parameterSets;
  for (const int bits : {8, 16, 32, 64})
    for (const int element : {1, 2, 4, 8})
      for (const bool big : {false, true})
        for (const bool negate : {false, true})
          for (const uint64_t modulus : {uint64_t{0}, bits == 64 ? ~uint64_t{0} - 58 : (uint64_t{1} << bits) - 1}) {
            parameterSets.push_back({bits, element, big, modulus, negate});
            const uint64_t range = modulus != 0 ? modulus : bits == 64 ? 0 : uint64_t{1} << bits;
            const uint64_t init = range == 0 ? 0x5A5A5A5A5A5A5A5Aull : 0x5A5A5A5A5A5A5A5Aull % range;
            parameterSets.push_back({bits, element, big, modulus, negate, init, true, !big});
          }
  return parameterSets;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(ModSum, SumsAgreeWithTheReference) {
  const std::vector<uint8_t> bytes = RandomBytes(203, 1);
  for (const ModSumParameters& params : ParameterSets()) {
    const model::ModSum sum(params);
    for (const size_t n : {size_t{0}, size_t{8}, size_t{200}}) {
      EXPECT_EQ(sum.Value(sum.Sum(bytes.data(), n)), ReferenceChecksum(params, bytes.data(), n))
          << params.accumulatorBits << "/" << params.elementBytes << " mod " << params.modulus << " signed "
          << params.bSigned << " n " << n;
    }
  }
}

using Spans = std::vector<std::pair<size_t, size_t>>;

TEST(ModSum, SpansOfATargetOrAStoredValueAreThoseOfTheReference) {
  // Zeros make sums repeat, so many spans match.
  std::vector<uint8_t> bytes = RandomBytes(48, 2);
  std::fill(bytes.begin() + 30, bytes.begin() + 38, 0);
  span::JoinShape small;
  small.partitionEntries = 4;
  small.blockStarts = 7;
  for (const ModSumParameters& params : ParameterSets()) {
    const model::ModSum sum(params);
    const size_t width = static_cast<size_t>(params.accumulatorBits / 8);
    for (const bool stored : {false, true}) {
      std::vector<uint8_t> data = bytes;
      const uint64_t checksum = ReferenceChecksum(params, data.data() + 3, 16);
      if (stored) {
        for (size_t i = 0; i < width; ++i)
          data[19 + i] = static_cast<uint8_t>(
              checksum >> 8 * (params.storedBigEndian.value_or(params.bBigEndian) ? width - 1 - i : i));
      }
      Spans expected;
      for (size_t a = 0; a < data.size(); ++a) {
        for (size_t b = a + params.elementBytes - 1; b < data.size(); b += params.elementBytes) {
          if (stored && b + width >= data.size()) break;
          const uint64_t wanted = stored ? sum.Stored(&data[b + 1]) : checksum;
          if (ReferenceChecksum(params, data.data() + a, b - a + 1) == wanted) expected.push_back({a, b});
        }
      }
      ASSERT_NE(std::find(expected.begin(), expected.end(), std::pair<size_t, size_t>{3, 18}), expected.end());
      // Small blocks and partitions on 3 threads, so that every block and thread route runs; key
      // chunks of a few positions (rounded up to whole elements), so that the prefix sums of
      // every chain are carried from chunk to chunk.
      for (const auto& [shape, threads] :
           {std::pair{span::JoinShape{}, 1u}, std::pair{small, 3u}, std::pair{span::JoinShape{.keyChunk = 1}, 1u},
            std::pair{span::JoinShape{.blockStarts = 7, .keyChunk = 3}, 2u},
            std::pair{span::JoinShape{.partitionEntries = 4, .keyChunk = 5}, 3u},
            std::pair{span::JoinShape{.blockStarts = 16, .keyChunk = 9}, 8u}}) {
        SCOPED_TRACE(testing::Message() << params.accumulatorBits << "/" << params.elementBytes << " mod "
                                        << params.modulus << " negate " << params.bNegate << " signed "
                                        << params.bSigned << " stored " << stored << ", blocks of " << shape.blockStarts
                                        << ", key chunks of " << shape.keyChunk << ", " << threads << " threads");
        const std::optional<uint64_t> target = stored ? std::nullopt : std::optional<uint64_t>(checksum);
        Spans found;
        model::ModSumSpanFinder finder(sum, data, target, shape, threads);
        finder.Run([&](size_t a, size_t b) { found.push_back({a, b}); }, [](size_t) { return false; });
        EXPECT_EQ(found, expected);
        // The count is the number of spans, whole and stopped at the first block edge from the middle on.
        model::ModSumSpanFinder counter(sum, data, target, shape, threads);
        EXPECT_EQ(counter.Count([](size_t) { return false; }).matches, expected.size());
        model::ModSumSpanFinder part(sum, data, target, shape, threads);
        const span::SpanCount some = part.Count([&](size_t starts) { return starts >= data.size() / 2; });
        EXPECT_GE(some.starts, data.size() / 2);
        EXPECT_EQ(some.matches, std::count_if(expected.begin(), expected.end(),
                                              [&](const auto& s) { return s.first < some.starts; }));
      }
    }
  }
}

}  // namespace
