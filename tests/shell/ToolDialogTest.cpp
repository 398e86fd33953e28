// The behaviour the three dialogs share, driven as a user would through the in-memory backend.
#include "ToolDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "ControlStyles.h"
#include "FoldscanDlg.h"
#include "FoldscanLayout.h"
#include "MemoryBackend.h"
#include "QuadpolyDlg.h"
#include "QuadpolyLayout.h"
#include "TempDir.h"
#include "WordpolyDlg.h"
#include "WordpolyLayout.h"

namespace {

// What differs between the tools, so that one set of tests can run over all three: how to build
// the dialog, its layout, the ids of controls with the same role, and the expected limits and beep
// order.
struct ToolCase {
  const char* name;
  // Gives back the base type, so the fixture handles each dialog alike. The backend passed in must
  // outlive the dialog.
  std::function<std::unique_ptr<CDialog>(CDialogBackend&)> make;
  // A reference, so the template has to outlive the table.
  const DialogTemplate& layout;
  int calculate, clear, log, target, scanAll, result;  // result 0: the tool has none
  // An edit control that is not listed here is expected to start empty.
  std::map<int, std::string> defaults;        // non-empty texts at start
  std::vector<int> limited;                   // fields that take at most 8 characters
  std::vector<int> unlimited;
  // True if the beep comes before the controls are rewritten, false if it comes after.
  bool beepBeforeRefresh;
};

template <class TDialog>
std::unique_ptr<CDialog> Make(CDialogBackend& backend) {
  return std::make_unique<TDialog>(backend);
}

// The tools differ in their limits: wordpoly holds target and result to 8 characters, quadpoly
// leaves both open. The wordpoly polynomial is in neither list, so the typing test passes over it.
const ToolCase kTools[] = {
    {"foldscan", Make<CFoldscanDlg>, kFoldscanTemplate, foldscan::kIdcAdd, foldscan::kIdcClear,
     foldscan::kIdcLog, foldscan::kIdcTarget, foldscan::kIdcScanAll, 0, {{foldscan::kIdcInitial, "0"}},
     {kIdcStart, kIdcEnd, foldscan::kIdcTarget, foldscan::kIdcInitial},
     {kIdcFilePath, foldscan::kIdcLog}, true},
    {"wordpoly", Make<CWordpolyDlg>, kWordpolyTemplate, wordpoly::kIdcCalculate, wordpoly::kIdcClear,
     wordpoly::kIdcLog, wordpoly::kIdcTarget, wordpoly::kIdcScanAll, wordpoly::kIdcResult,
     {{wordpoly::kIdcPolynomial, "1021"}, {wordpoly::kIdcInitial, "FFFF"}},
     {kIdcStart, kIdcEnd, wordpoly::kIdcInitial, wordpoly::kIdcResult, wordpoly::kIdcTarget},
     {kIdcFilePath, wordpoly::kIdcLog}, false},
    {"quadpoly", Make<CQuadpolyDlg>, kQuadpolyTemplate, quadpoly::kIdcCalculate, quadpoly::kIdcClear,
     quadpoly::kIdcLog, quadpoly::kIdcTarget, quadpoly::kIdcScanAll, quadpoly::kIdcResult, {}, {kIdcStart, kIdcEnd},
     {kIdcFilePath, quadpoly::kIdcLog, quadpoly::kIdcTarget, quadpoly::kIdcResult}, false},
};

// Builds the parameter's dialog on the in-memory backend, together with a nine-byte file. Tests
// act through m_ui as a user would and then look at control texts, message boxes and the journal.
// Many note the journal's length first and check only what one click added.
class ToolDialogTest : public ::testing::TestWithParam<ToolCase> {
 protected:
  void SetUp() override {
    m_dialog = GetParam().make(m_ui);
    // The dialog must exist first, as Create connects the layout's controls to it.
    m_ui.Create(GetParam().layout, *m_dialog);
    m_file = m_files.Write("data.bin", "123456789");
  }

  // Types a valid range over the fixture file.
  void TypeRange(std::string_view start = "0", std::string_view end = "8") {
    // The default range, 0 to 8, covers the file's nine bytes exactly, as both ends are included.
    m_ui.Type(kIdcFilePath, m_file);
    m_ui.Type(kIdcStart, start);
    m_ui.Type(kIdcEnd, end);
  }

  // The journal from entry `from` on.
  std::vector<std::string> JournalSince(size_t from) const {
    // A copy, so entries added later do not change it. `from` must not exceed the journal's
    // length.
    return {m_ui.m_journal.begin() + static_cast<std::ptrdiff_t>(from), m_ui.m_journal.end()};
  }

  std::vector<int> EditIds() const {
    std::vector<int> ids;
    // Taken from the layout rather than from a list, so a newly added edit control is checked
    // without touching the test.
    for (const ControlTemplate& c : GetParam().layout.controls) {
      if (c.kind == ControlKind::Edit) {
        ids.push_back(c.nId);
      }
    }
    return ids;
  }

  TempDir m_files;
  std::string m_file;
  CMemoryBackend m_ui;
  // Declared after m_ui and so destroyed before it, while the backend it refers to still exists.
  std::unique_ptr<CDialog> m_dialog;
};

TEST_P(ToolDialogTest, StartsWithTheDefaultsAndTheIcon) {
  for (int id : EditIds()) {
    auto it = GetParam().defaults.find(id);
    EXPECT_EQ(m_ui.Text(id), it == GetParam().defaults.end() ? "" : it->second) << "control " << id;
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
    m_ui.Type(id, "123456789");
    EXPECT_EQ(m_ui.Text(id), "12345678") << "control " << id;
  }
  // Far beyond the 8 characters of the limited fields.
  const std::string longText(300, 'A');
  for (int id : GetParam().unlimited) {
    m_ui.Type(id, longText);
    EXPECT_EQ(m_ui.Text(id), longText) << "control " << id;
  }
}

TEST_P(ToolDialogTest, BrowseShowsTheChosenPathAndTheOtherFieldsLastValues) {
  // Typed but never taken into the dialog's member, which is still empty. Browse writes the
  // members back without reading the controls first, so this text is lost.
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
  // With no answer queued in m_fileAnswers, the file dialog counts as cancelled.
  m_ui.Click(kIdcBrowse);
  EXPECT_EQ(m_ui.Text(kIdcFilePath), "typed path");
  EXPECT_EQ(m_ui.Text(kIdcStart), "10");
  // Not even an unchanged text is written back, which is why the typed start offset survives here.
  EXPECT_TRUE(JournalSince(before).empty());
}

TEST_P(ToolDialogTest, ClearEmptiesTheLogAndKeepsTypedFields) {
  m_ui.TypeAtEnd(GetParam().log, "old line\r\n");
  m_ui.Type(GetParam().target, "1F");
  m_ui.Click(GetParam().clear);
  EXPECT_EQ(m_ui.Text(GetParam().log), "");
  // Unlike Browse, Clear keeps what was typed since the last transfer.
  EXPECT_EQ(m_ui.Text(GetParam().target), "1F");
  const auto& j = m_ui.m_journal;
  // Searches the journal from the start for a beep of whatever type.
  EXPECT_EQ(std::find_if(j.begin(), j.end(), [](const std::string& e) { return e.starts_with("beep"); }), j.end());
}

TEST_P(ToolDialogTest, TypedLogTextStaysInFrontOfNewLines) {
  TypeRange();
  m_ui.TypeAtEnd(GetParam().log, "my note\r\n");
  m_ui.Click(GetParam().scanAll);  // so that every tool writes a line
  m_ui.Click(GetParam().calculate);
  const std::string log = m_ui.Text(GetParam().log);
  EXPECT_TRUE(log.starts_with("my note\r\n")) << log;
  // The first check alone would also pass if nothing had been logged.
  EXPECT_GT(log.size(), std::string("my note\r\n").size());
}

TEST_P(ToolDialogTest, ReversedRangeDoesNothingAtAll) {
  // Neither path can be opened, so the missing message box shows that the range is checked before
  // the file is opened.
  for (const char* path : {"", "/no/such/file"}) {
    m_ui.Type(kIdcFilePath, path);
    m_ui.Type(kIdcStart, "10");
    // The offsets are hexadecimal: start 10 is 16, end F is 15.
    m_ui.Type(kIdcEnd, "F");
    if (GetParam().result) {
      m_ui.Type(GetParam().result, "typed");
    }
    const size_t before = m_ui.m_journal.size();
    m_ui.Click(GetParam().calculate);
    // An empty journal rules out a beep, a message box and a rewritten control in one check.
    EXPECT_TRUE(JournalSince(before).empty()) << path;
    EXPECT_TRUE(m_ui.m_messageBoxes.empty());
    EXPECT_EQ(m_ui.Text(GetParam().log), "");
    if (GetParam().result) {
      EXPECT_EQ(m_ui.Text(GetParam().result), "typed");
    }
  }
}

struct FailedLoad {
  const char* path;  // "" or a name in the fixture folder that does not exist, or the fixture file
  const char* start;
  const char* end;
  std::string_view text;
  std::string_view caption;
};

TEST_P(ToolDialogTest, FailedLoadShowsOneMessageBoxAndNothingElse) {
  // The first two ranges are valid, so the calculation gets as far as opening the file. The third
  // spans 0 to FFFFFFFF, which is 4294967296 bytes, one more than 32 bits can hold, and is refused
  // as too large although the file exists.
  const FailedLoad cases[] = {
      {"", "0", "0", kOpenErrorText, kOpenErrorCaption},
      {"missing.bin", "0", "8", kOpenErrorText, kOpenErrorCaption},
      {"data.bin", "0", "FFFFFFFF", kTooLargeText, kTooLargeCaption},
  };
  for (const FailedLoad& c : cases) {
    SCOPED_TRACE(c.path);
    // The cases share one backend, so the box of the case before has to go.
    m_ui.m_messageBoxes.clear();
    m_ui.Type(kIdcFilePath, *c.path ? m_files.PathOf(c.path) : "");
    m_ui.Type(kIdcStart, c.start);
    m_ui.Type(kIdcEnd, c.end);
    // Noted after typing, so that only the click's own entries are compared.
    const size_t before = m_ui.m_journal.size();
    m_ui.Click(GetParam().calculate);
    // Stops the test here if there is no box, since the lines below index the first one.
    ASSERT_EQ(m_ui.m_messageBoxes.size(), 1u);
    EXPECT_EQ(m_ui.m_messageBoxes[0].text, c.text);
    EXPECT_EQ(m_ui.m_messageBoxes[0].caption, c.caption);
    EXPECT_EQ(m_ui.m_messageBoxes[0].nType, kMbOk);
    // The box is the only entry: no beep sounds and no control is rewritten.
    EXPECT_EQ(JournalSince(before), std::vector<std::string>{"msgbox"});
    EXPECT_EQ(m_ui.Text(GetParam().log), "");
  }
}

TEST_P(ToolDialogTest, CompletionBeepComesBeforeOrAfterTheRefresh) {
  TypeRange();
  const size_t before = m_ui.m_journal.size();
  m_ui.Click(GetParam().calculate);
  const std::vector<std::string> calls = JournalSince(before);
  // Stops the test on an empty list, whose front and back must not be read.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "beep 1"), 1);
  // Only foldscan beeps first; for the other two the beep is the very last call.
  EXPECT_EQ(GetParam().beepBeforeRefresh ? calls.front() : calls.back(), "beep 1");
  EXPECT_TRUE(std::count(calls.begin(), calls.end(), "settext " + std::to_string(GetParam().log)));
}

TEST_P(ToolDialogTest, EnterAndEscapeEndTheDialog) {
  // In the log, Enter is text: it adds a line end and leaves the dialog open. In the single-line
  // start field below it acts as OK.
  m_ui.PressEnter(GetParam().log);
  EXPECT_EQ(m_ui.Text(GetParam().log), "\r\n");
  EXPECT_FALSE(m_ui.m_endResult);
  m_ui.PressEnter(kIdcStart);
  EXPECT_EQ(m_ui.m_endResult, kIdOk);
  // Cleared so that the next check sees the result of Escape and not the earlier OK.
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
  // Until the window is minimised, painting is left to the default handling.
  EXPECT_EQ(m_ui.m_journal.back(), "paint default");
  m_ui.m_bIconic = true;
  // Half the spare room; an odd pixel goes to the left and top margins.
  for (const Case& c : {Case{{32, 32}, "paint icon 0 0"}, Case{{37, 36}, "paint icon 3 2"},
                        Case{{160, 33}, "paint icon 64 1"}}) {
    // The first case fits the 32-pixel icon exactly. A width of 37 leaves 5 spare pixels, 3 to the
    // left and 2 to the right; a height of 33 leaves 1, which goes on top.
    m_ui.m_clientSize = c.client;
    m_ui.Paint();
    EXPECT_EQ(m_ui.m_journal.back(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolDialogTest, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
