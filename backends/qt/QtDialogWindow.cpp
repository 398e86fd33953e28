// The tool's window: controls from the template, Enter and Escape as a dialog routes them, painting through the layer.
#include "QtDialogWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <limits>

#include "DialogUnits.h"
#include "QtText.h"
#include "WindowStyles.h"

namespace {

Qt::WindowFlags FlagsOf(uint32_t dwStyle) {
  // A window of its own, so that it gets a task-bar entry; no maximise button.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  if (dwStyle & style::kWsCaption) flags |= Qt::WindowTitleHint;
  if (dwStyle & style::kWsSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dwStyle & style::kWsMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

QWidget* CreateEdit(const ControlTemplate& item, QWidget* parent) {
  const bool bReadOnly = item.dwStyle & style::kEsReadOnly;
  if (item.dwStyle & style::kEsMultiline) {
    // Every multi-line edit of the templates has ES_WANTRETURN, which QPlainTextEdit's own Enter does.
    auto* edit = new QPlainTextEdit(FromUtf8(item.text), parent);
    edit->setReadOnly(bReadOnly);
    edit->setLineWrapMode(item.dwStyle & style::kEsAutoHScroll ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(item.dwStyle & style::kWsVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(true);  // Tab leaves a dialog's multi-line edit
    if (!(item.dwStyle & style::kWsBorder)) edit->setFrameShape(QFrame::NoFrame);
    return edit;
  }
  auto* edit = new QLineEdit(parent);
  // QLineEdit keeps 32,767 characters unless told otherwise; a Windows edit holds any text
  // the program sets or the user pastes. The fields' own limits are CEditLimit's.
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setText(FromUtf8(item.text));
  edit->setReadOnly(bReadOnly);
  edit->setFrame(item.dwStyle & style::kWsBorder);
  if (bReadOnly) {
    // Windows greys a read-only edit's background.
    QPalette palette = edit->palette();
    palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
    edit->setPalette(palette);
  }
  return edit;
}
}  // namespace

CQtDialogWindow::CQtDialogWindow(const DialogTemplate& tmpl, IDialogEvents& events)
    : QWidget(nullptr, FlagsOf(tmpl.dwStyle)), m_events(events) {
  setWindowTitle(FromUtf8(tmpl.caption));
  setFont(DialogFont(tmpl));
  const DialogBaseUnits units = BaseUnitsOf(font());
  const QRect frame = MapDialogRect(units, tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
  setFixedSize(frame.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().topLeft() + frame.topLeft());

  QWidget* pPrevious = nullptr;
  for (const ControlTemplate& item : tmpl.controls) {
    QWidget* widget = CreateControl(item);
    widget->setGeometry(MapDialogRect(units, item.x, item.y, item.cx, item.cy));
    if (widget->focusPolicy() != Qt::NoFocus) {
      widget->setFocusPolicy(item.dwStyle & style::kWsTabStop ? Qt::StrongFocus : Qt::ClickFocus);
      if (pPrevious) setTabOrder(pPrevious, widget);
      pPrevious = widget;
    }
    m_controls.push_back({item.nId, item.dwStyle, widget});
  }
}

QWidget* CQtDialogWindow::CreateControl(const ControlTemplate& item) {
  const int nId = item.nId;
  switch (item.kind) {
    case ControlKind::Static: {
      auto* label = new QLabel(FromUtf8(item.text), this);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);  // SS_LEFT wraps words
      return label;
    }
    case ControlKind::GroupBox: return new QGroupBox(FromUtf8(item.text), this);
    case ControlKind::PushButton: {
      auto* button = new QPushButton(FromUtf8(item.text), this);
      button->setAutoDefault(false);  // no button is the default button
      connect(button, &QPushButton::clicked, this, [this, nId] { m_events.OnCommand(nId, kBnClicked); });
      return button;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(FromUtf8(item.text), this);
      connect(box, &QCheckBox::clicked, this, [this, nId] { m_events.OnCommand(nId, kBnClicked); });
      return box;
    }
    case ControlKind::Edit: return CreateEdit(item, this);
  }
  return nullptr;
}

QWidget* CQtDialogWindow::Control(int nId) const {
  for (const CControlEntry& control : m_controls) {
    if (control.nId == nId) return control.pWidget;
  }
  return nullptr;
}

void CQtDialogWindow::FocusFirstTabStop() {
  for (const CControlEntry& control : m_controls) {
    if (control.dwStyle & style::kWsTabStop) {
      control.pWidget->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

void CQtDialogWindow::keyPressEvent(QKeyEvent* event) {
  // Keys reach the window when the focused control leaves them: the log view keeps Enter.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
      } else {
        m_events.OnCommand(kIdOk, kBnClicked);
      }
      return;
    case Qt::Key_Escape: m_events.OnCommand(kIdCancel, kBnClicked); return;
    default: QWidget::keyPressEvent(event);
  }
}

void CQtDialogWindow::closeEvent(QCloseEvent* event) {
  // The close box asks; only the layer's EndDialog closes.
  event->ignore();
  m_events.OnCommand(kIdCancel, kBnClicked);
}

void CQtDialogWindow::paintEvent(QPaintEvent* event) {
  m_pPaintEvent = event;
  m_events.OnPaint();
  m_pPaintEvent = nullptr;
}

void CQtDialogWindow::DefaultPaint() {
  if (m_pPaintEvent) QWidget::paintEvent(m_pPaintEvent);
}

void CQtDialogWindow::PaintIcon(const QIcon& icon, const QRect& where) {
  if (!m_pPaintEvent) return;
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  icon.paint(&painter, where);
}
