// Dialog units to pixels, derived from a dialog's font the way Windows derives them.
#pragma once

#include <QFont>
#include <QRect>

#include "DialogTemplate.h"

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
  int cx = 0;  // average width of the 52 letters A-Z a-z, rounded
  int cy = 0;  // the font's height, ascent plus descent
};

// a * b / c rounded half away from zero, with a 64-bit product; c > 0.
int MulDiv(int a, int b, int c);

// The template's face at its point size, or IPAGothic, or the first font with Japanese
// glyphs, whichever is installed first, under any of its names (English or localised). Points count at 96 per inch, the
// pixel of both Windows' standard setting and Qt's device-independent pixel: 10 points are 13 pixels.
QFont DialogFont(const DialogTemplate& tmpl);

DialogBaseUnits BaseUnitsOf(const QFont& font);

// A rectangle in dialog units to pixels, each coordinate and extent mapped on its own
// as the dialog manager maps a template's items.
QRect MapDialogRect(DialogBaseUnits units, int x, int y, int cx, int cy);
