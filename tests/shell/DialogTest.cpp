// The dialog base and the application object: data exchange, checks, command routing, the modal run.
#include <gtest/gtest.h>

#include <array>

#include "ControlStyles.h"
#include "Dialog.h"
#include "MemoryBackend.h"
#include "ToolApp.h"
#include "ToolIds.h"

namespace {

constexpr std::array kControls = {
    ControlTemplate{10, ControlKind::Edit, "", 0, 0, 10, 10, style::kLineEdit},
    ControlTemplate{11, ControlKind::Edit, "", 0, 0, 10, 10, style::kLineEdit},
    ControlTemplate{12, ControlKind::CheckBox, "box", 0, 0, 10, 10, style::kCheckBox},
    ControlTemplate{13, ControlKind::PushButton, "go", 0, 0, 10, 10, style::kPushButton},
    ControlTemplate{14, ControlKind::Edit, "", 0, 0, 10, 10, style::kLogEdit},
};
const DialogTemplate kTemplate{
    kIddToolDialog, "Test",          0,        0, 100, 100, style::kToolDialog, 0, kToolFontFace, kToolFontPoints, 0,
    false,          kDefaultCharSet, kControls};

class CTestDlg : public CDialog {
 public:
  explicit CTestDlg(CDialogBackend& backend) : CDialog(kTemplate, backend) {}
  void OnGo() { ++m_nGo; }

  std::string m_strShort = "abc";
  std::string m_strOther = "x";
  std::string m_strLog = "first\r\n";
  int m_bBox = 1;
  int m_nGo = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, m_strShort);
    DDV_MaxChars(pDX, m_strShort, 4);
    DDX_Text(pDX, 11, m_strOther);
    DDX_Check(pDX, 12, m_bBox);
    DDX_Text(pDX, 14, m_strLog);
  }
  bool OnCmdMsg(int nId, int nCode) override {
    static constexpr std::array<CommandMapEntry<CTestDlg>, 1> kMap = {{{kBnClicked, 13, &CTestDlg::OnGo}}};
    return DispatchCommand<CTestDlg>(*this, kMap, nId, nCode);
  }
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { m_ui.Create(kTemplate, m_dlg); }
  CMemoryBackend m_ui;
  CTestDlg m_dlg{m_ui};
};

TEST_F(DialogTest, InitialisationPushesMembersAndLimits) {
  EXPECT_EQ(m_ui.Text(10), "abc");
  EXPECT_EQ(m_ui.Text(11), "x");
  EXPECT_TRUE(m_ui.Checked(12));
  EXPECT_EQ(m_ui.Item(10).nLimit, 4u);
  EXPECT_EQ(m_ui.Item(11).nLimit, CMemoryBackend::kDefaultLimit);
}

TEST_F(DialogTest, SavingTakesEveryControl) {
  m_ui.Type(10, "日本語で");
  m_ui.Type(11, "other");
  m_ui.Click(12);
  EXPECT_TRUE(m_dlg.UpdateData(true));
  EXPECT_EQ(m_dlg.m_strShort, "日本語で");  // four characters, twelve bytes
  EXPECT_EQ(m_dlg.m_strOther, "other");
  EXPECT_EQ(m_dlg.m_bBox, 0);
}

TEST_F(DialogTest, TooLongTextFailsTheTransferAndKeepsLaterMembers) {
  m_dlg.m_strShort = "abcdefgh";  // a program's text is not held to the limit
  m_dlg.UpdateData(false);
  m_ui.Type(11, "other");
  EXPECT_FALSE(m_dlg.UpdateData(true));
  EXPECT_EQ(m_dlg.m_strShort, "abcdefgh");
  EXPECT_EQ(m_dlg.m_strOther, "x");
  m_ui.PressEnter(10);
  EXPECT_FALSE(m_ui.m_endResult) << "OK must keep the dialog open when the transfer fails";
}

// Members into the controls write only what changed: an unchanged text not at all, and into
// the log a longer one by its end alone, unless the user has typed into the log since.
TEST_F(DialogTest, TransferWritesOnlyWhatWasAdded) {
  const auto writesSince = [&](size_t from) {
    std::vector<std::string> writes;
    for (size_t i = from; i < m_ui.m_journal.size(); ++i) {
      const std::string& entry = m_ui.m_journal[i];
      if (entry.starts_with("settext") || entry.starts_with("append")) writes.push_back(entry);
    }
    return writes;
  };
  size_t from = m_ui.m_journal.size();
  m_dlg.UpdateData(false);
  EXPECT_TRUE(writesSince(from).empty());

  m_dlg.m_strOther += "yz";
  m_dlg.m_strLog += "second\r\n";
  from = m_ui.m_journal.size();
  m_dlg.UpdateData(false);
  EXPECT_EQ(writesSince(from), (std::vector<std::string>{"settext 11", "append 14"}));
  EXPECT_EQ(m_ui.Text(11), "xyz");
  EXPECT_EQ(m_ui.Text(14), "first\r\nsecond\r\n");

  m_ui.TypeAtEnd(14, "typed\r\n");
  EXPECT_TRUE(m_dlg.UpdateData(true));
  EXPECT_EQ(m_dlg.m_strLog, "first\r\nsecond\r\ntyped\r\n");
  m_dlg.m_strLog += "more\r\n";
  from = m_ui.m_journal.size();
  m_dlg.UpdateData(false);
  EXPECT_EQ(writesSince(from), std::vector<std::string>{"append 14"});

  m_ui.TypeAtEnd(14, "!");  // not taken into the member: the member's text replaces it
  m_dlg.m_strLog += "last\r\n";
  from = m_ui.m_journal.size();
  m_dlg.UpdateData(false);
  EXPECT_EQ(writesSince(from), std::vector<std::string>{"settext 14"});
  EXPECT_EQ(m_ui.Text(14), "first\r\nsecond\r\ntyped\r\nmore\r\nlast\r\n");
}

// Another program's WM_SETTEXT (an automation tool, a screen reader) leaves the modify flag
// clear. The controls' texts still reach the members, and the members' texts replace it.
TEST_F(DialogTest, TextSetFromOutsideIsReadAndReplaced) {
  struct Case {
    int nId;
    std::string CTestDlg::*member;
    const char* outside;
    const char* later;  // set from outside after the transfer, then replaced by the member
    const char* added;  // to the member before it goes back
  };
  const Case cases[] = {
      {10, &CTestDlg::m_strShort, "abcd", "zz", ""},
      {11, &CTestDlg::m_strOther, "/some/file.bin", "y", ".old"},
      {14, &CTestDlg::m_strLog, "a note\r\n", "first\r\nsecond\r\n", "line\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nId);
    m_ui.SetTextFromOutside(c.nId, c.outside);
    EXPECT_TRUE(m_dlg.UpdateData(true));
    EXPECT_EQ(m_dlg.*c.member, c.outside);
    m_ui.SetTextFromOutside(c.nId, c.later);
    m_dlg.*c.member += c.added;
    m_dlg.UpdateData(false);
    EXPECT_EQ(m_ui.Text(c.nId), m_dlg.*c.member);
  }
}

TEST_F(DialogTest, CommandsReachTheirHandlersOnly) {
  m_ui.Click(13);
  EXPECT_EQ(m_dlg.m_nGo, 1);
  EXPECT_FALSE(m_dlg.OnCommand(13, 1)) << "another notification of the button";
  EXPECT_FALSE(m_dlg.OnCommand(99, kBnClicked));
  EXPECT_FALSE(m_ui.m_endResult);
}

TEST(ToolAppTest, InitInstanceRunsTheDialogModallyAndReturnsFalse) {
  CMemoryBackend ui;
  CToolApp<CTestDlg> app(ui);
  bool sawMainWindow = false;
  ui.m_script = [&](CMemoryBackend& user) {
    sawMainWindow = app.m_pMainWnd != nullptr;
    user.PressEscape();
  };
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(sawMainWindow);
  EXPECT_EQ(ui.m_endResult, kIdCancel);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
