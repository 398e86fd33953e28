// The entry of each Linux tool program: the Qt application, the backend, and the tool's dialog on it.
#include <QApplication>

#include "QtApplication.h"
#include "QtBackend.h"
#include "ToolMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PrepareToolApplication(app);
  CQtBackend backend;
  return ToolMain(backend);
}
