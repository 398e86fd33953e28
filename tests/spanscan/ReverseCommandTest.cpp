// spanscan reverse end to end: samples given as FILE:HEX or with their checksum stored, each family's parameters.
#include <gtest/gtest.h>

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

class ReverseCommand : public testing::Test {
 protected:
  std::string Random(const std::string& name, size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return m_dir.Write(name, bytes);
  }
  TempDir m_dir;
};

TEST_F(ReverseCommand, FindsTheModelFromItsSamples) {
  const model::CrcParameters& crc32 = *model::FindCrcModel("CRC-32");
  const model::ModelCrc crc(crc32);
  std::vector<std::string> args = {"reverse", "-f", "crc", "--width", "32"};
  std::vector<std::string> stored = {"reverse", "-f", "crc", "--width", "32", "--stored", "end:big"};
  for (const size_t size : {301, 1001, 4003}) {
    std::mt19937 generator(static_cast<uint32_t>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    const uint64_t value = crc.Value(crc.Update(crc.Initial(), reinterpret_cast<const uint8_t*>(bytes.data()), size));
    const std::string name = m_dir.Write("s" + std::to_string(size), bytes);
    args.push_back(name + ":" + HexDigits(value, 8));
    for (int i = 3; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
    stored.push_back(m_dir.Write("t" + std::to_string(size), bytes));
  }
  const std::string line =
      "width=32 poly=04C11DB7 init=FFFFFFFF refin=true refout=true xorout=FFFFFFFF  CRC-32/ISO-HDLC\n";
  for (const auto& command : {args, stored}) {
    const ChildResult run = RunProgram(kProgram, command);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  }
  // What is printed runs again as --model and gives the samples' checksums.
  const std::string params = line.substr(0, line.find("  "));
  const ChildResult again = RunProgram(kProgram, {"crc", "-m", params, m_dir.PathOf("s301")});
  EXPECT_EQ(again.out, args[5].substr(args[5].find(':') + 1) + "\n");
}

TEST_F(ReverseCommand, ModularSumsAndWhatIsLeftOpen) {
  const model::ModSum sum({16, 2, true, 0, true});
  std::vector<std::string> args = {"reverse", "-f", "modsum"};
  for (const size_t size : {64, 200, 1000}) {
    const std::string name = Random("m" + std::to_string(size), size, static_cast<uint32_t>(size));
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
  const ChildResult open = RunProgram(kProgram, {"reverse", "-f", "crc", "--width", "16", one + ":1234"});
  EXPECT_NE(open.err.find("any CRC polynomial"), std::string::npos) << open.err;

  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* err;
  } errors[] = {
      {{"reverse", one}, 2, "has no checksum"},
      {{"reverse", one + ":12G"}, 2, "is no hexadecimal number"},
      {{"reverse", "--stored", "after", one}, 2, "end[:little|big] or at:OFFSET"},
      {{"reverse", "--width", "65", one + ":1"}, 2, "--width: '65'"},
      {{"reverse", m_dir.PathOf("missing") + ":1"}, 4, "cannot open"},
      {{"reverse"}, 2, "reverse needs samples"},
  };
  for (const auto& e : errors) {
    const ChildResult r = RunProgram(kProgram, e.args);
    EXPECT_EQ(r.exitCode, e.exitCode) << e.err << ": " << r.err;
    EXPECT_NE(r.err.find(e.err), std::string::npos) << r.err;
  }
}

}  // namespace
