// The template and control ids and the dialog font that the three tools share.
#pragma once

#include <string_view>

// Template and control ids that the three tools share.
inline constexpr int kIddToolDialog = 102;
inline constexpr int kIdrMainIcon = 128;
inline constexpr int kIdcBrowse = 1000;
inline constexpr int kIdcFilePath = 1001;
inline constexpr int kIdcStart = 1002;
inline constexpr int kIdcEnd = 1003;

// The dialog font of every tool.
inline constexpr std::string_view kToolFontFace = "ＭＳ ゴシック";
inline constexpr int kToolFontPoints = 10;
inline constexpr int kDefaultCharSet = 1;
