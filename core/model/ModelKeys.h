// The words of a model string and their values: what every family's parser and formatter share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/CrcParameters.h"
#include "model/Words.h"

namespace model::keys {

// A model string taken apart: the family word when the text starts with one (a word without
// "="), then its key=value words in order; a value in double quotes may hold spaces
// (name="CRC-16/ARC").
struct ModelWords {
  std::optional<std::string> family;
  std::vector<std::pair<std::string, std::string>> pairs;
};

// text as ModelWords, or a message: a word other than the first without "=", a quote not closed,
// a key given twice.
std::optional<std::string> ReadModelWords(std::string_view text, ModelWords& words);

// The family word that starts the text ("crc", "modsum", "fletcher", "polyhash"), checked
// against wanted; delsum's form when there is one.
std::optional<std::string> CheckFamily(const ModelWords& words, std::string_view wanted, bool& delsumForm);

// Values; each gives a message naming key when value is not of its kind.
std::optional<std::string> ReadHex(const std::string& key, const std::string& value, Wide& out);
std::optional<std::string> ReadBool(const std::string& key, const std::string& value, bool& out);
std::optional<std::string> ReadEndian(const std::string& key, const std::string& value, bool& bigEndian);

// wordsize, in_endian, out_endian, signedness (signed|unsigned) and signed (true|false): true when
// key is one of them, with the value read into words (or a message into error); the two endians
// it read are marked.
bool ReadWordKey(const std::string& key, const std::string& value, WordOptions& words, bool& inGiven, bool& outGiven,
                 std::optional<std::string>& error);

// Formatting: a number in hexadecimal, with 0x and no leading zeros in delsum's form, at the
// given digits without 0x in spanscan's.
std::string Hex(Wide value, int digits, ModelForm form);
// The word keys where words differ from those the form takes by default (inBig, outBig).
std::string WordText(const WordOptions& words, bool inBig, bool outBig, bool withSign);
// name="..." in delsum's form, nothing in spanscan's or for a name that is a model text.
std::string NameText(const std::string& name, ModelForm form);

}  // namespace model::keys
