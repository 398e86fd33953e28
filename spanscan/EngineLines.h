// The engines' log lines read back into their parts, for output that is not the dialog's own.
#pragma once

#include <cstdint>
#include <string_view>

// A log line, "\r\n" included, taken apart. The engines print the offsets of their base and range
// positions, 32-bit but for the CRC plain passes'; strict output adds the rest of the range's
// 64-bit offset to them.
struct EngineLine {
  enum class Kind {
    CrcMatch,  // "Get! addr:" first "-" last " / crc32[" value "]"
    SumMatch,  // "Get:offset(" first "-" last ") 読込幅[" width "byte] " name "[" value "]"
    SumRange,  // "== オフセット" first "-" last " 計算結果 =="
    SumWidth,  // "読込幅" width "バイト:BYTE[" v "] WORD[" v "] DWORD[" v "]"
    Other,     // headers, notices: nothing to take apart
  } kind = Kind::Other;
  std::string_view lead;  // the text before first (CrcMatch, SumMatch, SumRange)
  uint64_t first = 0;
  uint64_t last = 0;
  std::string_view rest;        // the text after last, up to "\r\n"
  unsigned width = 0;           // SumMatch, SumWidth
  std::string_view name;        // SumMatch: BYTE, WORD or DWORD
  std::string_view value;       // CrcMatch, SumMatch; SumWidth: BYTE's
  std::string_view wordValue;   // SumWidth
  std::string_view dwordValue;  // SumWidth
};

EngineLine ReadEngineLine(std::string_view line);
