// The text limit of a single-line edit, applied to the user's insertions.
#include "EditLimit.h"

#include <algorithm>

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
  const qsizetype nInserted = pos - nKeptStart;
  const qsizetype nFits = std::max<qsizetype>(0, m_nMaxChars - (nKeptStart + nKeptEnd));
  if (nInserted > nFits) {
    input.remove(nKeptStart + nFits, nInserted - nFits);
    pos = int(nKeptStart + nFits);
  }
  return Acceptable;
}
