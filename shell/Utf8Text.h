// Counting characters in UTF-8 text, as edit controls count them.
#pragma once

#include <cstddef>
#include <string_view>

// Each code point counts once, whatever its length in bytes.
inline size_t CountCharacters(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) {
    count += (c & 0xC0) != 0x80;
  }
  return count;
}

// The length in bytes of the longest prefix of text with at most nChars characters.
inline size_t PrefixOfCharacters(std::string_view text, size_t nChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == nChars) {
      return i;
    }
  }
  return text.size();
}
