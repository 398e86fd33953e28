// The application object: runs the tool's one dialog modally, and the program ends with it.
#pragma once

#include "DialogBackend.h"

class CDialog;

template <class TDialog>
class CToolApp {
 public:
  explicit CToolApp(CDialogBackend& backend) : m_backend(backend) {}

  // Shows the dialog until it ends; always false, so no message loop of the
  // application's own follows and the program ends.
  bool InitInstance() {
    TDialog dlg(m_backend);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
  }

  CDialog* m_pMainWnd = nullptr;  // the running dialog, while there is one

 private:
  CDialogBackend& m_backend;
};
