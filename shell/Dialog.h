// The dialog base: modal run, data exchange between member fields and controls, and command routing.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "DialogBackend.h"
#include "DialogTemplate.h"
#include "WindowStyles.h"

// What the log (a multi-line edit) held after its last transfer, and its length then in the
// backend's units.
struct TransferredText {
  std::string strText;
  size_t nLength = 0;
};

// One transfer between a dialog's members and its controls. A failed check stops
// the transfer: the fields after it are left as they are, and UpdateData says false.
class CDataExchange {
 public:
  CDataExchange(CDialogBackend& backend, bool bSaveAndValidate, const DialogTemplate& tmpl,
                std::map<int, TransferredText>& transferred)
      : m_backend(backend), m_bSaveAndValidate(bSaveAndValidate), m_template(tmpl), m_transferred(transferred) {}

  CDialogBackend& m_backend;
  const bool m_bSaveAndValidate;  // true: controls into members; false: members into controls
  int m_idLastControl = 0;        // the control of the last DDX_ call, for DDV_ checks
  bool m_bFailed = false;
  const DialogTemplate& m_template;  // which text controls are multi-line
  // While the log still holds what its last transfer left there, a transfer reads nothing
  // from it and writes only what was added at the end: a full log costs no more than an
  // empty one.
  std::map<int, TransferredText>& m_transferred;
};

// Text of control nIDC <-> value. A one-line field is read whole every time, and written when
// it holds another text. Into a multi-line edit (the log), a value that extends the text the
// edit still holds from the last transfer is appended, and one equal to it is not written.
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
// Check state of box nIDC <-> value (0 or 1).
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// After a DDX_Text: into the members, a text of more than nChars characters fails
// the transfer; into the controls, the control is limited to nChars characters.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int nChars);

// One entry of a dialog's message map: BN_CLICKED (or another code) of a control.
template <class TDialog>
struct CommandMapEntry {
  int nCode;
  int nId;
  void (TDialog::*pfnHandler)();
};

// Runs the first entry of map that names nId and nCode; false when none does.
template <class TDialog>
bool DispatchCommand(TDialog& dlg, std::span<const CommandMapEntry<TDialog>> map, int nId, int nCode) {
  for (const auto& entry : map) {
    if (entry.nId == nId && entry.nCode == nCode) {
      (dlg.*entry.pfnHandler)();
      return true;
    }
  }
  return false;
}

class CDialog : public IDialogEvents {
 public:
  CDialog(const DialogTemplate& tmpl, CDialogBackend& backend) : m_template(tmpl), m_backend(backend) {}
  virtual ~CDialog() = default;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Creates the window from the template, runs it modally, returns EndDialog's result.
  int DoModal();
  // true: every control into its member; false: every member into its control.
  bool UpdateData(bool bSaveAndValidate = true);
  int MessageBox(std::string_view text, std::string_view caption, unsigned nType = kMbOk);

  // IDialogEvents: the base behaviour.
  bool OnInitDialog() override;  // members into the controls; focus to the first control
  bool OnCommand(int nId, int nCode) final;
  void OnPaint() override;
  IconHandle OnQueryDragIcon() override;

 protected:
  virtual void DoDataExchange(CDataExchange* pDX) = 0;
  // The dialog's message map: runs the handler of nId/nCode, false when it has none.
  virtual bool OnCmdMsg(int nId, int nCode) = 0;
  virtual void OnOK();      // members from the controls; when that succeeds, ends with kIdOk
  virtual void OnCancel();  // ends with kIdCancel
  void EndDialog(int nResult);

  CDialogBackend& Backend() { return m_backend; }

 private:
  const DialogTemplate& m_template;
  CDialogBackend& m_backend;
  std::map<int, TransferredText> m_transferred;
};
