// The sum tool's dialog end to end: the three commands over a fixture file.
#include "FoldscanDlg.h"

#include <gtest/gtest.h>

#include "FoldscanLayout.h"
#include "MemoryBackend.h"
#include "TempDir.h"

namespace {
using namespace foldscan;

class FoldscanDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ui.Create(kFoldscanTemplate, m_dlg);
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_ui.Type(kIdcFilePath, m_files.Write("eight.bin", bytes));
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
  EXPECT_EQ(m_ui.Text(kIdcLog),
            "<加算>\r\n"
            "Get:offset(0-7) 読込幅[1byte] BYTE[24]\r\n"
            "Get:offset(0-7) 読込幅[1byte] WORD[0024]\r\n"
            "Get:offset(0-7) 読込幅[1byte] DWORD[0024]\r\n"
            "== オフセット0-7 計算結果 ==\r\n"
            "読込幅1バイト:BYTE[24] WORD[0024] DWORD[00000024]\r\n"
            "読込幅2バイト:BYTE[10] WORD[1410] DWORD[00001410]\r\n"
            "読込幅4バイト:BYTE[06] WORD[0806] DWORD[0C0A0806]\r\n");
}

TEST_F(FoldscanDlgTest, EachButtonRunsItsOperation) {
  struct Case {
    int button;
    const char* expected;
  };
  const Case cases[] = {
      {kIdcSubtract,
       "<減算>\r\n== オフセット0-7 計算結果 ==\r\n"
       "読込幅1バイト:BYTE[DC] WORD[FFDC] DWORD[FFFFFFDC]\r\n"
       "読込幅2バイト:BYTE[F0] WORD[EBF0] DWORD[FFFFEBF0]\r\n"
       "読込幅4バイト:BYTE[FA] WORD[F7FA] DWORD[F3F5F7FA]\r\n"},
      {kIdcXor,
       "<XOR計算>\r\n== オフセット0-7 計算結果 ==\r\n"
       "読込幅1バイト:BYTE[08] WORD[0008] DWORD[00000008]\r\n"
       "読込幅2バイト:BYTE[00] WORD[0800] DWORD[00000800]\r\n"
       "読込幅4バイト:BYTE[04] WORD[0404] DWORD[0C040404]\r\n"},
  };
  for (const Case& c : cases) {
    m_ui.Click(kIdcClear);
    m_ui.Click(c.button);
    EXPECT_EQ(m_ui.Text(kIdcLog), c.expected);
  }
}

TEST_F(FoldscanDlgTest, BruteForceStopsWhenShiftIsDownAtTheFirstPoll) {
  m_ui.Click(kIdcScanAll);
  m_ui.m_shiftPolls = {true};
  m_ui.Click(kIdcAdd);
  EXPECT_EQ(m_ui.m_nShiftPolls, 1);
  EXPECT_EQ(m_ui.Text(kIdcLog), "<加算>\r\n総当たりモードなので計算結果は出ません。\r\n");
}

}  // namespace
