// The quadpoly program: its application object runs the dialog.
#include "QuadpolyDlg.h"
#include "ToolApp.h"
#include "ToolMain.h"

int ToolMain(CDialogBackend& backend) {
  CToolApp<CQuadpolyDlg> app(backend);
  app.InitInstance();
  return 0;
}
