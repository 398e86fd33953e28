// --each and the span windows end to end: the spans common to several files against an O(n^2) reference.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestData.h"
#include "model/CrcCatalogue.h"
#include "model/ModSum.h"
#include "model/ModelCrc.h"

namespace {

// Runs the built program as a child process on small generated files and compares its output with
// answers worked out here. Families pairs command arguments with a function computing the same
// checksum through the model classes. The first test plants a span in three files and checks the
// set Printed parses from the output against the one Reference finds by trying spans one by one.
// The second uses values stored in the files, then walks a table of refused command lines.
const std::string kProgram = SPANSCAN_PROGRAM;

using Bytes = std::vector<uint8_t>;
// The value of bytes[a..b] under the command's checksum.
using SpanValue = std::function<uint64_t(const Bytes&, size_t, size_t)>;

// One checksum in two forms that must agree: args selects it on the command line, value computes
// it here. A span's length must be a multiple of word bytes.
struct Family {
  const char* name;
  std::vector<std::string> args;
  size_t word;
  int digits;
  SpanValue value;
};

// The lambdas capture crc8 and sum by copy, so the families stay usable after these locals are
// gone.
std::vector<Family> Families() {
  const model::ModelCrc crc8(*model::FindCrcModel("CRC-8"));
  const model::ModSum sum({8, 2, true, 0, false});
  return {
      {"CRC-8",
       {"crc", "-m", "CRC-8"},
       1,
       2,
       [=](const Bytes& b, size_t a, size_t e) { return crc8.Value(crc8.Update(crc8.Initial(), &b[a], e - a + 1)); }},
      {"modsum of 16-bit words",
       {"modsum", "--accumulator", "8", "--element", "2", "--endian", "big"},
       2,
       2,
       [=](const Bytes& b, size_t a, size_t e) { return sum.Value(sum.Sum(&b[a], e - a + 1)); }},
  };
}

// The common spans as the text prints them: "FIRST:LAST" or "FIRST:-FROM_END".
std::set<std::string> Reference(const Family& family, const std::vector<Bytes>& files,
                                const std::vector<uint64_t>& targets, size_t startsTo) {
  size_t smallest = files[0].size();
  bool differ = false;
  for (const Bytes& file : files) {
    smallest = std::min(smallest, file.size());
    differ = differ || file.size() != files[0].size();
  }
  std::set<std::string> spans;
  for (size_t a = 0; a < smallest && a <= startsTo; ++a) {
    for (size_t b = a; b < smallest; ++b) {
      for (const bool fromEnd : {false, true}) {
        // With equal lengths, counting from the end would name the same bytes a second time, so
        // only the fixed form is kept.
        if (fromEnd && !differ) continue;
        // The final byte counts as 1 from the end. For lengths 250, 281 and 312 and b = 247 this
        // is 3, and last becomes 247, 278 and 309.
        const size_t fromEndOf = smallest - b;
        bool all = true;
        for (size_t i = 0; i < files.size() && all; ++i) {
          const size_t last = fromEnd ? files[i].size() - fromEndOf : b;
          // The length is tested per file, because a span counted from the end is longer in a
          // longer file, and before the value, so family.value sees only whole words.
          all = last >= a && (last - a + 1) % family.word == 0 && family.value(files[i], a, last) == targets[i];
        }
        if (all) spans.insert(HexDigits(a, 8) + (fromEnd ? ":-" + HexDigits(fromEndOf, 8) : ":" + HexDigits(b, 8)));
      }
    }
  }
  return spans;
}

std::set<std::string> Printed(const std::string& out, const std::string& name) {
  std::set<std::string> spans;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = out.substr(at, end - at);
    EXPECT_TRUE(line.starts_with("Get! addr:") && line.ends_with(" / " + name)) << line;
    spans.insert(line.substr(10, line.size() - 10 - 3 - name.size()));
  }
  return spans;
}

TEST(EachCommand, FindsTheSpansCommonToEveryFileAsTheReferenceDoes) {
  TempDir dir;
  std::mt19937 random(11);
  for (const Family& family : Families()) {
    for (const bool sameLength : {true, false}) {
      // Three files with a span planted at 5..-3 (or 5..100), each with its own value, and narrow checksums whose
      // chance matches the intersection must leave out.
      std::vector<Bytes> files;
      std::vector<uint64_t> targets;
      std::vector<std::string> operands;
      for (int i = 0; i < 3; ++i) {
        Bytes bytes(sameLength ? 300 : 250 + 31 * i);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        const size_t last = sameLength ? 100 + 2 * family.word - 1 - (100 % family.word) : bytes.size() - 3;
        // Drops one byte when the span is not whole words. With two-byte words and equal lengths,
        // last is 103 and 5..103 holds 99 bytes, so the span ends at 102.
        const size_t planted = (last - 5 + 1) % family.word == 0 ? last : last - 1;
        targets.push_back(family.value(bytes, 5, planted));
        files.push_back(bytes);
        const std::string path = dir.Write("f" + std::to_string(i), std::string(bytes.begin(), bytes.end()));
        operands.push_back(path + ":" + HexDigits(targets.back(), family.digits));
      }
      const std::string name = family.args[0] == "crc" ? "CRC-8/SMBUS" : "modsum";
      for (const bool window : {false, true}) {
        std::vector<std::string> args = family.args;
        args.push_back("--each");
        if (window) {
          args.push_back("--start-range");
          args.push_back(":40");
        }
        args.insert(args.end(), operands.begin(), operands.end());
        const ChildResult run = RunProgram(kProgram, args);
        // The command's :40 is hexadecimal and includes its end, so starts 0 to 64 are allowed.
        // Without the window, SIZE_MAX leaves the smallest file as the limit.
        const std::set<std::string> expected = Reference(family, files, targets, window ? 0x40 : SIZE_MAX);
        EXPECT_EQ(Printed(run.out, name), expected) << family.name << (sameLength ? " same length" : "");
        EXPECT_EQ(run.exitCode, expected.empty() ? 1 : 0) << run.err;
      }
    }
  }
}

TEST(EachCommand, ReadsStoredTargetsAndRefusesWhatItCannotDo) {
  TempDir dir;
  // Two records of different lengths, each with the CRC-32 of its bytes 2..-5 stored big-endian in its last four.
  std::vector<std::string> paths;
  for (int i = 0; i < 2; ++i) {
    // The lengths are 40 and 53, so the covered bytes end at 35 and 48. Both are 5 from the end,
    // which is why the expected span is counted from there.
    Bytes bytes(40 + 13 * i);
    std::mt19937 random(static_cast<uint32_t>(i));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const model::ModelCrc crc(*model::FindCrcModel("CRC-32"));
    const uint64_t value = crc.Value(crc.Update(crc.Initial(), &bytes[2], bytes.size() - 4 - 2));
    for (int k = 0; k < 4; ++k) bytes[bytes.size() - 4 + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
    paths.push_back(dir.Write("r" + std::to_string(i), std::string(bytes.begin(), bytes.end())));
  }
  const ChildResult stored =
      RunProgram(kProgram, {"crc", "-m", "CRC-32", "--each", "--stored", "after:big", paths[0], paths[1]});
  EXPECT_EQ(stored.exitCode, 0) << stored.err;
  EXPECT_NE(stored.out.find("Get! addr:00000002:-00000005 / CRC-32/ISO-HDLC\n"), std::string::npos) << stored.out;
  const ChildResult json =
      RunProgram(kProgram, {"crc", "-m", "CRC-32", "--each", "--stored", "after:big", "-j", paths[0], paths[1]});
  EXPECT_NE(json.out.find("{\"type\":\"match\",\"checksum\":\"CRC-32/ISO-HDLC\",\"first\":2,\"last_from_end\":5}\n"),
            std::string::npos)
      << json.out;
  // Each err is a fragment looked for in standard error. Status 2 goes with arguments that are
  // malformed or do not fit together, 3 with files that leave nothing to search: FFFF lies past
  // the first file's 40 bytes. 1FFFFFFFF needs 33 bits, one more than a CRC-32 has.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } refused[] = {
      {{"crc32", "--each", paths[0]}, 2, "--each: '" + paths[0] + "' has no checksum"},
      {{"crc32", "--each", "-t", "1", paths[0] + ":1"}, 2, "--each takes each file's target"},
      {{"crc32", "--each", paths[0] + ":1FFFFFFFF"}, 2, "has more than 32 bits"},
      {{"crc32", "--start-range", "5", paths[0]}, 2, "--start-range: '5' is not START:END"},
      {{"crc32", "--start-range", "5:", paths[0]}, 2, "need a --target"},
      {{"crc32", "-t", "0", "--start-range", "FFFF:", paths[0]}, 3, "leave no span"},
      {{"sum", "--each", paths[0] + ":1"}, 2, "--each"},
      {{"crc32", "--each", paths[0] + ":1", dir.Write("empty", std::string()) + ":0"}, 3, "is empty"},
  };
  for (const auto& c : refused) {
    const ChildResult run = RunProgram(kProgram, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << " " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

}  // namespace
