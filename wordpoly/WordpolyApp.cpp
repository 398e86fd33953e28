// The wordpoly program: its application object runs the dialog.
#include "WordpolyDlg.h"
#include "ToolApp.h"
#include "ToolMain.h"

int ToolMain(CDialogBackend& backend) {
  CToolApp<CWordpolyDlg> app(backend);
  app.InitInstance();
  return 0;
}
