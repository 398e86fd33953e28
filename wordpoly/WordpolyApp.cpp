// The wordpoly program: its application object runs the dialog.
#include "ToolApp.h"
#include "ToolMain.h"
#include "WordpolyDlg.h"

int ToolMain(CDialogBackend& backend) {
  CToolApp<CWordpolyDlg> app(backend);
  app.InitInstance();
  return 0;
}
