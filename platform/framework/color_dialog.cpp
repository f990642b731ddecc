/*
 * Runs a modal colour choice through a replaceable service. DoModal loads the shared custom
 * colours into the dialog object and hands that object to the current service, which reports back
 * through Choose or Cancel; the first of these calls fixes the result and later ones are ignored.
 * Choose also writes the custom colours back to the shared array, so a service must fill them in
 * before it calls Choose.
 */
#include "platform/framework/color_dialog.h"

#include <QColorDialog>
#include <QWidget>
#include <cstdio>

#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/win/message_box.h"

namespace {

class DefaultColorDialogs : public ColorDialogService {
 public:
  void Run(CColorDialog& dialog) override {
    std::fprintf(stderr, "[colour dialog] cancelled (no colour dialog service)\n");
    dialog.Cancel();
  }
};

ColorDialogService*& current() {
  static ColorDialogService* s = nullptr;
  return s;
}

QColor toQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF toColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

class QtColorDialogs : public ColorDialogService {
 public:
  void Run(CColorDialog& d) override {
    CWnd* parent = d.GetParentWindow();
    // The owner is the top-level window around the parent; without a created parent the dialog has
    // no owner.
    QWidget* owner = parent != nullptr && parent->IsCreated() ? parent->GetWidget()->window() : nullptr;
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, toQColor(d.CustomColors()[static_cast<std::size_t>(i)]));
    QColorDialog dialog(toQColor(d.GetInitialColor()), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QStringLiteral("Color"));
    ArrowOverWait arrow;
    int result = 0;
    {
      const DispatchDuringQtModal dispatch;
      result = dialog.exec();
    }
    if (result == QDialog::Accepted) {
      // This must come before Choose, which saves the array as it stands at that moment.
      for (int i = 0; i < 16; ++i) d.CustomColors()[static_cast<std::size_t>(i)] = toColorRef(QColorDialog::customColor(i));
      d.Choose(toColorRef(dialog.selectedColor()));
    } else {
      d.Cancel();
    }
  }
};

}  // namespace

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : initial_(initial), color_(initial), flags_(flags), parent_(parent) {}

COLORREF* CColorDialog::GetSavedCustomColors() {
  static std::array<COLORREF, 16> saved = [] {
    std::array<COLORREF, 16> a;
    a.fill(RGB(255, 255, 255));
    return a;
  }();
  return saved.data();
}

int CColorDialog::DoModal() {
  // Clearing the flag lets one object run again. color_ is not reset, so a cancelled second run
  // still reports the earlier choice.
  ended_ = false;
  result_ = IDCANCEL;
  std::copy(GetSavedCustomColors(), GetSavedCustomColors() + 16, custom_.begin());
  ColorDialogService* service = current();
  static DefaultColorDialogs fallback;
  (service != nullptr ? service : &fallback)->Run(*this);
  // A service that returned without ending the dialog counts as a cancel.
  if (!ended_) Cancel();
  return result_;
}

void CColorDialog::Choose(COLORREF color) {
  if (ended_) return;
  // Only the three colour bytes are kept: 0x01FF8040 becomes 0x00FF8040.
  color_ = color & 0x00FFFFFFu;
  std::copy(custom_.begin(), custom_.end(), GetSavedCustomColors());
  result_ = IDOK;
  ended_ = true;
}

void CColorDialog::Cancel() {
  if (ended_) return;
  result_ = IDCANCEL;
  ended_ = true;
}

ColorDialogService* SetColorDialogService(ColorDialogService* service) {
  ColorDialogService* previous = current();
  // Only the pointer is kept, so the service must outlive its installation.
  current() = service;
  return previous;
}

void InstallQtColorDialogService() {
  static QtColorDialogs service;
  current() = &service;
}
