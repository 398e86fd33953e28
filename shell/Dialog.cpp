// The dialog base: data exchange and command routing over a backend.
#include "Dialog.h"

#include "Utf8Text.h"

namespace {

bool IsMultilineEdit(const DialogTemplate& tmpl, int nIDC) {
  for (const ControlTemplate& c : tmpl.controls) {
    if (c.nId == nIDC) return c.kind == ControlKind::Edit && (c.dwStyle & style::kEsMultiline) != 0;
  }
  return false;
}

// A one-line field is short, so it is read whole: its modify flag says only whether the user
// typed, and a program that set its text (WM_SETTEXT, as automation tools and screen readers
// do, or Qt's setText) left the flag clear.
void TransferLine(CDataExchange& dx, int nIDC, std::string& value) {
  if (dx.m_bSaveAndValidate) {
    value = dx.m_backend.GetItemText(nIDC);
  } else if (dx.m_backend.GetItemText(nIDC) != value) {
    dx.m_backend.SetItemText(nIDC, value);
  }
}

// The log holds up to 4 MiB, which Wine's edit control takes some 3 s to be given whole. It
// still holds what the last transfer left there while the user has not typed into it (the
// flag) and its length is that transfer's (a program that sets its text clears the flag, but
// rarely keeps the length); only then is it neither read nor rewritten. A program's text of
// exactly the old length goes unseen.
void TransferLog(CDataExchange& dx, int nIDC, std::string& value) {
  CDialogBackend& backend = dx.m_backend;
  const auto known = dx.m_transferred.find(nIDC);
  const bool bHeld = known != dx.m_transferred.end() && !backend.IsItemTextModified(nIDC) &&
                     backend.GetItemTextLength(nIDC) == known->second.nLength;
  if (dx.m_bSaveAndValidate) {
    value = bHeld ? known->second.strText : backend.GetItemText(nIDC);
  } else if (bHeld && value.starts_with(known->second.strText)) {
    if (value.size() > known->second.strText.size()) {
      backend.AppendItemText(nIDC, std::string_view(value).substr(known->second.strText.size()));
    }
  } else {
    backend.SetItemText(nIDC, value);
  }
  dx.m_transferred[nIDC] = {value, backend.GetItemTextLength(nIDC)};
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
  if (pDX->m_bFailed) {
    return;
  }
  pDX->m_idLastControl = nIDC;
  if (IsMultilineEdit(pDX->m_template, nIDC)) {
    TransferLog(*pDX, nIDC, value);
  } else {
    TransferLine(*pDX, nIDC, value);
  }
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
  CDataExchange dx(m_backend, bSaveAndValidate, m_template, m_transferred);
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
