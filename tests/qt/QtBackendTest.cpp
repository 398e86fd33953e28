// The Qt backend on the three real layouts, driven by a stand-in for the dialog layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <utility>
#include <vector>

#include "ControlStyles.h"
#include "DialogUnits.h"
#include "FoldscanLayout.h"
#include "QtTestSupport.h"
#include "QuadpolyLayout.h"
#include "WordpolyLayout.h"

namespace {
using Command = std::pair<int, int>;

// Records commands and ends the dialog on OK and Cancel, as the layer's OnOK and OnCancel do.
class CRecordingEvents final : public IDialogEvents {
 public:
  explicit CRecordingEvents(CQtBackend& backend) : m_backend(backend) {}
  bool OnInitDialog() override { return true; }
  bool OnCommand(int nId, int nCode) override {
    // Recorded before the hook runs, so the list keeps the order of arrival even if the hook
    // causes further commands.
    commands.emplace_back(nId, nCode);
    if (onCommand) onCommand(nId);
    // The id becomes RunModal's result, which the key and close box tests compare.
    if (nId == kIdOk || nId == kIdCancel) m_backend.EndDialog(nId);
    return true;
  }
  void OnPaint() override {
    // A test's hook replaces the default painting; it does not add to it.
    if (onPaint) {
      onPaint();
    } else {
      m_backend.DefaultPaint();
    }
  }
  IconHandle OnQueryDragIcon() override { return nullptr; }

  std::vector<Command> commands;
  std::function<void(int)> onCommand;
  std::function<void()> onPaint;

 private:
  CQtBackend& m_backend;
};

// The recorder lives as long as the test, so commands from several Run calls pile up in one list
// unless the test clears it.
class QtBackendTest : public testing::Test {
 protected:
  // Opens tmpl and runs user inside its modal loop; returns RunModal's result.
  int Run(const DialogTemplate& tmpl, const std::function<void()>& user) {
    return RunWithUser(
        backend, [&] { return backend.RunModal(tmpl, events); }, user);
  }
  // Null when the control is of another class, because qobject_cast checks the type at run time;
  // the tests of control kinds rely on that.
  template <class Widget>
  Widget* Get(int nId) {
    return qobject_cast<Widget*>(backend.Control(nId));
  }

  // Declared before events, which keeps a reference to it.
  CQtBackend backend;
  CRecordingEvents events{backend};
};

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    // Exact halves move away from zero: 242 * 14 / 8 = 423.5 becomes 424 and -3 * 7 / 2 = -10.5
    // becomes -11. Other values go to the nearest integer, as 446.25 to 446.
    int a, b, c, expected;
  } const cases[] = {{255, 7, 4, 446}, {242, 14, 8, 424}, {13, 14, 8, 23}, {5, 7, 4, 9}, {-3, 7, 2, -11}, {0, 7, 4, 0}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << '*' << c.b << '/' << c.c;
}

// Without the Windows face the dialogs fall back to IPAGothic, whose 13-pixel letters
// average 6.5 pixels (rounded to 7) and stand 14 pixels high.
TEST(DialogUnits, IpaGothicFallbackGivesSevenByFourteen) {
  const QFont font = DialogFont(kFoldscanTemplate);
  // The sizes below hold for this face only, so with another font the test stops here.
  ASSERT_EQ(font.family(), QStringLiteral("IPAGothic"));
  EXPECT_EQ(font.pixelSize(), 13);
  const DialogBaseUnits units = BaseUnitsOf(font);
  EXPECT_EQ(units.cx, 7);
  EXPECT_EQ(units.cy, 14);
}

TEST_F(QtBackendTest, WindowTakesItsCaptionAndFixedSizeFromTheTemplate) {
  struct Case {
    const DialogTemplate* tmpl;
    // The first size is what the MulDiv cases above give: 255 * 7 / 4 = 446 and 242 * 14 / 8 =
    // 424.
    QSize size;
  } const cases[] = {
      {&kFoldscanTemplate, {446, 424}}, {&kWordpolyTemplate, {439, 361}}, {&kQuadpolyTemplate, {436, 326}}};
  for (const Case& c : cases) {
    Run(*c.tmpl, [&] {
      QWidget& window = *backend.Window();
      EXPECT_EQ(window.windowTitle().toStdString(), c.tmpl->caption);
      EXPECT_EQ(window.size(), c.size);
      // Equal minimum and maximum sizes are what keep the user from resizing the window.
      EXPECT_EQ(window.minimumSize(), c.size);
      EXPECT_EQ(window.maximumSize(), c.size);
      const Qt::WindowFlags flags = window.windowFlags();
      EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
      EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
      EXPECT_EQ(window.windowType(), Qt::Window);
    });
  }
}

TEST_F(QtBackendTest, ControlsStandWhereTheTemplateSaysInPixels) {
  Run(kFoldscanTemplate, [&] {
    // The trailing numbers are dialog units. Horizontal ones scale by 7 / 4 and vertical ones by
    // 14 / 8, each rounded by itself: 5 gives 8.75, so 9; 15 gives 26.25, so 26; 35 gives 61.25,
    // so 61; 13 gives 22.75, so 23.
    EXPECT_EQ(backend.Control(kIdcBrowse)->geometry(), QRect(9, 26, 61, 23));             // 5, 15, 35, 13
    EXPECT_EQ(backend.Control(foldscan::kIdcLog)->geometry(), QRect(18, 236, 411, 149));  // 10, 135, 235, 85
  });
}

TEST_F(QtBackendTest, ControlsHaveTheirKindsAndStyles) {
  Run(kWordpolyTemplate, [&] {
    auto* polynomial = Get<QLineEdit>(wordpoly::kIdcPolynomial);
    // A failed ASSERT leaves the lambda only, not the test; it keeps the next line from using a
    // null pointer.
    ASSERT_TRUE(polynomial);
    EXPECT_TRUE(polynomial->isReadOnly());
    auto* log = Get<QPlainTextEdit>(wordpoly::kIdcLog);
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->isReadOnly());
    EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The casts bring the ids to one type, which a range-for over a braced list needs.
    for (int nId : {kIdcFilePath, kIdcStart, kIdcEnd, int(wordpoly::kIdcInitial), int(wordpoly::kIdcResult)}) {
      auto* edit = Get<QLineEdit>(nId);
      ASSERT_TRUE(edit) << nId;
      EXPECT_FALSE(edit->isReadOnly()) << nId;
    }
    for (int nId : {kIdcBrowse, int(wordpoly::kIdcCalculate), int(wordpoly::kIdcClear)}) {
      auto* button = Get<QPushButton>(nId);
      ASSERT_TRUE(button) << nId;
      // In a Qt dialog a default or autoDefault button can take Enter for itself, whereas here
      // Enter in a field has to give kIdOk.
      EXPECT_FALSE(button->autoDefault() || button->isDefault()) << nId;
    }
    EXPECT_TRUE(Get<QCheckBox>(wordpoly::kIdcScanAll));
  });
}

TEST_F(QtBackendTest, FocusStartsOnBrowseAndTabFollowsTheTemplate) {
  Run(kQuadpolyTemplate, [&] {
    std::vector<QWidget*> expected;
    // The tab order expected is the order of the template's controls, leaving out those without
    // the tab stop style.
    for (const ControlTemplate& item : kQuadpolyTemplate.controls) {
      if (item.dwStyle & style::kWsTabStop) expected.push_back(backend.Control(item.nId));
    }
    std::vector<QWidget*> visited;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Noted before the key is sent, so the first entry is the focus the dialog opened with.
      // After as many Tabs as there are stops, the focus must be back there.
      visited.push_back(QApplication::focusWidget());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(QApplication::focusWidget(), backend.Control(kIdcBrowse)) << "Tab wraps round";
  });
}

// Keys as a Windows dialog routes them, with the focus on the given control.
TEST_F(QtBackendTest, EnterAndEscapeGiveTheDialogsCommands) {
  struct Case {
    int nFocus;
    Qt::Key key;
    std::vector<Command> commands;
    int nResult;
  } const cases[] = {
      {kIdcStart, Qt::Key_Return, {{kIdOk, kBnClicked}}, kIdOk},
      {kIdcFilePath, Qt::Key_Enter, {{kIdOk, kBnClicked}}, kIdOk},
      {foldscan::kIdcScanAll, Qt::Key_Return, {{kIdOk, kBnClicked}}, kIdOk},
      {kIdcStart, Qt::Key_Escape, {{kIdCancel, kBnClicked}}, kIdCancel},
      {foldscan::kIdcLog, Qt::Key_Escape, {{kIdCancel, kBnClicked}}, kIdCancel},
      {foldscan::kIdcAdd, Qt::Key_Escape, {{kIdCancel, kBnClicked}}, kIdCancel},
  };
  for (const Case& c : cases) {
    // The whole list is compared, so each case starts empty. That also shows that the key gave a
    // single command: Enter on the check box must not click it as well.
    events.commands.clear();
    const int nResult = Run(kFoldscanTemplate, [&] {
      backend.Control(c.nFocus)->setFocus();
      QTest::keyClick(backend.Control(c.nFocus), c.key);
    });
    EXPECT_EQ(events.commands, c.commands) << "focus " << c.nFocus << " key " << c.key;
    EXPECT_EQ(nResult, c.nResult) << "focus " << c.nFocus << " key " << c.key;
  }
}

TEST_F(QtBackendTest, EnterOnAButtonClicksItAndInTheLogStartsALine) {
  Run(kFoldscanTemplate, [&] {
    // A focused button takes Enter as its own click, so kIdOk is not sent and the dialog stays
    // open for the steps below.
    QTest::keyClick(backend.Control(kIdcBrowse), Qt::Key_Return);
    QWidget* log = backend.Control(foldscan::kIdcLog);
    log->setFocus();
    QTest::keyClicks(log, "ab");
    QTest::keyClick(log, Qt::Key_Return);
    QTest::keyClicks(log, "c");
    // The widget's single line feed is read back as a Windows line end.
    EXPECT_EQ(backend.GetItemText(foldscan::kIdcLog), "ab\r\nc");
    EXPECT_TRUE(backend.Window()->isVisible());
  });
  // The lone Browse click shows that Enter in the log reached the text and not the dialog.
  EXPECT_EQ(events.commands, (std::vector<Command>{{kIdcBrowse, kBnClicked}}));
}

TEST_F(QtBackendTest, CheckBoxesToggleAndReportTheirClicks) {
  Run(kFoldscanTemplate, [&] {
    QTest::mouseClick(backend.Control(foldscan::kIdcLogOnMatch), Qt::LeftButton);
    EXPECT_TRUE(backend.GetItemCheck(foldscan::kIdcLogOnMatch));
    backend.SetItemCheck(foldscan::kIdcLogOnMatch, false);
    EXPECT_FALSE(backend.GetItemCheck(foldscan::kIdcLogOnMatch));
  });
  // One entry for two changes: the user's click is reported, SetItemCheck is not.
  EXPECT_EQ(events.commands, (std::vector<Command>{{foldscan::kIdcLogOnMatch, kBnClicked}}));
}

TEST_F(QtBackendTest, CloseBoxGivesCancel) {
  // Closing the window only sends the command; the recorder answers it with EndDialog, and that
  // gives the result.
  const int nResult = Run(kFoldscanTemplate, [&] { backend.Window()->close(); });
  EXPECT_EQ(nResult, kIdCancel);
  EXPECT_EQ(events.commands, (std::vector<Command>{{kIdCancel, kBnClicked}}));
}

TEST_F(QtBackendTest, EndDialogDuringInitialisationEndsWithoutALoop) {
  class CEndAtOnce final : public IDialogEvents {
   public:
    explicit CEndAtOnce(CQtBackend& backend) : m_backend(backend) {}
    bool OnInitDialog() override {
      // Called before any loop runs, so RunModal has to remember both the end and the value 7.
      m_backend.EndDialog(7);
      return true;
    }
    bool OnCommand(int, int) override { return false; }
    void OnPaint() override {}
    IconHandle OnQueryDragIcon() override { return nullptr; }

   private:
    CQtBackend& m_backend;
  } endAtOnce(backend);
  // Called without Run, because no modal loop starts in which a user could act.
  EXPECT_EQ(backend.RunModal(kFoldscanTemplate, endAtOnce), 7);
  EXPECT_EQ(backend.Window(), nullptr);
}

// The limit holds what the user types or pastes; texts the program sets are not cut.
TEST_F(QtBackendTest, TextLimitActsOnTheUsersInput) {
  // Typing goes key by key, so each character meets the limit alone; a paste meets it as one piece
  // and may be cut.
  enum Action { kType, kPaste, kBackspace };
  struct Case {
    const char* name;
    const char* before;  // set by the program after the limit
    int nCursor;
    Action action;
    const char* text;  // typed key by key, or pasted
    // With limit 8, "ABCD" leaves room for four, so pasting "123456" at position 2 gives
    // "AB1234CD". The emoji takes two UTF-16 units in a QString but counts as one character, so it
    // fits after seven digits and is refused whole after eight.
    const char* after;
  } const cases[] = {
      {"ninth typed character refused", "", 0, kType, "123456789", "12345678"},
      {"long paste cut to fit", "", 0, kPaste, "ABCDEFGHIJKL", "ABCDEFGH"},
      {"paste into the middle keeps the end", "ABCD", 2, kPaste, "123456", "AB1234CD"},
      {"full field takes nothing more", "12345678", 3, kType, "x", "12345678"},
      {"longer program text kept, typing refused", "123456789A", 10, kType, "B", "123456789A"},
      {"longer program text can be shortened", "123456789A", 10, kBackspace, "", "123456789"},
      {"a character outside the BMP counts once", "1234567", 7, kPaste, "\U0001F600", "1234567\U0001F600"},
      {"and is never split", "12345678", 8, kPaste, "\U0001F600", "12345678"},
  };
  Run(kFoldscanTemplate, [&] {
    auto* start = Get<QLineEdit>(kIdcStart);
    start->setFocus();
    for (const Case& c : cases) {
      // The limit is set before the text, so that the check below shows a longer program text
      // surviving a limit already in force.
      backend.LimitItemText(kIdcStart, 8);
      backend.SetItemText(kIdcStart, c.before);
      EXPECT_EQ(backend.GetItemText(kIdcStart), c.before) << c.name;
      // The position refers to c.before, so it is set once that text is in place.
      start->setCursorPosition(c.nCursor);
      switch (c.action) {
        case kType: QTest::keyClicks(start, QString::fromUtf8(c.text)); break;
        case kPaste:
          // Pasting by clipboard and Ctrl+V takes the user's way into the field; SetItemText would
          // not be cut.
          QApplication::clipboard()->setText(QString::fromUtf8(c.text));
          QTest::keyClick(start, Qt::Key_V, Qt::ControlModifier);
          break;
        case kBackspace: QTest::keyClick(start, Qt::Key_Backspace); break;
      }
      EXPECT_EQ(backend.GetItemText(kIdcStart), c.after) << c.name;
    }
  });
}

TEST_F(QtBackendTest, LogShowsLinesAndGivesWindowsLineEnds) {
  Run(kQuadpolyTemplate, [&] {
    backend.SetItemText(quadpoly::kIdcLog, "one\r\ntwo\r\n");
    // The widget holds bare line feeds: the carriage returns are dropped on the way in and put
    // back by GetItemText.
    EXPECT_EQ(Get<QPlainTextEdit>(quadpoly::kIdcLog)->toPlainText(), QStringLiteral("one\ntwo\n"));
    EXPECT_EQ(backend.GetItemText(quadpoly::kIdcLog), "one\r\ntwo\r\n");
  });
}

// Appending writes the lines at the end as SetItemText with the whole would; the user's
// typing, and only that, marks a control as changed.
TEST_F(QtBackendTest, AppendAddsLinesAndOnlyTypingCountsAsAChange) {
  Run(kQuadpolyTemplate, [&] {
    backend.SetItemText(quadpoly::kIdcLog, "one\r\n");
    EXPECT_FALSE(backend.IsItemTextModified(quadpoly::kIdcLog));
    backend.AppendItemText(quadpoly::kIdcLog, "two\r\nthree\r\n");
    EXPECT_EQ(Get<QPlainTextEdit>(quadpoly::kIdcLog)->toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
    EXPECT_FALSE(backend.IsItemTextModified(quadpoly::kIdcLog));
    // Both a multi-line and a single-line control are tried, as they are different Qt widgets.
    for (int nId : {int(quadpoly::kIdcLog), int(quadpoly::kIdcTarget)}) {
      backend.Control(nId)->setFocus();
      QTest::keyClicks(backend.Control(nId), QStringLiteral("x"));
      EXPECT_TRUE(backend.IsItemTextModified(nId)) << nId;
      // Called for its side effect: reading the text clears the changed mark.
      backend.GetItemText(nId);
      EXPECT_FALSE(backend.IsItemTextModified(nId)) << nId << ": read since";
    }
    // The x stands before "one" because setting and appending text leave the cursor at the start
    // of the log.
    EXPECT_EQ(backend.GetItemText(quadpoly::kIdcLog), "xone\r\ntwo\r\nthree\r\n");
  });
}

// Fields without a limit hold any length, set by the program or pasted by the user.
TEST_F(QtBackendTest, UnlimitedFieldsHoldAnyLength) {
  // Longer than QLineEdit's default maximum of 32767 characters, so a field left at that default
  // would cut it.
  const std::string longText(100000, '7');
  Run(kQuadpolyTemplate, [&] {
    backend.SetItemText(kIdcFilePath, longText);
    EXPECT_EQ(backend.GetItemText(kIdcFilePath), longText);
    auto* target = Get<QLineEdit>(quadpoly::kIdcTarget);
    target->setFocus();
    QApplication::clipboard()->setText(QString::fromStdString(longText));
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(backend.GetItemText(quadpoly::kIdcTarget).size(), longText.size());
  });
}

TEST_F(QtBackendTest, JapaneseTextsRoundTrip) {
  Run(kFoldscanTemplate, [&] {
    backend.SetItemText(kIdcFilePath, "/tmp/ファイル.bin");
    EXPECT_EQ(backend.GetItemText(kIdcFilePath), "/tmp/ファイル.bin");
    // This text is not set by the test: it is the button's caption from the template.
    EXPECT_EQ(backend.GetItemText(foldscan::kIdcAdd), "加算実行");
  });
}

// The body is plain text, whatever it holds; the tools' own box is checked with the tools.
TEST_F(QtBackendTest, MessageBoxShowsItsTextAsPlainTextAndAnswersOk) {
  SeenMessageBox seen;
  int nAnswer = 0;
  events.onCommand = [&](int nId) {
    // Other commands pass through the same hook and must not open a box.
    if (nId != kIdcBrowse) return;
    // Has to exist before MessageBox is called, since that call returns only once the box has been
    // answered.
    const CModalAnswer answer = AnswerMessageBox(seen);
    nAnswer = backend.MessageBox("本文 <b>x</b>", "題", kMbOk);
  };
  Run(kFoldscanTemplate, [&] { QTest::mouseClick(backend.Control(kIdcBrowse), Qt::LeftButton); });
  // The tags come back as typed, where rich text would have turned them into bold.
  EXPECT_EQ(seen.text, QStringLiteral("本文 <b>x</b>"));
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.caption, QStringLiteral("題"));
  EXPECT_EQ(nAnswer, kIdOk);
}

class QtFileDialogTest : public QtBackendTest {
 protected:
  // Opens the file dialog from the browse button; answer gets it and closes it.
  std::optional<std::string> Browse(const std::function<void(QFileDialog&)>& answer) {
    static constexpr FileFilter kFilters[] = {{"All Files(*.*)", "*.*"}};
    std::optional<std::string> result;
    // The hook refers to the locals of this call, so it serves only the Run below; each Browse
    // sets a new one.
    events.onCommand = [&](int nId) {
      if (nId != kIdcBrowse) return;
      // Set up before GetOpenFileName, which does not return until the dialog is closed; modal
      // must live through that call.
      CModalAnswer modal([&](QWidget& widget) {
        auto* dialog = qobject_cast<QFileDialog*>(&widget);
        ASSERT_TRUE(dialog);
        answer(*dialog);
      });
      result = backend.GetOpenFileName({kFilters, kOfnExplorer | kOfnFileMustExist | kOfnHideReadOnly, 260});
    };
    Run(kFoldscanTemplate, [&] { QTest::mouseClick(backend.Control(kIdcBrowse), Qt::LeftButton); });
    return result;
  }
};

TEST_F(QtFileDialogTest, OpensForExistingFilesOfAnyNameWithNoNameFilledIn) {
  const std::optional<std::string> chosen = Browse([](QFileDialog& dialog) {
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    // In a Windows filter *.* takes any name, but as a Qt wildcard it would need a dot, so the
    // pattern has to be *. The caption keeps the Windows wording.
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("All Files(*.*) (*)")});
    // Hides the added (*) from the user.
    EXPECT_TRUE(dialog.testOption(QFileDialog::HideNameFilterDetails));
    // With no name filled in, Qt may report nothing or the current folder; a path to a file would
    // mean that a name was preset.
    EXPECT_TRUE(dialog.selectedFiles().isEmpty() || QFileInfo(dialog.selectedFiles().first()).isDir());
    dialog.reject();
  });
  EXPECT_EQ(chosen, std::nullopt);
}

TEST_F(QtFileDialogTest, GivesTheFullPathOfTheChosenFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A name without a dot is found only if the filter really admits every name.
  const QString path = dir.filePath(QStringLiteral("no-extension"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const std::optional<std::string> chosen = Browse([&](QFileDialog& dialog) {
    dialog.selectFile(path);
    // accept is protected in QFileDialog, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  // The result is expected in the file system's encoding, the form that file calls take.
  EXPECT_EQ(chosen, QFile::encodeName(path).toStdString());
}

// The tools keep no settings: after the file dialog the configuration folder the run gives
// (XDG_CONFIG_HOME, made afresh for it) holds nothing, not even an empty folder.
TEST_F(QtFileDialogTest, LeavesNoSettingsFile) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(config.isEmpty()) << "the run sets XDG_CONFIG_HOME";
  ASSERT_TRUE(QDir().mkpath(config));
  // Hidden and system entries count, so a dot file would be noticed. The . and .. entries are left
  // out, as with them no folder would be empty.
  const QDir folder(config, {}, QDir::NoSort, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  // Without this check, leftovers from earlier would be blamed on the file dialog.
  ASSERT_TRUE(folder.isEmpty()) << "made afresh for the run";
  const QTemporaryDir visited;
  Browse([&](QFileDialog& dialog) {
    dialog.setDirectory(visited.path());  // history and last folder are what it would keep
    dialog.reject();
  });
  EXPECT_TRUE(folder.isEmpty()) << folder.entryList().join(u' ').toStdString();
}

// Under LANG=ja_JP.UTF-8 the standard dialogs' texts are Qt's Japanese ones.
TEST(QtApplication, StandardDialogsSpeakTheUsersLanguage) {
  if (QLocale().language() != QLocale::Japanese) GTEST_SKIP() << "for the run under LANG=ja_JP.UTF-8";
  // tr returns its source text when no translation is loaded, so a different text shows that Qt's
  // Japanese one is in use.
  EXPECT_NE(QFileDialog::tr("Look in:"), QStringLiteral("Look in:"));
  EXPECT_NE(QFileDialog::tr("File &name:"), QStringLiteral("File &name:"));
}

TEST_F(QtBackendTest, PaintsTheIconCentredWhenTheLayerAsks) {
  QPixmap red(backend.GetIconSize().cx, backend.GetIconSize().cy);
  red.fill(Qt::red);
  const QIcon icon(red);
  QPoint at;
  events.onPaint = [&] {
    const PixelSize client = backend.GetClientSize();
    const PixelSize size = backend.GetIconSize();
    // Adding 1 rounds an odd gap up: a client width of 437 and an icon of 32 give 203, which
    // leaves 203 pixels on the left and 202 on the right.
    at = {(client.cx - size.cx + 1) / 2, (client.cy - size.cy + 1) / 2};
    backend.PaintMinimisedIcon(&icon, at.x(), at.y());
  };
  QImage image;
  Run(kQuadpolyTemplate, [&] {
    backend.Window()->showMinimized();
    EXPECT_TRUE(backend.IsIconic());
    backend.Window()->showNormal();
    EXPECT_FALSE(backend.IsIconic());
    // The window's own painting, without the controls over it.
    image = QImage(backend.Window()->size(), QImage::Format_RGB32);
    // Painting calls the hook, which sets at; the pixel checks below depend on that.
    backend.Window()->render(&image, {}, {}, QWidget::DrawWindowBackground);
  });
  // The two pixels bracket the icon's top left corner: one step inwards is red, one step outwards
  // is still window background.
  EXPECT_EQ(image.pixelColor(at + QPoint(1, 1)), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(at - QPoint(1, 1)), QApplication::palette().window().color());
}
}  // namespace
