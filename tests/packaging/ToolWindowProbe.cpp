// A Qt plugin a test loads into an unchanged dialog program: it prints the caption of the window
// that opens, then closes that window as the close box does, so the program must end by itself.
#include <QApplication>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

// Polls for the tool's window; a program that shows none within the limit fails with status 125.
class CWindowWatch : public QObject {
 public:
  explicit CWindowWatch(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer.start();
  }

 private:
  static constexpr int kPollMs = 50;
  static constexpr int kLimitPolls = 200;  // 10 s

  void Poll() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      m_timer.stop();
      std::printf("window: %s\n", window->windowTitle().toUtf8().constData());
      std::fflush(stdout);
      window->close();
      return;
    }
    if (++m_nPolls == kLimitPolls) {
      std::fputs("no window opened\n", stderr);
      std::_Exit(125);
    }
  }

  QTimer m_timer;
  int m_nPolls = 0;
};

}  // namespace

class CToolWindowProbe : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ToolWindowProbe.json")

 public:
  QObject* create(const QString&, const QString&) override { return new CWindowWatch(this); }
};

#include "ToolWindowProbe.moc"
