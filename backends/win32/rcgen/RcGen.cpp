// Writes a tool's dialog template 102 as DIALOGEX resource script, from the one layout definition.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "ToolLayouts.h"

namespace {

// The predefined window classes by ordinal, as a resource compiler writes them.
unsigned ClassOrdinal(ControlKind kind) {
  // Push buttons, check boxes and group boxes share one window class and differ only in their
  // style bits, so a control's dwStyle must agree with its kind.
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox: return 0x80;
    case ControlKind::Edit: return 0x81;
    case ControlKind::Static: return 0x82;
  }
  return 0;
}

// A resource-script string literal of UTF-8 text; false for text it cannot carry.
bool Quote(std::string_view text, std::string& out) {
  // Assigning drops what an earlier call left, so WriteTemplate can reuse one string for all its
  // controls.
  out.assign(1, '"');
  for (char c : text) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
    // accented text would be refused.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c == '"' || c == '\\') out.push_back(c);  // "" and \\ stand for one quote, one backslash
    out.push_back(c);
  }
  out.push_back('"');
  return true;
}

std::string Hex(uint32_t value) {
  // The result is always ten characters and a terminator: 0x81 gives 0x00000081.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(value));
  return buf;
}

// A false return can leave part of the script in os, as control texts are checked while writing.
// So main collects the script in memory and opens the output file only after success.
bool WriteTemplate(const DialogTemplate& t, std::ostream& os) {
  std::string caption, face, text;
  if (!Quote(t.caption, caption) || !Quote(t.fontFace, face)) return false;
  // The code_page line has to come before the texts, since it tells the resource compiler to read
  // them as UTF-8.
  os << "// Generated from the tool's layout definition; change the layout, not this file.\n"
     << "#pragma code_page(65001)\n"
     << t.nId << " DIALOGEX " << t.x << ", " << t.y << ", " << t.cx << ", " << t.cy << "\n"
     << "STYLE " << Hex(t.dwStyle) << "\n"
     << "EXSTYLE " << Hex(t.dwExStyle) << "\n"
     << "CAPTION " << caption << "\n"
     << "FONT " << t.nPointSize << ", " << face << ", " << t.nWeight << ", " << (t.bItalic ? 1 : 0) << ", "
     << t.nCharSet << "\n"
     << "BEGIN\n";
  // Template order is kept because it becomes the dialog's tab order.
  for (const ControlTemplate& c : t.controls) {
    if (!Quote(c.text, text)) return false;
    os << "  CONTROL " << text << ", " << c.nId << ", " << Hex(ClassOrdinal(c.kind)) << ", " << Hex(c.dwStyle) << ", "
       << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy << "\n";
  }
  os << "END\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s foldscan|wordpoly|quadpoly OUTPUT.rc\n", argv[0]);
    return 2;
  }
  const DialogTemplate* tmpl = FindToolLayout(argv[1]);
  if (!tmpl) {
    std::fprintf(stderr, "unknown tool %s\n", argv[1]);
    return 2;
  }
  std::ostringstream script;
  if (!WriteTemplate(*tmpl, script)) {
    std::fprintf(stderr, "%s: a text holds a control character\n", argv[1]);
    return 1;
  }
  // Binary mode keeps the line ends as "\n" on Windows too, so the output is the same on either
  // system.
  std::ofstream out(argv[2], std::ios::binary);
  out << script.str();
  return out.good() ? 0 : 1;
}
