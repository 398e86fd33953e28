// Dialog units to pixels: the dialog font, its base units and the rounding of Windows' MulDiv.
#include "DialogUnits.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "QtText.h"

namespace {
constexpr int kPointsPerInch = 72;
constexpr int kPixelsPerInch = 96;
constexpr auto kFallbackFace = "IPAGothic";

// Whether family names an installed font under one of its names, and Qt's font is that one.
// fontconfig gives a font all its names (IPAGothic is also "IPAゴシック") and Qt reports the
// one of the user's language, so QFontInfo::exactMatch fails in a Japanese desktop, and
// fontconfig's aliases (a Windows face to IPAGothic) match fonts that do not bear the name.
bool IsInstalledFace(const QFont& font, const QString& family) {
  FcPattern* pattern = FcPatternCreate();
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  QStringList names;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    names << QString::fromUtf8(reinterpret_cast<const char*>(value));
  }
  FcPatternDestroy(match);
  return names.contains(family, Qt::CaseInsensitive) && names.contains(QFontInfo(font).family(), Qt::CaseInsensitive);
}

QFont FontOf(const QString& family, const DialogTemplate& tmpl) {
  QFont font(family);
  font.setPixelSize(MulDiv(tmpl.nPointSize, kPixelsPerInch, kPointsPerInch));
  if (tmpl.nWeight > 0) font.setWeight(QFont::Weight(tmpl.nWeight));
  font.setItalic(tmpl.bItalic);
  return font;
}
}  // namespace

int MulDiv(int a, int b, int c) {
  const int64_t product = int64_t{a} * b;
  const int64_t half = product < 0 ? -(c / 2) : c / 2;
  return static_cast<int>((product + half) / c);
}

QFont DialogFont(const DialogTemplate& tmpl) {
  for (const QString& family : {FromUtf8(tmpl.fontFace), QString::fromLatin1(kFallbackFace)}) {
    QFont font = FontOf(family, tmpl);
    if (IsInstalledFace(font, family)) return font;
  }
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  return FontOf(japanese.isEmpty() ? QString::fromLatin1(kFallbackFace) : japanese.first(), tmpl);
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int nLetters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Windows rounds the average as (total / 26 + 1) / 2, in integers.
  return {(nLetters / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(DialogBaseUnits units, int x, int y, int cx, int cy) {
  return {MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(cx, units.cx, 4), MulDiv(cy, units.cy, 8)};
}
