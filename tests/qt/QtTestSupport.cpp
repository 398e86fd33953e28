// Helpers for driving the real Qt windows: the user script, answers to nested dialogs, and the test program's main.
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "QtApplication.h"

int RunWithUser(CQtBackend& backend, const std::function<int()>& run, const std::function<void()>& user) {
  QTimer::singleShot(0, [&] {
    // The window system activates the shown window through the event queue.
    EXPECT_TRUE(QTest::qWaitForWindowActive(backend.Window()));
    user();
    if (backend.Window() && backend.Window()->isVisible()) backend.EndDialog(kAbandoned);
  });
  return run();
}

CModalAnswer::CModalAnswer(std::function<void(QWidget&)> answer) {
  // Polled from the event loop, so that it runs inside the nested dialog's own loop.
  QObject::connect(&m_timer, &QTimer::timeout, [this, answer = std::move(answer)] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      m_timer.stop();
      answer(*modal);
    }
  });
  m_timer.start(0);
}

CModalAnswer AnswerMessageBox(SeenMessageBox& seen) {
  return CModalAnswer([&seen](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    ASSERT_TRUE(box) << "not a message box";
    seen = {box->text(), box->windowTitle(), box->icon(), int(box->buttons().size()), box->textFormat()};
    box->button(QMessageBox::Ok)->click();
  });
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PrepareToolApplication(app);  // as the programs' main does
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
