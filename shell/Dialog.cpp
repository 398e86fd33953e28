// The dialog base: data exchange and command routing over a backend.
#include "Dialog.h"

#include "Utf8Text.h"

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
  if (pDX->m_bFailed) {
    return;
  }
  pDX->m_idLastControl = nIDC;
  CDialogBackend& backend = pDX->m_backend;
  const auto known = pDX->m_transferred.find(nIDC);
  const bool bUnchanged = known != pDX->m_transferred.end() && !backend.IsItemTextModified(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = bUnchanged ? known->second : backend.GetItemText(nIDC);
  } else if (bUnchanged && value.starts_with(known->second)) {
    if (value.size() > known->second.size()) {
      backend.AppendItemText(nIDC, std::string_view(value).substr(known->second.size()));
    }
  } else {
    backend.SetItemText(nIDC, value);
  }
  pDX->m_transferred[nIDC] = value;
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  if (pDX->m_bFailed) {
    return;
  }
  pDX->m_idLastControl = nIDC;
  if (pDX->m_bSaveAndValidate) {
    value = pDX->m_backend.GetItemCheck(nIDC) ? 1 : 0;
  } else {
    pDX->m_backend.SetItemCheck(nIDC, value != 0);
  }
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int nChars) {
  if (pDX->m_bFailed) {
    return;
  }
  if (pDX->m_bSaveAndValidate) {
    pDX->m_bFailed = CountCharacters(value) > static_cast<size_t>(nChars);
  } else {
    pDX->m_backend.LimitItemText(pDX->m_idLastControl, nChars);
  }
}

int CDialog::DoModal() { return m_backend.RunModal(m_template, *this); }

bool CDialog::UpdateData(bool bSaveAndValidate) {
  CDataExchange dx(m_backend, bSaveAndValidate, m_transferred);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

int CDialog::MessageBox(std::string_view text, std::string_view caption, unsigned nType) {
  return m_backend.MessageBox(text, caption, nType);
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

bool CDialog::OnCommand(int nId, int nCode) {
  if (OnCmdMsg(nId, nCode)) {
    return true;
  }
  if (nId == kIdOk) {
    OnOK();
    return true;
  }
  if (nId == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

void CDialog::OnPaint() { m_backend.DefaultPaint(); }

IconHandle CDialog::OnQueryDragIcon() { return nullptr; }

void CDialog::OnOK() {
  if (UpdateData(true)) {
    EndDialog(kIdOk);
  }
}

void CDialog::OnCancel() { EndDialog(kIdCancel); }

void CDialog::EndDialog(int nResult) { m_backend.EndDialog(nResult); }
