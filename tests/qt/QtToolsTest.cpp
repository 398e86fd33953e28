// The three tools on the Qt backend, driven through their real widgets as a user would.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>

#include "FoldscanDlg.h"
#include "QtTestSupport.h"
#include "QuadpolyDlg.h"
#include "TempDir.h"
#include "ToolApp.h"
#include "ToolFacts.h"
#include "WordpolyDlg.h"

namespace {
// A tool's facts and what this suite adds to them.
struct Tool : ToolFacts {
  // Starts the program and returns only when its dialog has ended, so the user script has to run
  // inside this call.
  void (*run)(CDialogBackend&);  // the program's application object on the backend
  const char* result;            // over "123456789", offsets 0 to 8, default initial value
  // Compared as one whole line of the log, not as a fragment.
  const char* logLine;           // a line the same calculation, target and log switch show
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const Tool& tool, std::ostream* os) { *os << tool.name; }

template <class TDialog>
void RunApp(CDialogBackend& backend) {
  // The application object is a temporary that lives until InitInstance returns, which covers the
  // whole modal run.
  CToolApp<TDialog>(backend).InitInstance();
}

// The order matters: the one-tool suites below pick their row by index, 1 and 2. The first row's
// log line is a plain sum: the bytes 31 to 39 hex add up to 477, or 1DD hex, and the BYTE column
// keeps only the low DD.
const Tool kTools[] = {
    {kFoldscanFacts, RunApp<CFoldscanDlg>, "", "読込幅1バイト:BYTE[DD] WORD[01DD] DWORD[000001DD]"},
    {kWordpolyFacts, RunApp<CWordpolyDlg>, "6F91", "Get! addr:00000000-00000008 / crc16[6F91]"},
    {kQuadpolyFacts, RunApp<CQuadpolyDlg>, "CBF43926", "Get! addr:00000000-00000008 / crc32[CBF43926]"},
};

// Drives one tool per parameter. A test passes its script to Run, which opens the real window and
// calls the script inside the modal loop; a script may simply return with the window open, because
// RunWithUser then ends the dialog. Widgets are looked up by control id through the backend, and
// checks on them belong inside the script.
class QtToolTest : public testing::TestWithParam<Tool> {
 protected:
  // Opens the tool and runs user inside its modal loop.
  void Run(const std::function<void()>& user) {
    // The int result is dropped: a script reports through its own expectations, not through the
    // way the dialog ended.
    RunWithUser(
        backend,
        [&] {
          GetParam().run(backend);
          return 0;
        },
        user);
  }
  QWidget* Control(int nId) { return backend.Control(nId); }
  // Replaces a field's text by typing, as a user would.
  void Type(int nId, const QString& text) {
    QWidget* field = Control(nId);
    field->setFocus();
    // Ctrl+A selects the old text, so the first typed character replaces it: "10" typed over "0"
    // gives "10", not "010". An empty text sends no key and leaves the field as it was.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
  }
  // Sets a field's text as a screen reader or an automation tool does, through the widget's
  // accessible value: QLineEdit::setText or QPlainTextEdit::setPlainText, which leave the
  // modified flag clear.
  void SetValue(int nId, const QString& text) {
    QAccessible::queryAccessibleInterface(Control(nId))->setText(QAccessible::Value, text);
  }
  // The click is handled before this returns. If it opens a nested dialog, the call lasts until
  // that dialog closes, so a CModalAnswer must be set up beforehand.
  void Click(int nId) { QTest::mouseClick(Control(nId), Qt::LeftButton); }
  // Also works in a script after the dialog has ended, while the modal run has not yet returned.
  bool IsOpen() { return backend.Window()->isVisible(); }

  // GoogleTest builds a new fixture for each test, but several Run calls within one test share
  // this backend.
  CQtBackend backend;
};

TEST_P(QtToolTest, OpensWithTheToolIconAndTheFocusOnBrowse) {
  Run([&] {
    // One icon has to carry both sizes, the large and the small.
    const QList<QSize> sizes = backend.Window()->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16)));
    EXPECT_EQ(QApplication::focusWidget(), Control(kIdcBrowse));
  });
}

TEST_P(QtToolTest, LimitedFieldsRefuseANinthCharacterAndTheOthersTakeAnyLength) {
  const QString longText(300, u'7');
  Run([&] {
    for (int nId : GetParam().limited) {
      // A read-only field ignores the keys and keeps its text, so the comparison below would fail
      // for it.
      if (IsReadOnly(GetParam(), nId)) continue;
      Type(nId, QStringLiteral("123456789"));
      // The ninth key, "9", is dropped; the first eight characters stay.
      EXPECT_EQ(backend.GetItemText(nId), "12345678") << nId;
    }
    for (int nId : GetParam().unlimited) {
      Type(nId, longText);
      EXPECT_EQ(backend.GetItemText(nId), longText.toStdString()) << nId;
    }
  });
}

TEST_P(QtToolTest, EnterInTheStartFieldAndEscapeEndTheDialog) {
  // The second pass opens the tool again on the same backend, so this also covers a reopened
  // window.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    Run([&] {
      Type(kIdcStart, QStringLiteral("10"));
      QTest::keyClick(Control(kIdcStart), key);
      EXPECT_FALSE(IsOpen()) << key;
    });
  }
}

TEST_P(QtToolTest, EnterInTheLogViewAddsALine) {
  Run([&] {
    Type(GetParam().nLog, QStringLiteral("memo"));
    QTest::keyClick(Control(GetParam().nLog), Qt::Key_Return);
    QTest::keyClicks(Control(GetParam().nLog), QStringLiteral("next"));
    EXPECT_TRUE(IsOpen());
    // The widget keeps one block per line, so two blocks mean that Enter split the text rather
    // than pressing a default button.
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(Control(GetParam().nLog))->blockCount(), 2);
    // The backend hands out line ends as "\r\n", while the widget's own plain text has "\n".
    EXPECT_EQ(backend.GetItemText(GetParam().nLog), "memo\r\nnext");
  });
}

TEST_P(QtToolTest, FailedOpenShowsTheMessageBoxAndNothingElse) {
  SeenMessageBox seen;
  Run([&] {
    Type(kIdcFilePath, QStringLiteral("/nonexistent/file.bin"));
    // Must exist before the click, which does not return until the box is closed. Its timer then
    // fires inside the box's own event loop.
    const CModalAnswer answer = AnswerMessageBox(seen);
    Click(GetParam().nCalculate);
    EXPECT_EQ(backend.GetItemText(GetParam().nLog), "");
  });
  EXPECT_EQ(seen.text, QStringLiteral("ファイルオープンエラー"));
  EXPECT_EQ(seen.caption, QStringLiteral("ファイルを開けません。"));
  // SeenMessageBox starts out with the Critical icon and 0 buttons, so these two checks also fail
  // if no box was shown.
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.nButtons, 1);
}

TEST_P(QtToolTest, BrowseThenCalculateShowsTheResultAndTheLog) {
  const Tool& tool = GetParam();
  TempDir files;
  const std::string path = files.Write("check.bin", "123456789");
  Run([&] {
    {
      // The block ends this object's life right after the browse, so its timer cannot pick up a
      // later dialog.
      CModalAnswer answer([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_TRUE(dialog);
        dialog->selectFile(QString::fromStdString(path));
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
      });
      Click(kIdcBrowse);
    }
    EXPECT_EQ(backend.GetItemText(kIdcFilePath), path);
    // Typed after browsing, because Browse puts the members' last values back into the other
    // fields and would undo this.
    Type(kIdcStart, QStringLiteral("0"));
    Type(kIdcEnd, QStringLiteral("8"));
    // With the expected value as target, the CRC tools find a match, and the box ticked next makes
    // them log it.
    Type(tool.nTarget, tool.result);
    Click(tool.nLogOnMatch);
    Click(tool.nCalculate);
    // The id is 0 for a tool without a result field.
    if (tool.nResult) {
      EXPECT_EQ(qobject_cast<QLineEdit*>(Control(tool.nResult))->text(), QString::fromUtf8(tool.result));
    }
    const QStringList lines = qobject_cast<QPlainTextEdit*>(Control(tool.nLog))->toPlainText().split(u'\n');
    EXPECT_TRUE(lines.contains(QString::fromUtf8(tool.logLine))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(IsOpen());
  });
}

// The fields and the log set from outside, then the calculation: the repro of a path set by
// automation that gave the open error.
TEST_P(QtToolTest, FieldsSetThroughAccessibilityAreCalculatedOn) {
  const Tool& tool = GetParam();
  TempDir files;
  const std::string path = files.Write("check.bin", "123456789");
  SeenMessageBox seen;
  Run([&] {
    SetValue(kIdcFilePath, QString::fromStdString(path));
    SetValue(kIdcStart, QStringLiteral("0"));
    SetValue(kIdcEnd, QStringLiteral("8"));
    SetValue(tool.nTarget, QString::fromUtf8(tool.result));
    // The line end lets the calculated lines start on a line of their own, so the note can be
    // checked as the first line.
    SetValue(tool.nLog, QStringLiteral("a note\n"));
    Click(tool.nLogOnMatch);
    // No box is expected here. If one opens all the same, it is recorded and closed, so the test
    // fails at the last check instead of hanging in the box's loop.
    const CModalAnswer answer = AnswerMessageBox(seen);
    Click(tool.nCalculate);
    if (tool.nResult) {
      EXPECT_EQ(qobject_cast<QLineEdit*>(Control(tool.nResult))->text(), QString::fromUtf8(tool.result));
    }
    const QStringList lines = qobject_cast<QPlainTextEdit*>(Control(tool.nLog))->toPlainText().split(u'\n');
    EXPECT_EQ(lines.front(), QStringLiteral("a note"));
    EXPECT_TRUE(lines.contains(QString::fromUtf8(tool.logLine))) << lines.join(u'\n').toStdString();
  });
  EXPECT_EQ(seen.text, QString()) << "a message box";
}

// The tool's name becomes the end of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tools, QtToolTest, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<Tool>& info) { return std::string(info.param.name); });

// A suite of its own, so that its test runs for one tool only while using the same fixture.
class QtOneToolTest : public QtToolTest {};

TEST_P(QtOneToolTest, PolynomialFieldIsReadOnly) {
  Run([&] {
    Type(wordpoly::kIdcPolynomial, QStringLiteral("8005"));
    // The typed 8005 leaves no trace: the field still shows the default.
    EXPECT_EQ(backend.GetItemText(wordpoly::kIdcPolynomial), "1021");
  });
}
INSTANTIATE_TEST_SUITE_P(Wordpoly, QtOneToolTest, testing::Values(kTools[1]),
                         [](const testing::TestParamInfo<Tool>& info) { return std::string(info.param.name); });

class QtSteppingTest : public QtToolTest {};

TEST_P(QtSteppingTest, PlusUnderTheStartStepsItAndRecalculates) {
  TempDir files;
  const std::string path = files.Write("check.bin", "123456789");
  Run([&] {
    Type(kIdcFilePath, QString::fromStdString(path));
    Type(kIdcStart, QStringLiteral("0"));
    Type(kIdcEnd, QStringLiteral("8"));
    // Start goes from 0 to 1, so the range 1 to 8 leaves out the first byte. No click on Calculate
    // is needed.
    Click(quadpoly::kIdcStartUp);
    EXPECT_EQ(backend.GetItemText(kIdcStart), "1");
    EXPECT_EQ(backend.GetItemText(quadpoly::kIdcResult), "71952670");  // CRC-32 of "23456789"
  });
}
INSTANTIATE_TEST_SUITE_P(Quadpoly, QtSteppingTest, testing::Values(kTools[2]),
                         [](const testing::TestParamInfo<Tool>& info) { return std::string(info.param.name); });
}  // namespace
