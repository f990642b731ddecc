// The timeline view's life and its window handlers: construction with its cursors and bitmaps,
// creation with the scale buttons and the view timer, the document's hints, focus and cursor,
// closing, and the release that commits the drag under way.
#include "timeline/draw/tle_view.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "model/app_state.h"
#include "model/gallery_drag.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/framework/application.h"
#include "platform/framework/cursors.h"
#include "platform/framework/mdi.h"
#include "platform/win/message_box.h"
#include "timeline/draw/clip_info_popup.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/output_commands.h"
#include "timeline/ui/settings_commands.h"
#include "timeline/ui/storyboard_commands.h"
#include "timeline/ui/time_commands.h"
#include "timeline/ui/track_commands.h"
#include "timeline/ui/edit_commands.h"
#include "timeline/ui/tool_commands.h"
#include "timeline/ui/transition_commands.h"
#include "timeline/ui/view_commands.h"

namespace {

// The scale buttons are child windows with these ids, so their clicks reach the view as commands
// carrying the same numbers.
constexpr UINT kZoomInId = 2010;
constexpr UINT kZoomOutId = 2020;

// The order must match the bitmap slots, because the constructor loads entry i into bitmaps[i].
constexpr UINT kSingleBitmapIds[kBmpSingleCount] = {163, 159, 160, 139, 140, 164, 165, 158, 166, 167, 314};
constexpr UINT kHeaderBitmapIds[kHeaderSetCount][4] = {
    {217, 220, 223, 226}, {218, 221, 224, 227}, {215, 219, 222, 225}};

}  // namespace

// Whether the window is an object of the named class (the run-time class name of the frames
// that this folder cannot include).
bool IsWindowOfClass(const CWnd* window, const char* className) {
  // A null window simply does not match, so callers can pass the result of a failed lookup.
  if (window == nullptr) return false;
  int status = 0;
  // With a null buffer the demangler allocates the name with malloc, so it has to be released with
  // free and not delete. Since typeid looks at the object behind the pointer, the name is that of
  // its actual class.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(*window).name(), nullptr, nullptr, &status), &std::free);
  // The match is exact: a class derived from the named one is refused, and so is a name that could
  // not be demangled.
  return status == 0 && name != nullptr && std::string(name.get()) == className;
}

CObject* CTLEView::CreateObject() { return new CTLEView; }

// The hook looks the view up each time it runs instead of capturing one, so it follows
// currentTimelineView as views come and go.
void InstallTimelineGalleryDragHooks() {
  GalleryDragHooksRef().endTimelineClipDrag = [] {
    CTLEView* view = App().currentTimelineView;
    if (view == nullptr) return;
    // The flag drops before the window check, so the move ends even for a view object that has no
    // window; only the repaint needs one.
    view->drags.ClipMoveDrag = 0;
    if (!view->IsCreated()) return;
    RECT r;
    GetTimelineRect(view, &r);
    view->InvalidateRect(&r, TRUE);
    view->UpdateWindow();
  };
}

const CRuntimeClass* CTLEView::RuntimeClass() {
  // The class record is built once, on the first call, and the same address is returned from then
  // on.
  static const CRuntimeClass rc{kRuntimeClassName, [] { return CreateObject(); }};
  return &rc;
}

CTLEView::CTLEView() {
  // The newest view becomes the current one as soon as it is constructed, before it has a window.
  // Users of this pointer therefore have to check IsCreated before they draw.
  App().currentTimelineView = this;
  for (int i = 0; i < 16; ++i) cursors[i] = LoadCursor(kCursorIds[i]);
  lockIcon = LoadIcon(323);
  for (int i = 0; i < kBmpSingleCount; ++i) bitmaps[i].LoadBitmap(kSingleBitmapIds[i]);
  for (int set = 0; set < kHeaderSetCount; ++set) {
    for (int size = 0; size < 4; ++size) headerBitmaps[set][size].LoadBitmap(kHeaderBitmapIds[set][size]);
  }
  drags.ClipMoveDrag = 0;
  clipInfoShadow = std::make_unique<CClipInfoShadow>();
  clipInfoPopup = std::make_unique<CClipInfoPopup>();
  // The popup keeps a plain pointer to the shadow while the view owns both, so the shadow has to
  // outlive the popup. The destructor resets them in that order.
  clipInfoPopup->shadow = clipInfoShadow.get();
  MapCommand(ID_FILE_CLOSE, &CTLEView::OnFileClose);
  MapOutputCommands(this);
  MapSettingsCommands(this);
  MapViewCommands(this);
  MapTimeCommands(this);
  MapTrackCommands(this);
  MapEditCommands(this);
  MapToolCommands(this);
  MapTransitionCommands(this);
  MapStoryboardCommands(this);
}

// The other pane is looked up first and takes over as current view only if this one still held
// that place. Resetting the popup before the shadow keeps the popup's pointer valid to its end.
CTLEView::~CTLEView() {
  CTLEView* other = OtherView(this);
  if (App().currentTimelineView == this) App().currentTimelineView = other;
  ForgetPendingReports(this);
  clipInfoPopup.reset();
  clipInfoShadow.reset();
  if (zoomInButton.IsCreated()) zoomInButton.DestroyWindow();
  if (zoomOutButton.IsCreated()) zoomOutButton.DestroyWindow();
}

BOOL CTLEView::PreCreateWindow(CREATESTRUCT& cs) {
  // Each pane scrolls its track rows itself; the time axis scrolls with its own bar too.
  cs.style |= WS_HSCROLL | WS_VSCROLL;
  return CView::PreCreateWindow(cs);
}

// Resets the per-view state and then takes scroll position, ranges and scale from the document, so
// a second pane opens at the same horizontal place as the first. Vertical scrolling starts at the
// top. Returning -1 makes Windows give up the creation.
int CTLEView::OnCreate(CREATESTRUCT* cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  CTestDoc* doc = GetDocument();
  firstVisibleTrack = 1;
  tools = TimelineTools{};
  drags = TimelineDrags{};
  drag = TimelineDragData{};
  canUndo = canRedo = 0;
  AutoScrollDirection = 0;
  AutoScrollTicks = 0;
  filmStripBuilding = 0;
  zoomAnchorX = 0;
  moving = 0;
  TimeTip = RECT{0, 0, 0, 0};
  keyStepMode = 0;
  hoverClip = nullptr;
  hoverPoint = nullptr;
  if (doc != nullptr) {
    // Two horizontal values are carried over: hDrawOffset is what gets added to a client x before
    // it is turned into a time, while hScrollPos and hPrevScrollPos start equal, so no scroll step
    // is pending.
    hDrawOffset = doc->scrollOffset;
    hScrollPos = hPrevScrollPos = doc->scrollExtent;
    SetScrollRange(SB_HORZ, 0, doc->scrollRange, TRUE);
    SetScrollPos(SB_HORZ, doc->scrollPos, TRUE);
  }
  vScrollPos = vPixelOffset = 0;
  if (doc != nullptr) SetScrollRange(SB_VERT, 0, GetTracksHeight(this), TRUE);
  SetScrollPos(SB_VERT, 0, TRUE);
  popupSize[0] = popupSize[1] = 0;

  struct ButtonSpec {
    CBitmapButton* button;
    UINT id;
    RECT rect;
    const char* up;
    const char* down;
    const char* disabled;
    int disabledAtScale;
  };
  // Each button is greyed at its own end of the scale list: zoom in at index 0, zoom out at
  // kTimeScaleCount - 1.
  const ButtonSpec buttons[2] = {
      {&zoomInButton, kZoomInId, RECT{7, 23, 20, 34}, "leftscale1", "leftscale2", "leftscale3", 0},
      {&zoomOutButton, kZoomOutId, RECT{56, 23, 69, 34}, "rightscale1", "rightscale2", "rightscale3", kTimeScaleCount - 1},
  };
  for (const ButtonSpec& b : buttons) {
    // A button that cannot be created is skipped and the view still opens; the commands do not
    // depend on it here.
    if (!b.button->Create("", WS_CHILD | BS_OWNERDRAW, b.rect, this, b.id)) continue;
    if (b.button->LoadBitmaps(b.up, b.down, nullptr, b.disabled)) {
      b.button->ShowWindow(SW_SHOW);
      if (doc != nullptr && doc->timeScale == b.disabledAtScale) b.button->EnableWindow(FALSE);
    } else {
      b.button->ShowWindow(SW_HIDE);  // stays hidden when the view shows
    }
  }

  if (doc != nullptr) {
    // The id comes from a counter in the document, so two panes of one document get different
    // timers, for example 1 and 2 from a counter at 0. OnDestroy takes an id of 0 to mean that no
    // timer was started.
    timerId = ++doc->timerCounter;
    SetTimer(timerId, 100);
  }
  SetFocus();
  drag.SplitMiddleX = -1;
  drag.NudgeTarget = 0;
  return 0;
}

// The document is fetched before the base handler runs. The open flag and the document's paint
// reports go only with the last view; while another pane remains, it just becomes the current one.
void CTLEView::OnDestroy() {
  CTestDoc* doc = GetDocument();
  CView::OnDestroy();
  CTLEView* other = OtherViewOf(doc, this);
  App().currentTimelineView = other;
  if (other == nullptr) {
    App().timelineOpen = 0;
    ForgetPaintReports(doc);
  }
  if (timerId != 0) KillTimer(timerId);
}

void CTLEView::OnClose() {
  // The open flag stays until a window is really destroyed: the close may still be cancelled at
  // the save question.
  CView::OnClose();
}

// Closes the whole document window rather than this view: it searches the MDI children for the
// CTestFrame whose active document is this one and sends it WM_CLOSE, so closing takes the same
// way as the frame's own close button. The message box appears when no such frame is found.
void CTLEView::OnFileClose() {
  CTestDoc* doc = GetDocument();
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  CMDIClientWnd* client = main != nullptr ? main->GetMDIClient() : nullptr;
  if (client != nullptr && main->MDIGetActive() != nullptr) {
    for (CWnd* child : client->Children()) {
      auto* frame = dynamic_cast<CFrameWnd*>(child);
      if (frame == nullptr || !IsWindowOfClass(frame, "CTestFrame")) continue;
      if (frame->GetActiveDocument() != doc) continue;
      frame->SendMessage(WM_CLOSE, 0, 0);
      // The close may have destroyed this view and changed the list being walked, so nothing may
      // be touched after it.
      return;
    }
  }
  AfxMessageBox("wrong in OnFileClose");
}

// Gallery frames get their non-client area repainted when the timeline takes the focus. With no
// active MDI child there is nothing to repaint.
void CTLEView::OnSetFocus(CWnd* oldWindow) {
  CView::OnSetFocus(oldWindow);
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (main == nullptr || main->MDIGetActive() == nullptr || main->GetMDIClient() == nullptr) return;
  for (CWnd* child : main->GetMDIClient()->Children()) {
    if (IsWindowOfClass(child, "CGalFrame")) child->SendMessage(WM_NCPAINT, 0, 0);
  }
}

void CTLEView::OnKillFocus(CWnd* newWindow) {
  CView::OnKillFocus(newWindow);
  EndTransientFeedback(this);
  tools.ClipIndexTool = 0;
  tools.RazorTool = 0;
  // Dropping the mark drag here means that the later button release finds no IndexMarkDrag and
  // commits nothing.
  if (drags.IndexMarkDrag != 0 && GetDocument() != nullptr && GetDocument()->currentMark != nullptr) {
    drags.IndexMarkDrag = 0;
    GetDocument()->currentMark = nullptr;
  }
  // Whatever armed it, the confinement never outlives the focus.
  ClipCursor(nullptr);
}

// Returning TRUE tells Windows that the cursor is settled. During a clip move the cursor is left
// as the drag set it; the zoom cursor shows everywhere on the view, the lock cursor only over a
// track header, and anything else goes to the base class.
BOOL CTLEView::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (window == this && drags.ClipMoveDrag != 0) return TRUE;
  if (tools.ZoomTool != 0) {
    SetCursor(Cursor(316));
    return TRUE;
  }
  if (tools.LockTrackTool != 0) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(&p);
    if (TrackHeaderAt(this, p) != nullptr) {
      SetCursor(Cursor(324));
      return TRUE;
    }
  }
  return CView::OnSetCursor(window, hitTest, message);
}

// Three kinds of hint are told apart: a rectangle object repaints a vertical strip, zero repaints
// everything, and another number is a new track count.
void CTLEView::OnUpdate(CView* /*sender*/, LPARAM hint, CObject* hintObject) {
  CTestDoc* doc = GetDocument();
  if (!IsCreated() || doc == nullptr) return;
  RECT r;
  GetTimelineRect(this, &r);
  if (auto* rectHint = dynamic_cast<RectHint*>(hintObject); rectHint != nullptr && rectHint->GetSize() >= 4) {
    // The cast to a signed 16-bit value keeps an edge left of the window negative: a stored 0xFFFB
    // reads as -5. Only left and right are taken from the hint; top and bottom stay those of the
    // timeline.
    r.left = static_cast<std::int16_t>(rectHint->GetAt(0));
    r.right = static_cast<std::int16_t>(rectHint->GetAt(2));
    InvalidateRect(&r, TRUE);
  } else if (hint == 0) {
    Invalidate(TRUE);
  } else {
    // The hint itself is the count, so the view writes it into the document before the vertical
    // range is set from the tracks' height.
    doc->trackCount = static_cast<WORD>(hint);
    SetScrollRange(SB_VERT, 0, GetTracksHeight(this), TRUE);
    r.left = doc->margin;
    r.top = doc->margin + doc->rulerHeight + 3 * doc->barHeight - 1;
    InvalidateRect(&r, TRUE);
  }
}

LRESULT CTLEView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PALETTECHANGED: return OnPaletteChanged(wParam, lParam);
    case WM_QUERYNEWPALETTE: return OnQueryNewPalette(wParam, lParam);
    case kShowPaintReportsMessage: ShowReportsAfterPaint(this); return 0;
    default: return CView::WindowProc(message, wParam, lParam);
  }
}

