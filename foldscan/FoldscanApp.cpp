// The foldscan program: its application object runs the dialog.
#include "FoldscanDlg.h"
#include "ToolApp.h"
#include "ToolMain.h"

int ToolMain(CDialogBackend& backend) {
  CToolApp<CFoldscanDlg> app(backend);
  app.InitInstance();
  return 0;
}
