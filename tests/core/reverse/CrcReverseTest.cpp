// CRC parameters recovered from samples: every catalogue model and random ones of every width,
// samples of one length and of several, stored values, and what the samples leave open.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "SampleFiles.h"
#include "model/CrcBitwise.h"
#include "model/CrcCatalogue.h"
#include "model/WideCrc.h"
#include "reverse/CrcReverse.h"

namespace {

using model::CrcParameters;
using model::Wide;
using reverse::BasicCrcCandidate;
using reverse::CrcCandidate;
using reverse::CrcReverseResult;
using reverse::Sample;

// Makes samples with the checksum of a known model, runs ReverseCrc on them and checks the answer
// in two ways. ExpectAllFit recomputes every sample from every candidate, and FindTrue looks for
// the known model among them. Init and xorout may be settled only up to some free directions, so
// FindTrue compares them through Spans instead of by equality. The helpers are templates over the
// register type, since results keep 64-bit and wide candidates in separate lists.
template <class Value>
using Params = model::BasicCrcParameters<Value>;

// Random files of the given lengths, each with its checksum as a given value.
template <class Value>
Files MakeSamples(const Params<Value>& params, const std::vector<size_t>& lengths, uint32_t seed) {
  // The checksums come from the bitwise definition, so the samples do not depend on the
  // table-driven classes.
  return MakeSampleFiles(
      lengths, seed, [&](const std::vector<uint8_t>& file) { return BitwiseCrc(params, file.data(), file.size()); });
}

// The unnamed second argument only selects the overload: callers pass Value{} to get the list for
// their register type.
const std::vector<CrcCandidate>& CandidatesOf(const CrcReverseResult& r, uint64_t) { return r.candidates; }
const std::vector<reverse::WideCrcCandidate>& CandidatesOf(const CrcReverseResult& r, Wide) { return r.wideCandidates; }

std::string Hex(Wide v) {
  std::string text;
  // The loop body runs at least once, so 0 gives "0". For 0x1f, f goes in first and 1 is put in
  // front of it.
  do {
    text.insert(text.begin(), "0123456789abcdef"[static_cast<unsigned>(v & 15)]);
    v >>= 4;
  } while (v != 0);
  return text;
}

template <class Value>
std::string Text(const Params<Value>& p) {
  return "width=" + std::to_string(p.width) + " poly=" + Hex(p.poly) + " init=" + Hex(p.init) +
         " refin=" + std::to_string(p.refin) + " refout=" + std::to_string(p.refout) + " xorout=" + Hex(p.xorout);
}

// Leaves init and xorout out, since several pairs of them can give the same checksums for the
// samples; Spans judges those.
template <class Value>
bool SameCrc(const Params<Value>& a, const Params<Value>& b) {
  return a.width == b.width && a.poly == b.poly && a.refin == b.refin && a.refout == b.refout;
}

// Whether init and xorout of want are the candidate's plus a sum of its free directions.
template <class Value>
bool Spans(const BasicCrcCandidate<Value>& c, Value init, Value xorout) {
  // Copies the directions, because the elimination below changes them.
  std::vector<std::pair<Value, Value>> rows;
  for (const auto& d : c.freeDirections) rows.push_back({d.init, d.xorout});
  // In GF(2), xor is both sum and difference. The question is whether the pair (di, dx) is an xor
  // of some of the rows.
  Value di = init ^ c.params.init, dx = xorout ^ c.params.xorout;
  // Elimination on init's bits (the directions are independent there).
  for (size_t k = 0; k < rows.size(); ++k) {
    // Isolates the lowest set bit of the row's init: 6 (110) gives 2 (010).
    const Value pivot = rows[k].first & (0 - rows[k].first);
    // Clears the pivot bit from later rows, so that a bit removed from di is not brought back.
    // With rows (6, 1) and (2, 3) as init and xorout, pivot 2 turns the second row into (4, 2).
    for (size_t j = k + 1; j < rows.size(); ++j)
      if (rows[j].first & pivot) rows[j].first ^= rows[k].first, rows[j].second ^= rows[k].second;
    // The same xor goes to both halves, which keeps init and xorout paired. For di 4 and dx 2 in
    // that example, the first row is skipped and the second brings both to 0.
    if (di & pivot) di ^= rows[k].first, dx ^= rows[k].second;
  }
  // A remainder in dx alone means that init can be reached, but not together with this xorout.
  return di == 0 && dx == 0;
}

// Every candidate gives every sample's checksum, with its free directions too (checked bit by bit).
template <class Value>
void ExpectAllFitOf(const std::vector<BasicCrcCandidate<Value>>& candidates, const Files& files) {
  for (const BasicCrcCandidate<Value>& c : candidates) {
    // The candidate itself and one variant for each direction. Sums of directions need no run of
    // their own: a checksum is affine in init and xorout over GF(2), so they fit if each direction
    // does.
    std::vector<Params<Value>> variants{c.params};
    for (const auto& d : c.freeDirections) {
      Params<Value> v = c.params;
      v.init ^= d.init;
      v.xorout ^= d.xorout;
      variants.push_back(v);
    }
    for (const Params<Value>& v : variants) {
      for (size_t i = 0; i < files.samples.size(); ++i) {
        const Sample& sample = files.samples[i];
        // Joins the two 64-bit halves, so narrow and wide candidates are compared in one type. A
        // narrow checksum has to match with a high half of 0.
        const Wide value = Wide{sample.qwValueHigh} << 64 | sample.qwValue;
        // A failed ASSERT leaves just this function; the calling test goes on.
        ASSERT_TRUE(BitwiseCrc(v, files.bytes[i].data(), files.bytes[i].size()) == value) << Text(v);
      }
    }
  }
}

// Empty lists pass, so a test that expects an answer also has to look for the model with FindTrue.
void ExpectAllFit(const CrcReverseResult& result, const Files& files) {
  ExpectAllFitOf(result.candidates, files);
  ExpectAllFitOf(result.wideCandidates, files);
}

// Returns a pointer into result, which must outlive it, or null if no candidate matches.
template <class Value>
const BasicCrcCandidate<Value>* FindTrue(const CrcReverseResult& result, const Params<Value>& want) {
  for (const BasicCrcCandidate<Value>& c : CandidatesOf(result, Value{}))
    if (SameCrc(c.params, want) && Spans(c, want.init, want.xorout)) return &c;
  return nullptr;
}

// How the samples' lengths are laid out, and what a run over them must show.
struct Layout {
  const char* name;
  std::vector<size_t> lengths;
  bool bFound;       // the true model is among the candidates
  bool bDetermined;  // init and xorout fixed but for the poly's inherent directions
};

// Two samples of one length have the same init and xorout terms, which cancel in the xor of their
// values and leave a condition on the poly. Lengths 40 and 57 give two equations that init and
// xorout can take up, so the poly stays open. A third length gives the equation to spare, and two
// pairs of lengths give enough as well.
const Layout kLayouts[] = {
    {"two of one length", {40, 40}, true, false},          {"three of one length", {40, 40, 40}, true, false},
    {"four of one length", {33, 33, 33, 33}, true, false}, {"two lengths", {40, 57}, false, false},
    {"three lengths", {17, 40, 73}, true, true},           {"four lengths", {17, 40, 73, 101}, true, true},
    {"two lengths twice", {24, 61, 24, 61}, true, true},
};

template <class Value>
void ExpectRecoveredFromEachLayout(const Params<Value>& model) {
  for (const Layout& layout : kLayouts) {
    // Seeding from the check value gives most models files of their own and still repeats exactly.
    // The cast keeps the low 32 bits.
    const Files files = MakeSamples(model, layout.lengths, static_cast<uint32_t>(model.check));
    reverse::CrcReverseOptions options;
    options.width = model.width;
    // CRC-82/DARC's poly has nine factors (six of degree 12): from three lengths, over 256 divisors fit.
    options.maxPolys = 1 << 20;
    const CrcReverseResult result = reverse::ReverseCrc(files.samples, options);
    // A list cut short could lack the true model for that reason alone, which would make the
    // checks below meaningless.
    EXPECT_FALSE(result.bTruncated);
    ExpectAllFit(result, files);
    const BasicCrcCandidate<Value>* found = FindTrue(result, model);
    // Works both ways: for the layout of two lengths the model must not be listed. A failure skips
    // the model's remaining layouts.
    ASSERT_EQ(found != nullptr, layout.bFound) << model.name << ", " << layout.name;
    // Without a candidate the poly has to be reported as free, and the checks below, which use
    // found, are skipped.
    if (!found) {
      EXPECT_TRUE(result.bPolyFree) << model.name << ", " << layout.name;
      continue;
    }
    // Catalogue matches are pointers compared by address, so model must be the catalogue's own
    // entry, passed by reference all the way.
    EXPECT_NE(std::find(found->catalogue.begin(), found->catalogue.end(), &model), found->catalogue.end())
        << model.name << ", " << layout.name;
    if (layout.bDetermined) {
      // No more directions may be left than those that belong to the poly itself.
      EXPECT_EQ(static_cast<int>(found->freeDirections.size()), found->nInherent) << model.name << ", " << layout.name;
    } else {
      // One length fixes only a combination of init and xorout, so the advice must include a new
      // length. The mask lets other flags be set too.
      EXPECT_NE(result.nextSample & reverse::kNewLength, 0u) << model.name << ", " << layout.name;
    }
  }
}

TEST(CrcReverse, EveryCatalogueModelIsRecovered) {
  // Bound by reference: a copy would have another address and fail the catalogue comparison.
  for (const CrcParameters& model : model::CrcCatalogue()) ExpectRecoveredFromEachLayout(model);
  for (const model::WideCrcParameters& model : model::WideCrcCatalogue()) ExpectRecoveredFromEachLayout(model);
}

template <class Value>
Value RandomValue(std::mt19937_64& random) {
  // A 128-bit value takes two draws. The branch is chosen at compile time, so the shift by 64 is
  // never compiled for a 64-bit type.
  if constexpr (sizeof(Value) > 8) return Wide{random()} << 64 | random();
  return random();
}

// A random model of that width; a third of them with x dividing P as well.
template <class Value>
Params<Value> RandomModel(int width, std::mt19937_64& random) {
  Params<Value> params;
  params.width = width;
  const Value mask = params.Mask();
  params.poly = RandomValue<Value>(random) & mask;
  // At widths divisible by 3 the low bit stays as drawn, so x may divide the polynomial there; at
  // other widths it cannot.
  if (width % 3 != 0) params.poly |= 1;
  params.init = RandomValue<Value>(random) & mask;
  params.xorout = RandomValue<Value>(random) & mask;
  params.refin = (random() & 1) != 0;
  params.refout = (random() & 1) != 0;
  return params;
}

template <class Value>
void ExpectRandomModelRecovered(int width, std::mt19937_64& random) {
  const Params<Value> params = RandomModel<Value>(width, random);
  // Five different lengths, more than init, xorout and the poly need, with the width as the seed.
  const Files files = MakeSamples(params, {19, 44, 70, 96, 121}, static_cast<uint32_t>(width));
  reverse::CrcReverseOptions options;
  options.width = width;
  const CrcReverseResult result = reverse::ReverseCrc(files.samples, options);
  ExpectAllFit(result, files);
  const BasicCrcCandidate<Value>* found = FindTrue(result, params);
  ASSERT_NE(found, nullptr) << Text(params);
  // When x divides the polynomial, multiplying by x loses part of the register, so some of init
  // never reaches the value. The count of directions is therefore asserted for odd polys alone.
  if (params.poly & 1) {
    EXPECT_EQ(static_cast<int>(found->freeDirections.size()), found->nInherent) << width;
  }
}

TEST(CrcReverse, RandomModelsOfEveryWidthAreRecovered) {
  // One generator runs through all widths, so adding or removing a width changes the models drawn
  // after it.
  std::mt19937_64 random(25);
  for (int width = 1; width <= 64; ++width) ExpectRandomModelRecovered<uint64_t>(width, random);
  for (const int width : {65, 72, 82, 96, 101, 126, 127, 128}) ExpectRandomModelRecovered<Wide>(width, random);
}

// A given value of 128 bits rules out every narrower width, the 64-bit registers' among them.
TEST(CrcReverse, AValueOf128BitsRulesOutNarrowerWidths) {
  std::mt19937_64 random(26);
  Params<Wide> params = RandomModel<Wide>(128, random);
  params.poly |= 1;
  const Files files = MakeSamples(params, {23, 23, 58, 90}, 27);
  // The test needs a value with bit 127 set: with the top bit clear in all samples, a narrower
  // width could still hold them.
  ASSERT_TRUE(std::any_of(files.samples.begin(), files.samples.end(),
                          [](const Sample& s) { return (s.qwValueHigh >> 63) != 0; }));
  reverse::CrcReverseOptions options;
  // No width is given, so the search itself has to drop the narrower ones.
  options.bOddPolysOnly = true;
  const CrcReverseResult result = reverse::ReverseCrc(files.samples, options);
  EXPECT_TRUE(result.candidates.empty());
  for (const reverse::WideCrcCandidate& c : result.wideCandidates) EXPECT_EQ(c.params.width, 128) << Text(c.params);
  EXPECT_NE(FindTrue(result, params), nullptr);
}

// Four messages with model's checksum stored in them (at the end, or 6 bytes in), found again
// without a width.
template <class Value>
void ExpectStoredFound(const Params<Value>& model, Sample::Stored stored, bool bigEndian) {
  std::mt19937 random(3);
  std::vector<std::vector<uint8_t>> files;
  std::vector<Sample> samples;
  for (const size_t n : {30, 47, 75, 90}) {
    std::vector<uint8_t> message(n);
    for (uint8_t& b : message) b = static_cast<uint8_t>(random());
    // Taken before the value goes in, so the checksum covers the message without its stored bytes.
    const Value crc = BitwiseCrc(model, message.data(), message.size());
    std::vector<uint8_t> value(static_cast<size_t>(model.Bytes()));
    for (size_t k = 0; k < value.size(); ++k) {
      // Picks which byte of the value goes to position k. For 0x12345678 stored big-endian, k = 0
      // has shift 3 and writes 0x12; little-endian starts with 0x78.
      const size_t shift = bigEndian ? value.size() - 1 - k : k;
      value[k] = static_cast<uint8_t>(crc >> (8 * shift));
    }
    // Read before the insertion, so at the end it is the message's own length, 30 for the first
    // file. The same number is the sample's offset.
    const size_t at = stored == Sample::Stored::kAtEnd ? message.size() : 6;
    message.insert(message.begin() + static_cast<ptrdiff_t>(at), value.begin(), value.end());
    files.push_back(std::move(message));
    Sample sample;
    sample.stored = stored;
    sample.qwOffset = at;
    sample.bBigEndian = bigEndian;
    samples.push_back(sample);
  }
  // Done once files has stopped growing, since push_back may move its elements to new storage.
  for (size_t k = 0; k < files.size(); ++k) samples[k].bytes = files[k];
  const CrcReverseResult result = reverse::ReverseCrc(samples);
  bool found = false;
  // Compares with the entry's own name, so it does not matter under which alias the model was
  // looked up. Other candidates may fit as well.
  for (const BasicCrcCandidate<Value>& candidate : CandidatesOf(result, Value{}))
    found |= candidate.params.name == model.name;
  EXPECT_TRUE(found) << model.name;
}

TEST(CrcReverse, StoredValuesAreReadForEachWidth) {
  const struct {
    const char* model;
    Sample::Stored stored;
    bool bigEndian;
  } cases[] = {
      {"CRC-32/ISO-HDLC", Sample::Stored::kAtEnd, false}, {"CRC-32/BZIP2", Sample::Stored::kAtEnd, true},
      {"CRC-16/XMODEM", Sample::Stored::kAtOffset, true}, {"CRC-64/XZ", Sample::Stored::kAtOffset, false},
      {"CRC-82/DARC", Sample::Stored::kAtEnd, false},     {"CRC-82/DARC", Sample::Stored::kAtOffset, true},
  };
  for (const auto& c : cases) {
    // A name the narrow catalogue lacks gives null here and is then looked up among the wide
    // models; the two branches call different instantiations.
    if (const CrcParameters* narrow = model::FindCrcModel(c.model))
      ExpectStoredFound(*narrow, c.stored, c.bigEndian);
    else
      ExpectStoredFound(*model::FindWideCrcModel(c.model), c.stored, c.bigEndian);
  }
}

TEST(CrcReverse, OpenAnswersSayWhatWouldSettleThem) {
  const CrcParameters& crc32 = *model::FindCrcModel("CRC-32");
  // One sample asks for another of its length, whose xor with it would drop init and xorout. Two
  // lengths can be helped by a repeat of one or by a third. Three samples of one length give the
  // poly but not init and xorout apart, and four lengths settle everything.
  const struct {
    const char* name;
    std::vector<size_t> lengths;
    bool bPolyFree;
    uint32_t nextSample;
  } cases[] = {
      {"one sample", {50}, true, reverse::kSameLength},
      {"two lengths", {50, 80}, true, reverse::kSameLength | reverse::kNewLength},
      {"one length", {50, 50, 50}, false, reverse::kNewLength},
      {"four lengths", {50, 61, 80, 97}, false, reverse::kNoSampleHelps},
  };
  for (const auto& c : cases) {
    const Files files = MakeSamples(crc32, c.lengths, 8);
    reverse::CrcReverseOptions options;
    options.width = 32;
    const CrcReverseResult result = reverse::ReverseCrc(files.samples, options);
    EXPECT_EQ(result.bPolyFree, c.bPolyFree) << c.name;
    // Compares the whole set of flags, so an extra suggestion fails as much as a lacking one.
    EXPECT_EQ(result.nextSample, c.nextSample) << c.name;
    if (!c.bPolyFree) {
      // With the width fixed at 32 and the poly settled, a single candidate must be left.
      ASSERT_EQ(result.candidates.size(), 1u) << c.name;
    }
  }
  // A file repeated with its checksum says nothing; with another checksum nothing fits.
  Files files = MakeSamples(crc32, {50, 50}, 9);
  // Both samples now have the same bytes and, below, the same value, so their xor is 0 and puts no
  // condition on the poly.
  files.bytes[1] = files.bytes[0];
  files.samples[1].bytes = files.bytes[1];
  files.samples[1].qwValue = files.samples[0].qwValue;
  reverse::CrcReverseOptions options;
  options.width = 32;
  EXPECT_TRUE(reverse::ReverseCrc(files.samples, options).bPolyFree);
  // One flipped bit gives the same bytes two checksums, which no function of the bytes can do. An
  // empty list with bPolyFree false tells this apart from samples that anything fits.
  files.samples[1].qwValue ^= 1;
  const CrcReverseResult none = reverse::ReverseCrc(files.samples, options);
  EXPECT_TRUE(none.candidates.empty());
  EXPECT_FALSE(none.bPolyFree);
}

TEST(CrcReverse, EveryWidthAndAnyThreadCountGiveOneAnswer) {
  const CrcParameters& model = *model::FindCrcModel("CRC-16/MODBUS");
  const Files files = MakeSamples(model, {20, 33, 47, 64}, 10);
  reverse::CrcReverseOptions one;
  // The two runs differ in the thread count alone, and neither gives a width.
  one.threads = 1;
  const CrcReverseResult serial = reverse::ReverseCrc(files.samples, one);
  reverse::CrcReverseOptions many;
  many.threads = 7;
  const CrcReverseResult parallel = reverse::ReverseCrc(files.samples, many);
  ExpectAllFit(serial, files);
  // The lists are walked by one index below, so they must have the same length.
  ASSERT_EQ(serial.candidates.size(), parallel.candidates.size());
  for (size_t i = 0; i < serial.candidates.size(); ++i) {
    // Compared position by position, so the order of the candidates must not depend on the threads
    // either.
    EXPECT_TRUE(SameCrc(serial.candidates[i].params, parallel.candidates[i].params));
    EXPECT_EQ(serial.candidates[i].params.init, parallel.candidates[i].params.init);
  }
  EXPECT_NE(FindTrue(serial, model), nullptr);
  // Candidates come in order of width, narrowest first; equal widths may follow each other.
  for (size_t i = 1; i < serial.candidates.size(); ++i)
    EXPECT_LE(serial.candidates[i - 1].params.width, serial.candidates[i].params.width);
  // Wider widths fit with the poly times x^k (and here times x + 1 at width 17): asked for odd
  // polys alone, those times x go.
  reverse::CrcReverseOptions odd;
  odd.bOddPolysOnly = true;
  const CrcReverseResult oddOnly = reverse::ReverseCrc(files.samples, odd);
  ExpectAllFit(oddOnly, files);
  // The model's own poly is odd, so the filter must keep it while the list as a whole gets
  // shorter.
  EXPECT_NE(FindTrue(oddOnly, model), nullptr);
  EXPECT_LT(oddOnly.candidates.size(), serial.candidates.size());
  for (const CrcCandidate& c : oddOnly.candidates) EXPECT_EQ(c.params.poly & 1, 1u);
}

}  // namespace
