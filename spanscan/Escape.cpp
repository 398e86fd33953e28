// Names made safe for a terminal or a JSON string.
#include "Escape.h"

#include <algorithm>
#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
size_t Utf8SequenceLength(std::string_view text) {
  // Reads the first byte unchecked, so text must not be empty; both callers test that and handle
  // ASCII themselves, since an ASCII lead gives 0 here.
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  uint32_t min = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  // The shift leaves just the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = code << 6 | (c & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1Control = code >= 0x80 && code <= 0x9F;
  // min catches overlong forms: E0 80 80 decodes to 0, below 0x800. C1 controls such as C2 9B are
  // well-formed but count as invalid, which also makes IsValidUtf8 refuse them.
  return code < min || code > 0x10FFFF || surrogate || c1Control ? 0 : length;
}

// Declared ahead because MapCharacters calls it with non-dependent arguments, which are looked up
// where the template is defined.
void AppendByte(std::string& out, unsigned char c);

// name with every ASCII character given to ascii(c, out) and every valid UTF-8 sequence kept;
// each byte of anything else becomes invalid, or "\xNN" when invalid is empty.
template <class Ascii>
std::string MapCharacters(std::string_view name, Ascii ascii, std::string_view invalid) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const auto c = static_cast<unsigned char>(name[0]);
    size_t taken = 1;
    if (c < 0x80) {
      ascii(c, out);
    } else if ((taken = Utf8SequenceLength(name)) != 0) {
      out.append(name.substr(0, taken));
    } else {
      if (invalid.empty()) {
        AppendByte(out, c);
      } else {
        out += invalid;
      }
      // The failed test left taken at 0, which would loop forever. Going on by one byte lets a
      // valid character after a broken sequence survive: E2 82 41 gives two invalid marks, then
      // "A".
      taken = 1;
    }
    name.remove_prefix(taken);
  }
  return out;
}

constexpr char kDigits[] = "0123456789ABCDEF";

void AppendByte(std::string& out, unsigned char c) {
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 0xF];
}

}  // namespace

std::string EscapeControls(std::string_view name) {
  return MapCharacters(
      name,
      [](unsigned char c, std::string& out) {
        if (c == 0x1B) {
          out += "\\e";
        } else if (c < 0x20 || c == 0x7F) {
          AppendByte(out, c);
        } else {
          out += static_cast<char>(c);
        }
      },
      "");
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t taken = static_cast<unsigned char>(text[0]) < 0x80 ? 1 : Utf8SequenceLength(text);
    if (taken == 0) return false;
    text.remove_prefix(taken);
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = 0;
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    // Missing bytes count as zero, so the group is always 24 bits wide.
    for (size_t j = 0; j < 3; ++j) group = group << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    // n bytes give n + 1 characters, then padding: the single byte 0x4D makes 0x4D0000, indices 19
    // and 16, so "TQ==".
    for (size_t j = 0; j < 4; ++j) out += j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
  }
  return out;
}

std::string JsonNameField(std::string_view key, std::string_view name) {
  const bool valid = IsValidUtf8(name);
  std::string field(1, '"');
  field += key;
  // key goes in unescaped, so it must need no escaping. QuoteJson brings its own quotes; the
  // Base64 value is opened here and closed below.
  field += valid ? "\":" : "_bytes\":\"";
  field += valid ? QuoteJson(name) : Base64(name) + '"';
  return field;
}

std::string QuotedName(std::string_view name) {
  std::string quoted(1, '\'');
  quoted += EscapeControls(name);
  quoted += '\'';
  return quoted;
}

std::string QuoteJson(std::string_view name) {
  std::string quoted(1, '"');
  quoted += MapCharacters(
      name,
      [](unsigned char c, std::string& out) {
        if (c == '"' || c == '\\') {
          out += '\\';
          out += static_cast<char>(c);
        } else if (c < 0x20) {
          out += "\\u00";
          out += kDigits[c >> 4];
          out += kDigits[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
      },
      "\\ufffd");
  quoted += '"';
  return quoted;
}
