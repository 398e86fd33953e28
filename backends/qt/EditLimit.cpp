// The text limit of a single-line edit, applied to the user's insertions.
#include "EditLimit.h"

#include <algorithm>

namespace {
// Characters are code points, as the dialog layer counts them: a surrogate pair is one.
qsizetype CountCharacters(QStringView text) {
  return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// The length in UTF-16 units of the longest start of text with at most nChars characters.
qsizetype PrefixOfCharacters(QStringView text, qsizetype nChars) {
  qsizetype i = 0;
  for (; i < text.size() && nChars > 0; --nChars) i += text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
  return i;
}
}  // namespace

CEditLimit::CEditLimit(QLineEdit& edit, int nMaxChars)
    : QValidator(&edit), m_nMaxChars(nMaxChars), m_strBefore(edit.text()) {
  connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_strBefore = text; });
}

QValidator::State CEditLimit::validate(QString& input, int& pos) const {
  // QLineEdit puts the cursor after what it inserted, so the text after pos is kept text;
  // the start the two texts share is kept too, and the rest of input is the insertion.
  const qsizetype nKeptEnd = std::min(input.size() - pos, m_strBefore.size());
  const qsizetype nRoom = std::min<qsizetype>(pos, m_strBefore.size() - nKeptEnd);
  qsizetype nKeptStart = 0;
  while (nKeptStart < nRoom && input[nKeptStart] == m_strBefore[nKeptStart]) ++nKeptStart;
  const QStringView inserted = QStringView(input).sliced(nKeptStart, pos - nKeptStart);
  const qsizetype nKept =
      CountCharacters(QStringView(input).first(nKeptStart)) + CountCharacters(QStringView(input).last(nKeptEnd));
  const qsizetype nFits = PrefixOfCharacters(inserted, std::max<qsizetype>(0, m_nMaxChars - nKept));
  if (nFits < inserted.size()) {
    input.remove(nKeptStart + nFits, inserted.size() - nFits);
    pos = int(nKeptStart + nFits);
  }
  return Acceptable;
}
