// Renders a tool's window, as it opens, to the PNG file named by the one argument, then ends it.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "QtBackend.h"
#include "ToolMain.h"
#include "WindowStyles.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  CQtBackend backend;
  bool bSaved = false;
  // Runs once the modal loop has started, with the window shown and focused.
  QTimer::singleShot(0, [&] {
    bSaved = backend.Window()->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    backend.EndDialog(kIdCancel);
  });
  ToolMain(backend);
  return bSaved ? 0 : 1;
}
