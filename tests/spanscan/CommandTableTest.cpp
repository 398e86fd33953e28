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
#include "ClosingLines.h"
#include "TempDir.h"

namespace {

// execv takes this path as it stands, without a search through PATH, and the shell scripts below
// receive it as $0.
const std::string kProgram = SPANSCAN_PROGRAM;
const std::string kDigits = "123456789";
const std::string kNotFound = LfLine(kNotFoundLine);
// A sparse file past 4 GiB, with the digits at 1'0000'0010.
constexpr uint64_t kBigDigitsAt = 0x100000010;

// One row of a table. Check replaces the fixture names in args, out and err, but hands in to the
// program as it stands.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // "{digits}" and the other fixtures' names stand for their paths
  std::string in;                 // standard input
  // The statuses expected in these tests: 0 for success, 1 for a target not found or a failed
  // check, 2 for a refused command line, 3 for a range that does not fit the input, 4 for an input
  // that cannot be opened or read, 5 for work too large for the limits or the memory, 7 for
  // standard output that cannot be written.
  int exitCode;
  std::string out;  // all of standard output, fixture names replaced as in args
  std::string err;  // a piece of standard error, or empty for none at all
};

// googletest constructs the fixture anew for each test, so the files below are written again each
// time and a test may add its own to m_dir.
class CommandTable : public testing::Test {
 protected:
  CommandTable() {
    // The sixteen x's put the first digit of {at10} at offset 0x10 and the last at 0x18, 25 bytes
    // in all. {missing} is a path where nothing is created.
    m_names = {{"{digits}", m_dir.Write("digits", kDigits)},
               {"{at10}", m_dir.Write("at10", std::string(16, 'x') + kDigits)},
               {"{empty}", m_dir.Write("empty", std::string())},
               {"{big}", m_dir.PathOf("big")},
               {"{missing}", m_dir.PathOf("missing")},
               {"{dir}", m_dir.PathOf("")}};
    const int fd = open(m_dir.PathOf("big").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The size is 0x100000020, so the last offset is 0x10000001F: the nine digits end at
    // 0x100000018 and seven zero bytes follow. What lies before the digits is a hole that reads as
    // zeros and takes up next to no disk space.
    EXPECT_TRUE(fd >= 0 && ftruncate(fd, kBigDigitsAt + 0x10) == 0 &&
                pwrite(fd, kDigits.data(), kDigits.size(), kBigDigitsAt) == 9);
    close(fd);
  }

  std::string Expand(std::string text) const {
    for (const auto& [name, path] : m_names) {
      // Each name is replaced until none is left, so a path must not contain its own placeholder,
      // or the search would never end. Other braces, as in "{add,sub,xor}" or a JSON object, match
      // no name and stay.
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), path);
    }
    return text;
  }

  void Check(const CommandCase& c) const {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg));
    // A row with an empty in still gets a pipe, one that ends at once, so a program that reads
    // standard input never waits for a terminal.
    const ChildResult run = RunProgram(kProgram, args, c.in);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, Expand(c.out)) << c.name;
    // An empty err demands silence: a stray warning fails the row even when the status and the
    // output are right.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.name;
    } else {
      EXPECT_NE(run.err.find(Expand(c.err)), std::string::npos) << c.name << ": " << run.err;
      // Counts the lines as well as finding the text. A '|' in err would allow one more line for
      // each; the rows here have none, so each expects exactly one.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), std::count(c.err.begin(), c.err.end(), '|') + 1)
          << c.name << ": one line an error";
    }
  }

  // A shell script's run: $0 is the program, $1 the fixtures' folder.
  ChildResult Shell(const std::string& script) const {
    // bash takes the first argument after the script as $0 and the next as $1. The scripts quote
    // both, so that blanks in a path do no harm.
    return RunProgram("/bin/bash", {"-c", script, kProgram, m_dir.PathOf("")});
  }

  TempDir m_dir;
  std::vector<std::pair<std::string, std::string>> m_names;
};

// Both ends of a range are hexadecimal and inclusive. The digits fill offsets 0 to 8, so "0:+4" is
// the bytes 0 to 3, "-9:-1" is the whole file, "-A:" would start one byte before it, and "8:+2"
// needs an offset 9 that is not there. With --pad, "0:FF" reads the nine digits and 247 zeros. A
// text that cannot be read as a range ends with 2, a readable one that does not fit the file with
// 3.
TEST_F(CommandTable, StrictReading) {
  // clang-format off
  const CommandCase cases[] = {
      {"whole file by default", {"crc32", "{digits}"}, "", 0, "CBF43926\n", ""},
      {"start only: to the end", {"crc32", "-r", "1:", "{digits}"}, "", 0, "71952670\n", ""},
      {"0x and both ends", {"crc32", "-r", "0x0:0X8", "{digits}"}, "", 0, "CBF43926\n", ""},
      {"-1 is the last byte", {"crc32", "-r", "-1:", "{digits}"}, "", 0, "8D076785\n", ""},
      {"-N at both ends", {"crc32", "--range=-9:-1", "{digits}"}, "", 0, "CBF43926\n", ""},
      {"+N is a length", {"crc32", "-r", "0:+4", "{digits}"}, "", 0, "9BE3E0A3\n", ""},
      {"crc16 whole file", {"crc16", "{digits}"}, "", 0, "6F91\n", ""},
      {"short options", {"crc16", "-i", "0", "{digits}"}, "", 0, "2189\n", ""},
      {"options after the operands", {"crc16", "{digits}", "--initial=0"}, "", 0, "2189\n", ""},
      {"past the end is an error", {"crc32", "-r", "0:FF", "{digits}"}, "", 3, "",
       "past the end of '{digits}' (9 bytes)"},
      {"--pad reads zeros there", {"crc32", "--pad", "-r", "0:FF", "{digits}"}, "", 0, "5E2D328C\n", ""},
      {"--pad without an end pads nothing", {"crc32", "--pad", "{digits}"}, "", 0, "CBF43926\n", ""},
      {"a padded range of more than 1 TiB", {"crc32", "--pad", "-r", "0:FFFFFFFFFFFFFFFF", "{digits}"}, "", 2, "",
       "1 TiB"},
      {"a length past the end", {"crc32", "-r", "8:+2", "{digits}"}, "", 3, "", "past the end"},
      {"a start past the end", {"crc32", "-r", "9:", "{digits}"}, "", 3, "", "past the end"},
      {"-N before the start", {"crc32", "-r", "-A:", "{digits}"}, "", 3, "", "before the beginning"},
      {"reversed", {"crc32", "-r", "5:4", "{digits}"}, "", 3, "", "reversed range"},
      {"an empty file has its value", {"crc32", "{empty}"}, "", 0, "00000000\n", ""},
      {"and the others theirs", {"crc16", "{empty}"}, "", 0, "FFFF\n", ""},
      {"an empty file's sums", {"sum", "-i", "5", "{empty}"}, "", 0,
       "<加算>\n== オフセット0- 計算結果 ==\n読込幅1バイト:BYTE[05] WORD[0005] DWORD[00000005]\n"
       "読込幅2バイト:BYTE[05] WORD[0005] DWORD[00000005]\n読込幅4バイト:BYTE[05] WORD[0005] DWORD[00000005]\n", ""},
      {"but not bytes it lacks", {"crc32", "-r", "0:0", "{empty}"}, "", 3, "", "past the end"},
      {"junk start", {"crc32", "-r", "zz:", "{digits}"}, "", 2, "", "--range: START 'zz' is no offset"},
      {"junk after the digits", {"crc32", "-r", "1:2x", "{digits}"}, "", 2, "", "--range: END '2x' is no offset"},
      {"no colon", {"crc32", "-r", "1", "{digits}"}, "", 2, "", "is not START:END"},
      {"-0 names no byte", {"crc32", "-r", "-0:", "{digits}"}, "", 2, "", "START '-0'"},
      {"+0 names no byte", {"crc32", "-r", "0:+0", "{digits}"}, "", 2, "", "END '+0'"},
      {"a length as start", {"crc32", "-r", "+1:", "{digits}"}, "", 2, "", "START '+1'"},
      {"more than 64 bits", {"crc32", "-r", "10000000000000000:", "{digits}"}, "", 2, "", "is no offset"},
      {"target wider than crc16", {"crc16", "-t", "10000", "{digits}"},
       "", 2, "", "--target: '10000' has more than 16 bits"},
      {"target with junk", {"crc32", "-t", "12G", "{digits}"}, "", 2, "", "--target: '12G' is no hexadecimal number"},
      {"initial with a sign", {"sum", "-i", "-1", "{digits}"}, "", 2, "", "--initial: '-1' is no hexadecimal"},
      {"brute force needs a target", {"crc32", "-s", "{digits}"}, "", 2, "", "need a --target"},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

// A plain pass compares the running value after each byte, so 9BE3E0A3, the CRC of "1234", matches
// at 00000003 and the run still prints the file's own value after it. A brute force has no such
// value to print. --check is stricter: it compares the value of the whole range, and the same
// prefix value fails there.
TEST_F(CommandTable, TargetsChecksAndExitStatus) {
  // Shared by the rows that find the digits' CRC. Stored big-endian, its bytes CB F4 39 26 read as
  // 2639F4CB, so that target must give this same line, with the value in its usual order.
  const std::string crcMatch = "Get! addr:00000000-00000008 / crc32[CBF43926]\n";
  // clang-format off
  const CommandCase cases[] = {
      {"brute force prints no last-pass value", {"crc32", "-s", "-t", "CBF43926", "{digits}"}, "", 0, crcMatch, ""},
      {"a match in the plain pass", {"crc32", "-t", "cbf43926", "{digits}"}, "", 0, crcMatch + "CBF43926\n", ""},
      {"a target that never matched: 1", {"crc32", "-t", "1", "{digits}"}, "", 1, "CBF43926\n", ""},
      {"a prefix's value is a match, not the file's", {"crc32", "-t", "9BE3E0A3", "{digits}"}, "", 0,
       "Get! addr:00000000-00000003 / crc32[9BE3E0A3]\nCBF43926\n", ""},
      {"brute force without a match: 1", {"crc32", "-s", "-t", "1", "{digits}"}, "", 1, kNotFound, ""},
      {"a target stored big-endian", {"crc32", "-t", "2639F4CB", "--target-endian", "big", "{digits}"}, "", 0,
       crcMatch + "CBF43926\n", ""},
      {"crc16's two bytes swapped", {"crc16", "-t", "916F", "--target-endian=big", "{digits}"}, "", 0,
       "Get! addr:00000000-00000008 / crc16[6F91]\n6F91\n", ""},
      {"several targets in one pass", {"crc32", "-s", "-t", "1,CBF43926", "-t", "374C4824", "{at10}"}, "", 0,
       "Get! addr:00000000-00000018 / crc32[374C4824]\nGet! addr:00000010-00000018 / crc32[CBF43926]\n", ""},
      {"a target given twice is looked for once", {"crc32", "-s", "-t", "CBF43926,CBF43926", "{digits}"}, "", 0,
       crcMatch, ""},
      {"several targets, a plain pass", {"crc16", "-t", "1,6F91", "{digits}"}, "", 0,
       "Get! addr:00000000-00000008 / crc16[6F91]\n6F91\n", ""},
      {"either byte order", {"crc32", "-t", "2639F4CB", "--target-endian", "both", "{digits}"}, "", 0,
       crcMatch + "CBF43926\n", ""},
      {"sum takes one target", {"sum", "-t", "1,2", "{digits}"}, "", 2, "", "sum looks for one --target at a time"},
      {"an empty target", {"crc32", "-t", "", "{digits}"}, "", 2, "", "--target: an empty value in ''"},
      {"an empty value among them", {"crc32", "-t", "1,,2", "{digits}"}, "", 2, "", "an empty value in '1,,2'"},
      {"a trailing comma", {"crc32", "-t", "1,", "{digits}"}, "", 2, "", "an empty value in '1,'"},
      {"a comma alone", {"crc32", "-t", ",", "{digits}"}, "", 2, "", "an empty value in ','"},
      {"--as-dialog takes one target", {"crc32", "--as-dialog", "-t", "1", "-t", "2", "{digits}", "0", "8"}, "", 2, "",
       "--as-dialog takes one --target"},
      {"a count", {"crc32", "-n", "-s", "-t", "CBF43926", "{digits}"}, "", 0, "1\n", ""},
      {"a count of none", {"crc32", "-n", "-t", "1", "{digits}"}, "", 1, "0\n", ""},
      {"--check: the whole range's value", {"crc32", "-c", "CBF43926", "{digits}"}, "", 0, "{digits}: OK\n", ""},
      {"--check of a prefix's value fails", {"crc32", "-c", "9BE3E0A3", "{digits}"}, "", 1,
       "{digits}: FAILED (CBF43926)\n", ""},
      {"--check over several files", {"crc32", "-c", "CBF43926", "{digits}", "{at10}", "-"}, kDigits, 1,
       "{digits}: OK\n{at10}: FAILED (374C4824)\n-: OK\n", ""},
      {"--check takes no target", {"crc32", "-c", "1", "-t", "1", "{digits}"}, "", 2, "", "--check"},
      {"sum match lines", {"sum", "-t", "31", "-r", "0:0", "{digits}"}, "", 0,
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

// One input prints its bare value; with several, each line starts with the name and a colon, "-"
// for standard input. A bad file does not stop the others: its error sets the status and the lines
// of the rest still appear. In the XOR row only the bytes 03 and 04 are in the range: 07 as single
// bytes, 0403 as one little-endian pair.
TEST_F(CommandTable, FilesAndStandardInput) {
  // clang-format off
  const CommandCase cases[] = {
      {"operands are files", {"crc32", "{digits}", "{at10}"}, "", 0, "{digits}:CBF43926\n{at10}:374C4824\n", ""},
      {"no file is standard input", {"crc32"}, kDigits, 0, "CBF43926\n", ""},
      {"standard input as -", {"crc32", "-"}, kDigits, 0, "CBF43926\n", ""},
      {"standard input from its end (held whole)", {"crc32", "-r", "-4:", "-"}, kDigits, 0, "9DBABF87\n", ""},
      {"standard input streamed from an offset", {"crc32", "-r", "1:", "-"}, kDigits, 0, "71952670\n", ""},
      {"a stream's summary ends where it ended", {"sum", "-o", "xor", "-r", "2:", "-"}, "\1\2\3\4", 0,
       "<XOR計算>\n== オフセット2-3 計算結果 ==\n読込幅1バイト:BYTE[07] WORD[0007] DWORD[00000007]\n"
       "読込幅2バイト:BYTE[03] WORD[0403] DWORD[00000403]\n読込幅4バイト:BYTE[03] WORD[0403] DWORD[00000403]\n",
       ""},
      {"a stream that ends before the start", {"crc32", "-r", "9:", "-"}, kDigits, 3, "",
       "past the end of '-' (9 bytes)"},
      {"an empty stream has its value", {"crc32", "-"}, "", 0, "00000000\n", ""},
      {"standard input, brute force", {"crc32", "-s", "-t", "CBF43926", "-"}, kDigits, 0,
       "Get! addr:00000000-00000008 / crc32[CBF43926]\n", ""},
      {"standard input twice", {"crc32", "-", "-"}, kDigits, 2, "", "standard input \"-\" given twice"},
      {"several files, one range", {"crc32", "-r", "-9:-1", "{at10}", "-", "{digits}"}, kDigits, 0,
       "{at10}:CBF43926\n-:CBF43926\n{digits}:CBF43926\n", ""},
      {"a start past the end of one file", {"crc32", "-t", "CBF43926", "-r", "10:", "{digits}", "{at10}"}, "", 3,
       "{at10}:Get! addr:00000010-00000018 / crc32[CBF43926]\n{at10}:CBF43926\n", "past the end of '{digits}'"},
      {"a missing file among others", {"crc32", "{missing}", "{digits}"}, "", 4, "{digits}:CBF43926\n",
       "cannot open '{missing}': No such file or directory"},
      {"the lines before a range too large stay", {"crc32", "-s", "-t", "CBF43926", "{digits}", "{big}"}, "",
       5, "{digits}:Get! addr:00000000-00000008 / crc32[CBF43926]\n", "at most 4 GiB"},
      {"-- ends the options", {"crc32", "--", "--help"}, "", 4, "", "cannot open '--help'"},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

// Offsets are printed with at least eight digits and more when needed, so a line can join 00000000
// to 10000001F. The 4 GiB limit of a brute force holds for the range, not the file: 32 bytes from
// 100000000 on are searched, the whole of {big} is refused with 5. "-10:-F" counts back from the
// size 100000020, to 100000010 and 100000011.
TEST_F(CommandTable, OffsetsPastFourGiB) {
  // The XOR of the digits from FFFFFFF0 on: lines and summary whose offsets pass 32 bits.
  std::string xorLines = "<XOR計算>\n";
  // These are the ends where the XOR of single bytes is 31. The first digit gives 31, then 03, 30,
  // 04, and the '5' at 100000014 brings 31 back; the '9' at 100000018 does so again, and the seven
  // zeros after it leave the value alone.
  for (const char* last : {"100000010", "100000014", "100000018", "100000019", "10000001A", "10000001B", "10000001C",
                           "10000001D", "10000001E", "10000001F"}) {
    for (const char* test : {"BYTE[31]", "WORD[0031]", "DWORD[0031]"}) {
      xorLines += std::string("Get:offset(FFFFFFF0-") + last + ") 読込幅[1byte] " + test + "\n";
    }
  }
  // Wider elements hit 31 once, in the low byte of their first element that holds digits. For
  // width 4 the elements are 34333231, 38373635 and 00000039, whose XOR is 0C04043D, the DWORD of
  // the summary. The range starts 32 bytes before the digits, so the first digit begins an element
  // at each width.
  xorLines +=
      "Get:offset(FFFFFFF0-100000010) 読込幅[2bytes] BYTE[31]\nGet:offset(FFFFFFF0-100000010) 読込幅[4bytes] BYTE[31]\n"
      "== オフセットFFFFFFF0-10000001F 計算結果 ==\n読込幅1バイト:BYTE[31] WORD[0031] DWORD[00000031]\n"
      "読込幅2バイト:BYTE[39] WORD[0839] DWORD[00000839]\n読込幅4バイト:BYTE[3D] WORD[043D] DWORD[0C04043D]\n";
  // clang-format off
  const CommandCase cases[] = {
      {"a CRC above 32 bits", {"crc32", "-r", "100000010:100000018", "{big}"}, "", 0, "CBF43926\n", ""},
      {"the whole file, streamed", {"crc32", "{big}"}, "", 0, "984B6BFF\n", ""},
      // The whole file's CRC, which 9B92A393 zero bytes have too.
      {"a CRC target looked for in more than 4 GiB", {"crc32", "-t", "984B6BFF", "{big}"}, "", 0,
       "Get! addr:00000000-9B92A392 / crc32[984B6BFF]\nGet! addr:00000000-10000001F / crc32[984B6BFF]\n984B6BFF\n",
       ""},
      {"and as JSON", {"crc32", "-j", "-t", "DA49C416", "-r", "9B92A393:", "{big}"}, "", 0,
       R"({"type":"match","file":"{big}","checksum":"crc32","first":2610078611,"last":4294967327,)"
       R"("value":"DA49C416","target":"DA49C416"})" "\n"
       R"({"type":"file","file":"{big}","checksum":"crc32","first":2610078611,"length":1684888717,)"
       R"("last":4294967327,"result":"DA49C416","target":"DA49C416","matches":1,"cancelled":false})" "\n"
       R"({"type":"summary","files":1,"matches":1,"status":0})" "\n", ""},
      {"a sum's target across 32 bits", {"sum", "-o", "xor", "-t", "31", "-r", "FFFFFFF0:", "{big}"}, "", 0, xorLines,
       ""},
      {"a brute force's target in at most 4 GiB", {"crc32", "-s", "-t", "0", "{big}"}, "", 5, "", "at most 4 GiB"},
      {"match lines with the digits they need",
       {"crc32", "-s", "-t", "CBF43926", "-r", "100000000:+20", "{big}"}, "", 0,
       "Get! addr:100000010-100000018 / crc32[CBF43926]\n", ""},
      {"sum offsets above 32 bits", {"sum", "-o", "xor", "-r", "-10:-F", "{big}"}, "", 0,
       "<XOR計算>\n== オフセット100000010-100000011 計算結果 ==\n"
       "読込幅1バイト:BYTE[03] WORD[0003] DWORD[00000003]\n読込幅2バイト:BYTE[31] WORD[3231] DWORD[00003231]\n"
       "読込幅4バイト:BYTE[31] WORD[3231] DWORD[00003231]\n",
       ""},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);
}

// These pieces hold the system's own text for the failure, as strerror gives it in the C locale.
// /proc/self/mem opens, but its first bytes cannot be read: the error must come through even with
// --pad, which would otherwise put zeros in their place. In file names an escape character is
// shown as \e, and bytes that are no UTF-8 as \xFF and the like.
TEST_F(CommandTable, ErrorsWithTheSystemsReason) {
  // clang-format off
  std::vector<CommandCase> cases = {
      {"no such file", {"crc16", "{missing}"}, "", 4, "", "cannot open '{missing}': No such file or directory"},
      {"a directory", {"crc16", "{dir}"}, "", 4, "", "Is a directory"},
      {"a terminal or device", {"crc16", "/dev/null"}, "", 4, "", "cannot open '/dev/null': not a file"},
      {"the reason with --as-dialog too", {"crc16", "--as-dialog", "{dir}", "0", "1"}, "", 4, "", "Is a directory"},
      {"a read error is no end of file", {"crc32", "--pad", "-r", "0:8", "/proc/self/mem"}, "", 4, "",
       "cannot read '/proc/self/mem': Input/output error"},
      {"and not with --as-dialog", {"crc32", "--as-dialog", "/proc/self/mem", "0", "8"}, "", 4, "",
       "Input/output error"},
      {"control characters escaped", {"crc32", "{dir}/\x1b]0;title\a"}, "", 4, "", "/\\e]0;title\\x07': No such"},
      {"broken UTF-8 as its bytes", {"crc32", "{dir}/\xff\xc3"}, "", 4, "", "/\\xFF\\xC3': No such"},
  };
  // clang-format on
  if (geteuid() != 0) {  // root reads every file
    const std::string locked = m_dir.Write("locked", kDigits);
    // Mode 0 keeps even the owner from opening the file.
    chmod(locked.c_str(), 0);
    // Holds the real path instead of a placeholder, which Expand leaves as it is.
    cases.push_back({"permission", {"crc32", locked}, "", 4, "", "Permission denied"});
  }
  for (const CommandCase& c : cases) Check(c);
}

// A known option after --target is reported as a missing value instead of being swallowed as one.
// Other texts with a dash still pass as values: "-1" for an initial value is refused as a number,
// not as an option. --version wins even after an operand, and no CRC is printed. --threads takes
// plain decimal digits from 1, unlike the hexadecimal offsets and targets.
TEST_F(CommandTable, OptionsHelpAndUsage) {
  // clang-format off
  const CommandCase cases[] = {
      {"a value is never an option", {"crc32", "--target", "--help", "{digits}"}, "", 2, "",
       "--target: '--help' is an option, not a value"},
      {"nor a short one", {"crc32", "-t", "-h", "{digits}"}, "", 2, "", "'-h' is an option"},
      {"--version anywhere", {"crc32", "{digits}", "-V"}, "", 0, "spanscan " SPANSCAN_VERSION "\n", ""},
      {"unknown option", {"crc32", "-x", "{digits}"}, "", 2, "", "unknown option '-x' for crc32"},
      {"unknown long option", {"crc32", "--fast", "{digits}"}, "", 2, "", "unknown option '--fast'"},
      {"crc32 has no initial value", {"crc32", "-i", "0", "{digits}"}, "", 2, "", "unknown option '-i'"},
      {"unknown command", {"crc8", "{digits}"}, "", 2, "", "unknown command 'crc8'"},
      {"no command", {}, "", 2, "", "missing command"},
      {"help of no command", {"help", "crc8"}, "", 2, "", "help takes one command"},
      {"bad operation", {"sum", "-o", "mul", "{digits}"}, "", 2, "", "not in {add,sub,xor}"},
      {"value missing", {"crc32", "{digits}", "--target"}, "", 2, "", "--target"},
      {"--count and --json", {"crc32", "-n", "-j", "-t", "1", "{digits}"}, "", 2, "", "excludes"},
      {"--log-matches is what a target implies", {"crc32", "-l", "-t", "1", "{digits}"}, "", 1, "CBF43926\n", ""},
      {"--as-dialog takes three operands", {"crc32", "--as-dialog", "{digits}"}, "", 2, "", "FILE START END"},
      {"--threads in decimal", {"crc32", "--threads", "0x10", "{digits}"}, "", 2, "", "--threads: '0x10'"},
      {"--threads without blanks", {"crc32", "--threads", " 4", "{digits}"}, "", 2, "", "--threads: ' 4'"},
      {"--threads from 1", {"crc32", "--threads", "0", "{digits}"}, "", 2, "", "--threads: '0'"},
      {"escaped in a usage message", {"crc32", "-r", "\x1b[2J:", "{digits}"}, "", 2, "", "START '\\e[2J'"},
  };
  // clang-format on
  for (const CommandCase& c : cases) Check(c);

  // Each command's help: its own options, an example; the overview names every command.
  const ChildResult overview = RunProgram(kProgram, {"--help"});
  EXPECT_EQ(overview.exitCode, 0);
  for (const char* command : {"sum", "crc16", "crc32", "crc", "modsum", "reverse"}) {
    // The blanks on both sides matter: without the last one, "crc" would be found in the line of
    // crc16 or crc32.
    EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    const ChildResult help = RunProgram(kProgram, {"help", command});
    EXPECT_EQ(help.exitCode, 0) << command;
    // "help crc32" and "crc32 --help" must print the same text.
    EXPECT_EQ(RunProgram(kProgram, {command, "--help"}).out, help.out) << command;
    // Fails if a command's help merely falls back to the overview.
    EXPECT_NE(help.out, overview.out) << command;
    EXPECT_NE(help.out.find(std::string("spanscan ") + command), std::string::npos) << command;
    EXPECT_NE(help.out.find("Examples:"), std::string::npos) << command;
  }
  EXPECT_NE(RunProgram(kProgram, {"help", "modsum"}).out.find("--accumulator"), std::string::npos);
  // The counterpart of the line before: an option of modsum must not show up in the help of a
  // command that does not take it.
  EXPECT_EQ(RunProgram(kProgram, {"help", "crc32"}).out.find("--accumulator"), std::string::npos);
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

// Works out the expected file_bytes on its own, apart from the program. The last group is filled
// up with '=' to four characters.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int held = 0;
  for (const char c : bytes) {
    // The oldest bits drop out at the top of the 32, which does no harm: at most four are still
    // waiting when a byte is added, so twelve at most are needed.
    bits = bits << 8 | static_cast<unsigned char>(c);
    // Takes six bits at a time from the top of those held. For the single byte FF, held is 8: the
    // first six bits give '/', and two remain.
    for (held += 8; held >= 6; held -= 6) out += kAlphabet[(bits >> (held - 6)) & 63];
  }
  // The bits left over are filled with zeros on the right: the two from FF become 110000, or 'w',
  // and the padding makes it "/w==".
  if (held > 0) out += kAlphabet[(bits << (6 - held)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

// Splits the output at its newlines and parses each line by itself. A line that is no JSON, an
// empty one included, throws and so fails the test; text after the last newline is not looked at.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    objects.push_back(nlohmann::json::parse(out.substr(at, end - at)));
  }
  return objects;
}

TEST_F(CommandTable, JsonLinesParseBack) {
  const std::string at10 = Expand("{at10}");
  // "-19:" counts 25 bytes back from each file's own end. In {at10} that is the whole file; in
  // {big} it starts at 100000007, nine bytes before the digits. The missing file comes last, so
  // its error follows the results of the other two.
  const ChildResult run = RunProgram(
      kProgram, {"crc32", "--json", "-s", "-t", "CBF43926", "-r", "-19:", at10, Expand("{big}"), Expand("{missing}")});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  const std::vector<nlohmann::json> objects = JsonLines(run.out);
  // The objects are read by index from here on: a match and a file object for each of the two
  // files, then the error and the summary.
  ASSERT_EQ(objects.size(), 6u) << run.out;
  // Offsets are JSON numbers, so 0x10 and 0x18 become 16 and 24, while CRC values stay hexadecimal
  // strings. The path is pasted in unescaped, so it must hold no quote or backslash.
  EXPECT_EQ(objects[0], nlohmann::json::parse(R"({"type":"match","file":")" + at10 +
                                              R"(","checksum":"crc32","first":16,"last":24,"value":"CBF43926",)"
                                              R"("target":"CBF43926"})"));
  EXPECT_EQ(objects[1]["type"], "file");
  EXPECT_EQ(objects[1]["file"], at10);
  EXPECT_EQ(objects[1]["matches"], 1);
  EXPECT_EQ(objects[1]["last"], 24);
  EXPECT_EQ(objects[1]["cancelled"], false);
  // Offsets above 32 bits must survive as numbers, without being cut or rounded.
  EXPECT_EQ(objects[2]["first"], kBigDigitsAt);
  EXPECT_EQ(objects[2]["last"], kBigDigitsAt + 8);
  EXPECT_EQ(objects[3]["last"], kBigDigitsAt + 0xF);
  EXPECT_EQ(objects[4]["type"], "error");
  EXPECT_EQ(objects[4]["status"], 4);
  // The missing file counts among the three, and the status is the one the program exits with.
  EXPECT_EQ(objects[5], nlohmann::json::parse(R"({"type":"summary","files":3,"matches":2,"status":4})"));

  // A plain pass starts at offset 0, so only the CRC of all 25 bytes, 374C4824, matches; CBF43926
  // would need a start at 0x10. The match names the one target it hit, the file object lists both
  // in the order given.
  const ChildResult two = RunProgram(kProgram, {"crc32", "-j", "-t", "CBF43926,374C4824", at10});
  const std::vector<nlohmann::json> lines = JsonLines(two.out);
  EXPECT_EQ(lines[0]["target"], "374C4824") << "the target it matched";
  EXPECT_EQ(lines[1]["targets"], nlohmann::json::parse(R"(["CBF43926","374C4824"])"));

  // The bytes 01 and FF add up to 0x100, whose low byte is 00: a BYTE match on target 0 that no
  // WORD or DWORD shares at this width.
  const ChildResult sums = RunProgram(kProgram, {"sum", "-j", "-t", "0", "-"}, "\1\xff");
  EXPECT_EQ(sums.exitCode, 0) << sums.err;
  const std::vector<nlohmann::json> sumLines = JsonLines(sums.out);
  EXPECT_EQ(sumLines[0], nlohmann::json::parse(R"({"type":"match","file":"-","first":0,"last":1,"width":1,)"
                                               R"("sum":"BYTE","value":"00","target":"00000000"})"));
  // The summary comes last, so the file object is the one before it. Its sums are in the order of
  // the widths, and index 1 is width 2, where the two bytes form the single element FF01.
  EXPECT_EQ(sumLines[sumLines.size() - 2]["sums"][1],
            nlohmann::json::parse(R"({"width":2,"BYTE":"01","WORD":"FF01","DWORD":"0000FF01"})"));

  // A name that is not UTF-8 is kept whole, as base64 of its bytes; a name that is stays as it is.
  const std::string broken = m_dir.Write("bad\xff\xfe", kDigits);
  // Valid UTF-8: U+FFFD twice, the character that commonly replaces broken bytes. A program that
  // wrote replacements for the first name would make the two files look alike.
  const std::string lookalike = m_dir.Write("bad\xef\xbf\xbd\xef\xbf\xbd", kDigits);
  const std::vector<nlohmann::json> names = JsonLines(RunProgram(kProgram, {"crc32", "-j", broken, lookalike}).out);
  // Two file objects and the summary.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_FALSE(names[0].contains("file"));
  EXPECT_EQ(names[0]["file_bytes"], Base64(broken));
  EXPECT_EQ(names[1]["file"], lookalike);
}

// Names in the lines of output are escaped, to a terminal and to a pipe alike: a name can never forge a line.
TEST_F(CommandTable, NamesInOutputAreEscaped) {
  // The escape sequence in this name clears a terminal's screen when it is printed raw.
  const std::string hostile = m_dir.Write("e\x1b[2Jx", kDigits);
  const std::string newline = m_dir.Write("a\nb", kDigits);
  const std::string digits = Expand("{digits}");
  // script runs the command on a pseudo-terminal, so the program writes to a terminal although the
  // test reads a pipe. -e passes on the command's exit status, -q drops script's own messages, and
  // its log goes to /dev/null.
  const ChildResult terminal = RunProgram(
      "/usr/bin/script", {"-qec", "\"" + kProgram + "\" crc32 \"" + digits + "\" \"" + hostile + "\"", "/dev/null"});
  EXPECT_EQ(terminal.exitCode, 0) << terminal.err;
  // Looked for as a piece, since a terminal turns each newline into a carriage return and a
  // newline.
  EXPECT_NE(terminal.out.find(m_dir.PathOf("e\\e[2Jx:CBF43926")), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find('\x1b'), std::string::npos) << "no raw escape";
  const ChildResult pipe = RunProgram(kProgram, {"crc32", digits, hostile, newline});
  // Through a pipe the whole text can be compared. The newline in the last name appears as \x0A,
  // so three files give exactly three lines.
  EXPECT_EQ(pipe.out, digits + ":CBF43926\n" + m_dir.PathOf("e\\e[2Jx") + ":CBF43926\n" + m_dir.PathOf("a\\x0Ab") +
                          ":CBF43926\n");
  // A model's name, given as its parameters, is escaped too.
  const ChildResult model = RunProgram(kProgram, {"crc", "-m", "CRC-32", "-m", "width=8 poly=7\x1b", digits});
  EXPECT_EQ(model.exitCode, 2) << "a parameter text with an escape is no model";
}

// Inputs that are endless, lie about their size, wait for a writer or shrink while read.
TEST_F(CommandTable, InputsThatFightBack) {
  // An endless input shows that the reading stops at END: a program that read on would never
  // return. The scripts with background work save the program's status before the final wait, or
  // wait for its process by number, so that the status checked is the program's. In the shrinking
  // case, kill -0 ends the loop if the program is already gone, which would otherwise leave it
  // waiting for a count that never rises.
  const struct {
    const char* name;
    const char* script;
    int exitCode;
    const char* out;
    const char* err;
  } cases[] = {
      {"an endless input read only up to END", "\"$0\" crc32 -r 0:FF - < /dev/zero", 0, "0D968558\n", ""},
      {"a model's too", "\"$0\" crc -m CRC-32 -r 0:FF - < /dev/zero", 0, "0D968558\n", ""},
      {"and modsum's", "\"$0\" modsum -r 0:FF - < /dev/zero", 0, "0000\n", ""},
      {"a brute force's too", "\"$0\" crc32 -s -t 0 -n -r 0:3 - < /dev/zero", 1, "0\n", ""},
      {"/proc reports no size", "\"$0\" crc32 /proc/self/status | grep -c '^[0-9A-F]\\{8\\}$'", 0, "1\n", ""},
      {"/sys reports 4096 bytes: its data is what counts",
       "f=/sys/kernel/mm/transparent_hugepage/enabled; [ -r $f ] || f=/proc/version; "
       "[ \"$(\"$0\" crc32 $f)\" = \"$(\"$0\" crc32 < $f)\" ] && echo same",
       0, "same\n", ""},
      {"a range past its data", "\"$0\" crc32 -r 0:FFF /proc/self/status", 3, "", "past the end"},
      {"a named pipe waits for its writer",
       "cd \"$1\"; mkfifo p; (sleep 0.5; printf 123456789 > p) & \"$0\" crc32 p; s=$?; wait; exit $s", 0, "CBF43926\n",
       ""},
      // Cut once the program has read 50 MB of it: its reads, not a clock, say when.
      {"a file that shrinks while it is read",
       "cd \"$1\"; head -c 600000000 /dev/zero > shrinking; \"$0\" crc16 -t 1234 shrinking & p=$!; "
       "while [ \"$(awk '/^rchar/ { print $2 }' /proc/$p/io 2>/dev/null || echo 0)\" -lt 50000000 ]; do "
       "kill -0 $p 2>/dev/null || break; sleep 0.001; done; truncate -s 100 shrinking; wait $p",
       4, "", "became shorter while it was read"},
  };
  for (const auto& c : cases) {
    const ChildResult run = Shell(c.script);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.name;
    // An empty err is found in any text, so unlike Check these rows do not demand a silent
    // standard error.
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
  }
}

// Has no expected output, because in these scripts standard output is closed, full or cut off by
// head.
struct ShellCase {
  const char* name;
  const char* script;  // $0 is the program, $1 the file of zeros
  int exitCode;
  const char* err;
};

// A failed write ends the run at once: with SIGPIPE ignored a closed pipe is only an error code, and the
// brute force over 64 KiB of zeros below would write lines for hours if the scan ran on.
TEST_F(CommandTable, AFailedWriteEndsTheRun) {
  // Over zeros each span sums to 0, so target 0 matches everywhere: more than eleven thousand
  // million matches in 64 KiB, over the three widths and three tests. That the test ends at all
  // shows that the scan stopped.
  const std::string zeros = m_dir.Write("zeros", std::string(1 << 16, '\0'));
  // clang-format off
  const ShellCase cases[] = {
      {"closed pipe, SIGPIPE ignored",
       "trap '' PIPE; set -o pipefail; \"$0\" sum -t 0 -s \"$1\" | head -c 100 >/dev/null", 7,
       "cannot write standard output"},
      {"closed pipe, one pass", "trap '' PIPE; set -o pipefail; \"$0\" sum -t 0 \"$1\" | head -c 1 >/dev/null", 7,
       "cannot write standard output"},
      {"a model's brute force too",
       "trap '' PIPE; set -o pipefail; \"$0\" crc -m CRC-8 -m CRC-16/ARC -s -t 0 \"$1\" | head -c 100 >/dev/null", 7,
       "cannot write standard output"},
      {"full disk", "\"$0\" crc32 \"$1\" > /dev/full", 7, "cannot write standard output"},
      {"closed descriptor", "\"$0\" crc32 \"$1\" >&-", 7, "cannot write standard output"},
      {"help to a full disk", "\"$0\" --help > /dev/full", 7, "cannot write standard output"},
      {"version, closed descriptor", "\"$0\" crc32 --version >&-", 7, "cannot write standard output"},
  };
  // clang-format on
  for (const ShellCase& c : cases) {
    // An ignored signal stays ignored in the programs bash starts, so trap '' PIPE turns the
    // closed pipe into a failed write. pipefail makes the pipeline report the program's 7 in place
    // of the 0 from head.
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
  // Stretches the empty file to 1 GiB of zeros without storing them, so each range below lies
  // inside the file.
  ASSERT_EQ(truncate(sparse.c_str(), off_t{1} << 30), 0);
  int tooLarge = 0;
  // From 40 to 64 MiB in steps of 1 MiB, which makes 25 runs. The cap of 60000 KiB, about 58 MiB,
  // lies between, so the runs cross from ranges that fit to ranges that do not.
  for (uint32_t end = 0x2800000; end <= 0x4000000; end += 0x100000) {
    const std::string endText = std::to_string(end);
    // exec puts the program in the place of bash, so a signal that kills it shows in run.signal;
    // otherwise bash would turn it into an ordinary exit status. The end goes in as decimal, and
    // printf %X makes the hexadecimal text that the program reads.
    const ChildResult run =
        RunProgram("/bin/bash", {"-c", "ulimit -v 60000; exec \"$0\" crc32 --as-dialog -s \"$1\" 0 $(printf %X \"$2\")",
                                 kProgram, sparse, endText});
    ASSERT_EQ(run.signal, 0) << end;
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 5) << end << ": " << run.err;
    tooLarge += run.exitCode == 5;
  }
  // Both outcomes must occur among the 25 runs. If all went one way, the loop would have passed
  // without testing the change from one to the other.
  EXPECT_GT(tooLarge, 0) << "the cap never bit";
  EXPECT_LT(tooLarge, 25) << "the cap always bit";

  // A plain pass over standard input streams it: 100 MiB through a 58 MiB address space.
  const ChildResult streamed =
      RunProgram("/bin/bash", {"-c", "head -c 104857600 /dev/zero | (ulimit -v 60000; exec \"$0\" crc32 -)", kProgram});
  EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
  EXPECT_EQ(streamed.out, "4B282398\n");

  // Four targets' end keys and join over 8 MiB need more than the cap leaves: refused before anything is taken,
  // saying how much (more than the cap), never a slower scan.
  std::mt19937 generator(3);
  // 8 MiB from a generator with a fixed seed, so each run of the test searches the same bytes.
  std::string random(8 << 20, '\0');
  for (char& c : random) c = static_cast<char>(generator());
  const std::string file = m_dir.Write("random", random);
  const ChildResult joins =
      RunProgram("/bin/bash", {"-c", "ulimit -v 150000; exec \"$0\" crc32 -s -t 1,2,3,4 \"$1\"", kProgram, file});
  EXPECT_EQ(joins.exitCode, 5);
  const size_t need = joins.err.find("the work needs about ");
  // Must end the test when the text is missing, because the offset is used to cut the message
  // next.
  ASSERT_NE(need, std::string::npos) << joins.err;
  // The text searched for is 21 characters long, and stoul reads the digits after it. The cap is
  // in KiB and the message in MiB: 150000 / 1024 is 146, so the stated need must be at least 147.
  EXPECT_GT(std::stoul(joins.err.substr(need + 21)), 150000u / 1024) << joins.err;
  // A thousand threads' stacks do not fit a capped address space: said so, not put down to the join.
  const ChildResult threads = RunProgram(
      "/bin/bash", {"-c", "ulimit -v 400000; exec \"$0\" crc32 -s -t 1 --threads 1024 \"$1\"", kProgram, file});
  // The same status as for a range too large; the message alone tells the two causes apart, hence
  // the check of its text.
  EXPECT_EQ(threads.exitCode, 5);
  EXPECT_NE(threads.err.find("the stacks of 1024 threads"), std::string::npos) << threads.err;
  // Every model of the catalogue, threads and joins under a cap: an error, never an abort.
  for (const char* models : {"all -s -t 1", "all --min-width 24 --stored after"}) {
    const ChildResult all = RunProgram(
        "/bin/bash",
        {"-c", std::string("ulimit -v 150000; exec \"$0\" crc -m ") + models + " -n \"$1\"", kProgram, file});
    // As above, exec lets a signal reach the test as a signal.
    EXPECT_EQ(all.signal, 0) << models;
    // Which of the three comes out is left open: 5 for too little memory, 1 for a search without a
    // match, 2 for a refused command line. What must not happen is a crash, or a status the
    // program does not use for these.
    EXPECT_TRUE(all.exitCode == 5 || all.exitCode == 1 || all.exitCode == 2) << models << ": " << all.err;
  }
}

}  // namespace

// A brute force's count alone is counted, not enumerated: it must be the number of matches the same command
// reports, for every engine that counts (and a window, which enumerates), over data of few byte values, where
// chance matches abound; over zeros with target 0 the sums' count is known in closed form: from each of the n
// starts, width w's ceil((n - a) / w) elements (a last partial one read with zeros) pass all three tests.
TEST_F(CommandTable, CountsAreTheMatchesEnumerated) {
  std::mt19937 generator(5);
  std::string sparse(6000, '\0');
  // Only the values 0, 1 and 2 occur, so short spans repeat often and many of them share a
  // checksum.
  for (char& c : sparse) c = static_cast<char>(generator() % 3);
  const std::string file = m_dir.Write("sparse", sparse);
  // D202EF8D is the CRC-32 of one zero byte, so each zero in the data is a match by itself. The
  // last row limits where a span may end and so takes the path that enumerates.
  const std::vector<std::vector<std::string>> commands = {
      {"crc16", "-t", "1D0F"},
      {"crc32", "-t", "0,D202EF8D"},
      {"sum", "-t", "0"},
      {"sum", "-t", "12"},
      {"crc", "-m", "CRC-16/ARC", "-t", "0"},
      {"crc", "-m", "CRC-8/SMBUS", "--stored", "after"},
      {"crc", "-m", "CRC-32", "-t", "D202EF8D"},
      {"modsum", "-t", "3"},
      {"modsum", "--accumulator", "8", "--element", "2", "--stored", "after"},
      {"crc16", "-t", "1D0F", "--end-range", "100:FFF"},
  };
  for (const std::vector<std::string>& command : commands) {
    std::string shown;
    for (const std::string& arg : command) shown += arg + ' ';
    std::vector<std::string> args = command;
    // Three threads split the work, so a match lost or counted twice where their parts meet would
    // show as a difference.
    args.insert(args.end(), {"-s", "--threads", "3", file});
    // Adds -j to a copy, since args gets -n further down and the program refuses the two together.
    const ChildResult listed = RunProgram(kProgram, [&] {
      std::vector<std::string> json = args;
      json.push_back("-j");
      return json;
    }());
    uint64_t matches = 0;
    size_t from = 0;
    for (size_t end; (end = listed.out.find('\n', from)) != std::string::npos; from = end + 1) {
      // The file and summary objects are parsed as well but add nothing. Each object is dropped
      // once it is counted, as there can be very many.
      matches += nlohmann::json::parse(listed.out.substr(from, end - from))["type"] == "match";
    }
    args.push_back("-n");
    const ChildResult counted = RunProgram(kProgram, args);
    // The count must also keep the status: 0 with matches and 1 without, just as in the listing.
    EXPECT_EQ(counted.exitCode, listed.exitCode) << shown << counted.err;
    EXPECT_EQ(counted.out, std::to_string(matches) + "\n") << shown << counted.err;
  }
  // A multiple of 4, which the closed form below needs to come out without a remainder at widths 2
  // and 4.
  constexpr uint64_t n = 64 << 10;
  const ChildResult zeros =
      RunProgram(kProgram, {"sum", "-s", "-t", "0", "-n", m_dir.Write("zeros", std::string(n, '\0'))});
  // Summed over all starts, the elements number n(n+1)/2 at width 1, n*n/4 + n/2 at width 2 and
  // n*n/8 + n/2 at width 4; three tests each give 21*n*n/8 + 9*n/2. For n = 4 that is 3 * (10 + 6
  // + 4) = 60. The product is taken in 64 bits, as it passes 32 by far.
  EXPECT_EQ(zeros.out, std::to_string(21 * n * n / 8 + 9 * n / 2) + "\n");
}

// A strict brute force tries every byte offset as a start at every width: the span a plain pass from offset 1
// finds is found (the dialogs' start index starts width 2 only at even offsets).
TEST_F(CommandTable, StrictSumsStartAtEveryByte) {
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end. From offset 1, width 2 reads 01 02 as 0201, and width 4 reads 04030201, whose low WORD is
  // 0201 but whose DWORD is not. The second offset in a line is where the last element starts,
  // hence 1-1 for a pair.
  const std::string file = m_dir.Write("counting", std::string("\x00\x01\x02\x03\x04", 5));
  const std::string lines =
      "Get:offset(1-1) 読込幅[2bytes] WORD[0201]\n"
      "Get:offset(1-1) 読込幅[2bytes] DWORD[0201]\n"
      "Get:offset(1-1) 読込幅[4bytes] WORD[0201]\n";
  // No other start gives 0201, so the three lines are the whole result, followed by the closing
  // line that stands in for the sums.
  const ChildResult all = RunProgram(kProgram, {"sum", "-t", "0201", "-s", file});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.out, "<加算>\n" + lines + "総当たりモードなので計算結果は出ません。\n");
  const ChildResult fromOne = RunProgram(kProgram, {"sum", "-t", "0201", "-r", "1:", file});
  // Cut at the first "==", where the plain pass's summary begins, so that just the match lines are
  // compared with those of the brute force.
  EXPECT_EQ(fromOne.out.substr(0, fromOne.out.find("==")), "<加算>\n" + lines);
}
