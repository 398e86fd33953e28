// End-to-end tests of spanscan --as-dialog: the built program reads and prints as the dialogs do.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "ClosingLines.h"
#include "CollectingSink.h"
#include "Crc16.h"
#include "Crc32.h"
#include "ReadRange.h"
#include "SumScan.h"
#include "TempDir.h"
#include "WorkedExample.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kProgram = SPANSCAN_PROGRAM;
const std::string kNotFound = LfLine(kNotFoundLine);
const std::string kBruteForceNotice = LfLine(kBruteForceNoticeLine);

class Spanscan : public testing::Test {
 protected:
  std::string Fixture(std::string_view name, const Bytes& bytes) const { return m_dir.Write(name, bytes); }

  TempDir m_dir;
};

Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

// Arguments: the subcommand, --as-dialog and the options, then FILE START END.
std::vector<std::string> Args(std::vector<std::string> options, const std::string& file, const std::string& start,
                              const std::string& end) {
  options.insert(options.begin() + 1, "--as-dialog");
  options.insert(options.end(), {file, start, end});
  return options;
}

// The lines the core engine gives the log view, with "\n" ends, as spanscan must print them.
using EngineRun = std::function<std::string(const CancelPoll&, LogSink&)>;
std::string EngineOutput(const EngineRun& run, int cancelAtPoll = 0) {
  int polls = 0;
  CollectingSink sink;
  const std::string result = run([&] { return ++polls == cancelAtPoll; }, sink);
  std::string text;
  for (const std::string& line : sink.lines) {
    text.append(line, 0, line.size() - 2);
    text += '\n';
  }
  return text + result;
}

struct WorkedExample {
  const char* name;
  std::vector<std::string> options;
  Bytes file;
  const char* start;
  const char* end;
  std::string out;
  int exitCode = 0;  // 1 for a target given and never matched
};

TEST_F(Spanscan, PrintsTheWorkedExamplesOfEveryTool) {
  const Bytes digits = Ascii("123456789");
  const Bytes digitsAt10 = Ascii(std::string(0x10, 'x') + "123456789");
  const Bytes eight(std::begin(kWorkedBytes), std::end(kWorkedBytes));
  // clang-format off
  const WorkedExample examples[] = {
      {"crc32 check value", {"crc32"}, digits, "0", "8", "CBF43926\n"},
      {"crc32 of one byte 00", {"crc32"}, {0}, "0", "0", "D202EF8D\n"},
      {"crc32 match line at 10", {"crc32", "--target", "CBF43926", "--log-matches"}, digitsAt10,
       "10", "18", "Get! addr:00000010-00000018 / crc32[CBF43926]\nCBF43926\n"},
      {"crc32 brute force, no logging", {"crc32", "--scan-all"}, digits, "0", "8",
       kNotFound + "00000000\n"},
      {"crc32 range at FFFFFFFF, past the file", {"crc32"}, digits, "-1", "FFFFFFFF", "D202EF8D\n"},
      // A plain pass streams any range: the digits, then 2^32 - 9 zero bytes.
      {"crc32 of all 2^32 offsets", {"crc32"}, digits, "0", "FFFFFFFF", "01805EC4\n"},
      {"crc16 check value", {"crc16"}, digits, "0", "8", "6F91\n"},
      {"crc16 initial 0", {"crc16", "--initial", "0"}, digits, "0", "8", "2189\n"},
      {"crc16 initial 1234", {"crc16", "--initial=1234"}, digits, "0", "8", "46D6\n"},
      {"crc16 initial keeps the low 16 bits", {"crc16", "--initial", "12341234"}, digits, "0", "8",
       "46D6\n"},
      {"crc16 of one byte 00", {"crc16"}, {0}, "0", "0", "F87\n"},
      {"crc16 match line", {"crc16", "--target", "6F91", "--log-matches"}, digits, "0", "8",
       "Get! addr:00000000-00000008 / crc16[6F91]\n6F91\n"},
      {"crc16 match line, brute force", {"crc16", "--target", "56F91", "--log-matches", "--scan-all"},
       digits, "0", "8", "Get! addr:00000000-00000008 / crc16[6F91]\nFFFF\n"},
      {"sum add", {"sum"}, eight, " 0x0", "7h", WithLf(std::string(kWorkedAdd.banner) + WorkedSummary(kWorkedAdd))},
      {"sum sub", {"sum", "--op", "sub"}, eight, "0", "7",
       WithLf(std::string(kWorkedSubtract.banner) + WorkedSummary(kWorkedSubtract))},
      {"sum xor", {"sum", "--op=xor"}, eight, "0", "7",
       WithLf(std::string(kWorkedXor.banner) + WorkedSummary(kWorkedXor))},
      {"sum add, target 24", {"sum", "--target", "24", "--log-matches"}, eight, "0", "7",
       WithLf(std::string(kWorkedAdd.banner) + WorkedAddMatches() + WorkedSummary(kWorkedAdd))},
      {"sum initial, one byte", {"sum", "--op", "sub", "--initial", "0", "--scan-all"}, {1}, "0", "0",
       "<減算>\n" + kBruteForceNotice},
      {"crlf keeps the log view's line ends", {"crc16", "--target", "6F91", "--log-matches", "--crlf"},
       digits, "0", "8", "Get! addr:00000000-00000008 / crc16[6F91]\r\n6F91\r\n"},
      {"count of match lines", {"sum", "--target", "24", "--count"}, eight, "0", "7", "3\n"},
      {"count without matches", {"crc32", "--target", "1", "--scan-all", "--count", "--crlf"}, digits,
       "0", "8", "0\r\n", 1},
  };
  // clang-format on
  for (const WorkedExample& example : examples) {
    const ChildResult run =
        RunProgram(kProgram, Args(example.options, Fixture("input", example.file), example.start, example.end));
    EXPECT_EQ(run.out, example.out) << example.name;
    EXPECT_EQ(run.exitCode, example.exitCode) << example.name;
    EXPECT_EQ(run.err, "") << example.name;
  }
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* errorText;  // a piece of the one error line
};

TEST_F(Spanscan, RefusesWithOneLineAndItsOwnExitStatus) {
  const std::string file = Fixture("digits", Ascii("123456789"));
  const std::string missing = m_dir.PathOf("missing");
  // clang-format off
  const FailureCase cases[] = {
      {"reversed, decided before opening", {"crc32", "--as-dialog", missing, "10", "F"}, 3, "範囲が逆です"},
      {"reversed sum writes no header", {"sum", "--as-dialog", file, "8", "0"}, 3, "reversed range"},
      {"missing file", {"crc16", "--as-dialog", missing, "0", "8"}, 4, "ファイルオープンエラー"},
      {"empty path", {"sum", "--as-dialog", "", "0", "8"}, 4, "cannot open ''"},
      {"brute force over 2^32 bytes", {"crc32", "--as-dialog", "--scan-all", file, "0", "FFFFFFFF"}, 5, "too large"},
#ifdef __linux__
      {"a read error (EIO at offset 0)", {"crc32", "--as-dialog", "/proc/self/mem", "0", "8"}, 4, "Input/output error"},
      {"a read error, brute force", {"crc16", "--as-dialog", "--scan-all", "/proc/self/mem", "0", "8"}, 4,
       "ファイル読み込みエラー"},
#endif
      {"unknown option", {"crc32", "--as-dialog", "--fast", file, "0", "8"}, 2, "unknown option '--fast'"},
      {"crc32 has no initial value", {"crc32", "--as-dialog", "--initial", "0", file, "0", "8"}, 2, "unknown option"},
      {"crc16 has no operation", {"crc16", "--as-dialog", "--op", "add", file, "0", "8"}, 2, "unknown option"},
      {"bad operation", {"sum", "--as-dialog", "--op", "mul", file, "0", "8"}, 2, "not in {add,sub,xor}"},
      {"no threads", {"crc32", "--threads", "0", file}, 2, "--threads"},
      {"thread count not a number", {"crc32", "--threads=2x", file}, 2, "--threads"},
      {"value missing", {"crc32", "--as-dialog", file, "0", "8", "--target"}, 2, "--target"},
      {"two positional arguments", {"crc32", "--as-dialog", file, "0"}, 2, "FILE START END"},
      {"no padding option", {"crc32", "--as-dialog", "--pad", file, "0", "8"}, 2, "--as-dialog takes no"},
  };
  // clang-format on
  for (const FailureCase& failure : cases) {
    const ChildResult run = RunProgram(kProgram, failure.args);
    EXPECT_EQ(run.exitCode, failure.exitCode) << failure.name;
    EXPECT_EQ(run.out, "") << failure.name;
    EXPECT_NE(run.err.find(failure.errorText), std::string::npos) << failure.name << ": " << run.err;
    EXPECT_NE(run.err.find(" / "), std::string::npos) << failure.name << ": English, then Japanese";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << failure.name << ": one line";
  }
}

std::string FileText(const char* path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(Spanscan, HelpManPageAndCompletionNameEveryOption) {
  // Every command's help, one after the other: each option is in one of them.
  ChildResult help;
  for (const char* command : {"sum", "crc16", "crc32", "crc", "modsum", "fletcher", "polyhash", "reverse"}) {
    const ChildResult one = RunProgram(kProgram, {"help", command});
    EXPECT_EQ(one.exitCode, 0) << command;
    EXPECT_TRUE(one.out.find("Examples:") != std::string::npos && one.out.find("Exit status:") != std::string::npos);
    help.out += one.out;
  }
  // The man page writes "-" as "\-".
  std::string manPage = FileText(SPANSCAN_MAN_PAGE);
  for (size_t at; (at = manPage.find("\\-")) != std::string::npos;) manPage.erase(at, 1);
  const std::string completion = FileText(SPANSCAN_COMPLETION);
  for (
      const char* option :
      {"--op",      "--initial",   "--target",     "--log-matches", "--scan-all",        "--count",         "--crlf",
       "--version", "--json",      "--pad",        "--range",       "--as-dialog",       "--target-endian", "--threads",
       "--help",    "--model",     "--min-width",  "--list-models", "--stored",          "--accumulator",   "--element",
       "--endian",  "--modulus",   "--negate",     "--check",       "--ones-complement", "--family",        "--width",
       "--word",    "--in-endian", "--out-endian", "--signed"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_NE(manPage.find(option), std::string::npos) << "man page: " << option;
    EXPECT_NE(completion.find(option), std::string::npos) << "completion: " << option;
  }
  const ChildResult version = RunProgram(kProgram, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("spanscan ")) << version.out;
}

struct BruteForceCase {
  const char* name;
  std::vector<std::string> options;
  EngineRun engine;
};

TEST_F(Spanscan, BruteForcePrintsTheDialogsLinesOfTheSameFields) {
  // 256 bytes at offset 20 of a random file; targets taken from real spans inside.
  const Bytes bytes = Random(300, 7);
  const std::string file = Fixture("random", bytes);
  const RangeBuffer range = MakeRange(0x20, std::span(bytes).subspan(0x20, 0x100));
  const auto span = [&](size_t from, size_t to) { return MakeRange(0, std::span(bytes).subspan(from, to - from + 1)); };
  const CancelPoll never = [] { return false; };
  CollectingSink noLines;  // plain passes without logging write none
  const uint32_t crc32Target = *ScanCrc32(span(0x40, 0x97), 0, false, false, never, noLines);
  const uint16_t crc16Target = *ScanCrc16(span(0x33, 0x51), 0x1234, 0, false, false, never, noLines);
  uint32_t sumTarget = 0;
  for (size_t i = 0x25; i <= 0x3C; ++i) sumTarget += bytes[i];
  const auto hex = [](uint32_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
  };

  // clang-format off
  const BruteForceCase cases[] = {
      {"crc32", {"crc32", "--target", hex(crc32Target)},
       [&](const CancelPoll& poll, LogSink& sink) {
         return FormatCrc32Result(*ScanCrc32(range, crc32Target, true, true, poll, sink)) + "\n";
       }},
      {"crc16", {"crc16", "--initial", "1234", "--target", hex(crc16Target)},
       [&](const CancelPoll& poll, LogSink& sink) {
         return FormatCrc16Result(*ScanCrc16(range, 0x1234, crc16Target, true, true, poll, sink)) + "\n";
       }},
      {"sum add", {"sum", "--target", hex(sumTarget)},
       [&](const CancelPoll& poll, LogSink& sink) {
         sink.AppendLine("<加算>\r\n");
         RunSumScan(range, SumOperation::Add, 0, sumTarget, true, true, poll, sink);
         return std::string();
       }},
      {"sum xor from an initial value", {"sum", "--op", "xor", "--initial", "5A", "--target", "3C"},
       [&](const CancelPoll& poll, LogSink& sink) {
         sink.AppendLine("<XOR計算>\r\n");
         RunSumScan(range, SumOperation::Xor, 0x5A, 0x3C, true, true, poll, sink);
         return std::string();
       }},
  };
  // clang-format on
  for (const BruteForceCase& test : cases) {
    std::vector<std::string> options = test.options;
    options.insert(options.end(), {"--log-matches", "--scan-all"});
    const ChildResult run = RunProgram(kProgram, Args(options, file, "20", "11F"));
    const std::string expected = EngineOutput(test.engine);
    EXPECT_NE(expected.find("Get"), std::string::npos) << test.name << ": has matches";
    EXPECT_EQ(run.out, expected) << test.name;
    EXPECT_EQ(run.exitCode, 0) << test.name;
    EXPECT_EQ(run.err, "") << test.name << ": no progress when standard error is no terminal";
  }
}

// All-zero bytes with target 0 match at every element: some 300 MB of lines. Once the test stops
// reading, spanscan blocks on the full pipe, so it is certainly still scanning when the signal
// comes, however fast the engine.
class Interrupted : public Spanscan {
 protected:
  static constexpr uint32_t kLength = 2048;
  std::vector<std::string> ZeroScanArgs() {
    return Args({"sum", "--target", "0", "--log-matches", "--scan-all"}, Fixture("zeros", Bytes(kLength, 0)), "0",
                "7FF");
  }
};

// True while sig is pending for pid, in /proc/<pid>/status (Linux).
// Whether one of the signal masks of the process's status (SigPnd, ShdPnd, SigCgt ...) holds sig.
bool SignalIn(pid_t pid, std::initializer_list<std::string_view> masks, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const uint64_t bit = uint64_t{1} << (sig - 1);
  for (std::string line; std::getline(status, line);) {
    for (const std::string_view mask : masks) {
      if (line.starts_with(mask) && (std::stoull(line.substr(mask.size() + 1), nullptr, 16) & bit) != 0) return true;
    }
  }
  return false;
}

bool SignalPending(pid_t pid, int sig) { return SignalIn(pid, {"SigPnd", "ShdPnd"}, sig); }

// Waits until the program catches sig: from then on a Ctrl-C is its to handle, however slowly it started (a
// sanitizer's start-up on a loaded machine takes longer than any sleep a test could choose).
void WaitUntilCaught(pid_t pid, int sig) {
  while (!SignalIn(pid, {"SigCgt"}, sig)) usleep(1000);
}

TEST_F(Interrupted, CtrlCEndsThePassUnderWayAndWritesTheClosingText) {
  ChildProcess child(kProgram, ZeroScanArgs());
  child.ReadOutputUntil(1);
  child.Signal(SIGINT);
  const ChildResult run = child.Finish();

  EXPECT_EQ(run.exitCode, 6);
  EXPECT_EQ(run.err, "spanscan: cancelled with Ctrl-C / Ctrl-C で中断しました\n");
  ASSERT_TRUE(run.out.ends_with("\n" + kBruteForceNotice));
  // Every start index has match lines, so the last one's start field tells at which poll the
  // scan stopped: the output must be the engine's for a poll that says yes right there.
  const size_t lastMatch = run.out.rfind("Get:offset(");
  ASSERT_NE(lastMatch, std::string::npos);
  const uint32_t lastStart = std::stoul(run.out.substr(lastMatch + 11), nullptr, 16);
  ASSERT_LT(lastStart, kLength - 1) << "the scan ran to its end";
  const RangeBuffer range = MakeRange(0, Bytes(kLength, 0));
  const std::string expected = EngineOutput(
      [&](const CancelPoll& poll, LogSink& sink) {
        sink.AppendLine("<加算>\r\n");
        RunSumScan(range, SumOperation::Add, 0, 0, true, true, poll, sink);
        return std::string();
      },
      static_cast<int>(lastStart) + 1);
  EXPECT_EQ(run.out, expected);
}

TEST_F(Interrupted, SecondCtrlCEndsAtOnce) {
  ChildProcess child(kProgram, ZeroScanArgs());
  child.ReadOutputUntil(1);
  child.Signal(SIGINT);
  // Two signals sent before the first is taken would arrive as one.
  while (SignalPending(child.Pid(), SIGINT)) usleep(1000);
  child.Signal(SIGINT);
  const ChildResult run = child.Finish();
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_FALSE(run.out.ends_with(kBruteForceNotice));
}

// A brute force whose join cannot have its memory is refused like a range too large to load,
// saying what it needed, instead of running pass by pass for hours.
TEST_F(Spanscan, BruteForceWithoutMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot map its shadow under ulimit -v";
#endif
  const std::string file = m_dir.PathOf("sparse64m");
  std::ofstream(file, std::ios::binary).seekp((64 << 20) - 1) << '\0';
  const ChildResult run = RunProgram(
      "/bin/sh",
      {"-c", "ulimit -v 400000; exec \"$0\" crc32 --as-dialog --scan-all --log-matches --threads 2 \"$1\" 0 3FFFFFF",
       kProgram, file});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("needs about 1051 MiB"), std::string::npos) << run.err;
}

// Ctrl-C while the join is built on one thread: the cancel at the first poll, pass 0's lines
// and the CRC of the whole range, as the dialogs give with SHIFT held from the start.
TEST_F(Interrupted, CtrlCWhileTheJoinIsBuiltEndsAtTheFirstPoll) {
  constexpr size_t kSize = size_t{64} << 20;
  const std::string file = m_dir.PathOf("zeros64m");
  std::ofstream(file, std::ios::binary).seekp(kSize - 1) << '\0';
  // Four zero bytes give 2144DF1C: every start has its line, so a later stop would show.
  ChildProcess child(kProgram, {"crc32", "--as-dialog", "--threads", "1", "--target", "2144DF1C", "--log-matches",
                                "--scan-all", file, "0", "3FFFFFF"});
  WaitUntilCaught(child.Pid(), SIGINT);
  child.Signal(SIGINT);
  const ChildResult run = child.Finish();
  const std::vector<uint8_t> zeros(kSize);
  CollectingSink none;
  const uint32_t whole = *ScanCrc32(
      MakeRange(0, zeros), 0, false, false, [] { return false; }, none);
  EXPECT_EQ(run.exitCode, 6);
  EXPECT_EQ(run.out, "Get! addr:00000000-00000003 / crc32[2144DF1C]\n" + FormatCrc32Result(whole) + "\n");
}

// A model's and a modular sum's search end at Ctrl-C in every phase, exit 6, and a second Ctrl-C ends them at once.
// Over 16 MiB of zeros every start has its match (four zero bytes have CRC-32 2144DF1C), and over 16 MiB of random
// bytes a 32-bit sum matches some 8,000 spans from starts all along, so a search that ran on would show: hundreds
// of MB of lines, or lines from the later starts.
TEST_F(Interrupted, ModelSearchesEndAtCtrlCInEveryPhase) {
  constexpr size_t kSize = size_t{16} << 20;
  const std::string zeros = m_dir.PathOf("zeros16m");
  std::ofstream(zeros, std::ios::binary).seekp(kSize - 1) << '\0';
  const std::string random = Fixture("random16m", Random(kSize, 11));
  const std::vector<std::vector<std::string>> commands = {
      {"crc", "-m", "CRC-32", "-s", "-t", "2144DF1C", "--threads", "1", zeros},
      {"modsum", "--accumulator", "32", "-s", "-t", "12345678", "--threads", "1", random}};
  for (const std::vector<std::string>& args : commands) {
    // While the keys are computed and the join is built (before any line), then among the starts.
    for (const bool started : {false, true}) {
      ChildProcess child(kProgram, args);
      if (started) {
        child.ReadOutputUntil(1);
      } else {
        WaitUntilCaught(child.Pid(), SIGINT);
      }
      child.Signal(SIGINT);
      const ChildResult run = child.Finish();
      EXPECT_EQ(run.exitCode, 6) << args[0] << (started ? " among the starts: " : " while building: ") << run.err;
      EXPECT_NE(run.err.find("cancelled with Ctrl-C"), std::string::npos) << run.err;
      EXPECT_LT(run.out.size(), size_t{64} << 20) << args[0] << ": the search ran on";
      const size_t last = run.out.rfind("Get! addr:");
      if (last != std::string::npos) {
        EXPECT_LT(std::stoull(run.out.substr(last + 10, 8), nullptr, 16), kSize / 2) << args[0];
      }
    }
    ChildProcess twice(kProgram, args);
    twice.ReadOutputUntil(1);
    twice.Signal(SIGINT);
    while (SignalPending(twice.Pid(), SIGINT)) usleep(1000);
    twice.Signal(SIGINT);
    EXPECT_EQ(twice.Finish().signal, SIGINT) << args[0];
  }
}

}  // namespace
