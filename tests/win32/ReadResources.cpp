// Reads a built tool program's resources back: dialog 102 against its layout, icon group 128, version, manifest.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Check.h"
#include "ToolLayouts.h"
#include "Utf16.h"

namespace {

// A missing resource gives an empty span, which callers meet as a failed size check or as reads
// past the end. Otherwise the span points straight into the loaded module without copying, so it
// must not be used after FreeLibrary.
std::span<const uint8_t> Resource(HMODULE hModule, int nId, LPCWSTR type) {
  HRSRC hInfo = FindResourceW(hModule, MAKEINTRESOURCEW(nId), type);
  if (!hInfo) return {};
  return {static_cast<const uint8_t*>(LockResource(LoadResource(hModule, hInfo))), SizeofResource(hModule, hInfo)};
}

// Sequential reads of a DLGTEMPLATEEX; out-of-range reads give 0 and set bOverrun.
class CReader {
 public:
  explicit CReader(std::span<const uint8_t> data) : m_data(data) {}

  template <class T>
  T Read() {
    T value{};
    // A failed read leaves m_pos where it was, so a later, smaller read may still succeed. That is
    // why the flag has to be remembered, not just the last value.
    if (m_pos + sizeof(T) > m_data.size()) {
      bOverrun = true;
      return value;
    }
    // Copied rather than cast, because a field's offset need not suit the alignment of T.
    std::memcpy(&value, m_data.data() + m_pos, sizeof(T));
    m_pos += sizeof(T);
    return value;
  }
  // A string, or an ordinal (0xFFFF then the number) written as "#number".
  std::string ReadSzOrOrd() {
    uint16_t first = Read<uint16_t>();
    if (first == 0xFFFF) return std::string(1, '#').append(std::to_string(Read<uint16_t>()));
    std::wstring text;
    // An empty string is a lone zero and takes two bytes. A string with no terminator still ends,
    // since reads past the end give 0 and set bOverrun.
    for (uint16_t c = first; c != 0 && !bOverrun; c = Read<uint16_t>()) text += static_cast<wchar_t>(c);
    return Utf16ToUtf8(text);
  }
  // Rounds up to a multiple of 4 from the start of the resource: 50 becomes 52, and 52 stays. This
  // may step past the end of the data, which the next Read then reports.
  void AlignDword() { m_pos = (m_pos + 3) & ~size_t{3}; }

  // Stays set once raised, so one test after the last read covers the whole template.
  bool bOverrun = false;

 private:
  std::span<const uint8_t> m_data;
  size_t m_pos = 0;
};

// Predefined window classes are stored in a template as ordinals, so this gives the form that
// ReadSzOrOrd returns: FFFF 0081 is read as "#129". Every kind other than Edit and Static counts
// as a button, 128.
std::string ClassOrdinal(ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit: return "#129";
    case ControlKind::Static: return "#130";
    default: return "#128";
  }
}

// Walks the template strictly in file order. Every field has to be read, even one that isn't
// compared, or all later fields shift. Each statement makes a single read, because the order in
// which function arguments are evaluated is not fixed.
void CheckDialog(CCheck& check, HMODULE hModule, const DialogTemplate& tmpl) {
  check.Context("dialog 102");
  CReader r(Resource(hModule, 102, RT_DIALOG));
  // Equal deduces one type from both arguments, so the expected values are written with the exact
  // type that is read.
  check.Equal(r.Read<uint16_t>(), uint16_t{1}, "version");
  check.Equal(r.Read<uint16_t>(), uint16_t{0xFFFF}, "extended template signature");
  r.Read<uint32_t>();  // help id
  check.Equal(r.Read<uint32_t>(), uint32_t{0x00040000}, "extended style WS_EX_APPWINDOW");
  // The font fields read further down exist only in a template whose style includes DS_SETFONT.
  check.Equal(r.Read<uint32_t>(), uint32_t{0x90CA00C0}, "style");
  // The count stands ahead of the frame in the template but is compared only once the header has
  // been read.
  const uint16_t nControls = r.Read<uint16_t>();
  for (int expected : {tmpl.x, tmpl.y, tmpl.cx, tmpl.cy}) check.Equal(int{r.Read<int16_t>()}, expected, "frame");
  check.Equal(r.ReadSzOrOrd(), std::string(), "menu");
  check.Equal(r.ReadSzOrOrd(), std::string(), "window class");
  check.Equal(r.ReadSzOrOrd(), std::string(tmpl.caption), "caption");
  check.Equal(r.Read<uint16_t>(), uint16_t{10}, "font points");
  check.Equal(r.Read<uint16_t>(), uint16_t{0}, "font weight");
  check.Equal(r.Read<uint8_t>(), uint8_t{0}, "italic");
  check.Equal(r.Read<uint8_t>(), uint8_t{1}, "character set");
  check.Equal(r.ReadSzOrOrd(), std::string("ＭＳ ゴシック"), "font face");
  // With a different count the loop would pair controls with the wrong layout entries, so the
  // check ends here.
  if (!check.Equal(size_t{nControls}, tmpl.controls.size(), "control count")) return;

  for (const ControlTemplate& c : tmpl.controls) {
    check.Context("dialog 102, control \"" + std::string(c.text) + "\" " + std::to_string(c.nId));
    // Each control record starts on a DWORD boundary, while the strings before it can end on any
    // even offset.
    r.AlignDword();
    r.Read<uint32_t>();  // help id
    check.Equal(r.Read<uint32_t>(), uint32_t{0}, "extended style");
    check.Equal(r.Read<uint32_t>(), c.dwStyle, "style");
    for (int expected : {c.x, c.y, c.cx, c.cy}) check.Equal(int{r.Read<int16_t>()}, expected, "position");
    check.Equal(r.Read<int32_t>(), int32_t{c.nId}, "id");
    check.Equal(r.ReadSzOrOrd(), ClassOrdinal(c.kind), "class");
    check.Equal(r.ReadSzOrOrd(), std::string(c.text), "text");
    // Zero means that no creation data follows, so the next record starts at the next boundary.
    check.Equal(r.Read<uint16_t>(), uint16_t{0}, "creation data");
  }
  check.True(!r.bOverrun, "template ends within the resource");
}

#pragma pack(push, 2)
// Packed to 2 this takes 14 bytes, as stored in the resource; default alignment would pad it to 16
// and misplace the second entry.
struct GroupIconEntry {
  BYTE bWidth, bHeight, bColorCount, bReserved;
  WORD wPlanes, wBitCount;
  DWORD dwBytesInRes;
  WORD nId;
};
#pragma pack(pop)

void CheckIcon(CCheck& check, HMODULE hModule) {
  check.Context("icon group 128");
  std::span<const uint8_t> group = Resource(hModule, 128, RT_GROUP_ICON);
  if (!check.True(group.size() >= 6, "present")) return;
  // The group starts with a 6-byte header of three WORDs, the image count being the third, at
  // offset 4.
  uint16_t nImages = 0;
  std::memcpy(&nImages, group.data() + 4, 2);
  if (!check.Equal(nImages, uint16_t{2}, "image count") ||
      !check.True(group.size() >= 6 + 2 * sizeof(GroupIconEntry), "entries")) {
    return;
  }
  // The order matters: the 32-pixel image must be the first entry, at offset 6, and the 16-pixel
  // one the second, at offset 20.
  const int sizes[] = {32, 16};
  for (int i = 0; i < 2; ++i) {
    GroupIconEntry e;
    std::memcpy(&e, group.data() + 6 + i * sizeof e, sizeof e);
    const std::string what = "image " + std::to_string(sizes[i]);
    check.Equal(int{e.bWidth}, sizes[i], what + " width");
    check.Equal(int{e.bHeight}, sizes[i], what + " height");
    check.Equal(int{e.bColorCount}, 16, what + " colours");
    check.Equal(int{e.wBitCount}, 4, what + " bits per pixel");
    // The entry only describes the image; the bitmap is a separate RT_ICON resource found by nId.
    // Its own header is compared too, so the two descriptions must agree.
    std::span<const uint8_t> image = Resource(hModule, e.nId, RT_ICON);
    BITMAPINFOHEADER bih{};
    if (!check.True(image.size() >= sizeof bih, what + " image present")) continue;
    std::memcpy(&bih, image.data(), sizeof bih);
    check.Equal(int{bih.biBitCount}, 4, what + " bitmap bits per pixel");
    // Height is not compared here: an icon's bitmap header counts the colour and mask rows
    // together, 64 for a 32-pixel image.
    check.Equal(int{bih.biWidth}, sizes[i], what + " bitmap width");
  }
}

// The block name joins language 0411 and code page 04B0, the same pair CheckVersion expects under
// Translation. An absent key gives "(missing)", so it can be told from an empty value.
std::string VersionString(const std::vector<uint8_t>& info, std::string_view key) {
  std::wstring path = L"\\StringFileInfo\\041104B0\\" + Utf8ToUtf16(key);
  void* value = nullptr;
  UINT n = 0;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &n)) return "(missing)";
  return Utf16ToUtf8(static_cast<const wchar_t*>(value));
}

void CheckVersion(CCheck& check, const std::wstring& exe, std::string_view name) {
  check.Context("version resource");
  // The size is 0 when the file has no version resource; the empty buffer then fails the check
  // below before anything is read.
  std::vector<uint8_t> info(GetFileVersionInfoSizeW(exe.c_str(), nullptr));
  if (!check.True(!info.empty() && GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()),
                  "present")) {
    return;
  }
  // VerQueryValueW sets value to point into info, so info must outlive each use of it.
  void* value = nullptr;
  UINT n = 0;
  if (check.True(VerQueryValueW(info.data(), L"\\", &value, &n) && n >= sizeof(VS_FIXEDFILEINFO), "fixed part")) {
    const auto& f = *static_cast<const VS_FIXEDFILEINFO*>(value);
    // Each half packs two 16-bit numbers: 00010000 is 1.0 and 00000001 is 0.1, together the "1, 0,
    // 0, 1" expected of the strings below.
    check.Equal(f.dwFileVersionMS, DWORD{0x00010000}, "file version, high");
    check.Equal(f.dwFileVersionLS, DWORD{0x00000001}, "file version, low");
    check.Equal(f.dwProductVersionMS, DWORD{0x00010000}, "product version, high");
    check.Equal(f.dwProductVersionLS, DWORD{0x00000001}, "product version, low");
    check.Equal(f.dwFileFlagsMask, DWORD{0x3F}, "file flags mask");
    check.Equal(f.dwFileFlags, DWORD{0}, "file flags");
    check.Equal(f.dwFileOS, DWORD{VOS__WINDOWS32}, "operating system");
    check.Equal(f.dwFileType, DWORD{VFT_APP}, "file type");
    check.Equal(f.dwFileSubtype, DWORD{0}, "file subtype");
  }
  // Four bytes are exactly one language and code page pair, so a second translation would fail
  // here.
  if (check.True(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &n) && n == 4, "translation")) {
    const auto* pair = static_cast<const WORD*>(value);
    check.Equal(pair[0], WORD{0x0411}, "translation language");
    check.Equal(pair[1], WORD{0x04B0}, "translation code page");
  }
  const std::string tool(name);
  const std::pair<std::string_view, std::string> strings[] = {
      {"CompanyName", ""},
      {"FileDescription", tool + " MFC ｱﾌﾟﾘｹｰｼｮﾝ"},
      {"FileVersion", "1, 0, 0, 1"},
      {"InternalName", tool},
      {"LegalTrademarks", ""},
      {"OriginalFilename", tool + ".EXE"},
      {"ProductName", tool + " ｱﾌﾟﾘｹｰｼｮﾝ"},
      {"ProductVersion", "1, 0, 0, 1"},
  };
  for (const auto& [key, expected] : strings) check.Equal(VersionString(info, key), expected, std::string(key));
}

void CheckManifest(CCheck& check, HMODULE hModule) {
  check.Context("manifest");
  // A program's own manifest has resource id 1. If it is absent the text is empty and the search
  // fails. The match is literal, so other quoting or spacing fails as well.
  std::span<const uint8_t> data = Resource(hModule, 1, RT_MANIFEST);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  check.True(text.find("level=\"asInvoker\"") != std::string_view::npos, "runs as invoker");
}

}  // namespace

// Returns 2 for wrong usage or an unknown tool, otherwise 0 or 1 from the checks.
int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: read_resources foldscan|wordpoly|quadpoly PROGRAM.exe\n");
    return 2;
  }
  const std::string name = Utf16ToUtf8(argv[1]);
  wchar_t exe[MAX_PATH];
  GetFullPathNameW(argv[2], MAX_PATH, exe, nullptr);
  const DialogTemplate* tmpl = FindToolLayout(name);
  if (!tmpl) {
    std::fprintf(stderr, "unknown tool %s\n", name.c_str());
    return 2;
  }
  CCheck check;
  // Loaded as data, the program's resources can be read without running any of its code.
  HMODULE hModule = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  check.Context(name);
  if (check.True(hModule != nullptr, "program loads as a data file")) {
    CheckDialog(check, hModule, *tmpl);
    CheckIcon(check, hModule);
    CheckManifest(check, hModule);
    FreeLibrary(hModule);
  }
  // Works from the file path rather than the module, so it runs even when loading failed.
  CheckVersion(check, exe, name);
  return check.ExitCode();
}
