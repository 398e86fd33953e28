// A dialog's layout in dialog units: the single definition from which every backend builds its window.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum class ControlKind { Static, GroupBox, PushButton, Edit, CheckBox };

// The id of controls that nobody addresses (static texts, group boxes).
inline constexpr int kIdStatic = -1;

struct ControlTemplate {
  int nId;  // kIdStatic for unaddressed controls
  ControlKind kind;
  std::string_view text;  // UTF-8
  int x, y, cx, cy;       // dialog units
  uint32_t dwStyle;       // complete window style, with the values of WindowStyles.h
};

struct DialogTemplate {
  int nId;                   // resource id, 102 in every tool
  std::string_view caption;  // UTF-8
  int x, y, cx, cy;          // dialog units
  uint32_t dwStyle;
  uint32_t dwExStyle;
  std::string_view fontFace;  // UTF-8
  int nPointSize;
  int nWeight;  // 0: the font's default weight
  bool bItalic;
  int nCharSet;                               // 1: DEFAULT_CHARSET
  std::span<const ControlTemplate> controls;  // template order, which is the tab order
};
