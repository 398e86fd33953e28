// Polynomial hashes: the named hashes, random parameters' plain passes and all three span searches against references.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/PolyHashReference.h"
#include "model/PolyHashSpanFinder.h"

namespace {

using model::PolyHashForm;
using model::PolyHashParameters;

// Single characters, not a string literal, so that sizeof gives the 9 bytes hashed without a
// terminating zero.
const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The standard fixes the generator's output, so a seed gives the same bytes on every platform and
// a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Every form, width (odd ones too) and word option, with odd factors and even ones of 1, 3 and
// width - 1 trailing zero bits, and 0.
std::vector<PolyHashParameters> RandomParameters(uint32_t seed) {
  std::mt19937_64 random(seed);
  std::vector<PolyHashParameters> sets;
  for (const int width : {8, 13, 16, 32, 64})
    for (const int bytes : {1, 2, 4, 8})
      for (int variant = 0; variant < 7; ++variant) {
        PolyHashParameters params;
        params.name = "random";
        params.width = width;
        const uint64_t mask = params.Mask();
        // Setting bit 0 before masking keeps the number odd and within the width. Shifting it left
        // by k then leaves exactly k trailing zero bits: for width 8 and 0xb5, the shifts by 1, 3
        // and 7 give 0x6a, 0xa8 and 0x80.
        const uint64_t odd = (random() | 1) & mask;
        const uint64_t factors[] = {odd, odd, odd, (odd << 1) & mask, (odd << 3) & mask, (odd << (width - 1)) & mask,
                                    0};
        params.factor = factors[variant];
        // The two xor forms come with an odd factor only; the even factors and 0 all go with
        // MultiplyAdd.
        params.form = variant == 1   ? PolyHashForm::MultiplyXor
                      : variant == 2 ? PolyHashForm::XorMultiply
                                     : PolyHashForm::MultiplyAdd;
        params.init = random() & mask;
        params.addout = random() & mask;
        // The two low bits of the variant switch the two word options, so variants 0 to 3 have all
        // four combinations and 4 to 6 repeat the first three.
        params.words = {bytes, (variant & 1) != 0, false, (variant & 2) != 0};
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a vector.
        EXPECT_EQ(model::CheckPolyHashParameters(params), std::nullopt);
        sets.push_back(params);
      }
  return sets;
}

// Every random set has the same name, so failures are told apart by this text.
std::string Describe(const PolyHashParameters& p) {
  return "width " + std::to_string(p.width) + " form " + std::to_string(static_cast<int>(p.form)) + " factor " +
         std::to_string(p.factor) + " words " + std::to_string(p.words.bytes) +
         (p.words.bInBigEndian ? " big" : " little") + (p.words.bSigned ? " signed" : "");
}

TEST(PolyHash, EveryNamedHashGivesItsCheckValue) {
  for (const PolyHashParameters& params : model::PolyHashCatalogue()) {
    EXPECT_EQ(model::CheckPolyHashParameters(params), std::nullopt) << params.name;
    // Checking the reference against the catalogue too tells a wrong entry, where both comparisons
    // fail, from a fault in PolyHash alone.
    EXPECT_EQ(ReferencePolyHash(params, kCheck, sizeof kCheck), params.check) << params.name << " (reference)";
    const model::PolyHash hash(params);
    EXPECT_EQ(hash.Value(hash.Update(hash.Initial(), kCheck, sizeof kCheck)), params.check) << params.name;
  }
  // Fatal, because the next line dereferences the pointer. An unknown name gives null.
  ASSERT_NE(model::FindPolyHashModel("fnv-1a/32"), nullptr);
  EXPECT_EQ(model::FindPolyHashModel("fnv-1a/32")->check, 0xbb86b11cu);
  EXPECT_EQ(model::FindPolyHashModel("FNV-0/32"), nullptr);
}

TEST(PolyHash, WrongParametersAreNamed) {
  PolyHashParameters params;
  // Each wrong value is put right before the next is set, so that every message has one cause.
  // 0x10000 needs 17 bits, one more than the width 16.
  params.width = 7;
  EXPECT_EQ(model::CheckPolyHashParameters(params), "width 7 is not from 8 to 64");
  params.width = 16;
  params.factor = 0x10000;
  EXPECT_EQ(model::CheckPolyHashParameters(params), "a parameter has more bits than width=16");
  params.factor = 3;
  params.words.bytes = 5;
  EXPECT_EQ(model::CheckPolyHashParameters(params), "a word has 1, 2, 4 or 8 bytes");
}

TEST(PolyHash, RandomParametersAgreeWithTheWordByWordReference) {
  const std::vector<uint8_t> bytes = RandomBytes(300, 1);
  for (const PolyHashParameters& params : RandomParameters(2)) {
    const model::PolyHash hash(params);
    // 0 leaves just the initial value and addout, 3 is shorter than a word of 4 or 8, and 37 ends
    // inside a word of 2, 4 or 8. The reference hashes whole words only, so Update has to leave
    // the rest out.
    for (const size_t n : {size_t{0}, size_t{3}, size_t{8}, size_t{37}, size_t{300}}) {
      EXPECT_EQ(hash.Value(hash.Update(hash.Initial(), bytes.data(), n)), ReferencePolyHash(params, bytes.data(), n))
          << Describe(params) << " n " << n;
    }
    // An Update over five words continued by single Steps must reach the same state as one Update
    // over everything. The split has to be a multiple of the word size, or the later words would
    // be cut at other places.
    const size_t split = 5 * static_cast<size_t>(params.words.bytes);
    uint64_t h = hash.Update(hash.Initial(), bytes.data(), split);
    for (size_t p = split; p + params.words.bytes <= bytes.size(); p += params.words.bytes) h = hash.Step(h, &bytes[p]);
    EXPECT_EQ(h, hash.Update(hash.Initial(), bytes.data(), bytes.size())) << Describe(params);
  }
}

TEST(PolyHash, InversesOfOddNumbersAreExact) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 1000; ++i) {
    // Only odd numbers have an inverse modulo 2^64. The unsigned product wraps, so 1 is the exact
    // answer: 3 times 0xaaaaaaaaaaaaaaab gives 1.
    const uint64_t x = random() | 1;
    EXPECT_EQ(x * model::InverseOdd(x), 1u) << x;
  }
}

using Spans = std::vector<std::pair<size_t, size_t>>;

template <class Search>
Spans FoundSpans(Search&& search) {
  // Spans are kept in the order reported, unsorted and with any repeats, so comparing them with
  // the reference's list also checks the order: by start, then by end.
  Spans found;
  search.Run([&](size_t a, size_t b) { found.push_back({a, b}); }, [](size_t) { return false; });
  return found;
}

struct FinderRoute {
  const char* name;
  span::JoinShape shape;
  unsigned threads;
};
// The block and chunk sizes are tiny so that even 56 bytes are divided many times. Neither the
// sizes nor the threads may change the spans found or their order.
const FinderRoute kRoutes[] = {
    {"defaults", {}, 1},
    {"small blocks, 3 threads", {.partitionEntries = 4, .blockStarts = 7}, 3},
    {"chunks of 1", {.keyChunk = 1}, 1},
    {"chunks of 5 in blocks of 16, 8 threads", {.blockStarts = 16, .keyChunk = 5}, 8},
};

TEST(PolyHashSpans, EverySearchFindsExactlyTheSpansOfTheReference) {
  // Zeros make hashes with an even factor repeat, so that the long spans of the window search match.
  std::vector<uint8_t> bytes = RandomBytes(56, 4);
  std::fill(bytes.begin() + 30, bytes.begin() + 50, 0);
  for (const PolyHashParameters& params : RandomParameters(5)) {
    const model::PolyHash hash(params);
    const int width = hash.ValueBytes();
    for (const bool stored : {false, true}) {
      for (const bool big : {false, true}) {
        std::vector<uint8_t> data = bytes;
        // 16 bytes are whole words for every word size, so the span from 3 to 18 is a match in
        // every case.
        const uint64_t value = ReferencePolyHash(params, &data[3], 16);
        if (stored) {
          // The value goes right behind the span, from byte 19 on, and so leaves the hashed bytes
          // alone. In two bytes 0x1234 is stored as 12 34 big-endian and 34 12 little-endian.
          for (int i = 0; i < width; ++i) data[19 + i] = static_cast<uint8_t>(value >> 8 * (big ? width - 1 - i : i));
        }
        Spans expected;
        for (size_t a = 0; a < data.size(); ++a) {
          // A span may start at any byte, aligned or not, but its length is a whole number of
          // words.
          for (size_t b = a + params.words.bytes - 1; b < data.size(); b += params.words.bytes) {
            // The stored value needs the bytes b + 1 to b + width. With 56 bytes and a width of 4
            // the last possible end is 51; every later end fails as well, so the loop stops.
            if (stored && b + width >= data.size()) break;
            const uint64_t wanted = stored ? LoadWord(&data[b + 1], width, big) : value;
            if (ReferencePolyHash(params, &data[a], b - a + 1) == wanted) expected.push_back({a, b});
          }
        }
        // Without this, an empty reference list could agree with a search that finds nothing.
        ASSERT_NE(std::find(expected.begin(), expected.end(), std::pair<size_t, size_t>{3, 18}), expected.end());
        model::SpanTarget target;
        target.bStored = stored;
        target.bBigEndian = big;
        target.qwCrc = value;
        const std::string what = Describe(params) + (stored ? " stored" : " fixed") + (big ? " big" : "");
        switch (hash.Search()) {
          case model::PolyHashSearch::Keys:
            // Only the key search takes a shape and a thread count, so only it runs over the
            // routes.
            for (const FinderRoute& route : kRoutes) {
              EXPECT_EQ(FoundSpans(model::PolyHashSpanFinder(hash, data, target, route.shape, route.threads)), expected)
                  << what << ", " << route.name;
            }
            break;
          case model::PolyHashSearch::Window:
            EXPECT_EQ(FoundSpans(model::PolyHashWindowSearch(hash, data, target)), expected) << what;
            break;
          case model::PolyHashSearch::Quadratic:
            EXPECT_EQ(FoundSpans(model::PolyHashQuadraticSearch(hash, data, target)), expected) << what;
            break;
        }
        // A fixed target has no byte order, so a second round would repeat the first.
        if (!stored) break;
      }
    }
  }
}

TEST(PolyHashSpans, SearchesFollowTheFormAndTheFactor) {
  PolyHashParameters params = *model::FindPolyHashModel("djb2");
  EXPECT_EQ(model::PolyHash(params).Search(), model::PolyHashSearch::Keys);
  // djb2's own factor 33 is odd and has an inverse modulo 2^32. 32 = 2^5 has none, but 32^7 = 2^35
  // is 0 modulo 2^32, so a word drops out of the hash once seven more follow it.
  params.factor = 32;
  EXPECT_EQ(model::PolyHash(params).Search(), model::PolyHashSearch::Window);
  // The factor is odd here as well, so it is the form, xor before multiply, that rules out the key
  // search.
  EXPECT_EQ(model::PolyHash(*model::FindPolyHashModel("FNV-1a/64")).Search(), model::PolyHashSearch::Quadratic);
}

}  // namespace
