// spanscan crc and modsum end to end: models, sums, targets, --stored, and their usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestData.h"
#include "model/CrcCatalogue.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"

namespace {

const std::string kProgram = SPANSCAN_PROGRAM;

// Both addresses are inclusive and the value is padded to the digits asked for, so nine bytes from
// offset 0 with CRC-16/ARC give "Get! addr:00000000-00000008 / CRC-16/ARC[BB3D]". The digits must
// follow the model's width, or the exact comparisons below fail.
std::string MatchLine(uint64_t first, uint64_t last, const std::string& name, uint64_t value, int digits) {
  return "Get! addr:" + HexDigits(first, 8) + "-" + HexDigits(last, 8) + " / " + name + "[" + HexDigits(value, digits) +
         "]\n";
}

// The sequence of std::mt19937 is fixed by the C++ standard, so one seed gives the same bytes on
// every run and platform. Each byte is the low eight bits of one output.
std::vector<uint8_t> Random(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

// Writes over bytes that are already there, so the caller must leave width bytes from at on.
// CBF43926 in four bytes becomes CB F4 39 26 when big and 26 39 F4 CB otherwise. A width above 8
// would shift a uint64_t by 64 bits or more, which is undefined.
void Store(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width, bool big) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (big ? width - 1 - i : i)));
}

class ModelCommand : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test writes its files through its own
  // TempDir.
  TempDir m_dir;
};

// Each row is one run of the program, and its three results are checked apart, so a failing row
// does not stop the later ones.
TEST_F(ModelCommand, PrintsValuesMatchesAndErrors) {
  // The nine digits are the usual check input of CRC catalogues, and the sums can be followed by
  // hand. The bytes 31 to 39 add up to 1DD; modulo FF that is DE, and negated in 8 bits it is 23.
  // The row that counts DE modulo FF expects 2 because the last four bytes, 36 to 39, add up to DE
  // as well.
  const std::string check = m_dir.Write("check.bin", std::string_view("123456789"));
  // Two words whose sum is FFFF: 0 modulo FFFF, FFFF in one's complement.
  const std::string ones = m_dir.Write("ones.bin", std::string("\x00\x01\xff\xfe", 4));
  // clang-format off
  const struct {
    // Every row needs at least two arguments, since the second one names the row when a check
    // fails.
    std::vector<std::string> args;
    // In these rows 0 is success, 1 a target that was not met, 2 a usage error, 3 a range or
    // stored value that does not fit the file, and 4 a model file that cannot be opened. For
    // example, at:8 gives 3 because a CRC-32 there would need bytes 8 to B and the file ends at 8.
    int exitCode;
    // The whole of standard output. With a target alone the match line is followed by the value of
    // the range, while -s leaves only match lines and -n only their count. In the --pad row for
    // modsum, the bytes 31 32 33 34 and four zeros read little-endian as 34333231, of which 16
    // bits keep 3231.
    std::string out;
    // Only the beginning of standard error, so the rest of a message can change without touching
    // the table. A run that succeeds may have one too, as when a model too narrow for the target
    // is left out.
    std::string errStart;
  } cases[] = {
      {{"crc", "--model", "CRC-32", check}, 0, "CBF43926\n", ""},
      {{"crc", "-m", "crc-64/xz", "-m", "width=16 poly=1021 init=ffff", check}, 0,
       "995DC9BBDF1939FA CRC-64/XZ\n29B1 width=16 poly=1021 init=ffff\n", ""},
      {{"crc", "-m", "CRC-16/ARC", "-t", "BB3D", "-s", check},
       0, "Get! addr:00000000-00000008 / CRC-16/ARC[BB3D]\n", ""},
      {{"crc", "-m", "CRC-16/ARC", "-t", "BB3D", "-s", "--threads", "3", check},
       0, "Get! addr:00000000-00000008 / CRC-16/ARC[BB3D]\n", ""},
      {{"crc", "-m", "CRC-16/ARC", "-t", "BB3D", check},
       0, "Get! addr:00000000-00000008 / CRC-16/ARC[BB3D]\nBB3D\n", ""},
      {{"crc", "-m", "crc-64/xz", "-m", "width=16 poly=1021 init=ffff", "--threads", "1", check}, 0,
       "995DC9BBDF1939FA CRC-64/XZ\n29B1 width=16 poly=1021 init=ffff\n", ""},
      {{"modsum", "--modulus", "FF", "-t", "DE", "-n", "-s", "--threads", "2", check}, 0, "2\n", ""},
      {{"crc", "-m", "CRC-16/ARC", "-t", "BB3D", "-r", "1:", check}, 1, "2A64\n", ""},
      {{"crc", "-m", "CRC-5/USB", "-r", "0:+1", check}, 0, "1C\n", ""},
      {{"modsum", check}, 0, "01DD\n", ""},
      {{"modsum", "--accumulator", "8", "--negate", check}, 0, "23\n", ""},
      {{"modsum", "--element", "2", "--endian", "big", "--accumulator", "32", "-r", "0:7", check}, 0, "0000D0D4\n", ""},
      // A range of no whole number of elements is refused, unless --pad reads zeros to the next one.
      {{"modsum", "--element", "8", "-r", "0:3", check}, 3, "", "spanscan: the range of"},
      {{"modsum", "--element", "8", "-r", "0:3", "--pad", check}, 0, "3231\n", ""},
      {{"modsum", "--element", "2", check}, 3, "", "spanscan: the range of"},
      // RFC 1071: the one's-complement sum is FFFF where a remainder would be 0; a plain modulus gives 0.
      {{"modsum", "--element", "2", "--ones-complement", ones}, 0, "FFFF\n", ""},
      {{"modsum", "--element", "2", "--modulus", "FFFF", ones}, 0, "0000\n", ""},
      {{"modsum", "--element", "2", "--ones-complement", "--negate", ones}, 0, "0000\n", ""},
      {{"modsum", "--modulus", "FF", "-t", "DE", "-n", "-s", check}, 0, "2\n", ""},
      {{"crc", "-m", "CRC-8", "-m", "CRC-16", "-t", "10000", check},
       2, "", "spanscan: --target: '10000' has more than 16 bits"},
      {{"crc", "-m", "CRC-8", "-m", "CRC-16/ARC", "-t", "BB3D", check}, 0,
       "Get! addr:00000000-00000008 / CRC-16/ARC[BB3D]\nBB3D\n",
       "spanscan: CRC-8/SMBUS left out: the target has more than its 8 bits"},
      {{"crc", check}, 2, "", "spanscan: crc needs --model"},
      {{"crc", "-m", "CRC-99", check}, 2, "", "spanscan: --model: no crc model is named 'CRC-99'"},
      {{"crc", "-m", "CRC-8/SMBUS", "-t", "1FF", check}, 2, "", "spanscan: --target: '1FF' has more than 8 bits"},
      {{"crc", "-m", "CRC-32", "--pad", "-r", "0:F", check}, 0, "0E8C1A27\n", ""},
      {{"crc", "-m", "CRC-32", "-r", "0:F", check}, 3, "", "spanscan: the range runs past the end"},
      {{"crc", "-m", "width=8 poly=6", "-s", "-t", "1", check},
       2, "", "spanscan: --model: width=8 poly=6 has a polynomial without x^0"},
      {{"crc", "-m", "CRC-32", "--stored", "before", check}, 2, "", "spanscan: --stored: 'before' is neither"},
      {{"crc", "-m", "CRC-32", "--stored", "after", "-t", "0", check}, 2, "", "spanscan: --target and --stored"},
      {{"crc", "-m", "CRC-32", "--stored", "at:9", check}, 3, "", "spanscan: --stored at: '"},
      {{"crc", "-m", "CRC-32", "--stored", "at:8", check}, 3, "", "spanscan: --stored at: '"},
      {{"crc", "-m", "CRC-32", "-s", check}, 2, "", "spanscan: --scan-all, --count, --start-range and --end-range need a --target"},
      {{"crc", "-m", "CRC-32", "-t", "", check}, 2, "", "spanscan: --target: an empty value"},
      {{"crc", "-m", "CRC-32", "--stored", "", check}, 2, "", "spanscan: --stored: an empty value"},
      {{"modsum", "--modulus", "", check}, 2, "", "spanscan: --modulus: an empty value"},
      {{"crc", "-m", "@/nonexistent", check}, 4, "", "spanscan: --model: cannot open the model file '/nonexistent'"},
      {{"crc", "-m", "@/dev/zero", check}, 4, "", "spanscan: --model: cannot open the model file '/dev/zero'"},
      {{"crc", "-m", "all", "--min-width", "129", check}, 2, "", "spanscan: --min-width"},
      {{"modsum", "--modulus", "1", check}, 2, "", "spanscan: --modulus: '1' is no hexadecimal number"},
      {{"modsum", "--accumulator", "12", check}, 2, "", "spanscan: --accumulator"},
      {{"crc", "-m", "CRC-32", "--threads", "0", check}, 2, "", "spanscan: --threads"},
      // The other families, a CRC past 64 bits, and words: in the file's order by default (the CRC of the bytes),
      // reversed within each word when the other order is asked.
      {{"fletcher", "-m", "Adler-32", "-m", "fletcher-16", check}, 0, "091E01DE Adler-32\n1EDE Fletcher-16\n", ""},
      {{"fletcher", "-m", "Fletcher-32", "-t", "0A00D4D0", "-s", check},
       0, "Get! addr:00000000-00000007 / Fletcher-32[0A00D4D0]\n", ""},
      {{"fletcher", "-m", "Fletcher-32", check}, 3, "", "spanscan: the range of"},
      {{"fletcher", "-m", "Fletcher-32", "--pad", check}, 0, "DF09D509\n", ""},
      {{"polyhash", "-m", "djb2", "-t", "35CDBB82", "-s", check},
       0, "Get! addr:00000000-00000008 / djb2[35CDBB82]\n", ""},
      {{"polyhash", "-m", "FNV-1a/32", "-t", "BB86B11C", "-s", check},
       0, "Get! addr:00000000-00000008 / FNV-1a/32[BB86B11C]\n", "spanscan: FNV-1a/32 mixes its words in by XOR"},
      {{"crc", "-m", "CRC-82/DARC", "-t", "09EA83F625023801FD612", "-s", check},
       0, "Get! addr:00000000-00000008 / CRC-82/DARC[09EA83F625023801FD612]\n", ""},
      {{"crc", "-m", "CRC-32", "--word", "16", "-r", "0:7", check}, 0, "9AE0DAAF\n", ""},
      {{"crc", "-m", "CRC-32", "--word", "16", "--in-endian", "big", "-r", "0:7", check}, 0, "8D763B90\n", ""},
      {{"modsum", "-m", "modsum width=16 module=0xff", check}, 0, "00DE\n", ""},
      {{"modsum", "-m", "modsum width=16", "--accumulator", "16", check}, 2, "", "spanscan: modsum takes --model or"},
      {{"crc", "-m", "fletcher width=16", check}, 2, "", "spanscan: --model: 'fletcher width=16' is a fletcher model"},
      {{"fletcher", check}, 2, "", "spanscan: fletcher needs --model"},
  };
  // clang-format on
  for (const auto& c : cases) {
    const ChildResult run = RunProgram(kProgram, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << " " << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[1];
    EXPECT_TRUE(run.err.starts_with(c.errStart)) << run.err;
  }
}

// The expected text is built from the catalogue itself, so a model added there is covered here
// without a change, and the order of the output is checked along with the values.
TEST_F(ModelCommand, ListsTheCatalogueAndRunsItWhole) {
  const ChildResult list = RunProgram(kProgram, {"crc", "--list-models"});
  EXPECT_EQ(list.exitCode, 0);
  // Each model in both forms, and its aliases.
  EXPECT_NE(
      list.out.find("CRC-32/ISO-HDLC width=32 poly=04c11db7 init=ffffffff refin=true refout=true xorout=ffffffff "
                    "check=cbf43926\n  crc width=32 poly=0x4c11db7 init=0xffffffff refin=true refout=true "
                    "xorout=0xffffffff check=0xcbf43926 out_endian=little name=\"CRC-32/ISO-HDLC\"\n  alias CRC-32 "),
      std::string::npos)
      << list.out.substr(0, 400);
  // The newline before the name makes sure that the model starts a line of its own and is not just
  // mentioned within another.
  EXPECT_NE(list.out.find("\nCRC-82/DARC width=82 "), std::string::npos);
  const std::string check = m_dir.Write("check.bin", std::string_view("123456789"));
  const ChildResult all = RunProgram(kProgram, {"crc", "--model", "all", check});
  std::string expected;
  // The input is the check string, so each model must print exactly the check value that its
  // catalogue entry holds.
  for (const model::CrcParameters& params : model::CrcCatalogue())
    expected += HexDigits(params.check, params.Digits()) + " " + params.name + "\n";
  // Written out as text because 82 bits do not fit the uint64_t that the helpers here take. Its 21
  // digits hold 84 bits, and the line comes after those of the whole CrcCatalogue.
  const std::string wide = "09EA83F625023801FD612 CRC-82/DARC\n";
  EXPECT_EQ(all.out, expected + wide);
  // With a target, the models it fits: here those of 32 bits and more, each with its own lines.
  const ChildResult target = RunProgram(kProgram, {"crc", "--model", "all", "-t", "CBF43926", check});
  expected.clear();
  for (const model::CrcParameters& params : model::CrcCatalogue()) {
    // The target CBF43926 needs all of 32 bits, so narrower models are left out and print no line
    // at all.
    if (params.width < 32) continue;
    // Without -s the target is held against the whole range, hence the addresses 0 to 8. The match
    // line comes before the model's value, and models with another check value print the value
    // alone.
    if (params.check == 0xCBF43926) expected += MatchLine(0, 8, params.name, params.check, 8);
    expected += HexDigits(params.check, params.Digits()) + " " + params.name + "\n";
  }
  EXPECT_EQ(target.exitCode, 0);
  EXPECT_EQ(target.out, expected + wide);
  // A file of models, in its order.
  const std::string models =
      m_dir.Write("models.txt", std::string_view("# two\r\nCRC-32C\n\n  width=16 poly=1021 init=ffff\n"));
  // The comment, the blank line, the CRLF and the leading spaces must all be passed over. A model
  // given by an alias is printed under its catalogue name, one given by parameters under its own
  // text.
  const ChildResult fromFile = RunProgram(kProgram, {"crc", "--model", "@" + models, check});
  EXPECT_EQ(fromFile.out, "E3069283 CRC-32/ISCSI\n29B1 width=16 poly=1021 init=ffff\n") << fromFile.err;
  const std::string nested = m_dir.Write("nested.txt", std::string_view("all\n"));
  // A model file may not ask for the whole catalogue: that is a usage error, 2, while a model file
  // that does not exist gives 4 below.
  EXPECT_EQ(RunProgram(kProgram, {"crc", "--model", "@" + nested, check}).exitCode, 2);
  EXPECT_EQ(RunProgram(kProgram, {"crc", "--model", "@" + models + ".none", check}).exitCode, 4);
}

TEST_F(ModelCommand, StoredAfterFindsTheSpanOfEachKindInBothByteOrders) {
  // A 64 KiB image with a checksum after a random span: that span must be among the matches.
  std::mt19937 random(9);
  // All names but modsum are looked up in the CRC catalogue. modsum is no model there and takes
  // the branch of its own.
  for (const char* name :
       {"CRC-16/XMODEM", "CRC-24/OPENPGP", "CRC-32/ISO-HDLC", "CRC-32/MPEG-2", "CRC-64/XZ", "modsum"}) {
    for (const bool big : {false, true}) {
      // The outer generator has a fixed seed and supplies the seed of each image, so the images
      // differ from pass to pass but are the same in every run.
      std::vector<uint8_t> bytes = Random(1 << 16, static_cast<uint32_t>(random()));
      // The last byte lies at 29999 + 30999 = 60998 at most, which leaves room in the 65536 bytes
      // for the stored value.
      const size_t first = random() % 30000, last = first + 1000 + random() % 30000;
      std::vector<std::string> args;
      std::string line;
      const std::string order = big ? "big" : "little";
      if (std::string(name) == "modsum") {
        // These parameters must agree with the options given to the program below: 32 bits,
        // elements of 4 bytes, the same byte order and negation.
        const model::ModSum sum({32, 4, big, 0, true});
        // A sum takes whole elements, so the random length is cut to a multiple of 4. With first
        // 100 and last 1105 the 1006 bytes become 1004.
        const uint64_t value = sum.Value(sum.Sum(&bytes[first], last - first + 1 - (last - first + 1) % 4));
        // The same cut as above, as an inclusive end: 100 + 1004 - 1 = 1103 in that example, so
        // the value is stored from 1104 on. If the two disagreed, the value would not follow the
        // bytes summed.
        const size_t end = first + (last - first + 1) / 4 * 4 - 1;
        Store(bytes, end + 1, value, 4, big);
        args = {"modsum", "--accumulator", "32", "--element", "4", "--endian", order, "--negate", "--stored", "after"};
        line = MatchLine(first, end, "modsum", value, 8);
      } else {
        // The result is dereferenced at once, so a name added to the list must be one that the
        // catalogue knows.
        const model::CrcParameters& params = *model::FindCrcModel(name);
        const model::ModelCrc crc(params);
        const uint64_t value = crc.Value(crc.Update(crc.Initial(), &bytes[first], last - first + 1));
        Store(bytes, last + 1, value, params.Bytes(), big);
        args = {"crc", "-m", name, "--stored", "after:" + order};
        // The program prints the catalogue's name for a model, so the line is built from
        // params.name and not from the name asked for.
        line = MatchLine(first, last, params.name, value, params.Digits());
      }
      args.push_back(
          m_dir.Write("image.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
      const ChildResult run = RunProgram(kProgram, args);
      EXPECT_EQ(run.exitCode, 0) << name << " " << run.err;
      // The line is searched for, not compared with the whole output, because chance adds matches.
      // An image of 2^16 bytes has about 2^31 spans, so a 16-bit check fits some 2^15 of them by
      // accident.
      EXPECT_NE(run.out.find(line), std::string::npos) << name << " " << order << ": " << line;
    }
  }
}

TEST_F(ModelCommand, StoredAtReadsTheTargetFromTheFile) {
  // CRC-32 of bytes 10..3F stored big-endian at offset 0.
  std::vector<uint8_t> bytes = Random(0x100, 4);
  const model::ModelCrc crc(*model::FindCrcModel("CRC-32"));
  // 30 bytes in hexadecimal from offset 10 end at 3F. The span leaves out offsets 0 to 3, so
  // storing the value there afterwards does not change the CRC.
  const uint64_t value = crc.Value(crc.Update(crc.Initial(), &bytes[0x10], 0x30));
  Store(bytes, 0, value, 4, true);
  const std::string file =
      m_dir.Write("at.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // The target comes from the file, so neither -t nor -s is given. The range starts at 8, behind
  // the stored bytes but before the span, which the search still has to find.
  const ChildResult run = RunProgram(kProgram, {"crc", "-m", "CRC-32", "--stored", "at:0:big", "-r", "8:", file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(MatchLine(0x10, 0x3F, "CRC-32/ISO-HDLC", value, 8)), std::string::npos) << run.out;
  // Spans that cover the stored bytes themselves are no finding.
  const ChildResult whole = RunProgram(kProgram, {"crc", "-m", "CRC-32", "--stored", "at:0:big", file});
  // Looks at the matches that start below offset 10 hexadecimal. "Get! addr:" has 10 characters,
  // so the 8 after it are the first address, and hexadecimal of equal length compares as text just
  // as it does as a number. The increment keeps find from returning the same match again.
  for (size_t at = 0; (at = whole.out.find("Get! addr:0000000", at)) != std::string::npos; ++at) {
    EXPECT_GT(whole.out.substr(at + 10, 8), "00000003") << whole.out;
  }
}

// The value stored right after a span is read where the file has it, past the range's end too.
TEST_F(ModelCommand, StoredAfterReadsPastTheRangesEnd) {
  std::string digits = "123456789";
  digits += std::string("\x26\x39\xF4\xCB", 4);  // CBF43926, little-endian
  const std::string file = m_dir.Write("stored.bin", digits);
  // The range ends with the last digit at 8, and the CRC lies at 9 to C, outside it.
  const ChildResult run = RunProgram(kProgram, {"crc", "-m", "CRC-32", "--stored", "after", "-r", "0:8", file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Get! addr:00000000-00000008 / CRC-32/ISO-HDLC[CBF43926]\n");
  const std::string pair = m_dir.Write("pair.bin", std::string("\x01\x02\x00\x03", 4));
  // The bytes 01 and 02 add up to 3, and the two bytes after them read big-endian as 0003. The
  // other spans with two bytes behind them fail: 01 alone would need 0001 but 0200 follows, and 02
  // alone would need 0002 but 0003 follows. That is why the output can be compared whole.
  const ChildResult modsum = RunProgram(kProgram, {"modsum", "--stored", "after:big", pair});
  EXPECT_EQ(modsum.exitCode, 0) << modsum.err;
  EXPECT_EQ(modsum.out, "Get! addr:00000000-00000001 / modsum[0003]\n");
  // A value of 11 bytes (CRC-82), and one stored in the model's own order (Adler-32's is big-endian).
  const std::string wide =
      m_dir.Write("wide.bin", std::string("123456789\x12\xd6\x1f\x80\x23\x50\x62\x3f\xa8\x9e\x00", 20));
  // The 11 stored bytes are little-endian: read from the last to the first they give 00 9E A8 and
  // so on to D6 12, which is the value printed without its first zero.
  const ChildResult crc82 = RunProgram(kProgram, {"crc", "-m", "CRC-82/DARC", "--stored", "after", "-r", "0:8", wide});
  EXPECT_EQ(crc82.out, "Get! addr:00000000-00000008 / CRC-82/DARC[09EA83F625023801FD612]\n") << crc82.err;
  const std::string adler = m_dir.Write("adler.bin", std::string("123456789\x09\x1e\x01\xde", 13));
  // No order is given after "after", so this passes only if the model's own order is used. The low
  // half of the value is 1 plus the byte sum 1DD, which is 1DE.
  const ChildResult fletcher = RunProgram(kProgram, {"fletcher", "-m", "Adler-32", "--stored", "after", adler});
  EXPECT_EQ(fletcher.out, "Get! addr:00000000-00000008 / Adler-32[091E01DE]\n") << fletcher.err;
}

}  // namespace

// Match lines stream as they are found: a CRC-16 model's brute force over 512 KiB of random data
// writes about 2 million lines (92 MB), more than its 64 MB address space could hold.
TEST_F(ModelCommand, OneModelsLinesStreamInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot map its shadow under ulimit -v";
#endif
  const std::vector<uint8_t> bytes = Random(1 << 19, 5);
  const std::string file =
      m_dir.Write("random.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // With sh -c the first argument after the script becomes $0, here the program, and the next $1,
  // the file. The limit is in KiB and is inherited by the program. wc reduces the lines to a
  // count, so this test does not have to hold them.
  const ChildResult run = RunProgram(
      "/bin/sh", {"-c", "ulimit -v 65536; exec \"$0\" crc -m CRC-16/ARC -s -t 1234 \"$1\" | wc -l", kProgram, file});
  // The status of a pipeline is that of its last command, here wc, so it is the count below that
  // shows how far the search got.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // 2^19 bytes have about 2^37 spans, and a 16-bit target fits one in 2^16 of them, so about 2^21
  // = 2097152 lines are expected. The bound lies some 9 percent below that.
  EXPECT_GT(std::stoul(run.out), 1900000u) << run.err;
}
