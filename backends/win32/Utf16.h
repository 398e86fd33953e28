// UTF-8 text of the layer to and from the UTF-16 of the W functions.
#pragma once

#include <string>
#include <string_view>

std::wstring Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::wstring_view text);
