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
  int m_bBox = 1;
  int m_nGo = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, m_strShort);
    DDV_MaxChars(pDX, m_strShort, 4);
    DDX_Text(pDX, 11, m_strOther);
    DDX_Check(pDX, 12, m_bBox);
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

// Members into the controls write only what changed: an unchanged text not at all, a longer
// one by its end alone, unless the user has typed into the control since.
TEST_F(DialogTest, TransferWritesOnlyWhatWasAdded) {
  const auto writesOf11 = [&](size_t from) {
    std::vector<std::string> writes;
    for (size_t i = from; i < m_ui.m_journal.size(); ++i) {
      if (m_ui.m_journal[i].ends_with(" 11")) writes.push_back(m_ui.m_journal[i]);
    }
    return writes;
  };
  size_t from = m_ui.m_journal.size();
  m_dlg.UpdateData(false);
  EXPECT_TRUE(writesOf11(from).empty());

  m_dlg.m_strOther += "yz";
  from = m_ui.m_journal.size();
  m_dlg.UpdateData(false);
  EXPECT_EQ(writesOf11(from), std::vector<std::string>{"append 11"});
  EXPECT_EQ(m_ui.Text(11), "xyz");

  m_ui.Type(11, "typed");
  EXPECT_TRUE(m_dlg.UpdateData(true));
  EXPECT_EQ(m_dlg.m_strOther, "typed");
  m_dlg.m_strOther += " more";
  from = m_ui.m_journal.size();
  m_dlg.UpdateData(false);
  EXPECT_EQ(writesOf11(from), std::vector<std::string>{"append 11"});

  m_ui.TypeAtEnd(11, "!");  // not taken into the member: the member's text replaces it
  m_dlg.m_strOther += ", and more";
  from = m_ui.m_journal.size();
  m_dlg.UpdateData(false);
  EXPECT_EQ(writesOf11(from), std::vector<std::string>{"settext 11"});
  EXPECT_EQ(m_ui.Text(11), "typed more, and more");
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
