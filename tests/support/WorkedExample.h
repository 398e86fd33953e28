// The sum tool's worked example: the bytes 01 02 ... 08 at offsets 0 to 7 and the lines each operation logs.
#pragma once

#include <string>
#include <string_view>

// Plain C++ on purpose: the Wine driver, cross-built without GoogleTest, includes it too.
inline constexpr unsigned char kWorkedBytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr std::string_view kWorkedHeading = "== オフセット0-7 計算結果 ==\r\n";

// Addition with target 24 and logging on: the lines before the summary.
inline constexpr std::string_view kWorkedAddMatches[] = {
    "Get:offset(0-7) 読込幅[1byte] BYTE[24]\r\n",
    "Get:offset(0-7) 読込幅[1byte] WORD[0024]\r\n",
    "Get:offset(0-7) 読込幅[1byte] DWORD[0024]\r\n",
};

struct WorkedSum {
  std::string_view banner;     // the operation's first line in the dialog's log
  std::string_view widths[3];  // the summary's lines for read widths 1, 2 and 4
};

inline constexpr WorkedSum kWorkedAdd{"<加算>\r\n",
                                      {
                                          "読込幅1バイト:BYTE[24] WORD[0024] DWORD[00000024]\r\n",
                                          "読込幅2バイト:BYTE[10] WORD[1410] DWORD[00001410]\r\n",
                                          "読込幅4バイト:BYTE[06] WORD[0806] DWORD[0C0A0806]\r\n",
                                      }};
inline constexpr WorkedSum kWorkedSubtract{"<減算>\r\n",
                                           {
                                               "読込幅1バイト:BYTE[DC] WORD[FFDC] DWORD[FFFFFFDC]\r\n",
                                               "読込幅2バイト:BYTE[F0] WORD[EBF0] DWORD[FFFFEBF0]\r\n",
                                               "読込幅4バイト:BYTE[FA] WORD[F7FA] DWORD[F3F5F7FA]\r\n",
                                           }};
inline constexpr WorkedSum kWorkedXor{"<XOR計算>\r\n",
                                      {
                                          "読込幅1バイト:BYTE[08] WORD[0008] DWORD[00000008]\r\n",
                                          "読込幅2バイト:BYTE[00] WORD[0800] DWORD[00000800]\r\n",
                                          "読込幅4バイト:BYTE[04] WORD[0404] DWORD[0C040404]\r\n",
                                      }};

// The heading and the three width lines, one after the other.
inline std::string WorkedSummary(const WorkedSum& sum) {
  std::string text(kWorkedHeading);
  for (std::string_view line : sum.widths) text += line;
  return text;
}

// The three match lines of addition with target 24, one after the other.
inline std::string WorkedAddMatches() {
  std::string text;
  for (std::string_view line : kWorkedAddMatches) text += line;
  return text;
}

// Text with every "\r\n" as "\n", as spanscan prints lines by default.
inline std::string WithLf(std::string_view text) {
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lf += text[i];
  }
  return lf;
}
