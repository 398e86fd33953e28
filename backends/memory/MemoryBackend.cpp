// The in-memory backend: controls, user actions and a record of what the dialog did.
#include "MemoryBackend.h"

#include <stdexcept>

#include "Utf8Text.h"
#include "WindowStyles.h"

// Runs a dialog without a screen by playing both the window system and the user. Create copies the
// template's controls into m_controls and initialises the dialog; RunModal then hands over to
// m_script, whose typing, clicks and key presses change those controls or call back into the
// dialog through m_pEvents. The dialog's own calls arrive through the CDialogBackend overrides,
// which work on the same map and log visible changes in m_journal. Actions that raise events need
// a dialog set by Create or a running RunModal, otherwise Events throws.
void CMemoryBackend::Create(const DialogTemplate& tmpl, IDialogEvents& events) {
  m_controls.clear();
  for (const ControlTemplate& c : tmpl.controls) {
    if (c.nId != kIdStatic) {
      m_controls.emplace(c.nId, Control{c.kind, c.dwStyle, std::string(c.text)});
    }
  }
  // Both are set before OnInitDialog so that an EndDialog call made during initialisation is kept.
  // The journal and the other records carry over from earlier runs.
  m_pEvents = &events;
  m_endResult.reset();
  events.OnInitDialog();
}

int CMemoryBackend::RunModal(const DialogTemplate& tmpl, IDialogEvents& events) {
  Create(tmpl, events);
  // EndDialog only stores a result, so the script runs to its end even if the dialog has already
  // ended.
  if (m_script) {
    m_script(*this);
  }
  m_pEvents = nullptr;
  return m_endResult.value_or(-1);
}

void CMemoryBackend::Type(int nId, std::string_view text) {
  Control& c = MutableItem(nId);
  if (c.kind != ControlKind::Edit || (c.dwStyle & style::kEsReadOnly)) {
    return;
  }
  c.text = text.substr(0, PrefixOfCharacters(text, c.nLimit));
  c.bModified = true;
}

void CMemoryBackend::TypeAtEnd(int nId, std::string_view text) {
  Control& c = MutableItem(nId);
  if (c.kind != ControlKind::Edit || (c.dwStyle & style::kEsReadOnly)) {
    return;
  }
  const size_t held = CountCharacters(c.text);
  // Program-set text may exceed the limit, and the unsigned subtraction would then wrap. With a
  // limit of 8, holding 6 leaves room for 2 and holding 10 leaves 0.
  const size_t room = held < c.nLimit ? c.nLimit - held : 0;
  c.text += text.substr(0, PrefixOfCharacters(text, room));
  c.bModified = true;
}

void CMemoryBackend::SetTextFromOutside(int nId, std::string_view text) {
  Control& c = MutableItem(nId);
  c.text = text;
  c.bModified = false;
}

void CMemoryBackend::Click(int nId) {
  Control& c = MutableItem(nId);
  if (c.kind == ControlKind::CheckBox) {
    // Toggled before the event, so a handler calling GetItemCheck sees the new state.
    c.bChecked = !c.bChecked;
  }
  Events().OnCommand(nId, kBnClicked);
}

void CMemoryBackend::PressEnter(int nId) {
  const Control& c = Item(nId);
  if (c.kind == ControlKind::PushButton) {
    Click(nId);
  } else if (c.kind == ControlKind::Edit && (c.dwStyle & style::kEsWantReturn)) {
    // TypeAtEnd refuses read-only fields, so Enter there changes nothing and sends no OK.
    TypeAtEnd(nId, "\r\n");
  } else {
    Events().OnCommand(kIdOk, kBnClicked);
  }
}

void CMemoryBackend::PressEscape() { Events().OnCommand(kIdCancel, kBnClicked); }

void CMemoryBackend::Paint() { Events().OnPaint(); }

const CMemoryBackend::Control& CMemoryBackend::Item(int nId) const {
  auto it = m_controls.find(nId);
  if (it == m_controls.end()) {
    // The setters look up the control before they log, so an unknown id leaves no journal entry.
    throw std::out_of_range("no control " + std::to_string(nId));
  }
  return it->second;
}

CMemoryBackend::Control& CMemoryBackend::MutableItem(int nId) { return const_cast<Control&>(Item(nId)); }

IDialogEvents& CMemoryBackend::Events() {
  if (!m_pEvents) {
    throw std::logic_error("no dialog is running");
  }
  return *m_pEvents;
}

void CMemoryBackend::EndDialog(int nResult) { m_endResult = nResult; }

std::string CMemoryBackend::GetItemText(int nId) {
  Control& c = MutableItem(nId);
  // Reading the text counts as having seen the user's typing; GetItemTextLength leaves the flag
  // alone.
  c.bModified = false;
  return c.text;
}

void CMemoryBackend::SetItemText(int nId, std::string_view text) {
  Control& c = MutableItem(nId);
  c.text = text;
  c.bModified = false;
  m_journal.push_back("settext " + std::to_string(nId));
}

void CMemoryBackend::AppendItemText(int nId, std::string_view text) {
  Control& c = MutableItem(nId);
  c.text += text;
  c.bModified = false;
  m_journal.push_back("append " + std::to_string(nId));
}

bool CMemoryBackend::IsItemTextModified(int nId) { return Item(nId).bModified; }

size_t CMemoryBackend::GetItemTextLength(int nId) { return Item(nId).text.size(); }

bool CMemoryBackend::GetItemCheck(int nId) { return Item(nId).bChecked; }

void CMemoryBackend::SetItemCheck(int nId, bool bChecked) {
  MutableItem(nId).bChecked = bChecked;
  m_journal.push_back("setcheck " + std::to_string(nId));
}

void CMemoryBackend::LimitItemText(int nId, int nMaxChars) {
  // Text already held is not cut; only later typing is.
  MutableItem(nId).nLimit = static_cast<size_t>(nMaxChars);
  m_journal.push_back("limit " + std::to_string(nId) + " " + std::to_string(nMaxChars));
}

int CMemoryBackend::MessageBox(std::string_view text, std::string_view caption, unsigned nType) {
  m_messageBoxes.push_back({std::string(text), std::string(caption), nType});
  m_journal.push_back("msgbox");
  return kIdOk;
}

void CMemoryBackend::MessageBeep(unsigned nType) { m_journal.push_back("beep " + std::to_string(nType)); }

bool CMemoryBackend::IsShiftKeyDown() {
  ++m_nShiftPolls;
  if (m_shiftPolls.empty()) {
    return false;
  }
  const bool down = m_shiftPolls.front();
  m_shiftPolls.pop_front();
  return down;
}

std::optional<std::string> CMemoryBackend::GetOpenFileName(const OpenFileRequest& request) {
  m_fileRequests.push_back(request);
  if (m_fileAnswers.empty()) {
    return std::nullopt;
  }
  // Moved out before pop_front destroys the element.
  std::optional<std::string> answer = std::move(m_fileAnswers.front());
  m_fileAnswers.pop_front();
  return answer;
}

// The member's address serves as a non-null handle that SetIcon can recognise by comparison.
IconHandle CMemoryBackend::LoadIcon(int) { return &m_nIcon; }

void CMemoryBackend::SetIcon(IconHandle hIcon, bool bBigIcon) {
  m_journal.push_back(std::string(hIcon == &m_nIcon ? "icon " : "other icon ") + (bBigIcon ? "big" : "small"));
}

bool CMemoryBackend::IsIconic() { return m_bIconic; }

void CMemoryBackend::DefaultPaint() { m_journal.push_back("paint default"); }

void CMemoryBackend::PaintMinimisedIcon(IconHandle, int x, int y) {
  m_journal.push_back("paint icon " + std::to_string(x) + " " + std::to_string(y));
}

PixelSize CMemoryBackend::GetClientSize() { return m_clientSize; }

PixelSize CMemoryBackend::GetIconSize() { return m_iconSize; }
