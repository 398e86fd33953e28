// CRCs over words: plain passes and the span search against delsum's reading, bit by bit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/CrcBitwise.h"
#include "model/CrcWordSpanFinder.h"
#include "model/CrcWords.h"
#include "model/ModelCrc.h"

namespace {

using model::CrcParameters;
using model::WordOptions;

// Compares the word-wise CRC code with BitwiseCrcWords on random models and data from fixed seeds,
// so failures repeat. One test checks UpdateCrcWords over whole buffers. The other lists the
// matching spans by trying every start and whole-word end, then requires CrcWordSpanFinder to
// report the same list for each block shape and thread count.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Random models of a few widths (below a byte, a byte, between, 32 and past it) and every
// reflection pair, with odd polynomials.
std::vector<CrcParameters> RandomModels(uint32_t seed) {
  std::mt19937_64 random(seed);
  std::vector<CrcParameters> models;
  for (const int width : {3, 8, 13, 16, 32, 40, 64}) {
    for (int pair = 0; pair < 4; ++pair) {
      CrcParameters params;
      // Set before the values below, which are cut to this width by Mask().
      params.width = width;
      params.name = "random";
      params.poly = (random() & params.Mask()) | 1;
      params.init = random() & params.Mask();
      params.xorout = random() & params.Mask();
      // The two bits of pair run through the four reflection combinations: pair 2 is refin off,
      // refout on.
      params.refin = (pair & 1) != 0;
      params.refout = (pair & 2) != 0;
      models.push_back(params);
    }
  }
  return models;
}

std::vector<WordOptions> AllWords() {
  std::vector<WordOptions> all;
  for (const int bytes : {1, 2, 4, 8})
    for (const bool big : {false, true}) all.push_back({bytes, big, false, false});
  return all;
}

std::string Describe(const CrcParameters& p, const WordOptions& w) {
  return "width " + std::to_string(p.width) + " refin " + std::to_string(p.refin) + " refout " +
         std::to_string(p.refout) + " words " + std::to_string(w.bytes) + (w.bInBigEndian ? " big" : " little");
}

TEST(CrcWords, PlainPassesAgreeWithTheBitwiseReading) {
  // 5000 bytes cross the 4 KiB buffer of reversed words.
  const std::vector<uint8_t> bytes = RandomBytes(5000, 1);
  for (const CrcParameters& params : RandomModels(2)) {
    const model::ModelCrc crc(params);
    for (const WordOptions& words : AllWords()) {
      // Lengths 7 and 4099 end in a partial word for the wider sizes, and the reference ignores
      // it: 7 bytes hold one 4-byte word and no 8-byte word.
      for (const size_t n : {size_t{0}, size_t{7}, size_t{64}, size_t{4099}, size_t{5000}}) {
        EXPECT_EQ(crc.Value(model::UpdateCrcWords(crc, words, crc.Initial(), bytes.data(), n)),
                  BitwiseCrcWords(params, words.bytes, words.bInBigEndian, bytes.data(), n))
            << Describe(params, words) << " n " << n;
      }
    }
    // Bytes are the plain CRC, and so are the words whose bytes keep their order.
    EXPECT_EQ(BitwiseCrcWords(params, 1, false, bytes.data(), 64), BitwiseCrc(params, bytes.data(), 64));
    // A reflected model takes the lowest bit of the first byte first, which is where a
    // little-endian word reflected whole begins. Without reflection the top bit of the first byte
    // leads, as in a big-endian word.
    EXPECT_EQ(BitwiseCrcWords(params, 4, !params.refin, bytes.data(), 64), BitwiseCrc(params, bytes.data(), 64));
  }
}

using Spans = std::vector<std::pair<size_t, size_t>>;

// The routes differ in how the work is divided, which must not change the result. Some chunk sizes
// do not divide their block size, such as 3 in 5 or 5 in 16.
struct FinderRoute {
  const char* name;
  span::JoinShape shape;
  unsigned threads;
};
const FinderRoute kRoutes[] = {
    {"defaults", {}, 1},
    {"small blocks, 3 threads", {.partitionEntries = 4, .blockStarts = 5}, 3},
    {"chunks of 1", {.keyChunk = 1}, 1},
    {"chunks of 3 in blocks of 5, 2 threads", {.blockStarts = 5, .keyChunk = 3}, 2},
    {"chunks of 5 in blocks of 16, 8 threads", {.blockStarts = 16, .keyChunk = 5}, 8},
};

TEST(CrcWordSpanFinder, FixedAndStoredTargetsFindExactlyTheSpansOfTheBitwiseReading) {
  const std::vector<uint8_t> bytes = RandomBytes(48, 3);
  for (const CrcParameters& params : RandomModels(4)) {
    const model::ModelCrc crc(params);
    const int width = params.Bytes();
    for (const WordOptions& words : AllWords()) {
      for (const bool stored : {false, true}) {
        std::vector<uint8_t> data = bytes;
        // The target is the CRC of bytes 5 to 20. Their 16 bytes are a whole number of words at
        // every word size, so each combination has at least one match.
        const uint64_t value = BitwiseCrcWords(params, words.bytes, words.bInBigEndian, &data[5], 16);
        if (stored) {
          // Stores the CRC right behind its span, most significant byte first whatever the byte
          // order of the words. Even 8 bytes end at index 28, inside the 48.
          for (int i = 0; i < width; ++i) data[21 + i] = static_cast<uint8_t>(value >> 8 * (width - 1 - i));
        }
        Spans expected;
        for (size_t a = 0; a < data.size(); ++a) {
          // Ends advance by whole words: from start 5 with 4-byte words they are 8, 12, 16 and 20.
          for (size_t b = a + words.bytes - 1; b < data.size(); b += words.bytes) {
            // The stored value takes b + 1 to b + width and must fit in the data. Larger ends
            // cannot fit either, so the loop stops.
            if (stored && b + width >= data.size()) break;
            const uint64_t wanted = stored ? LoadWord(&data[b + 1], width, true) : value;
            if (BitwiseCrcWords(params, words.bytes, words.bInBigEndian, &data[a], b - a + 1) == wanted) {
              expected.push_back({a, b});
            }
          }
        }
        // Guards the reference itself: without the planted span, two empty lists could agree and
        // prove nothing.
        ASSERT_NE(std::find(expected.begin(), expected.end(), std::pair<size_t, size_t>{5, 20}), expected.end());
        const model::CrcWordTarget<uint64_t> target{stored, true, value};
        for (const FinderRoute& route : kRoutes) {
          Spans found;
          model::CrcWordSpanFinder<model::ModelCrc> finder(crc, words, data, target, route.shape, route.threads);
          // The callback appends without a lock, so it relies on Run not calling it from two
          // threads at once.
          finder.Run([&](size_t a, size_t b) { found.push_back({a, b}); }, [](size_t) { return false; });
          // Compares order too: spans must arrive by start and then by end, even with 8 threads.
          EXPECT_EQ(found, expected) << Describe(params, words) << (stored ? " stored" : " fixed") << ", "
                                     << route.name;
        }
      }
    }
  }
}

}  // namespace
