// The command line read into a command: what each option sets, and what is refused before any file is read.
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace {

// Gives the braced lists in the tests below a type, so that a command line can be written in
// place.
ParsedCommandLine Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(CommandLine, ReadsEachCommandsOptions) {
  // The 2 given twice is kept once, in the order of first mention. "-4:+2" starts with a dash and
  // is still a value: four bytes before the end, for two bytes. After "--" even "-b" is a file.
  const ParsedCommandLine crc =
      Parse({"crc32", "-t", "1,2", "-t", "2", "--target-endian", "both", "-r", "-4:+2", "a", "--", "-b"});
  ASSERT_EQ(crc.kind, ParsedCommandLine::Kind::Run) << crc.strMessage;
  EXPECT_EQ(crc.command.kind, CommandKind::Crc32);
  EXPECT_EQ(crc.command.targets, (std::vector<model::Wide>{1, 2}));
  EXPECT_EQ(crc.command.targetEndian, TargetEndian::Both);
  EXPECT_EQ(crc.command.files, (std::vector<std::string>{"a", "-b"}));
  EXPECT_EQ(crc.command.start->kind, OffsetText::Kind::FromEnd);
  EXPECT_EQ(crc.command.end->kind, OffsetText::Kind::Length);

  // Initial values are hexadecimal, so "10" is 0x10, while the thread count is decimal. Without
  // operands the list of files stays empty, which stands for standard input.
  const ParsedCommandLine sum = Parse({"sum", "-o", "sub", "-i", "10", "-s", "-t", "24", "--threads", "3"});
  ASSERT_EQ(sum.kind, ParsedCommandLine::Kind::Run) << sum.strMessage;
  EXPECT_EQ(sum.command.operation, SumOperation::Subtract);
  EXPECT_EQ(sum.command.initial, 0x10u);
  EXPECT_TRUE(sum.command.bScanAll);
  EXPECT_EQ(sum.command.nThreads, 3u);
  EXPECT_TRUE(sum.command.files.empty()) << "standard input";

  // The offset in "at:10:little" is hexadecimal too, and --stored turns on the brute force
  // although no -s is given.
  const ParsedCommandLine modsum = Parse({"modsum", "--accumulator", "32", "--element", "4", "--endian", "big",
                                          "--ones-complement", "--negate", "--stored", "at:10:little", "f"});
  ASSERT_EQ(modsum.kind, ParsedCommandLine::Kind::Run) << modsum.strMessage;
  // An assertion that ends the test, because models[0] is read next.
  ASSERT_EQ(modsum.command.models.size(), 1u);
  const auto& sumParams = std::get<model::ModSumParameters>(modsum.command.models[0].params);
  EXPECT_EQ(sumParams.accumulatorBits, 32);
  EXPECT_TRUE(sumParams.bOnesComplement);
  EXPECT_TRUE(modsum.command.bScanAll) << "--stored searches every span";
  EXPECT_EQ(modsum.command.stored->place, StoredTarget::Place::At);
  EXPECT_EQ(modsum.command.stored->qwOffset, 0x10u);
  EXPECT_EQ(modsum.command.stored->bigEndian, false);

  // With --as-dialog the texts are kept unread: "12G" passes here, where strict reading refuses it
  // as a target. "-1" in the last place is an operand, not an option, and crc16's initial value is
  // FFFF when none is given.
  const ParsedCommandLine dialog = Parse({"crc16", "--as-dialog", "-t", "12G", "-l", "f", " 0x0", "-1"});
  ASSERT_EQ(dialog.kind, ParsedCommandLine::Kind::Run) << dialog.strMessage;
  EXPECT_TRUE(dialog.command.bAsDialog);
  EXPECT_EQ(dialog.command.strTarget, "12G") << "a field's text, read as the field reads it";
  EXPECT_EQ(dialog.command.strInitial, "FFFF");
  EXPECT_EQ(dialog.command.strEnd, "-1");

  // 0x100 needs nine bits. The model too narrow for it is dropped with a note, and the command
  // still runs with the one that is left.
  const ParsedCommandLine models = Parse({"crc", "-m", "CRC-8", "-m", "CRC-32", "-t", "100", "f"});
  ASSERT_EQ(models.kind, ParsedCommandLine::Kind::Run) << models.strMessage;
  ASSERT_EQ(models.command.models.size(), 1u) << "CRC-8 has no 9-bit value";
  EXPECT_EQ(models.notes.size(), 1u);
}

TEST(CommandLine, RefusesWhatIsWrongBeforeReading) {
  // Each message is a piece that the whole text must contain, so the wording around it may change.
  // Kind separates a command line that is wrong (Usage) from a model file that cannot be opened
  // (Unreadable).
  const struct {
    std::vector<std::string> args;
    ParsedCommandLine::Kind kind;
    const char* message;
  } cases[] = {
      {{"crc32", "-c", "1", "-s"}, ParsedCommandLine::Kind::Usage, "--check"},
      {{"crc32", "--check", ""}, ParsedCommandLine::Kind::Usage, "--check: an empty value"},
      {{"crc32", "-r", ""}, ParsedCommandLine::Kind::Usage, "--range: an empty value"},
      {{"modsum", "--modulus", "FF", "--ones-complement"}, ParsedCommandLine::Kind::Usage, "two moduli"},
      {{"crc", "-m", "CRC-32", "-m", "", "f"}, ParsedCommandLine::Kind::Usage, "--model: an empty name"},
      {{"crc", "-m", "CRC-32", "--min-width", "x"}, ParsedCommandLine::Kind::Usage, "--min-width: 'x'"},
      {{"crc", "-m", "@/nonexistent"}, ParsedCommandLine::Kind::Unreadable, "cannot open the model file"},
      {{"crc", "-m", "CRC-32", "--stored", "after", "-t", "1"}, ParsedCommandLine::Kind::Usage, "give one"},
      {{"help", "crc", "sum"}, ParsedCommandLine::Kind::Usage, "help takes one command"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.kind, c.kind) << c.message;
    EXPECT_NE(parsed.strMessage.find(c.message), std::string::npos) << parsed.strMessage;
  }
  // Both forms of help are compared with the functions that produce the texts, so rewording the
  // help does not break this test.
  EXPECT_EQ(Parse({"help"}).strHelp, OverviewHelp());
  EXPECT_EQ(Parse({"help", "modsum"}).strHelp, *CommandHelp("modsum"));
  // Listing the models needs neither a model, a target nor a file.
  EXPECT_EQ(Parse({"crc", "--list-models"}).kind, ParsedCommandLine::Kind::ListModels);
}

}  // namespace
