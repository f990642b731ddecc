/*
 * Shows the progress of a long operation in a small window and reports whether ESC was pressed.
 * The constructor registers the template and creates the window, OnInitDialog centres it and draws
 * 0 %, and a SetProgress call then paints the bar directly through the window's device context and
 * polls for the key. InstallTimelineProgressWindow puts the same steps behind function hooks that
 * know the window only as an untyped pointer, which must come from create and end with destroy.
 */
#include "output/progress_dialog.h"

#include <cstdio>

#include "model/tle_load_state.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/string_table.h"

// The function-local static runs the registration once, however often the function is called.
void RegisterProgressDialogTemplate() {
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kProgressDialogTemplate;
    t.cx = 185;
    t.cy = 62;
    t.fontFace = "MS Sans Serif";
    t.pointSize = 8;
    t.hasCaption = true;
    t.hasSystemMenu = false;
    t.controls = {
        {kProgressBarControl, ControlKind::BlackFrame, "", 10, 10, 164, 10, 0},
        {kProgressMessageControl, ControlKind::CenteredText, "", 9, 31, 165, 8, 0},
        {kProgressCancelControl, ControlKind::CenteredText, "Press Esc to Cancel", 9, 47, 165, 8, 0},
    };
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

// The comma expression registers the template before the base class receives its number.
CProgressDlg::CProgressDlg(CWnd* parent) : CDialog((RegisterProgressDialogTemplate(), kProgressDialogTemplate), parent) {
  Create(kProgressDialogTemplate, parent);
}

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  RECT desktop;
  GetDesktopWindow()->GetWindowRect(&desktop);
  RECT me;
  GetWindowRect(&me);
  const int w = me.right - me.left;
  const int h = me.bottom - me.top;
  // A 300-pixel window on a desktop 1920 wide starts at 960 - 150 = 810.
  const int x = desktop.left + (desktop.right - desktop.left) / 2 - w / 2;
  const int y = desktop.top + (desktop.bottom - desktop.top) / 2 - h / 2;
  SetWindowPos(nullptr, x, y, w, h, SWP_SHOWWINDOW | SWP_NOZORDER);
  SetDlgItemText(kProgressCancelControl, LoadStringText(kPressEscToCancelString));
  SetProgress(0);
  return TRUE;
}

void CProgressDlg::SetCaption(std::string caption) { SetWindowText(caption); }

int CProgressDlg::SetProgress(SHORT percent) {
  CDC* dc = GetDC();
  CWnd* bar = GetDlgItem(kProgressBarControl);
  if (dc != nullptr && bar != nullptr) {
    RECT r;
    bar->GetWindowRect(&r);
    ScreenToClient(&r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    const auto bars = [dc](int stock, int x, int y, int cx, int cy) {
      dc->SelectStockObject(stock);
      dc->PatBlt(x, y, cx, cy, PATCOPY);
    };
    CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
    // Outer frame, raised, 5 pixels outside the bar.
    bars(WHITE_BRUSH, r.left - 5, r.top - 5, w + 10, 1);
    bars(WHITE_BRUSH, r.left - 5, r.top - 5, 1, h + 10);
    bars(DKGRAY_BRUSH, r.left - 5, r.bottom + 5, w + 10, 1);
    // The negative height draws upwards from the bottom corner.
    bars(DKGRAY_BRUSH, r.right + 5, r.bottom + 5, 1, -(h + 10));
    // Inner frame, sunken, 1 pixel outside it.
    bars(DKGRAY_BRUSH, r.left - 1, r.top - 1, w + 2, 1);
    bars(DKGRAY_BRUSH, r.left - 1, r.top - 1, 1, h + 2);
    bars(WHITE_BRUSH, r.left - 1, r.bottom + 1, w + 2, 1);
    bars(WHITE_BRUSH, r.right + 1, r.bottom + 1, 1, -(h + 2));

    RECT filled = r;
    // Whole pixels, rounded down: a bar 201 wide at 50 percent fills 100.
    filled.right = static_cast<SHORT>(r.left + static_cast<SHORT>(w * percent) / 100);
    RECT rest = r;
    rest.left = filled.right;
    CBrush red(RGB(255, 0, 0));
    dc->SelectObject(&red);
    dc->Rectangle(&filled);

    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
    const int x = (r.left + r.right) / 2 - 10;
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkColor(RGB(255, 0, 0));
    // The text is drawn twice at one position, white on red clipped to the filled part and black
    // on white clipped to the rest, so a digit on the boundary changes colour where the bar ends.
    dc->ExtTextOut(x, r.top, ETO_OPAQUE | ETO_CLIPPED, &filled, text, static_cast<UINT>(n));
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(RGB(255, 255, 255));
    dc->ExtTextOut(x, r.top, ETO_OPAQUE | ETO_CLIPPED, &rest, text, static_cast<UINT>(n));
    // Puts the first brush back before red goes out of scope, so the context does not hold a
    // deleted brush.
    dc->SelectObject(oldBrush);
  }
  if (dc != nullptr) ReleaseDC(dc);
  // The key is polled even when nothing could be drawn, so ESC works without a bar.
  return TakeKeyDownForEscape() ? kProgressEscape : kProgressGoOn;
}

void InstallTimelineProgressWindow() {
  TimelineProgressHooks& hooks = ProgressHooks();
  hooks.create = [](const std::string& caption) -> void* {
    auto* dlg = new CProgressDlg(nullptr);
    if (!dlg->IsCreated()) {
      delete dlg;
      return nullptr;
    }
    dlg->SetCaption(caption);
    return dlg;
  };
  hooks.setItemText = [](void* window, int item, const std::string& text) {
    static_cast<CProgressDlg*>(window)->SetDlgItemText(item, text);
  };
  hooks.hideItem = [](void* window, int item) {
    if (CWnd* control = static_cast<CProgressDlg*>(window)->GetDlgItem(item)) control->ShowWindow(SW_HIDE);
  };
  hooks.setPercent = [](void* window, int percent) {
    return static_cast<CProgressDlg*>(window)->SetProgress(static_cast<SHORT>(percent));
  };
  hooks.destroy = [](void* window) {
    auto* dlg = static_cast<CProgressDlg*>(window);
    // The window goes first, while its object still exists.
    dlg->DestroyWindow();
    delete dlg;
  };
}
