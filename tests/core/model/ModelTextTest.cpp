// Model strings: spanscan's form and delsum's read to the same parameters, every catalogue entry
// written in each form and read back, and the messages of wrong texts.
#include <gtest/gtest.h>

#include "model/CrcCatalogue.h"
#include "model/ModelText.h"

namespace {

using model::ModelForm;

// Parameters with the name left out: a text names the parameters it gives.
template <class Params>
Params Unnamed(Params params) {
  // The parameter comes by value, so clearing the name here leaves the caller's object, often a
  // catalogue entry, as it was.
  params.name.clear();
  return params;
}

// Each row is one model in two spellings, and the defaults of the two forms differ, so what one
// text leaves out the other often has to spell out. A parse answers nullopt on success and a
// message otherwise.
TEST(ModelText, BothFormsReadToTheSameParameters) {
  const struct {
    const char* spanscan;
    const char* delsum;
  } crcs[] = {
      {"width=32 poly=04c11db7 init=ffffffff refin=true xorout=ffffffff",
       "crc width=32 poly=0x4c11db7 init=0xffffffff xorout=0xffffffff refin=true refout=true out_endian=little"},
      // delsum's refout is false unless given, and so is refin.
      {"width=16 poly=0x1021 refin=false refout=false out_endian=big", "crc width=16 poly=0x1021 check=0x31c3"},
      // Its words go in reversed unless in_endian says otherwise.
      {"width=16 poly=8005 refin=true wordsize=16 in_endian=big out_endian=big",
       "crc width=16 poly=0x8005 refin=true refout=true wordsize=16"},
      // The catalogue's own lines.
      {"width=16 poly=8005 init=0 refin=true refout=true xorout=0 out_endian=big",
       "width=16 poly=0x8005 init=0x0000 refin=true refout=true xorout=0x0000 check=0xbb3d residue=0x0000 "
       "name=\"CRC-16/ARC\" out_endian=big"},
  };
  for (const auto& c : crcs) {
    // Declared inside the loop, so that nothing a row leaves out can be carried over from the row
    // before it.
    model::CrcParameters ours, theirs;
    ASSERT_EQ(model::ParseCrcParameters(c.spanscan, ours), std::nullopt) << c.spanscan;
    ASSERT_EQ(model::ParseCrcParameters(c.delsum, theirs), std::nullopt) << c.delsum;
    // Some delsum texts give check=, and the last one residue= and a name, where the spanscan text
    // gives none. The name is removed before comparing; the other two must not make the parameters
    // differ.
    EXPECT_EQ(Unnamed(ours), Unnamed(theirs)) << c.spanscan << " / " << c.delsum;
  }
  model::CrcParameters arc;
  // The loop compared without names, so the quoted name is checked here. The index 3 is the last
  // row's and has to move with it when rows are added before it.
  ASSERT_EQ(model::ParseCrcParameters(crcs[3].delsum, arc), std::nullopt);
  EXPECT_EQ(arc.name, "CRC-16/ARC");

  model::ModSumParameters sum, delsumSum;
  // Only this text spells out the byte orders, so the two are equal only if delsum's modsum
  // without them is read as big-endian both ways.
  ASSERT_EQ(model::ParseModSumParameters("width=16 modulus=ffff in_endian=big out_endian=big", sum), std::nullopt);
  ASSERT_EQ(model::ParseModSumParameters("modsum width=16 modulus=0xffff", delsumSum), std::nullopt);
  EXPECT_EQ(sum, delsumSum);
  // Two parses could agree on the same wrong number, so the value itself is checked: ffff without
  // 0x is read as hexadecimal.
  EXPECT_EQ(sum.modulus, 0xffffu);

  // delsum's examples of Adler-32 and djb2 are the catalogue's.
  model::FletcherParameters adler;
  // The modulus is spelled module= here, not modulus= as in the other texts, and both spellings
  // have to be accepted.
  ASSERT_EQ(model::ParseFletcherParameters("fletcher width=32 init=1 module=0xfff1 name=\"Adler-32\"", adler),
            std::nullopt);
  // Compared with its name, as the text gives the one the catalogue has.
  EXPECT_EQ(adler, *model::FindFletcherModel("Adler-32"));
  model::FletcherParameters ownAdler;
  ASSERT_EQ(model::ParseFletcherParameters("width=32 modulus=fff1 init=1 out_endian=big", ownAdler), std::nullopt);
  EXPECT_EQ(Unnamed(ownAdler), Unnamed(adler));
  model::PolyHashParameters djb2;
  // 0x21 is the factor 33 and 0x1505 the initial value 5381. The text has no name, so both sides
  // are compared without one.
  ASSERT_EQ(model::ParsePolyHashParameters("polyhash width=32 factor=0x21 init=0x1505 out_endian=little", djb2),
            std::nullopt);
  EXPECT_EQ(Unnamed(djb2), Unnamed(*model::FindPolyHashModel("djb2")));
}

TEST(ModelText, EveryCatalogueEntryIsWrittenInEachFormAndReadBack) {
  for (const ModelForm form : {ModelForm::Spanscan, ModelForm::Delsum}) {
    // Only delsum's form writes the name. Spanscan's text loses it, so there the names are cleared
    // on both sides before comparing.
    const bool delsum = form == ModelForm::Delsum;
    for (const model::CrcParameters& entry : model::CrcCatalogue()) {
      const std::string text = model::FormatCrcModel(entry, form);
      model::CrcParameters read;
      // A CRC text carries check=, which the parser computes again, so a parameter lost in writing
      // that changes the check value is already refused here, before the comparison.
      ASSERT_EQ(model::ParseCrcParameters(text, read), std::nullopt) << text;
      EXPECT_EQ(delsum ? read : Unnamed(read), delsum ? entry : Unnamed(entry)) << text;
    }
    for (const model::FletcherParameters& entry : model::FletcherCatalogue()) {
      const std::string text = model::FormatFletcherModel(entry, form);
      model::FletcherParameters read;
      ASSERT_EQ(model::ParseFletcherParameters(text, read), std::nullopt) << text;
      EXPECT_EQ(delsum ? read : Unnamed(read), delsum ? entry : Unnamed(entry)) << text;
    }
    for (const model::PolyHashParameters& entry : model::PolyHashCatalogue()) {
      const std::string text = model::FormatPolyHashModel(entry, form);
      model::PolyHashParameters read;
      ASSERT_EQ(model::ParsePolyHashParameters(text, read), std::nullopt) << text;
      EXPECT_EQ(delsum ? read : Unnamed(read), delsum ? entry : Unnamed(entry)) << text;
    }
  }
  // The round trips accept any spelling that the parser reads, so the exact texts are pinned here.
  // Spanscan pads a number to the width's digits (04c11db7, eight for 32 bits), while delsum's
  // form drops leading zeros (0x4c11db7). The entry found as CRC-32 is written under its full
  // name.
  const model::CrcParameters& crc32 = *model::FindCrcModel("CRC-32");
  EXPECT_EQ(model::FormatCrcModel(crc32, ModelForm::Spanscan),
            "width=32 poly=04c11db7 init=ffffffff refin=true refout=true xorout=ffffffff check=cbf43926");
  EXPECT_EQ(model::FormatCrcModel(crc32, ModelForm::Delsum),
            "crc width=32 poly=0x4c11db7 init=0xffffffff refin=true refout=true xorout=0xffffffff check=0xcbf43926 "
            "out_endian=little name=\"CRC-32/ISO-HDLC\"");
  EXPECT_EQ(model::FormatFletcherModel(*model::FindFletcherModel("Fletcher-32"), ModelForm::Delsum),
            "fletcher width=32 modulus=0xffff init=0x0 addout=0x0 swap=false check=0xa00d4d0 wordsize=16 "
            "in_endian=little out_endian=little name=\"Fletcher-32\"");
}

TEST(ModelText, SumsWithWordsAndAnInitialValueRoundTrip) {
  // The values are chosen so that a mix-up shows: the accumulator is wider than the element, and
  // the elements are big-endian while the stored sum is little-endian, so exchanging the two byte
  // orders would not read back equal.
  model::ModSumParameters sum;
  sum.accumulatorBits = 32;
  sum.elementBytes = 2;
  sum.bBigEndian = true;
  sum.modulus = 0xfff1;
  sum.init = 7;
  sum.bSigned = true;
  sum.storedBigEndian = false;
  for (const ModelForm form : {ModelForm::Spanscan, ModelForm::Delsum}) {
    model::ModSumParameters read;
    const std::string text = model::FormatModSumModel(sum, form);
    ASSERT_EQ(model::ParseModSumParameters(text, read), std::nullopt) << text;
    EXPECT_EQ(read, sum) << text;
  }
  model::FletcherParameters fletcher = *model::FindFletcherModel("Fletcher-16");
  // B is a running total of A, so its initial value only shifts the final B by the same amount
  // modulo the modulus. That is why it can be moved into addout.
  fletcher.initB = 5;
  fletcher.bSwap = true;
  model::FletcherParameters read;
  // delsum's form has no initb: it goes into addout's B half, which gives the same values.
  const std::string text = model::FormatFletcherModel(fletcher, ModelForm::Delsum);
  ASSERT_EQ(model::ParseFletcherParameters(text, read), std::nullopt) << text;
  // 5 lies in the low byte of the 16-bit value, which is B's half when bSwap is set.
  EXPECT_EQ(read.addout, 5u) << text;
  // The parameters read back differ from those written, initB having become addout, so the two
  // models are compared by their values. The bytes add up to 407, more than 8 bits hold, so the
  // reduction takes part.
  const model::Fletcher a(fletcher), b(read);
  const uint8_t bytes[] = {1, 2, 3, 200, 201};
  EXPECT_EQ(a.Value(a.Update(a.Initial(), bytes, 5)), b.Value(b.Update(b.Initial(), bytes, 5))) << text;
}

TEST(ModelText, FamiliesAreKnownByTheirFirstWord) {
  EXPECT_EQ(model::FamilyOf("crc width=8 poly=7"), model::ModelFamily::Crc);
  EXPECT_EQ(model::FamilyOf("polyhash width=32 factor=21"), model::ModelFamily::PolyHash);
  // Without a family word there is no answer, even where a parameter such as poly= would hint at
  // one.
  EXPECT_EQ(model::FamilyOf("width=8 poly=7"), std::nullopt);
  EXPECT_EQ(model::FamilyOf("sum width=8"), std::nullopt);
}

TEST(ModelText, WrongTextsAreNamed) {
  const struct {
    const char* text;
    const char* message;
  } crcs[] = {
      {"crc width=32 poly=0x4c11db7 init=0xffffffff refin=true refout=true xorout=0xffffffff check=0xcbf43927",
       "check=0xcbf43927 does not hold: the model gives 0xcbf43926 for \"123456789\""},
      {"modsum width=8", "a modsum model is no crc model"},
      {"width=8 poly=7 name=\"open", "the quote after 'name=' is not closed"},
      {"width=8 poly=7 wordsize=24", "wordsize '24' is not 8, 16, 32 or 64"},
      {"width=8 poly=7 in_endian=middle", "in_endian 'middle' is neither little nor big"},
      {"crc width=8 poly=7 signedness=signed",
       "unknown parameter 'signedness' (width, poly, init, refin, refout, xorout, check, residue, name, wordsize, "
       "in_endian, out_endian)"},
      {"width=8 poly=7 check=100", "check= has more bits than width=8"},
  };
  // The whole message is compared, so a change of wording or of the list of known parameters has
  // to be made here too. In the last row 100 is hexadecimal: 0x100 needs 9 bits, one more than the
  // width.
  for (const auto& c : crcs) {
    model::CrcParameters params;
    EXPECT_EQ(model::ParseCrcParameters(c.text, params), c.message) << c.text;
  }
  model::WideCrcParameters wide;
  EXPECT_EQ(model::ParseWideCrcParameters("width=129 poly=1", wide), "width '129' is no number from 1 to 128");
  model::ModSumParameters sum;
  EXPECT_EQ(model::ParseModSumParameters("modsum width=12", sum), "width '12' is not 8, 16, 32 or 64");
  // 101 is hexadecimal, 257, one above the largest modulus 2^8 = 256.
  EXPECT_EQ(model::ParseModSumParameters("width=8 modulus=101", sum), "the modulus must be 0 (2^8) or from 2 to 2^8");
  // The digits' codes 0x31 to 0x39 add up to 477 = 0x1dd, of which 8 bits keep 0xdd.
  EXPECT_EQ(model::ParseModSumParameters("width=8 check=1", sum),
            "check=0x1 does not hold: the parameters give 0xdd for \"123456789\"");
  model::FletcherParameters fletcher;
  EXPECT_EQ(model::ParseFletcherParameters("fletcher modulus=ff", fletcher), "a Fletcher sum needs width=");
  EXPECT_EQ(model::ParseFletcherParameters("fletcher width=16 seed=1", fletcher),
            "unknown parameter 'seed' (width, modulus, init, initb, addout, swap, check, name, wordsize, in_endian, "
            "out_endian, signedness)");
  model::PolyHashParameters hash;
  EXPECT_EQ(model::ParsePolyHashParameters("polyhash width=32", hash),
            "a polynomial hash needs at least width= and factor=");
  EXPECT_EQ(model::ParsePolyHashParameters("width=32 factor=21 mix=add", hash),
            "mix 'add' is not multiply-add, multiply-xor or xor-multiply");
}

}  // namespace
