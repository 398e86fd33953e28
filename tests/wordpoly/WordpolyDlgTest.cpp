// The CRC-16 tool's dialog end to end over fixture files.
#include <gtest/gtest.h>

#include "MemoryBackend.h"
#include "TempDir.h"
#include "WordpolyDlg.h"
#include "WordpolyLayout.h"

namespace {
using namespace wordpoly;

// Each test starts with the nine bytes "123456789" and the range 0 to 8, whose end offset is
// included. m_ui is declared before m_dlg because the dialog is built on it and must be destroyed
// first.
class WordpolyDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ui.Create(kWordpolyTemplate, m_dlg);
    m_ui.Type(kIdcFilePath, m_files.Write("check.bin", "123456789"));
    m_ui.Type(kIdcStart, "0");
    m_ui.Type(kIdcEnd, "8");
  }
  TempDir m_files;
  CMemoryBackend m_ui;
  CWordpolyDlg m_dlg{m_ui};
};

TEST_F(WordpolyDlgTest, ResultFollowsTheInitialValue) {
  struct Case {
    const char* initial;
    const char* result;
  };
  // "12345678" keeps its low 16 bits, 5678.
  for (const Case& c : {Case{"FFFF", "6F91"}, Case{"0", "2189"}, Case{"1234", "46D6"}, Case{"12345678", "93B5"}}) {
    m_ui.Type(kIdcInitial, c.initial);
    m_ui.Click(kIdcCalculate);
    EXPECT_EQ(m_ui.Text(kIdcResult), c.result) << c.initial;
  }
}

TEST_F(WordpolyDlgTest, ResultHasAtLeastTwoDigits) {
  m_ui.Type(kIdcFilePath, m_files.Write("zero.bin", std::string_view("\0", 1)));
  m_ui.Type(kIdcEnd, "0");
  m_ui.Click(kIdcCalculate);
  // The register is 0F87 here: the leading zero is dropped, not padded to four digits.
  EXPECT_EQ(m_ui.Text(kIdcResult), "F87");
}

TEST_F(WordpolyDlgTest, MatchIsLoggedInBothModes) {
  m_ui.Type(kIdcTarget, "6F91");
  m_ui.Click(kIdcLogOnMatch);
  const std::string line = "Get! addr:00000000-00000008 / crc16[6F91]\r\n";
  m_ui.Click(kIdcCalculate);
  EXPECT_EQ(m_ui.Text(kIdcLog), line);
  EXPECT_EQ(m_ui.Text(kIdcResult), "6F91");
  // Log on match stays ticked from above, so the second run appends the same line. The result
  // field then shows FFFF, not the matched value.
  m_ui.Click(kIdcScanAll);
  m_ui.Click(kIdcCalculate);
  EXPECT_EQ(m_ui.Text(kIdcLog), line + line);
  EXPECT_EQ(m_ui.Text(kIdcResult), "FFFF");
}

TEST_F(WordpolyDlgTest, PolynomialFieldIsShownOnly) {
  m_ui.Type(kIdcPolynomial, "8005");
  EXPECT_EQ(m_ui.Text(kIdcPolynomial), "1021");
  // SetItemText gets past the read-only state that stopped the typing. The unchanged 6F91 shows
  // that the calculation does not use this field.
  m_ui.SetItemText(kIdcPolynomial, "8005");
  m_ui.Click(kIdcCalculate);
  EXPECT_EQ(m_ui.Text(kIdcResult), "6F91");
}

TEST_F(WordpolyDlgTest, TypedResultIsReplaced) {
  m_ui.Type(kIdcResult, "typed");
  m_ui.Click(kIdcCalculate);
  EXPECT_EQ(m_ui.Text(kIdcResult), "6F91");
}

}  // namespace
