// The sum tool's dialog end to end: the three commands over a fixture file.
#include <gtest/gtest.h>

#include "ClosingLines.h"
#include "FoldscanDlg.h"
#include "FoldscanLayout.h"
#include "MemoryBackend.h"
#include "TempDir.h"
#include "WorkedExample.h"

namespace {
using namespace foldscan;

// Drives CFoldscanDlg through an in-memory backend, typing and clicking by control id, then
// compares the whole log text. SetUp creates the dialog before it fills in the file path and the
// range 0 to 7. m_dlg is built from m_ui, so m_ui must be declared first.
class FoldscanDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ui.Create(kFoldscanTemplate, m_dlg);
    m_ui.Type(kIdcFilePath, m_files.Write("eight.bin", kWorkedBytes));
    m_ui.Type(kIdcStart, "0");
    m_ui.Type(kIdcEnd, "7");
  }
  TempDir m_files;
  CMemoryBackend m_ui;
  CFoldscanDlg m_dlg{m_ui};
};

TEST_F(FoldscanDlgTest, AdditionWithTargetLogsMatchesAndSummary) {
  m_ui.Type(kIdcTarget, "24");
  m_ui.Click(kIdcLogOnMatch);
  m_ui.Click(kIdcAdd);
  EXPECT_EQ(m_ui.Text(kIdcLog), std::string(kWorkedAdd.banner) + WorkedAddMatches() + WorkedSummary(kWorkedAdd));
}

TEST_F(FoldscanDlgTest, EachButtonRunsItsOperation) {
  struct Case {
    int button;
    const WorkedSum& sum;
  };
  const Case cases[] = {{kIdcSubtract, kWorkedSubtract}, {kIdcXor, kWorkedXor}};
  for (const Case& c : cases) {
    // The whole log is compared, so the lines of the case before must go first.
    m_ui.Click(kIdcClear);
    m_ui.Click(c.button);
    EXPECT_EQ(m_ui.Text(kIdcLog), std::string(c.sum.banner) + WorkedSummary(c.sum));
  }
}

TEST_F(FoldscanDlgTest, BruteForceStopsWhenShiftIsDownAtTheFirstPoll) {
  m_ui.Click(kIdcScanAll);
  // The first poll answers true, which leaves the banner and the brute-force notice with no
  // summary.
  m_ui.m_shiftPolls = {true};
  m_ui.Click(kIdcAdd);
  EXPECT_EQ(m_ui.m_nShiftPolls, 1);
  EXPECT_EQ(m_ui.Text(kIdcLog), std::string("<加算>\r\n") + std::string(kBruteForceNoticeLine));
}

}  // namespace
