// spanscan's command line, strict reading and --as-dialog, as one table: arguments, standard input and files
// against exit status, standard output and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

const std::string kProgram = SPANSCAN_PROGRAM;
const std::string kDigits = "123456789";
const std::string kNotFound = "計算範囲内に目標値が見つかりませんでした。\n";
// A sparse file past 4 GiB, with the digits at 1'0000'0010.
constexpr uint64_t kBigDigitsAt = 0x100000010;

struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // "{digits}" and the other fixtures' names stand for their paths
  std::string in;                 // standard input
  int exitCode;
  std::string out;  // all of standard output, fixture names replaced as in args
  std::string err;  // a piece of standard error, or empty for none at all
};

class CommandTable : public testing::Test {
 protected:
  CommandTable() {
    m_names = {{"{digits}", m_dir.Write("digits", kDigits)},
               {"{at10}", m_dir.Write("at10", std::string(16, 'x') + kDigits)},
               {"{empty}", m_dir.Write("empty", std::string())},
               {"{big}", m_dir.PathOf("big")},
               {"{missing}", m_dir.PathOf("missing")},
               {"{dir}", m_dir.PathOf("")}};
    const int fd = open(m_dir.PathOf("big").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_TRUE(fd >= 0 && ftruncate(fd, kBigDigitsAt + 0x10) == 0 &&
                pwrite(fd, kDigits.data(), kDigits.size(), kBigDigitsAt) == 9);
    close(fd);
  }

  std::string Expand(std::string text) const {
    for (const auto& [name, path] : m_names) {
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), path);
    }
    return text;
  }

  void Check(const CommandCase& c) const {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg));
    const ChildResult run = RunProgram(kProgram, args, c.in);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, Expand(c.out)) << c.name;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.name;
    } else {
      EXPECT_NE(run.err.find(Expand(c.err)), std::string::npos) << c.name << ": " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), std::count(c.err.begin(), c.err.end(), '|') + 1)
          << c.name << ": one line an error";
    }
  }

  TempDir m_dir;
  std::vector<std::pair<std::string, std::string>> m_names;
};

TEST_F(CommandTable, StrictReading) {
  // clang-format off
  const CommandCase cases[] = {
      {"whole file by default", {"crc32", "{digits}"}, "", 0, "CBF43926\n", ""},
      {"start only: to the end", {"crc32", "{digits}", "1"}, "", 0, "71952670\n", ""},
      {"0x and both ends", {"crc32", "{digits}", "0x0", "0X8"}, "", 0, "CBF43926\n", ""},
      {"-1 is the last byte", {"crc32", "{digits}", "-1"}, "", 0, "8D076785\n", ""},
      {"-N at both ends", {"crc32", "{digits}", "-9", "-1"}, "", 0, "CBF43926\n", ""},
      {"+N is a length", {"crc32", "{digits}", "0", "+4"}, "", 0, "9BE3E0A3\n", ""},
      {"crc16 whole file", {"crc16", "{digits}"}, "", 0, "6F91\n", ""},
      {"short options", {"crc16", "-i", "0", "{digits}"}, "", 0, "2189\n", ""},
      {"options after the operands", {"crc16", "{digits}", "--initial=0"}, "", 0, "2189\n", ""},
      {"past the end is an error", {"crc32", "{digits}", "0", "FF"}, "", 3, "", "past the end of '{digits}' (9 bytes)"},
      {"--pad reads zeros there", {"crc32", "--pad", "{digits}", "0", "FF"}, "", 0, "5E2D328C\n", ""},
      {"a length past the end", {"crc32", "{digits}", "8", "+2"}, "", 3, "", "past the end"},
      {"-N before the start", {"crc32", "{digits}", "-A"}, "", 3, "", "before the beginning"},
      {"reversed", {"crc32", "{digits}", "5", "4"}, "", 3, "", "reversed range"},
      {"an empty file", {"crc32", "{empty}"}, "", 3, "", "'{empty}' is empty"},
      {"junk start", {"crc32", "{digits}", "zz"}, "", 2, "", "START 'zz' is no offset"},
      {"junk after the digits", {"crc32", "{digits}", "1", "2x"}, "", 2, "", "END '2x' is no offset"},
      {"-0 names no byte", {"crc32", "{digits}", "-0"}, "", 2, "", "START '-0'"},
      {"+0 names no byte", {"crc32", "{digits}", "0", "+0"}, "", 2, "", "END '+0'"},
      {"a length as start", {"crc32", "{digits}", "+1"}, "", 2, "", "START '+1'"},
      {"more than 64 bits", {"crc32", "{digits}", "10000000000000000"}, "", 2, "", "is no offset"},
      {"target wider than crc16", {"crc16", "-t", "10000", "{digits}"},
       "", 2, "", "--target: '10000' has more than 16 bits"},
      {"target with junk", {"crc32", "-t", "12G", "{digits}"}, "", 2, "", "--target: '12G' is no hexadecimal number"},
      {"initial with a sign", {"sum", "-i", "-1", "{digits}"}, "", 2, "", "--initial: '-1' is no hexadecimal"},
      {"brute force needs a target", {"crc32", "-s", "{digits}"}, "", 2, "", "need --target"},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTable, TargetsAndExitStatus) {
  const std::string crcMatch = "Get! addr:00000000-00000008 / crc32[CBF43926]\n";
  // clang-format off
  const CommandCase cases[] = {
      {"a target implies logging", {"crc32", "-s", "-t", "CBF43926", "{digits}", "0", "8"}, "", 0,
       crcMatch + "00000000\n", ""},
      {"a match in the plain pass", {"crc32", "-t", "cbf43926", "{digits}"}, "", 0, crcMatch + "CBF43926\n", ""},
      {"a target that never matched: 1", {"crc32", "-t", "1", "{digits}"}, "", 1, "CBF43926\n", ""},
      {"brute force without a match: 1", {"crc32", "-s", "-t", "1", "{digits}"}, "", 1, kNotFound + "00000000\n", ""},
      {"a target stored big-endian", {"crc32", "-t", "2639F4CB", "--target-endian", "big", "{digits}"}, "", 0,
       crcMatch + "CBF43926\n", ""},
      {"crc16's two bytes swapped", {"crc16", "-t", "916F", "--target-endian=big", "{digits}"}, "", 0,
       "Get! addr:00000000-00000008 / crc16[6F91]\n6F91\n", ""},
      {"several targets in one pass", {"crc32", "-s", "-t", "1,CBF43926", "-t", "374C4824", "{at10}"}, "", 0,
       "Get! addr:00000000-00000018 / crc32[374C4824]\nGet! addr:00000010-00000018 / crc32[CBF43926]\n00000000\n", ""},
      {"several targets, a plain pass", {"crc16", "-t", "1,6F91", "{digits}"}, "", 0,
       "Get! addr:00000000-00000008 / crc16[6F91]\n6F91\n", ""},
      {"either byte order", {"crc32", "-t", "2639F4CB", "--target-endian", "both", "{digits}"}, "", 0,
       crcMatch + "CBF43926\n", ""},
      {"sum takes one target", {"sum", "-t", "1,2", "{digits}"}, "", 2, "", "sum looks for one --target at a time"},
      {"--as-dialog takes one target", {"crc32", "--as-dialog", "-t", "1", "-t", "2", "{digits}", "0", "8"}, "", 2, "",
       "--as-dialog takes one --target"},
      {"a count", {"crc32", "-n", "-s", "-t", "CBF43926", "{digits}"}, "", 0, "1\n", ""},
      {"a count of none", {"crc32", "-n", "-t", "1", "{digits}"}, "", 1, "0\n", ""},
      {"sum match lines", {"sum", "-t", "31", "{digits}", "0", "0"}, "", 0,
       "<加算>\nGet:offset(0-0) 読込幅[1byte] BYTE[31]\nGet:offset(0-0) 読込幅[1byte] WORD[0031]\n"
       "Get:offset(0-0) 読込幅[1byte] DWORD[0031]\nGet:offset(0-0) 読込幅[2bytes] BYTE[31]\n"
       "Get:offset(0-0) 読込幅[2bytes] WORD[0031]\nGet:offset(0-0) 読込幅[2bytes] DWORD[0031]\n"
       "Get:offset(0-0) 読込幅[4bytes] BYTE[31]\nGet:offset(0-0) 読込幅[4bytes] WORD[0031]\n"
       "Get:offset(0-0) 読込幅[4bytes] DWORD[0031]\n== オフセット0-0 計算結果 ==\n"
       "読込幅1バイト:BYTE[31] WORD[0031] DWORD[00000031]\n読込幅2バイト:BYTE[31] WORD[0031] DWORD[00000031]\n"
       "読込幅4バイト:BYTE[31] WORD[0031] DWORD[00000031]\n",
       ""},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTable, StandardInputAndSeveralFiles) {
  // clang-format off
  const CommandCase cases[] = {
      {"standard input", {"crc32", "-"}, kDigits, 0, "CBF43926\n", ""},
      {"standard input from its end (read whole)", {"crc32", "-", "-4"}, kDigits, 0, "9DBABF87\n", ""},
      {"standard input streamed from an offset", {"crc32", "-", "1"}, kDigits, 0, "71952670\n", ""},
      {"a stream's summary ends where it ended", {"sum", "-o", "xor", "-", "2"}, "\1\2\3\4", 0,
       "<XOR計算>\n== オフセット2-3 計算結果 ==\n読込幅1バイト:BYTE[07] WORD[0007] DWORD[00000007]\n"
       "読込幅2バイト:BYTE[03] WORD[0403] DWORD[00000403]\n読込幅4バイト:BYTE[03] WORD[0403] DWORD[00000403]\n",
       ""},
      {"a stream that ends before the start", {"crc32", "-", "9"}, kDigits, 3, "", "past the end of '-' (9 bytes)"},
      {"an empty stream", {"crc32", "-"}, "", 3, "", "'-' is empty"},
      {"standard input, brute force", {"crc32", "-s", "-t", "CBF43926", "-"}, kDigits, 0,
       "Get! addr:00000000-00000008 / crc32[CBF43926]\n00000000\n", ""},
      {"standard input twice", {"crc32", "-r", ":", "-", "-"}, kDigits, 2, "", "standard input \"-\" given twice"},
      {"several files: names first", {"crc32", "-r", ":", "{digits}", "{at10}"}, "", 0,
       "{digits}:CBF43926\n{at10}:374C4824\n", ""},
      {"several files, one range", {"crc32", "-r", "-9:-1", "{at10}", "-", "{digits}"}, kDigits, 0,
       "{at10}:CBF43926\n-:CBF43926\n{digits}:CBF43926\n", ""},
      {"a start past the end of one file", {"crc32", "-t", "CBF43926", "-r", "10:", "{digits}", "{at10}"}, "", 3,
       "{at10}:Get! addr:00000010-00000018 / crc32[CBF43926]\n{at10}:CBF43926\n", "past the end of '{digits}'"},
      {"a missing file among others", {"crc32", "-r", ":", "{missing}", "{digits}"}, "", 4, "{digits}:CBF43926\n",
       "cannot open '{missing}': No such file or directory"},
      {"the lines before a range too large stay", {"crc32", "-s", "-t", "CBF43926", "-r", ":", "{digits}", "{big}"}, "",
       5, "{digits}:Get! addr:00000000-00000008 / crc32[CBF43926]\n{digits}:00000000\n", "at most 4 GiB"},
      {"several files need --range", {"crc32", "{digits}", "{at10}"},
       "", 2, "", "several files take their range from --range"},
      {"too many operands", {"crc32", "{digits}", "0", "1", "2"}, "", 2, "", "unexpected argument '2'"},
      {"no file", {"crc32", "-t", "1"}, "", 2, "", "no FILE given"},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTable, OffsetsPastFourGiB) {
  // The XOR of the digits from FFFFFFF0 on: lines and summary whose offsets pass 32 bits.
  std::string xorLines = "<XOR計算>\n";
  for (const char* last : {"100000010", "100000014", "100000018", "100000019", "10000001A", "10000001B", "10000001C",
                           "10000001D", "10000001E", "10000001F"}) {
    for (const char* test : {"BYTE[31]", "WORD[0031]", "DWORD[0031]"}) {
      xorLines += std::string("Get:offset(FFFFFFF0-") + last + ") 読込幅[1byte] " + test + "\n";
    }
  }
  xorLines +=
      "Get:offset(FFFFFFF0-100000010) 読込幅[2bytes] BYTE[31]\nGet:offset(FFFFFFF0-100000010) 読込幅[4bytes] BYTE[31]\n"
      "== オフセットFFFFFFF0-10000001F 計算結果 ==\n読込幅1バイト:BYTE[31] WORD[0031] DWORD[00000031]\n"
      "読込幅2バイト:BYTE[39] WORD[0839] DWORD[00000839]\n読込幅4バイト:BYTE[3D] WORD[043D] DWORD[0C04043D]\n";
  // clang-format off
  const CommandCase cases[] = {
      {"a CRC above 32 bits", {"crc32", "{big}", "100000010", "100000018"}, "", 0, "CBF43926\n", ""},
      {"the whole file, streamed", {"crc32", "{big}"}, "", 0, "984B6BFF\n", ""},
      // The whole file's CRC, which 9B92A393 zero bytes have too.
      {"a CRC target looked for in more than 4 GiB", {"crc32", "-t", "984B6BFF", "{big}"}, "", 0,
       "Get! addr:00000000-9B92A392 / crc32[984B6BFF]\nGet! addr:00000000-10000001F / crc32[984B6BFF]\n984B6BFF\n",
       ""},
      {"and as JSON", {"crc32", "-j", "-t", "DA49C416", "{big}", "9B92A393"}, "", 0,
       R"({"file":"{big}","first":2610078611,"last":4294967327,"value":"DA49C416","target":"DA49C416"})" "\n"
       R"({"file":"{big}","first":2610078611,"last":4294967327,"result":"DA49C416","target":"DA49C416",)"
       R"("matches":1,"cancelled":false})" "\n", ""},
      {"a sum's target across 32 bits", {"sum", "-o", "xor", "-t", "31", "{big}", "FFFFFFF0"}, "", 0, xorLines, ""},
      {"a brute force's target in at most 4 GiB", {"crc32", "-s", "-t", "0", "{big}"}, "", 5, "", "at most 4 GiB"},
      {"match lines with the digits they need",
       {"crc32", "-s", "-t", "CBF43926", "{big}", "100000000", "+20"}, "", 0,
       "Get! addr:100000010-100000018 / crc32[CBF43926]\n00000000\n", ""},
      {"sum offsets above 32 bits", {"sum", "-o", "xor", "{big}", "-10", "-F"}, "", 0,
       "<XOR計算>\n== オフセット100000010-100000011 計算結果 ==\n"
       "読込幅1バイト:BYTE[03] WORD[0003] DWORD[00000003]\n読込幅2バイト:BYTE[31] WORD[3231] DWORD[00003231]\n"
       "読込幅4バイト:BYTE[31] WORD[3231] DWORD[00003231]\n",
       ""},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTable, ErrorsWithTheSystemsReason) {
  // clang-format off
  std::vector<CommandCase> cases = {
      {"no such file", {"crc16", "{missing}"}, "", 4, "", "cannot open '{missing}': No such file or directory"},
      {"a directory", {"crc16", "{dir}"}, "", 4, "", "Is a directory"},
      {"a terminal or device", {"crc16", "/dev/null"}, "", 4, "", "cannot open '/dev/null': a device, not a file"},
      {"the reason with --as-dialog too", {"crc16", "--as-dialog", "{dir}", "0", "1"}, "", 4, "", "Is a directory"},
      {"a read error is no end of file", {"crc32", "--pad", "/proc/self/mem", "0", "8"}, "", 4, "",
       "cannot read '/proc/self/mem': Input/output error"},
      {"and not with --as-dialog", {"crc32", "--as-dialog", "/proc/self/mem", "0", "8"}, "", 4, "",
       "Input/output error"},
      {"control characters escaped", {"crc32", "{dir}/\x1b]0;title\a"}, "", 4, "", "/\\e]0;title\\x07': No such"},
      {"broken UTF-8 as ?", {"crc32", "{dir}/\xff\xc3"}, "", 4, "", "/?" "?': No such"},
  };
  // clang-format on
  if (geteuid() != 0) {  // root reads every file
    const std::string locked = m_dir.Write("locked", kDigits);
    chmod(locked.c_str(), 0);
    cases.push_back({"permission", {"crc32", locked}, "", 4, "", "Permission denied"});
  }
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTable, OptionsAndUsage) {
  // clang-format off
  const CommandCase cases[] = {
      {"-- ends the options", {"crc32", "--", "--help"}, "", 4, "", "cannot open '--help'"},
      {"a value is never an option", {"crc32", "--target", "--help", "{digits}"}, "", 2, "",
       "--target: '--help' is an option, not a value"},
      {"nor a short one", {"crc32", "-t", "-h", "{digits}"}, "", 2, "", "'-h' is an option"},
      {"--version anywhere", {"crc32", "{digits}", "-V"}, "", 0, "spanscan " SPANSCAN_VERSION "\n", ""},
      {"unknown option", {"crc32", "-x", "{digits}"}, "", 2, "", "unknown option '-x' for crc32"},
      {"unknown long option", {"crc32", "--fast", "{digits}"}, "", 2, "", "unknown option '--fast'"},
      {"crc32 has no initial value", {"crc32", "-i", "0", "{digits}"}, "", 2, "", "unknown option '-i'"},
      {"unknown subcommand", {"crc8", "{digits}"}, "", 2, "", "unknown subcommand 'crc8'"},
      {"no subcommand", {}, "", 2, "", "missing subcommand"},
      {"bad operation", {"sum", "-o", "mul", "{digits}"}, "", 2, "", "not in {add,sub,xor}"},
      {"value missing", {"crc32", "{digits}", "--target"}, "", 2, "", "--target"},
      {"--count and --json", {"crc32", "-n", "-j", "-t", "1", "{digits}"}, "", 2, "", "excludes"},
      {"--as-dialog takes three operands", {"crc32", "--as-dialog", "{digits}"}, "", 2, "", "FILE START END"},
      {"escaped in a usage message", {"crc32", "{digits}", "\x1b[2J"}, "", 2, "", "START '\\e[2J'"},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

// --as-dialog keeps the dialogs' reading: field texts, 32 bits, zeros past the end, matches only when logged.
TEST_F(CommandTable, AsDialogReadsAsTheFields) {
  // clang-format off
  const CommandCase cases[] = {
      {"junk after the digits ignored", {"crc32", "--as-dialog", "{digits}", " 0x0", "8h"}, "", 0, "CBF43926\n", ""},
      {"zeros past the end", {"crc32", "--as-dialog", "{digits}", "0", "FF"}, "", 0, "5E2D328C\n", ""},
      {"-1 is FFFFFFFF", {"crc32", "--as-dialog", "{digits}", "-1", "FFFFFFFF"}, "", 0, "D202EF8D\n", ""},
      {"offsets clamp to 32 bits", {"crc32", "--as-dialog", "{big}", "100000010", "100000010"},
       "", 0, "D202EF8D\n", ""},
      {"found only when logged", {"crc32", "--as-dialog", "--scan-all", "--target", "CBF43926", "{digits}", "0", "8"},
       "", 1, kNotFound + "00000000\n", ""},
      {"reversed before opening", {"crc32", "--as-dialog", "{missing}", "10", "F"}, "", 3, "", "reversed range"},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTable, JsonLinesParseBack) {
  const std::string at10 = Expand("{at10}");
  const ChildResult run =
      RunProgram(kProgram, {"crc32", "--json", "-s", "-t", "CBF43926", "-r", "-19:", at10, Expand("{big}")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<nlohmann::json> objects;
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    objects.push_back(nlohmann::json::parse(run.out.substr(at, end - at)));
  }
  ASSERT_EQ(objects.size(), 4u) << run.out;
  EXPECT_EQ(objects[0], nlohmann::json::parse(R"({"file":")" + at10 +
                                              R"(","first":16,"last":24,"value":"CBF43926","target":"CBF43926"})"));
  EXPECT_EQ(objects[1]["file"], at10);
  EXPECT_EQ(objects[1]["matches"], 1);
  EXPECT_EQ(objects[1]["last"], 24);
  EXPECT_EQ(objects[1]["cancelled"], false);
  EXPECT_EQ(objects[2]["first"], kBigDigitsAt);
  EXPECT_EQ(objects[2]["last"], kBigDigitsAt + 8);
  EXPECT_EQ(objects[3]["last"], kBigDigitsAt + 0xF);

  const ChildResult two = RunProgram(kProgram, {"crc32", "-j", "-t", "CBF43926,374C4824", at10});
  const auto match = nlohmann::json::parse(two.out.substr(0, two.out.find('\n')));
  EXPECT_EQ(match["target"], "374C4824") << "the target it matched";
  EXPECT_EQ(nlohmann::json::parse(two.out.substr(two.out.find('\n') + 1))["targets"],
            nlohmann::json::parse(R"(["CBF43926","374C4824"])"));

  const ChildResult sums = RunProgram(kProgram, {"sum", "-j", "-t", "0", "-"}, "\1\xff");
  EXPECT_EQ(sums.exitCode, 0) << sums.err;
  const auto lines =
      nlohmann::json::parse("[" + sums.out.substr(0, sums.out.size() - 1).replace(sums.out.find('\n'), 1, ",") + "]");
  EXPECT_EQ(lines[0],
            nlohmann::json::parse(
                R"({"file":"-","first":0,"last":1,"width":1,"sum":"BYTE","value":"00","target":"00000000"})"));
  EXPECT_EQ(lines.back()["sums"][1],
            nlohmann::json::parse(R"({"width":2,"BYTE":"01","WORD":"FF01","DWORD":"0000FF01"})"));
}

// Names before lines go to a terminal escaped (run on one by script(1)), to a pipe as they are.
TEST_F(CommandTable, NamesOnATerminalAreEscaped) {
  const std::string hostile = m_dir.Write("e\x1b[2Jx", kDigits);
  const std::string digits = Expand("{digits}");
  const ChildResult terminal =
      RunProgram("/usr/bin/script",
                 {"-qec", "\"" + kProgram + "\" crc32 -r : \"" + digits + "\" \"" + hostile + "\"", "/dev/null"});
  EXPECT_EQ(terminal.exitCode, 0) << terminal.err;
  EXPECT_NE(terminal.out.find(m_dir.PathOf("e\\e[2Jx:CBF43926")), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find('\x1b'), std::string::npos) << "no raw escape";
  const ChildResult pipe = RunProgram(kProgram, {"crc32", "-r", ":", digits, hostile});
  EXPECT_NE(pipe.out.find(hostile + ":CBF43926\n"), std::string::npos) << pipe.out;
}

struct ShellCase {
  const char* name;
  const char* script;  // $0 is the program, $1 the file of zeros
  int exitCode;
  const char* err;
};

// A failed write ends the run at once: with SIGPIPE ignored a closed pipe is only an error code, and the
// brute force over 64 KiB of zeros below would write lines for hours if the scan ran on.
TEST_F(CommandTable, AFailedWriteEndsTheRun) {
  const std::string zeros = m_dir.Write("zeros", std::string(1 << 16, '\0'));
  // clang-format off
  const ShellCase cases[] = {
      {"closed pipe, SIGPIPE ignored",
       "trap '' PIPE; set -o pipefail; \"$0\" sum -t 0 -s \"$1\" | head -c 100 >/dev/null", 7,
       "cannot write standard output"},
      {"closed pipe, one pass", "trap '' PIPE; set -o pipefail; \"$0\" sum -t 0 \"$1\" | head -c 1 >/dev/null", 7,
       "cannot write standard output"},
      {"full disk", "\"$0\" crc32 \"$1\" > /dev/full", 7, "cannot write standard output"},
      {"closed descriptor", "\"$0\" crc32 \"$1\" >&-", 7, "cannot write standard output"},
      {"help to a full disk", "\"$0\" --help > /dev/full", 7, "cannot write standard output"},
      {"version, closed descriptor", "\"$0\" crc32 --version >&-", 7, "cannot write standard output"},
  };
  // clang-format on
  for (const ShellCase& c : cases) {
    const ChildResult run = RunProgram("/bin/bash", {"-c", c.script, kProgram, zeros});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
  }
}

// With memory capped near what a brute force's range needs (a sparse file under a 58 MiB address
// space), the run ends as too large or succeeds, never aborts: its output buffer is allocated
// before the range. (Plain passes stream, so only brute force holds a range whole.)
TEST_F(CommandTable, ShortMemoryIsTooLargeNeverAnAbort) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory maps terabytes: no small cap leaves the program running";
#endif
  const std::string sparse = m_dir.Write("sparse", std::string());
  ASSERT_EQ(truncate(sparse.c_str(), off_t{1} << 30), 0);
  int tooLarge = 0;
  for (uint32_t end = 0x2800000; end <= 0x4000000; end += 0x100000) {
    const std::string endText = std::to_string(end);
    const ChildResult run =
        RunProgram("/bin/bash", {"-c", "ulimit -v 60000; exec \"$0\" crc32 --as-dialog -s \"$1\" 0 $(printf %X \"$2\")",
                                 kProgram, sparse, endText});
    ASSERT_EQ(run.signal, 0) << end;
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 5) << end << ": " << run.err;
    tooLarge += run.exitCode == 5;
  }
  EXPECT_GT(tooLarge, 0) << "the cap never bit";
  EXPECT_LT(tooLarge, 25) << "the cap always bit";

  // A plain pass over standard input streams it: 100 MiB through a 58 MiB address space.
  const ChildResult streamed =
      RunProgram("/bin/bash", {"-c", "head -c 104857600 /dev/zero | (ulimit -v 60000; exec \"$0\" crc32 -)", kProgram});
  EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
  EXPECT_EQ(streamed.out, "4B282398\n");

  // Four targets' end keys and joins over 4 MiB take some 261 MiB: refused, saying so, never a slower scan.
  std::mt19937 generator(3);
  std::string random(4 << 20, '\0');
  for (char& c : random) c = static_cast<char>(generator());
  const ChildResult joins = RunProgram("/bin/bash", {"-c", "ulimit -v 150000; exec \"$0\" crc32 -s -t 1,2,3,4 \"$1\"",
                                                     kProgram, m_dir.Write("random", random)});
  EXPECT_EQ(joins.exitCode, 5);
  EXPECT_NE(joins.err.find("the brute force needs about 261 MiB"), std::string::npos) << joins.err;
}

}  // namespace
