// The tools' closing lines that are no match lines, as the log view holds them and as spanscan prints them.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kNotFoundLine = "計算範囲内に目標値が見つかりませんでした。\r\n";
inline constexpr std::string_view kBruteForceNoticeLine = "総当たりモードなので計算結果は出ません。\r\n";

// A log line with "\n" for its "\r\n", as spanscan writes it.
inline std::string LfLine(std::string_view line) { return std::string(line.substr(0, line.size() - 2)) + "\n"; }
