// spanscan reverse end to end: samples given as FILE:HEX or with their checksum stored, each family's parameters.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestData.h"
#include "model/CrcCatalogue.h"
#include "model/Fletcher.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"
#include "model/PolyHash.h"
#include "model/WideCrc.h"

namespace {

// Makes files of pseudo-random bytes, computes their checksums with the model classes, and runs
// the built program to see whether it recovers the parameters from files and checksums alone.
// Samples go in as FILE:HEX or with the checksum appended to the file. Where a model line comes
// back, it is fed to the matching checksum command, which has to reproduce the first sample's
// value. Other cases check the exit status and the message when the samples leave the answer open,
// contradict each other or are malformed.
const std::string kProgram = SPANSCAN_PROGRAM;

class ReverseCommand : public testing::Test {
 protected:
  // The bytes depend on the seed and size alone, so a test can build the same sequence again in
  // memory to compute its checksum. That holds only while both loops take one generator value per
  // byte and keep its low 8 bits.
  std::string Random(const std::string& name, size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return m_dir.Write(name, bytes);
  }
  TempDir m_dir;
};

// HexDigits is given 64 bits at a time, so a wider value is split: 21 digits become 5 from the
// high half and 16 from the low one.
std::string WideHex(model::Wide value, int digits) {
  if (digits <= 16) return HexDigits(static_cast<uint64_t>(value), digits);
  return HexDigits(static_cast<uint64_t>(value >> 64), digits - 16) + HexDigits(static_cast<uint64_t>(value), 16);
}

TEST_F(ReverseCommand, FindsTheModelFromItsSamples) {
  const model::ModelCrc crc32(*model::FindCrcModel("CRC-32"));
  const model::WideCrc darc(*model::FindWideCrcModel("CRC-82/DARC"));
  // The returned function holds a reference to the model, so the model must outlive the table that
  // stores the function.
  const auto valueOf = [](const auto& crc) {
    return [&crc](const std::string& b) -> model::Wide {
      return crc.Value(crc.Update(crc.Initial(), reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    };
  };
  const struct {
    std::vector<std::string> options;
    std::string stored;  // --stored's form, the value in the file's last bytes that way
    int width;
    std::function<model::Wide(const std::string&)> value;
    std::vector<size_t> sizes;
    std::string line;
  } cases[] = {
      {{"--width", "32"},
       "end:big",
       32,
       valueOf(crc32),
       {301, 1001, 4003},
       "width=32 poly=04C11DB7 init=FFFFFFFF refin=true refout=true xorout=FFFFFFFF  CRC-32/ISO-HDLC\n"},
      // Without a width every width to 128 is tried.
      {{},
       "end",
       82,
       valueOf(darc),
       {301, 1001, 2048, 4003},
       "width=82 poly=0308C0111011401440411 init=000000000000000000000 refin=true refout=true "
       "xorout=000000000000000000000  CRC-82/DARC\n"},
  };
  for (const auto& c : cases) {
    // Both round up: 82 bits take 21 hex digits and 11 bytes.
    const int digits = (c.width + 3) / 4, bytes = (c.width + 7) / 8;
    std::vector<std::string> args = {"reverse", "-f", "crc"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Copied before any sample is added, so the two commands share their options but not their
    // files.
    std::vector<std::string> stored = args;
    stored.insert(stored.end(), {"--stored", c.stored});
    for (const size_t size : c.sizes) {
      std::mt19937 generator(static_cast<uint32_t>(size));
      std::string bytesOf(size, '\0');
      for (char& b : bytesOf) b = static_cast<char>(generator());
      const model::Wide value = c.value(bytesOf);
      const std::string tag = std::to_string(c.width) + "-" + std::to_string(size);
      // The file is written here without its checksum; the bytes appended below reach only the
      // second file.
      args.push_back(m_dir.Write("s" + tag, bytesOf) + ":" + WideHex(value, digits));
      const bool big = c.stored.ends_with(":big");
      // For 4 bytes, big-endian shifts by 24, 16, 8, 0 and little-endian by 0, 8, 16, 24.
      for (int i = 0; i < bytes; ++i) bytesOf += static_cast<char>(value >> (8 * (big ? bytes - 1 - i : i)));
      stored.push_back(m_dir.Write("t" + tag, bytesOf));
    }
    // Both forms describe the same data, so both must print the same model line.
    for (const auto& command : {args, stored}) {
      const ChildResult run = RunProgram(kProgram, command);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    }
    // What is printed runs again as --model and gives the samples' checksums.
    const std::string params = c.line.substr(0, c.line.find("  "));
    // The first sample follows the three fixed arguments and the options: index 5 with --width 32,
    // index 3 without options.
    const std::string first = args[3 + c.options.size()];
    // The split is at the last colon, so a colon in the directory's path does no harm.
    const ChildResult again = RunProgram(kProgram, {"crc", "-m", params, first.substr(0, first.rfind(':'))});
    EXPECT_EQ(again.out, first.substr(first.rfind(':') + 1) + "\n");
  }
}

TEST_F(ReverseCommand, ModularSumsAndWhatIsLeftOpen) {
  const model::ModSum sum({16, 2, true, 0, true});
  std::vector<std::string> args = {"reverse", "-f", "modsum"};
  // The sizes are even, so each file is a whole number of 2-byte elements.
  for (const size_t size : {64, 200, 1000}) {
    const std::string name = Random("m" + std::to_string(size), size, static_cast<uint32_t>(size));
    // Repeats the bytes that Random wrote, from the same seed, instead of reading the file back.
    const std::vector<uint8_t> bytes = [&] {
      std::mt19937 generator(static_cast<uint32_t>(size));
      std::vector<uint8_t> b(size);
      for (uint8_t& c : b) c = static_cast<uint8_t>(generator());
      return b;
    }();
    args.push_back(name + ":" + HexDigits(sum.Value(sum.Sum(bytes.data(), size)), 4));
  }
  const ChildResult run = RunProgram(kProgram, args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("modsum --accumulator 16 --element 2 --endian big --negate\n"), std::string::npos) << run.out;

  // One sample of one length settles nothing of a CRC: said so, what one more would need.
  const std::string one = Random("one", 100, 1);
  // Only the message is checked here; the checksum 1234 is arbitrary, as a single sample cannot
  // contradict it.
  const ChildResult open = RunProgram(kProgram, {"reverse", "-f", "crc", "--width", "16", one + ":1234"});
  EXPECT_NE(open.err.find("any CRC polynomial"), std::string::npos) << open.err;

  // Malformed arguments exit with 2, a file that cannot be opened with 4. The missing file has a
  // well-formed checksum, so that the open is what fails.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* err;
  } errors[] = {
      {{"reverse", one}, 2, "has no checksum"},
      {{"reverse", one + ":12G"}, 2, "is no hexadecimal number"},
      {{"reverse", "--stored", "after", one}, 2, "end[:little|big] or at:OFFSET"},
      {{"reverse", "--width", "129", one + ":1"}, 2, "--width: '129'"},
      {{"reverse", m_dir.PathOf("missing") + ":1"}, 4, "cannot open"},
      {{"reverse"}, 2, "reverse needs samples"},
  };
  for (const auto& e : errors) {
    const ChildResult r = RunProgram(kProgram, e.args);
    EXPECT_EQ(r.exitCode, e.exitCode) << e.err << ": " << r.err;
    EXPECT_NE(r.err.find(e.err), std::string::npos) << r.err;
  }
}

// The candidate line that names a catalogue entry, and its model text alone; empty if none.
std::string NamedLine(const std::string& out, const std::string& name) {
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    // The two spaces before the name keep a longer name with the same ending from matching, and
    // the size test demands some model text in front of them.
    if (line.size() > name.size() + 2 && line.ends_with("  " + name))
      return line.substr(0, line.size() - name.size() - 2);
    at = end + 1;
  }
  return {};
}

TEST_F(ReverseCommand, FletcherAndPolyHashComeBackAsModels) {
  const model::Fletcher adler(*model::FindFletcherModel("Adler-32"));
  const model::Fletcher f32(*model::FindFletcherModel("Fletcher-32"));
  const model::PolyHash djb2(*model::FindPolyHashModel("djb2"));
  const model::PolyHash fnv(*model::FindPolyHashModel("FNV-1a/32"));
  // The family goes to reverse's -f, the name is looked for in its output, and the command runs
  // the recovered model.
  struct Family {
    std::string family, name, command;
    std::function<uint64_t(const std::vector<uint8_t>&)> value;
    std::vector<size_t> sizes;
    bool bPad;  // an odd size: the model runs again with --pad
  };
  const auto fletcher = [](const model::Fletcher& f) {
    // The bytes are taken by value because the padding changes them; the caller still writes the
    // unpadded ones to the file.
    return [&f](std::vector<uint8_t> b) {
      // A last partial word read with zeros to its end, as --pad reads it.
      const auto k = static_cast<size_t>(f.Parameters().words.bytes);
      // Rounds the size up to a multiple of k: with k = 2, 301 bytes become 302, and with k = 1
      // nothing changes.
      b.resize((b.size() + k - 1) / k * k);
      return f.Value(f.Update(f.Initial(), b.data(), b.size()));
    };
  };
  const auto hash = [](const model::PolyHash& h) {
    return [&h](const std::vector<uint8_t>& b) { return h.Value(h.Update(h.Initial(), b.data(), b.size())); };
  };
  const Family families[] = {
      {"fletcher", "Adler-32", "fletcher", fletcher(adler), {301, 1001, 4003}, false},
      {"fletcher", "Fletcher-32", "fletcher", fletcher(f32), {301, 1001, 4003}, true},
      {"polyhash", "djb2", "polyhash", hash(djb2), {301, 1001, 4003, 2000}, false},
      {"polyhash", "FNV-1a/32", "polyhash", hash(fnv), {301, 1001, 4003, 2000}, false},
  };
  for (const Family& f : families) {
    std::vector<std::string> args = {"reverse", "-f", f.family};
    // Names and values are kept so that the first sample can be run again with the recovered
    // model.
    std::vector<std::string> names;
    std::vector<uint64_t> values;
    for (const size_t size : f.sizes) {
      std::mt19937 generator(static_cast<uint32_t>(size));
      std::vector<uint8_t> bytes(size);
      for (uint8_t& c : bytes) c = static_cast<uint8_t>(generator());
      names.push_back(m_dir.Write(f.family + std::to_string(size), std::string(bytes.begin(), bytes.end())));
      values.push_back(f.value(bytes));
      args.push_back(names.back() + ":" + HexDigits(values.back(), 8));
    }
    const ChildResult run = RunProgram(kProgram, args);
    EXPECT_EQ(run.exitCode, 0) << f.name << ": " << run.err;
    const std::string model = NamedLine(run.out, f.name);
    // Stops the test here, since an empty model would make the run below meaningless.
    ASSERT_FALSE(model.empty()) << f.name << ":\n" << run.out;
    // The line runs again as --model and gives the first sample's value.
    std::vector<std::string> again = {f.command, "-m", model};
    // The expected value was computed over zero-padded words, so the rerun has to read the
    // odd-sized file the same way.
    if (f.bPad) again.push_back("--pad");
    again.push_back(names[0]);
    const ChildResult check = RunProgram(kProgram, again);
    EXPECT_EQ(check.out, HexDigits(values[0], 8) + "\n") << f.name << ": " << model << "\n" << check.err;
  }

  // Stored values: Adler-32 big-endian after each record.
  std::vector<std::string> stored = {"reverse", "-f", "fletcher", "--stored", "end:big"};
  for (const size_t size : {90, 200, 333}) {
    std::mt19937 generator(static_cast<uint32_t>(size));
    std::vector<uint8_t> bytes(size);
    for (uint8_t& c : bytes) c = static_cast<uint8_t>(generator());
    // Computed before the loop below appends to the same vector, so the checksum does not cover
    // itself.
    const uint64_t value = adler.Value(adler.Update(adler.Initial(), bytes.data(), bytes.size()));
    // Shifts of 24, 16, 8 and 0 put the high byte first, as end:big reads it.
    for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    stored.push_back(m_dir.Write("r" + std::to_string(size), std::string(bytes.begin(), bytes.end())));
  }
  const ChildResult run = RunProgram(kProgram, stored);
  EXPECT_FALSE(NamedLine(run.out, "Adler-32").empty()) << run.out << run.err;
}

TEST_F(ReverseCommand, FletcherAndPolyHashSayWhatIsOpen) {
  const model::PolyHash djb2(*model::FindPolyHashModel("djb2"));
  std::vector<std::string> two = {"reverse", "-f", "polyhash"};
  for (const size_t size : {100, 250}) {
    // The file and the vector below come from the same seed, so they hold the same bytes.
    const std::string name = Random("p" + std::to_string(size), size, static_cast<uint32_t>(size));
    std::mt19937 generator(static_cast<uint32_t>(size));
    std::vector<uint8_t> bytes(size);
    for (uint8_t& c : bytes) c = static_cast<uint8_t>(generator());
    two.push_back(name + ":" + HexDigits(djb2.Value(djb2.Update(djb2.Initial(), bytes.data(), size)), 8));
  }
  // Two samples fit any factor: said so, and djb2, which fits, is still named.
  const ChildResult open = RunProgram(kProgram, two);
  // An open answer is still a success: candidates go to standard output and the remark to standard
  // error.
  EXPECT_EQ(open.exitCode, 0) << open.err;
  EXPECT_FALSE(NamedLine(open.out, "djb2").empty()) << open.out;
  EXPECT_NE(open.err.find("fit any factor"), std::string::npos) << open.err;

  const std::string one = Random("one", 100, 1);
  const ChildResult single = RunProgram(kProgram, {"reverse", "-f", "fletcher", one + ":12345678"});
  EXPECT_NE(single.err.find("one sample fits any Fletcher sum"), std::string::npos) << single.err;
  // Values no Fletcher sum of width 16 gives: exit 1.
  const std::string other = Random("other", 200, 2);
  const ChildResult none =
      RunProgram(kProgram, {"reverse", "-f", "fletcher", "--width", "16", one + ":FFFF", other + ":FFFF"});
  EXPECT_EQ(none.exitCode, 1) << none.out << none.err;
  // With no candidate, standard output stays empty.
  EXPECT_EQ(none.out, "");
  // An unknown family is a usage error, exit 2, distinct from the 1 of a search that finds
  // nothing.
  const ChildResult bad = RunProgram(kProgram, {"reverse", "-f", "sums", one + ":1"});
  EXPECT_EQ(bad.exitCode, 2) << bad.err;
}

}  // namespace
