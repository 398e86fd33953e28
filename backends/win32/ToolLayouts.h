// The three programs by name with their dialog templates: what the resource generator writes and its test reads back.
#pragma once

#include <string_view>

#include "FoldscanLayout.h"
#include "QuadpolyLayout.h"
#include "WordpolyLayout.h"

// The template of the program called name (foldscan, wordpoly, quadpoly), or null.
inline const DialogTemplate* FindToolLayout(std::string_view name) {
  struct ToolLayout {
    std::string_view name;
    const DialogTemplate& tmpl;
  };
  static const ToolLayout kToolLayouts[] = {
      {"foldscan", kFoldscanTemplate},
      {"wordpoly", kWordpolyTemplate},
      {"quadpoly", kQuadpolyTemplate},
  };
  for (const ToolLayout& tool : kToolLayouts) {
    if (tool.name == name) return &tool.tmpl;
  }
  return nullptr;
}
