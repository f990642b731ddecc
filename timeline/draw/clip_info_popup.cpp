/*
 * Creates the clip information pop-up and its shadow as hidden dialogs from templates registered
 * in code, then colours, shows and hides them. ShowAt takes the focus and the mouse capture, and
 * HidePopups gives the capture back and has the timeline view repainted. While a transition is
 * hovered, each paint also stretches that transition's icon from the transition library into the
 * icon frame. If this fails, the paint posts a message to the pop-up itself, and WindowProc shows
 * the error box once the paint is over.
 */
#include "timeline/draw/clip_info_popup.h"

#include <algorithm>

#include "model/app_state.h"
#include "platform/framework/popup_placement.h"
#include "platform/framework/ctl_color.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/maker/ui/transition_pictures.h"
#include "platform/win/message_box.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"

// The order is that of the dialog from top to bottom, block by block, with the left column before
// the right: the name is at index 0, the three blocks fill 1 to 16, and the title is at 17. The
// icon frame is left out because it holds no text.
const int kClipInfoTextFields[21] = {
    kInfoName,   kInfoLeft1,  kInfoLeft2,  kInfoLeft3,  kInfoRight1,       kInfoRight2,       kInfoRight3,
    kInfoLeft4,  kInfoLeft5,  kInfoRight4, kInfoRight5, kInfoLeft6,        kInfoLeft7,        kInfoLeft8,
    kInfoRight6, kInfoRight7, kInfoRight8, kInfoTitle,  kInfoDescription1, kInfoDescription2, kInfoDescription3,
};

namespace {

// Posted to the pop-up by its paint: the icon could not be loaded.
constexpr UINT kReportIconMessage = 0x0400 + 0x2A1;

void RegisterClipInfoTemplates() {
  // The static initialiser runs once, so both constructors can call this and the templates are
  // still registered a single time.
  static const bool registered = [] {
    const UINT np = kControlNoPrefix;
    DialogTemplate t;
    t.id = kClipInfoTemplate;
    t.x = 150;
    t.y = 150;
    t.cx = 199;
    t.cy = 180;
    t.fontFace = "Arial";
    t.pointSize = 8;
    // Hidden at creation; ShowAt makes the window visible once its place and size are known.
    t.visible = false;
    t.hasCaption = false;
    t.hasSystemMenu = false;
    t.controls = {
        {-1, ControlKind::CenteredText, "CLIP INFORMATION", 1, 2, 197, 8, 0},
        {-1, ControlKind::HorizontalLine, "", 2, 9, 195, 1, 0},
        {kInfoName, ControlKind::Text, "", 2, 15, 193, 8, np},
        {kInfoLeft1, ControlKind::Text, "", 2, 27, 98, 8, np},
        {kInfoLeft2, ControlKind::Text, "", 2, 38, 98, 8, np},
        {kInfoLeft3, ControlKind::Text, "", 2, 49, 98, 8, np},
        {kInfoRight1, ControlKind::Text, "", 102, 27, 95, 8, np},
        {kInfoRight2, ControlKind::Text, "", 102, 38, 95, 8, np},
        {kInfoRight3, ControlKind::Text, "", 102, 49, 95, 8, np},
        {-1, ControlKind::HorizontalLine, "", 2, 56, 195, 1, 0},
        {kInfoLeft4, ControlKind::Text, "", 2, 63, 98, 8, np},
        {kInfoLeft5, ControlKind::Text, "", 2, 74, 98, 8, np},
        {kInfoRight4, ControlKind::Text, "", 102, 63, 95, 8, np},
        {kInfoRight5, ControlKind::Text, "", 102, 74, 95, 8, np},
        {-1, ControlKind::HorizontalLine, "", 2, 83, 195, 1, 0},
        {kInfoLeft6, ControlKind::Text, "", 2, 90, 97, 8, np},
        {kInfoLeft7, ControlKind::Text, "", 2, 101, 97, 8, np},
        {kInfoLeft8, ControlKind::Text, "", 2, 112, 97, 8, np},
        {kInfoRight6, ControlKind::Text, "", 102, 90, 95, 8, np},
        {kInfoRight7, ControlKind::Text, "", 102, 101, 95, 8, np},
        {kInfoRight8, ControlKind::Text, "", 102, 112, 95, 8, np},
        {-1, ControlKind::HorizontalLine, "", 2, 121, 195, 1, 0},
        {kInfoTitle, ControlKind::Text, "", 2, 128, 193, 8, np},
        {kInfoDescription1, ControlKind::Text, "", 2, 141, 193, 8, np},
        {kInfoDescription2, ControlKind::Text, "", 41, 154, 155, 8, np},
        {kInfoDescription3, ControlKind::Text, "", 41, 167, 155, 8, np},
        {kInfoIcon, ControlKind::BlackFrame, "", 10, 155, 22, 24, 0},
    };
    RegisterDialogTemplate(t);
    // The shadow has no controls.
    DialogTemplate s;
    s.id = kClipInfoShadowTemplate;
    s.x = 150;
    s.y = 150;
    s.cx = 174;
    s.cy = 149;
    s.fontFace = "Arial";
    s.pointSize = 8;
    s.visible = false;
    s.hasCaption = false;
    s.hasSystemMenu = false;
    RegisterDialogTemplate(s);
    return true;
  }();
  (void)registered;
}

}  // namespace

// The comma expression registers the templates before the base class is given the template's id,
// whichever of the two windows is made first.
CClipInfoShadow::CClipInfoShadow()
    : CPopupShadowDialog((RegisterClipInfoTemplates(), kClipInfoShadowTemplate), nullptr) {
  Create(kClipInfoShadowTemplate, nullptr);
}

CClipInfoShadow::~CClipInfoShadow() {
  if (IsCreated()) DestroyWindow();
}

CClipInfoPopup::CClipInfoPopup() : CInfoPopupDialog((RegisterClipInfoTemplates(), kClipInfoTemplate), nullptr) {
  // Made before the window, so that OnCtlColor has a brush to return from the first colour request
  // on.
  brush_ = CreateSolidBrush(kClipInfoBackground);
  Create(kClipInfoTemplate, nullptr);
}

CClipInfoPopup::~CClipInfoPopup() {
  if (IsCreated()) DestroyWindow();
  // Deleted after the window, which paints with this brush for as long as it exists.
  if (brush_ != 0) DeleteObject(brush_);
}

HBRUSH CClipInfoPopup::OnCtlColor(CDC* dc, CWnd* window, UINT /*ctlColor*/) {
  if (dc != nullptr) {
    // Only the clip name gets its own text colour; the other controls keep the one already set in
    // the context.
    if (window != nullptr && window != this && window->GetDlgCtrlID() == kInfoName) dc->SetTextColor(kClipInfoNameColor);
    // The same colour as the brush, so that no box shows behind the letters. The brush returned
    // below still belongs to this object.
    dc->SetBkColor(kClipInfoBackground);
  }
  return brush_;
}

void CClipInfoPopup::ShowAt(int x, int y, int width, int height) {
  // Each showing may report a missing icon once.
  iconReported_ = false;
  // With SWP_NOZORDER the null window argument is ignored and the stacking order stays as it is.
  SetWindowPos(nullptr, x, y, width, height, SWP_SHOWWINDOW | SWP_NOZORDER);
  Invalidate(TRUE);
  SetFocus();
  // With the capture, mouse messages reach the pop-up even when the pointer is outside it.
  SetCapture();
}

void CClipInfoPopup::HidePopups() {
  if (IsWindowVisible()) {
    if (shadow != nullptr) shadow->ShowWindow(SW_HIDE);
    ShowWindow(SW_HIDE);
    // The whole view is repainted to clear away what the two windows covered.
    if (CTLEView* view = App().currentTimelineView; view != nullptr && view->IsCreated()) view->Invalidate(TRUE);
  }
  // Done even when the pop-up was already hidden, so a capture cannot be left behind.
  ReleaseCapture();
}

// False means that nothing was drawn: no row or bitmap for the transition, no library, or no such
// bitmap in it.
bool CClipInfoPopup::PaintIcon(CDC* dc) {
  const TransitionIconRow* row = FindTransitionIconRow(App().hoveredTransitionId);
  if (row == nullptr || row->bitmap <= 0) return false;
  const auto bitmapId = static_cast<UINT>(row->bitmap);
  const HINSTANCE library = LoadLibrary(kTransitionLibrary);
  if (!IsModuleHandle(library)) return false;
  // LoadBitmap looks the number up in the current resource module, so the library takes that place
  // for the moment.
  AfxSetResourceHandle(library);
  CBitmap bitmap;
  bool painted = false;
  if (bitmap.LoadBitmap(bitmapId)) {
    RECT target{0, 0, 0, 0};
    if (CWnd* frame = GetDlgItem(kInfoIcon); frame != nullptr) {
      // The frame's rectangle comes in screen coordinates and is converted for drawing. If the
      // frame is missing, the target stays empty and the stretch draws nothing.
      frame->GetWindowRect(&target);
      ScreenToClient(&target);
    }
    CDC memory;
    memory.CreateCompatibleDC(dc);
    memory.SetMapMode(dc->GetMapMode());
    CBitmap* old = memory.SelectObject(&bitmap);
    const SIZE size = bitmap.GetSize();
    dc->StretchBlt(target.left, target.top, target.right - target.left, target.bottom - target.top, &memory, 0, 0,
                   size.cx, size.cy, SRCCOPY);
    memory.SelectObject(old);
    painted = true;
  }
  // Switched back whether or not the bitmap loaded, and before the library is freed, so later
  // resource lookups do not go to an unloaded module.
  AfxSetResourceHandle(AfxGetInstanceHandle());
  FreeLibrary(library);
  return painted;
}

void CClipInfoPopup::OnPaint() {
  // Constructed before the early return below, because it marks the window as painted; without it
  // Windows would keep sending paint messages.
  CPaintDC dc(this);
  if (App().hoveredTransitionId == 0) return;
  // The box is shown after the paint and once per showing: shown from here, its closing would
  // repaint the pop-up and bring it back.
  if (!PaintIcon(&dc) && !iconReported_) {
    iconReported_ = true;
    PostMessage(kReportIconMessage);
  }
}

LRESULT CClipInfoPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kReportIconMessage) {
    AfxMessageBox("Unable to load transition icon");
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

POINT PlaceClipInfoPopup(POINT screenPoint, SIZE popup, const RECT& desktop) {
  return PlacePopupBelowPoint(screenPoint, popup, desktop);
}
