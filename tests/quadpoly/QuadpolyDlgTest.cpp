// The CRC-32 tool's dialog end to end: the calculation and the offset-stepping buttons.
#include <gtest/gtest.h>

#include <algorithm>

#include "MemoryBackend.h"
#include "QuadpolyDlg.h"
#include "QuadpolyLayout.h"
#include "TempDir.h"

namespace {
using namespace quadpoly;

// Runs the dialog on the in-memory backend, over a file that holds the nine check bytes behind a
// 16-byte lead. Tests type hexadecimal offsets, click, then read the controls' texts and the
// backend's journal of calls.
class QuadpolyDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ui.Create(kQuadpolyTemplate, m_dlg);
    // "0123456789ABCDEF" fills offsets 0 to F, so "123456789" lies at 10 to 18 hex.
    m_ui.Type(kIdcFilePath, m_files.Write("check.bin", "0123456789ABCDEF123456789"));
  }
  // Counts over the whole journal since the fixture was built; a finished calculation adds one.
  long Beeps() const { return std::count(m_ui.m_journal.begin(), m_ui.m_journal.end(), "beep 1"); }

  TempDir m_files;
  CMemoryBackend m_ui;
  // Declared after m_ui, which it is built on.
  CQuadpolyDlg m_dlg{m_ui};
};

TEST_F(QuadpolyDlgTest, CheckValueAndMatchLine) {
  m_ui.Type(kIdcStart, "10");
  m_ui.Type(kIdcEnd, "18");
  m_ui.Type(kIdcTarget, "CBF43926");
  m_ui.Click(kIdcLogOnMatch);
  m_ui.Click(kIdcCalculate);
  EXPECT_EQ(m_ui.Text(kIdcResult), "CBF43926");
  EXPECT_EQ(m_ui.Text(kIdcLog), "Get! addr:00000010-00000018 / crc32[CBF43926]\r\n");
}

TEST_F(QuadpolyDlgTest, SteppingWrapsAndRewritesTheField) {
  struct Case {
    int field;
    const char* before;
    int button;
    const char* after;
  };
  // Stepping reads the field as hex and writes it back in capitals without leading zeros: "00ab"
  // becomes AC. Reading stops at the first character that is no hex digit, so "1fz" counts as 1F
  // and steps to 20. An empty field counts as 0, and 0 less 1 wraps to FFFFFFFF.
  const Case cases[] = {
      {kIdcStart, "FFFFFFFF", kIdcStartUp, "0"}, {kIdcEnd, "", kIdcEndDown, "FFFFFFFF"},
      {kIdcEnd, "0", kIdcEndDown, "FFFFFFFF"},   {kIdcStart, "00ab", kIdcStartUp, "AC"},
      {kIdcStart, "0x10", kIdcStartDown, "F"},   {kIdcEnd, "1fz", kIdcEndUp, "20"},
  };
  for (const Case& c : cases) {
    m_ui.Type(kIdcStart, "0");  // keeps every stepped range small
    m_ui.Type(kIdcEnd, "0");
    m_ui.Type(c.field, c.before);
    m_ui.Click(c.button);
    EXPECT_EQ(m_ui.Text(c.field), c.after) << c.before;
  }
}

TEST_F(QuadpolyDlgTest, SteppingRecalculatesTheNewRange) {
  m_ui.Type(kIdcStart, "10");
  m_ui.Type(kIdcEnd, "17");
  m_ui.Click(kIdcEndUp);
  EXPECT_EQ(m_ui.Text(kIdcEnd), "18");
  EXPECT_EQ(m_ui.Text(kIdcResult), "CBF43926");
  EXPECT_EQ(Beeps(), 1);
}

TEST_F(QuadpolyDlgTest, SteppingPastTheOtherOffsetCalculatesNothing) {
  m_ui.Type(kIdcStart, "5");
  m_ui.Type(kIdcEnd, "5");
  // A marker: it survives only if the click writes no result.
  m_ui.Type(kIdcResult, "typed");
  // Start 6 is now past end 5. The field is still rewritten, but nothing is calculated.
  m_ui.Click(kIdcStartUp);
  EXPECT_EQ(m_ui.Text(kIdcStart), "6");
  EXPECT_EQ(m_ui.Text(kIdcResult), "typed");
  EXPECT_EQ(Beeps(), 0);
  // Back to 5 to 5, a valid range of one byte, since both ends are included.
  m_ui.Click(kIdcStartDown);
  EXPECT_EQ(m_ui.Text(kIdcStart), "5");
  EXPECT_EQ(m_ui.Text(kIdcResult), "84B12BAE");  // CRC-32 of "5"
  EXPECT_EQ(Beeps(), 1);
}

}  // namespace
