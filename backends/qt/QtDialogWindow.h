// The tool's window built from a DialogTemplate, with the keyboard, close and paint handling of a Windows dialog.
#pragma once

#include <QIcon>
#include <QWidget>
#include <vector>

#include "DialogBackend.h"
#include "DialogTemplate.h"

class CQtDialogWindow final : public QWidget {
 public:
  CQtDialogWindow(const DialogTemplate& tmpl, IDialogEvents& events);

  // The control with id nId, or null.
  QWidget* Control(int nId) const;
  // Gives the focus to the first control with a tab stop, as a dialog does when
  // its initialisation leaves the focus to the system.
  void FocusFirstTabStop();

  // These act inside the paint event that IDialogEvents::OnPaint answers, and do nothing outside it.
  void DefaultPaint();
  void PaintIcon(const QIcon& icon, const QRect& where);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct CControlEntry {
    int nId;
    uint32_t dwStyle;
    QWidget* pWidget;
  };
  QWidget* CreateControl(const ControlTemplate& item);

  IDialogEvents& m_events;
  std::vector<CControlEntry> m_controls;  // template order
  QPaintEvent* m_pPaintEvent = nullptr;
};
