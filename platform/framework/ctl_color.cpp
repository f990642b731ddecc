/*
 * Asks a window for the colours of its controls, and of itself when it is a dialog, and turns the
 * answers into Qt palettes. Each WM_CTLCOLOR query carries a fresh memory DC; the handler's text
 * colour, background colour and mode are read back from it, together with the brush it returns. A
 * control whose answer is not a solid brush gets its standard look back.
 */
#include "platform/framework/ctl_color.h"

#include <QPalette>
#include <QWidget>

#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/dc.h"

namespace {

// Marks the widgets coloured here, so that only those are reset later.
const char kColoredProperty[] = "qnwinCtlColored";

QColor toQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A drop-down list asks as a list box, while combo boxes with an edit field ask as edits. Kinds
// not named ask as static text.
UINT colorTypeOf(ControlKind k) {
  switch (k) {
    case ControlKind::Edit:
    case ControlKind::MultiLineEdit:
    case ControlKind::PasswordEdit:
    case ControlKind::ComboBox:
    case ControlKind::SimpleCombo: return CTLCOLOR_EDIT;
    case ControlKind::ListBox:
    case ControlKind::SortedListBox:
    case ControlKind::DropDownList: return CTLCOLOR_LISTBOX;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton:
    case ControlKind::GroupBox: return CTLCOLOR_BTN;
    case ControlKind::ScrollBar: return CTLCOLOR_SCROLLBAR;
    default: return CTLCOLOR_STATIC;
  }
}

// The brush's colour, or false for a brush that is not solid.
bool solidColorOf(HBRUSH brush, COLORREF* color) {
  LOGBRUSH lb{};
  if (brush == 0 || GetObject(brush, sizeof(lb), &lb) == 0 || lb.lbStyle != BS_SOLID) return false;
  *color = lb.lbColor;
  return true;
}

HBRUSH ask(CWnd* parent, CWnd* window, UINT type, CDC* dc) {
  // The request lives on the stack, which is enough because SendMessage returns only after the
  // handler has run.
  framework_detail::CtlColorRequest request{window, type};
  return static_cast<HBRUSH>(::SendMessage(parent, WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(&request)));
}

void applyToControl(CControl* control, HBRUSH brush, const CDC& dc) {
  QWidget* w = control->GetWidget();
  if (w == nullptr) return;
  COLORREF fill = 0;
  if (brush == 0 || !solidColorOf(brush, &fill)) {
    // The standard look again, when it was coloured before.
    if (w->property(kColoredProperty).toBool()) {
      // An empty palette makes the widget inherit its colours again.
      w->setPalette(QPalette());
      w->setAutoFillBackground(false);
      w->setProperty(kColoredProperty, false);
    }
    return;
  }
  QPalette p = w->palette();
  const QColor text = toQColor(dc.GetTextColor());
  const QColor back = toQColor(fill);
  // With a grey brush and a white background colour, OPAQUE gives a white Base in a grey widget;
  // in transparent mode Base is grey too.
  const QColor textBack = dc.GetBkMode() == OPAQUE ? toQColor(dc.GetBkColor()) : back;
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, text);
  p.setColor(QPalette::Window, back);
  p.setColor(QPalette::Button, back);
  p.setColor(QPalette::Base, textBack);
  // Comparing first spares the widget a palette change and repaint when the answer is the same as
  // before.
  if (p != w->palette()) w->setPalette(p);
  w->setAutoFillBackground(true);
  w->setProperty(kColoredProperty, true);
}

}  // namespace

void framework_detail::AskControlColors(CWnd* window) {
  if (window == nullptr || !window->IsCreated()) return;
  if (dynamic_cast<CDialog*>(window) != nullptr) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    COLORREF fill = 0;
    // An unchanged colour causes no repaint, and an answer without a solid brush leaves the
    // dialog's background alone.
    if (solidColorOf(ask(window, window, CTLCOLOR_DLG, &dc), &fill) && fill != window->GetBackgroundColor()) {
      window->SetBackgroundColor(fill);
      window->Invalidate(TRUE);
    }
  }
  for (CWnd* w : AllWindows()) {
    auto* control = dynamic_cast<CControl*>(w);
    // The list holds more than this window's controls, so only direct children pass.
    if (control == nullptr || control->GetParent() != window) continue;
    // A new DC for each control keeps colours set for one from reaching the next.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    applyToControl(control, ask(window, control, colorTypeOf(control->GetKind()), &dc), dc);
  }
}
