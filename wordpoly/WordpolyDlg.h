// The CRC-16 tool's dialog: fields, bindings, message map and the calculation.
#pragma once

#include <string>

#include "ToolDialog.h"

class CWordpolyDlg : public CToolDialog {
 public:
  explicit CWordpolyDlg(CDialogBackend& backend);

  void OnCalculate();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnCmdMsg(int nId, int nCode) override;

 private:
  std::string m_strPolynomial = "1021";  // shown only; the polynomial is fixed
  std::string m_strInitial = "FFFF";
  std::string m_strResult;
  std::string m_strTarget;
};
