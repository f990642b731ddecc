/*
 * Shows the texts known of a clip in a pop-up with a shadow window beneath it. Each Create
 * function stores its window in the application state, where it stays until DestroyGalleryTips.
 * The caller fills `texts`, then ShowGalleryTip places both windows and takes the mouse; the paint
 * that follows copies the texts into the controls, and Dismiss hides both again. The shadow has to
 * exist first, because the pop-up gets its pointer at creation.
 */
#include "gallery/gallery_tip_wnd.h"

#include <algorithm>

#include "model/app_state.h"
#include "platform/framework/popup_placement.h"
#include "platform/framework/ctl_color.h"
#include "platform/framework/dialog_template.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/string_table.h"

namespace {

// The static local runs the lambda on the first call only, so both templates are registered once
// however many of these windows are constructed.
void RegisterTipTemplates() {
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kGalleryTipTemplate;
    t.cx = 174;
    t.cy = 107;
    t.fontFace = "Arial";
    t.pointSize = 8;
    t.visible = false;
    t.hasCaption = false;
    t.hasSystemMenu = false;
    // Set on the controls filled at run time, where a '&' in a path or title must show as itself
    // and not underline the next letter.
    const UINT np = kControlNoPrefix;
    t.controls = {
        {kTipPath, ControlKind::Text, "", 4, 3, 166, 8, np},
        {kTipRule1, ControlKind::HorizontalLine, "", 4, 13, 166, 1, 0},
        {-1, ControlKind::Text, "Size:", 4, 16, 22, 8, 0},
        {kTipSize, ControlKind::Text, "", 26, 16, 62, 8, np},
        {-1, ControlKind::Text, "Date:", 92, 16, 20, 8, 0},
        {kTipDate, ControlKind::Text, "", 112, 16, 58, 8, np},
        {kTipCheckInLabel, ControlKind::Text, "Check in:", 4, 25, 34, 8, 0},
        {kTipCheckIn, ControlKind::Text, "", 38, 25, 50, 8, np},
        {kTipFileDateLabel, ControlKind::Text, "Last access:", 92, 25, 44, 8, 0},
        {kTipFileDate, ControlKind::Text, "", 136, 25, 34, 8, np},
        {kTipRule2, ControlKind::HorizontalLine, "", 4, 35, 166, 1, 0},
        {kTipTypeName, ControlKind::Text, "", 4, 38, 92, 8, np},
        {kTipSoundLength, ControlKind::Text, "", 100, 38, 70, 8, np},
        {kTipFirstLabel, ControlKind::Text, "", 4, 47, 40, 8, np},
        {kTipFirstLine, ControlKind::Text, "", 44, 47, 126, 8, np},
        {kTipSecondLabel, ControlKind::Text, "", 4, 56, 40, 8, np},
        {kTipSecondLine, ControlKind::Text, "", 44, 56, 126, 8, np},
        {-1, ControlKind::Text, "Title:", 4, 66, 40, 8, 0},
        {kTipTitle, ControlKind::Text, "", 44, 66, 126, 8, np},
        {-1, ControlKind::Text, "Description:", 4, 76, 40, 8, 0},
        {kTipDescription, ControlKind::Text, "", 44, 76, 126, 26, np},
    };
    RegisterDialogTemplate(t);
    // The shadow has no controls, and its size here is provisional: ShowGalleryTip gives it the
    // pop-up's pixel size.
    DialogTemplate s;
    s.id = kGalleryTipShadowTemplate;
    s.cx = 174;
    s.cy = 107;
    s.fontFace = "Arial";
    s.visible = false;
    s.hasCaption = false;
    s.hasSystemMenu = false;
    RegisterDialogTemplate(s);
    return true;
  }();
  (void)registered;
}

}  // namespace

// The comma expression registers the templates before the base class receives the number.
CGalleryTipShadowWnd::CGalleryTipShadowWnd()
    : CPopupShadowDialog((RegisterTipTemplates(), kGalleryTipShadowTemplate), nullptr) {}

CGalleryTipWnd::CGalleryTipWnd() : CInfoPopupDialog((RegisterTipTemplates(), kGalleryTipTemplate), nullptr) {}

CGalleryTipWnd::~CGalleryTipWnd() {
  if (background_ != 0) DeleteObject(background_);
}

BOOL CGalleryTipWnd::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowPos(nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return TRUE;
}

void CGalleryTipWnd::OnPaint() {
  // The type is recognised by its displayed name, so `typeName` must match this string exactly or
  // the two labels stay visible.
  const bool galleryFile = texts.typeName == LoadStringText(61433);
  for (int id : {kTipCheckInLabel, kTipFileDateLabel})
    if (CWnd* label = GetDlgItem(id)) label->ShowWindow(galleryFile ? SW_HIDE : SW_SHOW);
  const std::pair<int, const std::string*> fields[] = {
      {kTipPath, &texts.path},           {kTipSize, &texts.size},
      {kTipDate, &texts.date},           {kTipCheckIn, &texts.checkInDate},
      {kTipFileDate, &texts.fileDate},   {kTipTypeName, &texts.typeName},
      {kTipSoundLength, &texts.soundLength}, {kTipFirstLine, &texts.firstLine},
      {kTipSecondLine, &texts.secondLine},   {kTipFirstLabel, &texts.firstLabel},
      {kTipSecondLabel, &texts.secondLabel}, {kTipTitle, &texts.title},
      {kTipDescription, &texts.description},
  };
  // Writing only the texts that differ spares unchanged controls a new paint each time.
  for (const auto& [id, text] : fields)
    if (GetDlgItemText(id) != *text) SetDlgItemText(id, *text);
}

HBRUSH CGalleryTipWnd::OnCtlColor(CDC* dc, CWnd* window, UINT /*ctlColor*/) {
  if (window != nullptr && window->GetDlgCtrlID() == kTipPath)
    dc->SetTextColor(notAccessible != 0 ? RGB(192, 192, 192) : RGB(0, 0, 255));
  dc->SetBkColor(kTipBackground);
  // Made at the first colour request and kept, since the returned brush must outlive this call;
  // the destructor deletes it.
  if (background_ == 0) background_ = CreateSolidBrush(kTipBackground);
  return background_;
}

void CGalleryTipWnd::Dismiss() {
  if (IsWindowVisible()) {
    if (shadow != nullptr) shadow->ShowWindow(SW_HIDE);
    ShowWindow(SW_HIDE);
  }
  // Runs even when the pop-up is already hidden, so the capture does not stay behind.
  ReleaseCapture();
}


POINT PlaceGalleryPopup(POINT p, SIZE popup, const RECT& desktop) {
  return PlacePopupBelowPoint(p, popup, desktop);
}

void ShowGalleryTip(CGalleryTipWnd* tip, CWnd* shadow, POINT screenPoint) {
  RECT own;
  tip->GetWindowRect(&own);
  const SIZE size{own.right - own.left, own.bottom - own.top};
  RECT desktop;
  CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
  const POINT at = PlaceGalleryPopup(screenPoint, size, desktop);
  // For a 300 x 180 pop-up at (200, 150) the shadow covers x 206 to 506 and y 156 to 336, leaving
  // a 6-pixel edge in view. Neither window is activated, so the focus stays where it was.
  shadow->SetWindowPos(nullptr, at.x + 6, at.y + 6, size.cx, size.cy, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  tip->SetWindowPos(nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  tip->Invalidate(TRUE);
  tip->SetCapture();
}

CWnd* CreateGalleryTipShadow() {
  auto* shadow = new CGalleryTipShadowWnd;
  if (!shadow->Create(kGalleryTipShadowTemplate, nullptr)) {
    delete shadow;
    return nullptr;
  }
  App().galleryPopupShadow = shadow;
  return shadow;
}

CWnd* CreateGalleryTip(CWnd* shadow) {
  auto* tip = new CGalleryTipWnd;
  tip->shadow = dynamic_cast<CGalleryTipShadowWnd*>(shadow);
  if (!tip->Create(kGalleryTipTemplate, nullptr)) {
    delete tip;
    return nullptr;
  }
  App().galleryPopup = tip;
  return tip;
}

void DestroyGalleryTips() {
  AppState& app = App();
  // The pop-up goes first, because it holds a plain pointer to the shadow. Each pointer is cleared
  // afterwards, so a second call finds nothing to do.
  for (CWnd** w : {&app.galleryPopup, &app.galleryPopupShadow}) {
    if (*w == nullptr) continue;
    (*w)->DestroyWindow();
    delete *w;
    *w = nullptr;
  }
}
