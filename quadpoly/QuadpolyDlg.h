// The CRC-32 tool's dialog: fields, bindings, message map, the calculation and the offset steps.
#pragma once

#include <string>

#include "ToolDialog.h"

class CQuadpolyDlg : public CToolDialog {
 public:
  explicit CQuadpolyDlg(CDialogBackend& backend);

  void OnCalculate();
  void OnStartUp();
  void OnStartDown();
  void OnEndUp();
  void OnEndDown();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnCmdMsg(int nId, int nCode) override;

 private:
  // Moves one offset field by delta (modulo 2^32), shows it, then recalculates.
  void StepOffset(std::string& field, uint32_t delta);

  std::string m_strResult;
  std::string m_strTarget;
};
