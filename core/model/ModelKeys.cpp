// Reading a model string's words and values, and writing them back, for every family.
#include "model/ModelKeys.h"

#include <algorithm>

namespace model::keys {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Each turn skips blanks, reads a key up to "=" or a blank, then its value. Nothing returned means
// success; after a message, words keeps whatever was read before the error.
std::optional<std::string> ReadModelWords(std::string_view text, ModelWords& words) {
  words = ModelWords{};
  size_t i = 0;
  bool first = true;
  while (true) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    // An empty or blank text ends here on the first turn and succeeds, with no family and no
    // pairs.
    if (i == text.size()) return std::nullopt;
    const size_t start = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '=') ++i;
    const std::string key(text.substr(start, i - start));
    // Only the very first word may lack "=". In "crc width=16", crc becomes the family; in
    // "width=16 crc", crc is an error because first was cleared by the pair.
    if (i == text.size() || text[i] != '=') {
      if (!first) return "'" + key + "' is no parameter (write name=value)";
      words.family = key;
      first = false;
      continue;
    }
    first = false;
    ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      // There is no escape for a quote inside a quoted value: the next one closes it.
      const size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return "the quote after '" + key + "=' is not closed";
      value = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      // find_first_of gives npos when no blank follows, and min turns that into the end of the
      // text. The value may be empty and may itself hold "=": "a=b=c" gives "b=c" for a.
      const size_t end = std::min(text.size(), text.find_first_of(" \t", i));
      value = text.substr(i, end - i);
      i = end;
    }
    for (const auto& pair : words.pairs) {
      if (pair.first == key) return "parameter '" + key + "' given twice";
    }
    words.pairs.emplace_back(key, value);
  }
}

std::optional<std::string> CheckFamily(const ModelWords& words, std::string_view wanted, bool& delsumForm) {
  // Set before the check, so it holds even when a message is returned. A text without a family
  // word fits any wanted family.
  delsumForm = words.family.has_value();
  if (!words.family || *words.family == wanted) return std::nullopt;
  // A known family gets a message about the mismatch; any other word is reported as a stray
  // parameter, as ReadModelWords does for later words.
  if (*words.family == "crc" || *words.family == "modsum" || *words.family == "fletcher" || *words.family == "polyhash")
    return "a " + *words.family + " model is no " + std::string(wanted) + " model";
  return "'" + *words.family + "' is no parameter (write name=value)";
}

std::optional<std::string> ReadHex(const std::string& key, const std::string& value, Wide& out) {
  std::string_view digits = value;
  // The prefix goes only if something follows it, so a bare "0x" stays and fails below on its "x".
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  if (digits.empty()) return key + " '" + value + "' is no hexadecimal number";
  Wide v = 0;
  for (const char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return key + " '" + value + "' is no hexadecimal number";
    // Tested before the shift, while the four bits about to be lost are still there. Leading zeros
    // do not count: 40 digits pass if the first 8 are zeros.
    if ((v >> 124) != 0) return key + " '" + value + "' has more than 128 bits";
    v = v << 4 | static_cast<unsigned>(d);
  }
  // out is written only on success, so a failed read leaves the caller's value as it was.
  out = v;
  return std::nullopt;
}

std::optional<std::string> ReadBool(const std::string& key, const std::string& value, bool& out) {
  if (value == "true" || value == "1") {
    out = true;
  } else if (value == "false" || value == "0") {
    out = false;
  } else {
    return key + " '" + value + "' is neither true nor false";
  }
  return std::nullopt;
}

std::optional<std::string> ReadEndian(const std::string& key, const std::string& value, bool& bigEndian) {
  if (value != "little" && value != "big") return key + " '" + value + "' is neither little nor big";
  bigEndian = value == "big";
  return std::nullopt;
}

// The result says only whether the key belongs here; a bad value still returns true, so the caller
// must look at error too. An endian counts as given even when its value was refused.
bool ReadWordKey(const std::string& key, const std::string& value, WordOptions& words, bool& inGiven, bool& outGiven,
                 std::optional<std::string>& error) {
  if (key == "wordsize") {
    if (value != "8" && value != "16" && value != "32" && value != "64") {
      error = "wordsize '" + value + "' is not 8, 16, 32 or 64";
    } else {
      // The four accepted texts were checked above, so stoi cannot throw: "32" gives 4 bytes.
      words.bytes = std::stoi(value) / 8;
    }
  } else if (key == "in_endian") {
    error = ReadEndian(key, value, words.bInBigEndian);
    inGiven = true;
  } else if (key == "out_endian") {
    error = ReadEndian(key, value, words.bOutBigEndian);
    outGiven = true;
  } else if (key == "signedness") {
    if (value != "signed" && value != "unsigned") {
      error = "signedness '" + value + "' is neither signed nor unsigned";
    } else {
      words.bSigned = value == "signed";
    }
  } else if (key == "signed") {
    // Writes the same field as signedness. ReadModelWords sees two different keys and lets both
    // through, so the one read last wins.
    error = ReadBool(key, value, words.bSigned);
  } else {
    return false;
  }
  return true;
}

std::string Hex(Wide value, int digits, ModelForm form) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  // Runs at least once, so zero gives "0" and not an empty text.
  do {
    text.insert(text.begin(), kDigits[static_cast<unsigned>(value & 15)]);
    value >>= 4;
  } while (value != 0);
  if (form == ModelForm::Delsum) return "0x" + text;
  // digits is a minimum and never cuts: 0x1f at 4 digits gives "001f", at 1 digit "1f".
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return text;
}

std::string WordText(const WordOptions& words, bool inBig, bool outBig, bool withSign) {
  std::string text;
  if (words.bytes != 1) text += " wordsize=" + std::to_string(8 * words.bytes);
  // The input order means nothing for one-byte words and is left out; the output order still
  // matters for them and is written below. Each part brings its own leading space, ready to be
  // appended.
  if (words.bytes != 1 && words.bInBigEndian != inBig)
    text += words.bInBigEndian ? " in_endian=big" : " in_endian=little";
  if (words.bOutBigEndian != outBig) text += words.bOutBigEndian ? " out_endian=big" : " out_endian=little";
  if (withSign && words.bSigned) text += " signedness=signed";
  return text;
}

std::string NameText(const std::string& name, ModelForm form) {
  // A text that named itself (a model given as parameters) has no name of its own.
  if (form != ModelForm::Delsum || name.empty() || name.find_first_of("\"=") != std::string::npos) return "";
  return " name=\"" + name + "\"";
}

}  // namespace model::keys
