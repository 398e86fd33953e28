// The text limit of a single-line edit as Windows enforces it: on what the user types or pastes only.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QValidator>

// Installed on a QLineEdit: an insertion keeps only as many characters as fit in nMaxChars
// after the replaced selection is gone (a ninth character is refused, a paste cut to fit),
// while deleting always works. QLineEdit::setMaxLength would also cut texts set by the
// program, which Windows' WM_SETTEXT does not; CQtBackend sets texts with the limit removed.
class CEditLimit final : public QValidator {
 public:
  CEditLimit(QLineEdit& edit, int nMaxChars);
  State validate(QString& input, int& pos) const override;

 private:
  int m_nMaxChars;
  QString m_strBefore;  // the edit's text before the change being validated
};
