/*
 * Turns mouse movement over the toolbar into a button index, then a command id, a status text and
 * a tip. A poll timer runs while a tip may be showing and undoes all this once the cursor is off
 * the buttons. The two handlers share current_, the button last announced, and timer_, which is 0
 * while no timer runs. The hooks at the end give the timeline drawing code the same tip window,
 * looked up anew on each call.
 */
#include "app/my_toolbar.h"

#include <cstring>

#include <QApplication>
#include <QWidget>

#include "app/main_frame.h"
#include "platform/framework/application.h"
#include "platform/framework/cursors.h"
#include "timeline/draw/view_hooks.h"

namespace {

struct ButtonTip {
  UINT id;
  const char* text;
};

constexpr ButtonTip kButtonTips[] = {
    {120, "Razor"},           {121, "Change Speed"},       {32923, "Zoom In"},
    {32924, "Zoom Out"},      {32925, "Gap Tool"},         {32927, "Intermediate Movie"},
    {32928, "Apply Filters"}, {32952, "Single Frame"},     {32953, "Preview"},
    {33021, "Preview"},       {32984, "Player"},           {32996, "Help"},
    {33028, "Make Movie"},    {33038, "Collect"},          {33067, "New Timeline"},
    {33068, "Open Timeline"}, {33069, "Open Gallery"},     {33071, "New Gallery"},
    {33087, "Create Clip Index"}, {33089, "Zoom In/Out"},  {33091, "Lock/Unlock Track"},
    {33092, "Split/Rejoin A/V"},  {57603, "Save"},         {57607, "Print Gallery"},
    {57634, "Copy"},          {57635, "Cut"},              {57637, "Paste"},
};

// Whether the active window is the frame or lies inside it.
bool FrameIsActive(const CWnd* frame) {
  const QWidget* active = QApplication::activeWindow();
  if (active == nullptr || frame == nullptr) return false;
  // Climbs the parent chain, so an active dialog whose parents lead to the frame counts as well.
  for (const CWnd* w = WindowFromWidget(active); w != nullptr; w = w->GetParent())
    if (w == frame) return true;
  return false;
}

}  // namespace

void GetButtonTipText(UINT id, char* buffer) {
  // The zero fill is also the terminator: at most kTipTextSize - 1 bytes are copied over it, so
  // the last byte stays zero.
  std::memset(buffer, 0, kTipTextSize);
  for (const ButtonTip& tip : kButtonTips) {
    if (tip.id != id) continue;
    std::strncpy(buffer, tip.text, kTipTextSize - 1);
    return;
  }
}

CMyToolBar::~CMyToolBar() {
  // The timer belongs to the window, so it is killed only while that window still exists.
  if (timer_ != 0 && IsCreated()) KillTimer(timer_);
  timer_ = 0;
  tip_.reset();
}

BOOL CMyToolBar::Create(CWnd* parent, DWORD style, UINT id) {
  const BOOL made = CToolBar::Create(parent, style, id);
  if (made) {
    auto tip = std::make_unique<CTipWnd>();
    // A failed tip window leaves tip_ null and the toolbar still counts as made, so users of tip_
    // must test it.
    if (tip->Create()) tip_ = std::move(tip);
  }
  return made;
}

bool CMyToolBar::TipsOn() const {
  auto* frame = dynamic_cast<CMainFrame*>(GetOwnerFrame());
  return frame != nullptr && frame->ToolTipSwitch() != 0;
}

void CMyToolBar::OnMouseMove(UINT flags, POINT point) {
  CToolBar::OnMouseMove(flags, point);
  CWnd* frame = GetOwnerFrame();
  if (!FrameIsActive(frame) || IsButtonHeld()) return;
  const int index = HitTest(point);
  if (index < 0) return;
  const UINT id = GetItemID(index);
  // Sent on each move over a button, whereas the pane text and the tip below change only with the
  // button.
  frame->SendMessage(WM_SETMESSAGESTRING, id);
  if (index == current_) return;
  current_ = index;
  RECT button, bar;
  GetItemRect(index, &button);
  GetWindowRect(&bar);
  // Screen position: a bar at x 100 with a button at 40 puts the tip at x 140, on the bar's lower
  // edge.
  POINT tipPoint{bar.left + button.left, bar.bottom};
  char text[kTipTextSize];
  GetButtonTipText(id, text);
  if (auto* main = dynamic_cast<CMainFrame*>(frame); main != nullptr && main->StatusBar().GetSafeHwnd() != nullptr) {
    main->StatusBar().SetPaneText(0, text);
    main->StatusBar().UpdateWindow();
  }
  if (!TipsOn()) return;
  // One timer serves the whole hover; moving on to the next button keeps it running.
  if (timer_ == 0) timer_ = SetTimer(kToolTipTimerId, kToolTipTimerPeriod);
  if (timer_ != 0 && tip_ != nullptr) {
    tip_->mode = 0;
    tip_->ShowTip(&tipPoint, text);
  }
}

void CMyToolBar::OnTimer(UINT id) {
  if (id != timer_) {
    CToolBar::OnTimer(id);
    return;
  }
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  // The cursor is polled because a mouse that leaves the window sends it no further moves.
  if (HitTest(cursor) >= 0) return;
  if (CWnd* frame = GetOwnerFrame()) frame->SendMessage(WM_SETMESSAGESTRING, kIdlePromptId);
  if (TipsOn() && tip_ != nullptr && tip_->IsWindowVisible()) tip_->ShowWindow(SW_HIDE);
  // With -1 the same button counts as new on the next hover.
  current_ = -1;
  KillTimer(timer_);
  timer_ = 0;
}

namespace {

// Null when a link from the application to the created tip window is missing, which makes the
// hooks do nothing or return an empty value.
CTipWnd* MainTipWindow() {
  CWinApp* app = AfxGetApp();
  auto* frame = app != nullptr ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
  CTipWnd* tip = frame != nullptr ? frame->ToolBar().TipWindow() : nullptr;
  return tip != nullptr && tip->IsCreated() ? tip : nullptr;
}

}  // namespace

void InstallTipWindowHooks() {
  TimelineDrawHooks& hooks = DrawHooks();
  hooks.tipWindowVisible = [] {
    CTipWnd* tip = MainTipWindow();
    return tip != nullptr && tip->IsWindowVisible() != FALSE;
  };
  hooks.tipWindowScreenRect = [] {
    RECT r{0, 0, 0, 0};
    if (CTipWnd* tip = MainTipWindow()) tip->GetWindowRect(&r);
    return r;
  };
  hooks.hideTipWindow = [] {
    if (CTipWnd* tip = MainTipWindow()) tip->ShowWindow(SW_HIDE);
  };
  // ShowTip gets the address of the hook's own copy, so a position it adjusts reaches the caller
  // only through the return value.
  hooks.showTipWindow = [](POINT point, const char* text, WORD mode) {
    if (CTipWnd* tip = MainTipWindow()) {
      tip->mode = mode;
      tip->ShowTip(&point, text);
    }
    return point;
  };
  hooks.invalidateTipWindow = [] {
    if (CTipWnd* tip = MainTipWindow()) tip->Invalidate();
  };
  hooks.updateTipWindow = [] {
    if (CTipWnd* tip = MainTipWindow()) tip->UpdateWindow();
  };
  hooks.tipWindowFont = []() -> HFONT {
    CTipWnd* tip = MainTipWindow();
    return tip != nullptr ? tip->TextFont() : HFONT{0};
  };
}
