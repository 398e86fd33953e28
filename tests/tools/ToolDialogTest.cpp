// The behaviour the three dialogs share, driven as a user would through the in-memory backend.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "AddressSpace.h"
#include "ClosingLines.h"
#include "CollectingSink.h"
#include "Crc16.h"
#include "Crc32.h"
#include "FoldscanDlg.h"
#include "HexField.h"
#include "HexFormat.h"
#include "MemoryBackend.h"
#include "Oracle.h"
#include "QuadpolyDlg.h"
#include "ReadRange.h"
#include "SumScan.h"
#include "TempDir.h"
#include "ToolDialog.h"
#include "ToolFacts.h"
#include "ToolIds.h"
#include "WordpolyDlg.h"

namespace {

// The complete, unbounded run of a tool's command by the oracle: its lines and the result field's text.
struct OracleRun {
  CollectingSink log;
  std::string result;
};
using OracleCommand = std::function<OracleRun(const RangeBuffer& range, uint32_t target, uint32_t initial,
                                              bool logOnMatch, bool scanAll, int cancelAtPoll)>;

// A cancel poll that answers true at poll number cancelAtPoll (from 1; 0: never).
CancelPoll CancelAt(int cancelAtPoll) {
  return [polls = 0, cancelAtPoll]() mutable { return ++polls == cancelAtPoll; };
}

OracleRun OracleAdd(const RangeBuffer& range, uint32_t target, uint32_t initial, bool logOnMatch, bool scanAll,
                    int cancelAtPoll) {
  OracleRun run;
  run.log.AppendLine(SumHeaderLine(SumOperation::Add));
  OracleRunSumScan(range, SumOperation::Add, initial, target, logOnMatch, scanAll, CancelAt(cancelAtPoll), run.log);
  return run;
}

OracleRun OracleCrc16(const RangeBuffer& range, uint32_t target, uint32_t initial, bool logOnMatch, bool scanAll,
                      int cancelAtPoll) {
  OracleRun run;
  run.result = FormatCrc16Result(OracleScanCrc16(range, static_cast<uint16_t>(initial), static_cast<uint16_t>(target),
                                                 logOnMatch, scanAll, CancelAt(cancelAtPoll), run.log));
  return run;
}

OracleRun OracleCrc32(const RangeBuffer& range, uint32_t target, uint32_t, bool logOnMatch, bool scanAll,
                      int cancelAtPoll) {
  OracleRun run;
  run.result = FormatCrc32Result(OracleScanCrc32(range, target, logOnMatch, scanAll, CancelAt(cancelAtPoll), run.log));
  return run;
}

// A tool's facts and what this suite adds to them.
struct ToolCase : ToolFacts {
  std::function<std::unique_ptr<CDialog>(CDialogBackend&, size_t nLogLimit)> make;
  OracleCommand oracle;    // what the calculate button does, run by the oracle
  const char* zeroTarget;  // matched by every span of zero bytes (sums) or of one zero byte (CRCs)
  bool beepBeforeRefresh;
};

// A tool's dialog with the log bound given, whose SHIFT poll reads the backend at every poll
// (its clock moves on by the poll's interval at every look) and only there, so that a test
// scripts each poll.
template <class TDialog>
class LogBounded : public TDialog {
 public:
  LogBounded(CDialogBackend& backend, size_t nLimit) : TDialog(backend) {
    this->SetLogLimit(nLimit);
    this->SetShiftLookBetweenPolls(false);
    this->SetCancelKeyClock(
        [now = std::chrono::steady_clock::time_point()]() mutable { return now += CCancelKeyPoll::kReadInterval; });
  }
};

template <class TDialog>
std::unique_ptr<CDialog> Make(CDialogBackend& backend, size_t nLogLimit) {
  return std::make_unique<LogBounded<TDialog>>(backend, nLogLimit);
}

const ToolCase kTools[] = {
    {kFoldscanFacts, Make<CFoldscanDlg>, OracleAdd, "0", true},
    {kWordpolyFacts, Make<CWordpolyDlg>, OracleCrc16, "F87", false},
    {kQuadpolyFacts, Make<CQuadpolyDlg>, OracleCrc32, "D202EF8D", false},
};

// Names the tool in test output instead of dumping the case's bytes.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class ToolDialogTest : public ::testing::TestWithParam<ToolCase> {
 protected:
  void SetUp() override {
    m_dialog = GetParam().make(m_ui, kLogLimit);
    m_ui.Create(GetParam().layout, *m_dialog);
    m_file = m_files.Write("data.bin", "123456789");
  }

  // Types a valid range over the fixture file.
  void TypeRange(std::string_view start = "0", std::string_view end = "8") {
    m_ui.Type(kIdcFilePath, m_file);
    m_ui.Type(kIdcStart, start);
    m_ui.Type(kIdcEnd, end);
  }

  // The journal from entry `from` on.
  std::vector<std::string> JournalSince(size_t from) const {
    return {m_ui.m_journal.begin() + static_cast<std::ptrdiff_t>(from), m_ui.m_journal.end()};
  }

  std::vector<int> EditIds() const {
    std::vector<int> ids;
    for (const ControlTemplate& c : GetParam().layout.controls) {
      if (c.kind == ControlKind::Edit) {
        ids.push_back(c.nId);
      }
    }
    return ids;
  }

  struct Outcome {
    std::string log;
    std::string result;
    int nShiftPolls;
    long nBeeps;
    std::string logAfterClearAndRerun;
  };
  // One calculation with logging on over 64 zero bytes, in a fresh dialog with the
  // log bound given and SHIFT as scripted; then CLEAR and the same calculation again.
  Outcome RunOverZeros(size_t nLogLimit, bool scanAll, std::deque<bool> shift) {
    const ToolCase& tool = GetParam();
    CMemoryBackend ui;
    const std::unique_ptr<CDialog> dialog = tool.make(ui, nLogLimit);
    ui.Create(tool.layout, *dialog);
    ui.Type(kIdcFilePath, m_files.Write("zeros.bin", std::string(64, '\0')));
    ui.Type(kIdcStart, "0");
    ui.Type(kIdcEnd, "3F");
    ui.Type(tool.nTarget, tool.zeroTarget);
    ui.Click(tool.nLogOnMatch);
    if (scanAll) ui.Click(tool.nScanAll);
    ui.m_shiftPolls = std::move(shift);
    ui.Click(tool.nCalculate);
    Outcome outcome{ui.Text(tool.nLog), tool.nResult ? ui.Text(tool.nResult) : "", ui.m_nShiftPolls,
                    std::count(ui.m_journal.begin(), ui.m_journal.end(), "beep 1"), ""};
    ui.Click(tool.nClear);
    ui.Click(tool.nCalculate);
    outcome.logAfterClearAndRerun = ui.Text(tool.nLog);
    return outcome;
  }

  // One calculation in a fresh dialog with the log bound given, checked against the oracle's
  // complete, unbounded run: the same result, the same lines but for match lines past the
  // bound, which give way to the notice. Returns the dialog's log.
  struct BoundedCommand {
    std::vector<uint8_t> bytes;
    std::string target;
    std::string initial;  // unused by a tool without the field
    bool logOnMatch;
    bool scanAll;
    int cancelAtPoll;  // the poll at which SHIFT is down (from 1; 0: never)
    std::string typedLog;
    size_t nLogLimit;
  };
  std::string ExpectLikeTheCompleteRun(const BoundedCommand& c) {
    const ToolCase& tool = GetParam();
    CMemoryBackend ui;
    const std::unique_ptr<CDialog> dialog = tool.make(ui, c.nLogLimit);
    ui.Create(tool.layout, *dialog);
    ui.Type(kIdcFilePath, m_files.Write("command.bin", std::string(c.bytes.begin(), c.bytes.end())));
    ui.Type(kIdcStart, "0");
    ui.Type(kIdcEnd, FormatHex(static_cast<uint32_t>(c.bytes.size() - 1), 1));
    ui.Type(tool.nTarget, c.target);
    if (tool.nInitial) ui.Type(tool.nInitial, c.initial);
    if (c.logOnMatch) ui.Click(tool.nLogOnMatch);
    if (c.scanAll) ui.Click(tool.nScanAll);
    ui.Type(tool.nLog, c.typedLog);
    if (c.cancelAtPoll > 0) {
      ui.m_shiftPolls.assign(static_cast<size_t>(c.cancelAtPoll - 1), false);
      ui.m_shiftPolls.push_back(true);
    }
    ui.Click(tool.nCalculate);

    const uint32_t initial = tool.nInitial ? ParseHexField(c.initial) : 0;
    const OracleRun full =
        tool.oracle(MakeRange(0, c.bytes), ParseHexField(c.target), initial, c.logOnMatch, c.scanAll, c.cancelAtPoll);
    std::string expected = c.typedLog;
    bool cut = false;
    for (size_t i = 0; i < full.log.lines.size(); ++i) {
      const std::string& line = full.log.lines[i];
      if (full.log.matchLine[i] && (cut || expected.size() + line.size() > c.nLogLimit)) {
        if (!cut) expected += kLogCutNotice;
        cut = true;
      } else {
        expected += line;
      }
    }
    const std::string log = ui.Text(tool.nLog);
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_TRUE(log == expected) << "the logs part at byte "
                                 << std::mismatch(log.begin(), log.end(), expected.begin(), expected.end()).first -
                                        log.begin();
    if (tool.nResult) {
      EXPECT_EQ(ui.Text(tool.nResult), full.result);
    }
    return log;
  }

  // The initial value the tool starts with, which its zeroTarget goes with.
  std::string DefaultInitial() const {
    const ToolCase& tool = GetParam();
    return std::string(DefaultText(tool, tool.nInitial));
  }

  TempDir m_files;
  std::string m_file;
  CMemoryBackend m_ui;
  std::unique_ptr<CDialog> m_dialog;
};

TEST_P(ToolDialogTest, StartsWithTheDefaultsAndTheIcon) {
  for (int id : EditIds()) {
    EXPECT_EQ(m_ui.Text(id), DefaultText(GetParam(), id)) << "control " << id;
  }
  for (const ControlTemplate& c : GetParam().layout.controls) {
    if (c.kind == ControlKind::CheckBox) {
      EXPECT_FALSE(m_ui.Checked(c.nId));
    }
  }
  const auto& j = m_ui.m_journal;
  EXPECT_EQ(std::count(j.begin(), j.end(), "icon big"), 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "icon small"), 1);
  EXPECT_EQ(m_dialog->OnQueryDragIcon(), m_ui.LoadIcon(kIdrMainIcon));
}

TEST_P(ToolDialogTest, LimitedFieldsRefuseTheNinthCharacter) {
  for (int id : GetParam().limited) {
    if (IsReadOnly(GetParam(), id)) continue;
    m_ui.Type(id, "123456789");
    EXPECT_EQ(m_ui.Text(id), "12345678") << "control " << id;
  }
  const std::string longText(300, 'A');
  for (int id : GetParam().unlimited) {
    m_ui.Type(id, longText);
    EXPECT_EQ(m_ui.Text(id), longText) << "control " << id;
  }
}

TEST_P(ToolDialogTest, BrowseShowsTheChosenPathAndTheOtherFieldsLastValues) {
  m_ui.Type(kIdcStart, "10");
  m_ui.m_fileAnswers.push_back("/chosen/file.bin");
  m_ui.Click(kIdcBrowse);
  EXPECT_EQ(m_ui.Text(kIdcFilePath), "/chosen/file.bin");
  EXPECT_EQ(m_ui.Text(kIdcStart), "");
  ASSERT_EQ(m_ui.m_fileRequests.size(), 1u);
  const OpenFileRequest& request = m_ui.m_fileRequests[0];
  EXPECT_EQ(request.dwFlags, 0x81004u);
  EXPECT_EQ(request.nMaxFile, 260u);
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "All Files(*.*)");
  EXPECT_EQ(request.filters[0].pattern, "*.*");
}

TEST_P(ToolDialogTest, CancelledBrowseChangesNothing) {
  m_ui.Type(kIdcFilePath, "typed path");
  m_ui.Type(kIdcStart, "10");
  const size_t before = m_ui.m_journal.size();
  m_ui.Click(kIdcBrowse);
  EXPECT_EQ(m_ui.Text(kIdcFilePath), "typed path");
  EXPECT_EQ(m_ui.Text(kIdcStart), "10");
  EXPECT_TRUE(JournalSince(before).empty());
}

TEST_P(ToolDialogTest, ClearEmptiesTheLogAndKeepsTypedFields) {
  m_ui.TypeAtEnd(GetParam().nLog, "old line\r\n");
  m_ui.Type(GetParam().nTarget, "1F");
  m_ui.Click(GetParam().nClear);
  EXPECT_EQ(m_ui.Text(GetParam().nLog), "");
  EXPECT_EQ(m_ui.Text(GetParam().nTarget), "1F");
  const auto& j = m_ui.m_journal;
  EXPECT_EQ(std::find_if(j.begin(), j.end(), [](const std::string& e) { return e.starts_with("beep"); }), j.end());
}

TEST_P(ToolDialogTest, TypedLogTextStaysInFrontOfNewLines) {
  TypeRange();
  m_ui.TypeAtEnd(GetParam().nLog, "my note\r\n");
  m_ui.Click(GetParam().nScanAll);  // so that every tool writes a line
  m_ui.Click(GetParam().nCalculate);
  const std::string log = m_ui.Text(GetParam().nLog);
  EXPECT_TRUE(log.starts_with("my note\r\n")) << log;
  EXPECT_GT(log.size(), std::string("my note\r\n").size());
}

// Fields set by another program (WM_SETTEXT from an automation tool or a screen reader, which
// leaves the modify flag clear) are calculated on as typed ones are: first over the fields'
// first values, then over a start changed after that transfer.
TEST_P(ToolDialogTest, FieldsSetFromOutsideCountAsTyped) {
  const ToolCase& tool = GetParam();
  struct Seen {
    std::string log, result;
    size_t nMessageBoxes;
  };
  const auto calculate = [&](void (CMemoryBackend::*set)(int, std::string_view)) {
    CMemoryBackend ui;
    const std::unique_ptr<CDialog> dialog = tool.make(ui, kLogLimit);
    ui.Create(tool.layout, *dialog);
    ui.Click(tool.nLogOnMatch);
    ui.Click(tool.nScanAll);  // so that every tool writes lines for each calculation
    (ui.*set)(kIdcFilePath, m_file);
    (ui.*set)(kIdcStart, "0");
    (ui.*set)(kIdcEnd, "8");
    (ui.*set)(tool.nTarget, "1DD");
    if (tool.nInitial) (ui.*set)(tool.nInitial, "0");
    ui.Click(tool.nCalculate);
    (ui.*set)(kIdcStart, "1");
    ui.Click(tool.nCalculate);
    return Seen{ui.Text(tool.nLog), tool.nResult ? ui.Text(tool.nResult) : "", ui.m_messageBoxes.size()};
  };
  const Seen typed = calculate(&CMemoryBackend::Type);
  const Seen set = calculate(&CMemoryBackend::SetTextFromOutside);
  EXPECT_EQ(set.nMessageBoxes, 0u);
  EXPECT_EQ(set.log, typed.log);
  EXPECT_EQ(set.result, typed.result);
  EXPECT_EQ(typed.nMessageBoxes, 0u);
  EXPECT_FALSE(typed.log.empty());
}

TEST_P(ToolDialogTest, ReversedRangeDoesNothingAtAll) {
  for (const char* path : {"", "/no/such/file"}) {
    m_ui.Type(kIdcFilePath, path);
    m_ui.Type(kIdcStart, "10");
    m_ui.Type(kIdcEnd, "F");
    if (GetParam().nResult) {
      m_ui.Type(GetParam().nResult, "typed");
    }
    const size_t before = m_ui.m_journal.size();
    m_ui.Click(GetParam().nCalculate);
    EXPECT_TRUE(JournalSince(before).empty()) << path;
    EXPECT_TRUE(m_ui.m_messageBoxes.empty());
    EXPECT_EQ(m_ui.Text(GetParam().nLog), "");
    if (GetParam().nResult) {
      EXPECT_EQ(m_ui.Text(GetParam().nResult), "typed");
    }
  }
}

struct FailedLoad {
  const char* what;
  std::string path;
  const char* start;
  const char* end;
  std::string_view text;
  std::string_view caption;
  bool bruteForce = false;  // only brute force holds the range whole
};

TEST_P(ToolDialogTest, FailedLoadShowsOneMessageBoxAndNothingElse) {
  const std::string fifo = m_files.PathOf("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const FailedLoad cases[] = {
      {"empty path", "", "0", "0", kOpenErrorText, kOpenErrorCaption},
      {"missing file", m_files.PathOf("missing.bin"), "0", "8", kOpenErrorText, kOpenErrorCaption},
      {"a directory", m_files.PathOf(""), "0", "8", kOpenErrorText, kOpenErrorCaption},
      {"a named pipe", fifo, "0", "8", kOpenErrorText, kOpenErrorCaption},
      {"a device", "/dev/zero", "0", "8", kOpenErrorText, kOpenErrorCaption},
      {"2^32 bytes, brute force", m_file, "0", "FFFFFFFF", kTooLargeText, kTooLargeCaption, true},
#ifdef __linux__
      // Reading it at offset 0 fails with EIO: a failed read, not the end of a file.
      {"a read error, plain pass", "/proc/self/mem", "0", "8", kReadErrorText, kReadErrorCaption},
      {"a read error, brute force", "/proc/self/mem", "0", "8", kReadErrorText, kReadErrorCaption, true},
#endif
  };
  for (const FailedLoad& c : cases) {
    SCOPED_TRACE(c.what);
    m_ui.m_messageBoxes.clear();
    if (c.bruteForce) m_ui.Click(GetParam().nScanAll);
    m_ui.Type(kIdcFilePath, c.path);
    m_ui.Type(kIdcStart, c.start);
    m_ui.Type(kIdcEnd, c.end);
    const size_t before = m_ui.m_journal.size();
    m_ui.Click(GetParam().nCalculate);
    ASSERT_EQ(m_ui.m_messageBoxes.size(), 1u);
    EXPECT_EQ(m_ui.m_messageBoxes[0].text, c.text);
    EXPECT_EQ(m_ui.m_messageBoxes[0].caption, c.caption);
    EXPECT_EQ(m_ui.m_messageBoxes[0].nType, kMbOk);
    EXPECT_EQ(JournalSince(before), std::vector<std::string>{"msgbox"});
    EXPECT_EQ(m_ui.Text(GetParam().nLog), "");
    if (c.bruteForce) m_ui.Click(GetParam().nScanAll);
  }
}

// A brute-force range whose allocation really fails (the child's address space has 1 GiB
// to spare): the same message box as for 2^32 bytes, and nothing else.
TEST_P(ToolDialogTest, FailedAllocationShowsTheTooLargeBox) {
  TypeRange("0", "FFFFFFFD");
  m_ui.Click(GetParam().nScanAll);
  const size_t before = m_ui.m_journal.size();
  EXPECT_EXIT(
      {
        if (!LimitAddressSpace(uint64_t{1} << 30)) _exit(100);
        m_ui.Click(GetParam().nCalculate);
        const bool refused = m_ui.m_messageBoxes.size() == 1 && m_ui.m_messageBoxes[0].text == kTooLargeText &&
                             JournalSince(before) == std::vector<std::string>{"msgbox"};
        _exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A range that loads but whose brute-force join cannot have its memory (160 MiB, 1 GiB to
// spare): the too-large box again, no line, no result, no beep, rather than hours of passes.
TEST_P(ToolDialogTest, BruteForceWithoutMemoryShowsTheTooLargeBox) {
  const std::string big = m_files.PathOf("big.bin");
  std::ofstream(big, std::ios::binary).seekp((160 << 20) - 1) << '\0';
  m_ui.Type(kIdcFilePath, big);
  m_ui.Type(kIdcStart, "0");
  m_ui.Type(kIdcEnd, "9FFFFFF");
  m_ui.Type(GetParam().nTarget, "12345678");
  m_ui.Click(GetParam().nLogOnMatch);
  m_ui.Click(GetParam().nScanAll);
  const std::string result = GetParam().nResult ? m_ui.Text(GetParam().nResult) : "";
  const size_t before = m_ui.m_journal.size();
  EXPECT_EXIT(
      {
        if (!LimitAddressSpace(uint64_t{1} << 30)) _exit(100);
        m_ui.Click(GetParam().nCalculate);
        const bool refused = m_ui.m_messageBoxes.size() == 1 && m_ui.m_messageBoxes[0].text == kTooLargeText &&
                             JournalSince(before) == std::vector<std::string>{"msgbox"} &&
                             m_ui.Text(GetParam().nLog).empty() &&
                             (GetParam().nResult == 0 || m_ui.Text(GetParam().nResult) == result);
        _exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(ToolDialogTest, ReadsFilesWithJapaneseNames) {
  m_file = m_files.Write("検査データ.bin", "123456789");
  TypeRange();
  m_ui.Click(GetParam().nCalculate);
  EXPECT_TRUE(m_ui.m_messageBoxes.empty());
  const auto& j = m_ui.m_journal;
  EXPECT_EQ(std::count(j.begin(), j.end(), "beep 1"), 1);
}

TEST_P(ToolDialogTest, CompletionBeepComesBeforeOrAfterTheRefresh) {
  TypeRange();
  const size_t before = m_ui.m_journal.size();
  m_ui.Click(GetParam().nCalculate);
  const std::vector<std::string> calls = JournalSince(before);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "beep 1"), 1);
  EXPECT_EQ(GetParam().beepBeforeRefresh ? calls.front() : calls.back(), "beep 1");
  // The new result, or the new log lines, reach their control.
  const std::string shown = std::to_string(GetParam().nResult ? GetParam().nResult : GetParam().nLog);
  EXPECT_TRUE(std::count(calls.begin(), calls.end(), "settext " + shown) +
              std::count(calls.begin(), calls.end(), "append " + shown));
}

TEST_P(ToolDialogTest, EnterAndEscapeEndTheDialog) {
  m_ui.PressEnter(GetParam().nLog);
  EXPECT_EQ(m_ui.Text(GetParam().nLog), "\r\n");
  EXPECT_FALSE(m_ui.m_endResult);
  m_ui.PressEnter(kIdcStart);
  EXPECT_EQ(m_ui.m_endResult, kIdOk);
  m_ui.m_endResult.reset();
  m_ui.PressEscape();
  EXPECT_EQ(m_ui.m_endResult, kIdCancel);
}

TEST_P(ToolDialogTest, MinimisedWindowPaintsTheIconCentred) {
  struct Case {
    PixelSize client;
    const char* expected;
  };
  m_ui.Paint();
  EXPECT_EQ(m_ui.m_journal.back(), "paint default");
  m_ui.m_bIconic = true;
  // Half the spare room; an odd pixel goes to the left and top margins.
  for (const Case& c :
       {Case{{32, 32}, "paint icon 0 0"}, Case{{37, 36}, "paint icon 3 2"}, Case{{160, 33}, "paint icon 64 1"}}) {
    m_ui.m_clientSize = c.client;
    m_ui.Paint();
    EXPECT_EQ(m_ui.m_journal.back(), c.expected);
  }
}

// Random commands over small ranges of few byte values, with bounds that fall anywhere in the
// log, a log the user has already filled in part, and SHIFT anywhere in a brute-force scan.
TEST_P(ToolDialogTest, BoundedLogDropsOnlyMatchLines) {
  constexpr unsigned kSeed = 11;
  std::mt19937 rng(kSeed);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", round " << round);
    BoundedCommand c;
    c.bytes.resize(1 + rng() % 48);
    const uint8_t other = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 0);
    for (uint8_t& byte : c.bytes) byte = rng() % 4 == 0 ? other : 0;
    c.target = rng() % 4 == 0 ? FormatHex(static_cast<uint32_t>(rng() % 0x100), 1) : GetParam().zeroTarget;
    c.initial = rng() % 2 ? "0" : DefaultInitial();
    c.logOnMatch = rng() % 4 != 0;
    c.scanAll = rng() % 2 == 0;
    c.cancelAtPoll = c.scanAll && rng() % 2 ? static_cast<int>(1 + rng() % (c.bytes.size() + 1)) : 0;
    c.typedLog = std::string(rng() % 3 == 0 ? rng() % 200 : 0, 'x');
    c.nLogLimit = rng() % 8000;
    ExpectLikeTheCompleteRun(c);
  }
}

// The log 18 bytes short of its bound: a plain calculation still writes its whole output.
TEST_P(ToolDialogTest, PlainCommandAtTheBoundKeepsItsOutput) {
  const std::string typed(982, 'x');
  const std::string log =
      ExpectLikeTheCompleteRun({{'1', '2', '3'}, "0", "0", false, false, 0, typed, typed.size() + 18});
  EXPECT_EQ(log.find(kLogCutNotice), std::string::npos);
}

// A brute-force scan cut by the bound keeps its closing text, and the notice says so once.
TEST_P(ToolDialogTest, CutBruteForceKeepsItsClosingText) {
  const std::string log = ExpectLikeTheCompleteRun(
      {std::vector<uint8_t>(64, 0), GetParam().zeroTarget, DefaultInitial(), true, true, 0, "", 2000});
  const size_t notice = log.find(kLogCutNotice);
  ASSERT_NE(notice, std::string::npos);
  EXPECT_EQ(log.find(kLogCutNotice, notice + 1), std::string::npos) << "one notice";
  if (!GetParam().nResult) {
    EXPECT_TRUE(log.ends_with(kBruteForceNoticeLine));
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolDialogTest, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// 1499 zero bytes and 01 with initial 0 and target 0: every span of zeros matches, about
// 48 MB of lines against the log's bound. The result is the complete scan's, the empty last
// pass's 00, not the register of the pass at which the log filled.
TEST(ToolDialogBound, WordpolyZerosPastTheBoundGiveTheLastPassResult) {
  std::vector<uint8_t> bytes(1500, 0);
  bytes.back() = 1;
  CMemoryBackend ui;
  TempDir files;
  CWordpolyDlg dialog(ui);
  ui.Create(kWordpolyTemplate, dialog);
  ui.Type(kIdcFilePath, files.Write("zeros.bin", std::string(bytes.begin(), bytes.end())));
  ui.Type(kIdcStart, "0");
  ui.Type(kIdcEnd, "5DB");
  ui.Type(wordpoly::kIdcInitial, "0");
  ui.Type(wordpoly::kIdcTarget, "0");
  ui.Click(wordpoly::kIdcLogOnMatch);
  ui.Click(wordpoly::kIdcScanAll);
  ui.Click(wordpoly::kIdcCalculate);
  EXPECT_EQ(ui.Text(wordpoly::kIdcResult), "00");
  const std::string log = ui.Text(wordpoly::kIdcLog);
  EXPECT_LE(log.size(), kLogLimit + kLogCutNotice.size());
  EXPECT_GT(log.size(), kLogLimit - 100);
  EXPECT_TRUE(log.ends_with(kLogCutNotice));
  EXPECT_TRUE(log.starts_with("Get! addr:00000000-00000000 / crc16[0000]\r\n"));
}

}  // namespace
