// Each tool's controls as its tests address them: ids, the fields held to 8 characters, the texts at start.
#pragma once

#include <initializer_list>
#include <string_view>

#include "FoldscanLayout.h"
#include "QuadpolyLayout.h"
#include "WindowStyles.h"
#include "WordpolyLayout.h"

// A field's text when the dialog opens.
struct ToolDefault {
  int nId;
  std::string_view text;
};

// Plain C++ on purpose: the Wine driver, cross-built without GoogleTest, includes it too.
struct ToolFacts {
  std::string_view name;
  const DialogTemplate& layout;  // its caption is the window title
  int nCalculate;                // a button whose handler loads the range
  int nClear, nLog, nTarget, nLogOnMatch, nScanAll;
  int nResult;                                  // 0: the tool has none
  int nInitial;                                 // 0: the tool has none
  std::initializer_list<int> limited;           // fields held to 8 characters, the read-only polynomial too
  std::initializer_list<int> unlimited;         // fields with the edit control's own limit
  std::initializer_list<ToolDefault> defaults;  // the non-empty texts at start
};

// clang-format off
inline const ToolFacts kFoldscanFacts{
    "foldscan", kFoldscanTemplate, foldscan::kIdcAdd, foldscan::kIdcClear, foldscan::kIdcLog, foldscan::kIdcTarget,
    foldscan::kIdcLogOnMatch, foldscan::kIdcScanAll, 0, foldscan::kIdcInitial,
    {kIdcStart, kIdcEnd, foldscan::kIdcTarget, foldscan::kIdcInitial},
    {kIdcFilePath, foldscan::kIdcLog},
    {{foldscan::kIdcInitial, "0"}},
};

inline const ToolFacts kWordpolyFacts{
    "wordpoly", kWordpolyTemplate, wordpoly::kIdcCalculate, wordpoly::kIdcClear, wordpoly::kIdcLog,
    wordpoly::kIdcTarget, wordpoly::kIdcLogOnMatch, wordpoly::kIdcScanAll, wordpoly::kIdcResult, wordpoly::kIdcInitial,
    {kIdcStart, kIdcEnd, wordpoly::kIdcPolynomial, wordpoly::kIdcInitial, wordpoly::kIdcResult, wordpoly::kIdcTarget},
    {kIdcFilePath, wordpoly::kIdcLog},
    {{wordpoly::kIdcPolynomial, "1021"}, {wordpoly::kIdcInitial, "FFFF"}},
};

inline const ToolFacts kQuadpolyFacts{
    "quadpoly", kQuadpolyTemplate, quadpoly::kIdcCalculate, quadpoly::kIdcClear, quadpoly::kIdcLog,
    quadpoly::kIdcTarget, quadpoly::kIdcLogOnMatch, quadpoly::kIdcScanAll, quadpoly::kIdcResult, 0,
    {kIdcStart, kIdcEnd},
    {kIdcFilePath, quadpoly::kIdcLog, quadpoly::kIdcTarget, quadpoly::kIdcResult},
    {},
};
// clang-format on

// The text a tool's field shows at start: its default, or empty.
inline std::string_view DefaultText(const ToolFacts& tool, int nId) {
  for (const ToolDefault& d : tool.defaults) {
    if (d.nId == nId) return d.text;
  }
  return {};
}

// Whether the layout makes a field read-only: held to its limit, but not typed into.
inline bool IsReadOnly(const ToolFacts& tool, int nId) {
  for (const ControlTemplate& c : tool.layout.controls) {
    if (c.nId == nId) return (c.dwStyle & style::kEsReadOnly) != 0;
  }
  return false;
}
