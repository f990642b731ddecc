/*
 * Builds the templates of two modal information boxes in code and registers each when its box is
 * first constructed. Both start from one helper that lays out the upgrade group and the OK button;
 * the About box then puts its product and version texts in front. The constructors hand CDialog
 * the result of a registering function, so the template is in place before the base class gets its
 * id.
 */
#include "app/about_dlg.h"

#include "platform/framework/application.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/resources.h"

namespace {

constexpr UINT kProgramIcon = 2;

// The height follows from the group's top: the group is 34 units high, OK starts at 42 and ends at
// 56, and 6 units stay free below. For the About box (217 wide, top 48) OK is at 83, 90 and the
// box is 110 high.
DialogTemplate UpgradeGroup(UINT id, std::string caption, short cx, short groupTop) {
  DialogTemplate t;
  t.id = id;
  t.caption = std::move(caption);
  t.cx = cx;
  t.cy = static_cast<short>(groupTop + 62);
  t.controls = {
      {-1, ControlKind::GroupBox, "Upgrade Information", 7, groupTop, static_cast<short>(cx - 14), 34, 0},
      {kAboutUpgradeTextId, ControlKind::Text, kUpgradeInformation, 14, static_cast<short>(groupTop + 13),
       static_cast<short>(cx - 28), 16, 0},
      {IDOK, ControlKind::DefPushButton, "OK", static_cast<short>((cx - 50) / 2), static_cast<short>(groupTop + 42), 50,
       14, kControlGroup},
  };
  return t;
}

UINT RegisterAboutTemplate() {
  // The initializer of a local static runs once, so later boxes just get the id back.
  static const bool registered = [] {
    DialogTemplate t = UpgradeGroup(kAboutDialogTemplate, "About Clipwright Orlo", 217, 48);
    t.controls.insert(t.controls.begin(),
                      {{kAboutProductId, ControlKind::Text, "Clipwright Orlo Standard Edition", 40, 10, 170, 8, 0},
                       {-1, ControlKind::Text, "Version", 40, 24, 30, 8, 0},
                       {kAboutVersionId, ControlKind::Text, "2.00", 72, 24, 40, 8, 0}});
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
  return kAboutDialogTemplate;
}

UINT RegisterUpgradeTemplate() {
  static const bool registered = [] {
    RegisterDialogTemplate(UpgradeGroup(kUpgradeDialogTemplate, "Update Information", 200, 7));
    return true;
  }();
  (void)registered;
  return kUpgradeDialogTemplate;
}

}  // namespace

CAboutBoxDlg::CAboutBoxDlg(CWnd* parent) : CDialog(RegisterAboutTemplate(), parent) {}

void CAboutBoxDlg::OnPaint() {
  CPaintDC dc(this);
  // The place is given in dialog units, so the icon keeps its position beside the texts, which
  // start at 40, whatever the font's size in pixels.
  const RECT r = DialogUnitsToPixels(BaseUnitsOf("MS Sans Serif", 8), 11, 10, 20, 20);
  if (HICON icon = ::LoadIcon(kProgramIcon); icon != nullptr) dc.DrawIcon(r.left, r.top, icon);
}

CUpgradeInfoDlg::CUpgradeInfoDlg(CWnd* parent) : CDialog(RegisterUpgradeTemplate(), parent) {}

BOOL CUpgradeInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow(AfxGetMainWnd());
  return TRUE;
}
