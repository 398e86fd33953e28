// The sum tool's dialog: fields, bindings, message map and the three sum commands.
#pragma once

#include <string>

#include "SumScan.h"
#include "ToolDialog.h"

class CFoldscanDlg : public CToolDialog {
 public:
  explicit CFoldscanDlg(CDialogBackend& backend);

  void OnAdd();
  void OnSubtract();
  void OnXor();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnCmdMsg(int nId, int nCode) override;

 private:
  // The body of the three commands; they differ only in the operation.
  void RunSumCommand(SumOperation operation);

  std::string m_strTarget;
  std::string m_strInitial = "0";
};
