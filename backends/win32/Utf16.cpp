// UTF-8 and UTF-16 conversions through the system's code page 65001 (invalid input becomes U+FFFD).
#include "Utf16.h"

#include <windows.h>

// Each conversion calls the system function twice, first without a buffer to learn the length,
// then to fill a string of exactly that size. The length is passed explicitly, so embedded NULs
// are converted too and the result counts no terminator.
std::wstring Utf8ToUtf16(std::string_view text) {
  // The system call fails on a zero length, so empty text is answered here.
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Utf16ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}
