// Helpers for driving the real Qt windows from GoogleTest: a user inside the modal loop, answers to nested dialogs.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "QtBackend.h"

// Runs run() (which enters the backend's modal loop) and, once the window is up, user()
// inside that loop. A user that leaves the window open (a failed assertion) has it ended
// with kAbandoned so that the test goes on. Returns what run() returns.
inline constexpr int kAbandoned = -100;
int RunWithUser(CQtBackend& backend, const std::function<int()>& run, const std::function<void()>& user);

// The next modal dialog that opens (a message box, the file dialog) is handed to answer,
// which must close it. A dialog that never opens leaves answer uncalled.
class CModalAnswer {
 public:
  explicit CModalAnswer(std::function<void(QWidget&)> answer);

 private:
  QTimer m_timer;
};

// What a message box showed; AnswerMessageBox fills it in, then presses the box's OK button.
struct SeenMessageBox {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::Critical;
  int nButtons = 0;
  Qt::TextFormat format = Qt::RichText;
};
CModalAnswer AnswerMessageBox(SeenMessageBox& seen);
