// The timeline view. One class in two libraries: the drawing folder (painting, geometry,
// selection entries, hints) defines what painting and the edit operations need, the interaction
// folder (timeline/ui) defines construction, destruction and the window's handlers, so the
// vtable lives there. Painting reads the state below; it keeps none of its own between calls.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/framework/frame.h"
#include "platform/framework/special_controls.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/maker/media_headers.h"

class CClipInfoPopup;
class CClipInfoShadow;
class CTestDoc;
struct SelectedClip;
struct TimelineEvent;
struct VolumePoint;

// Bitmap resources the view keeps, by slot.
enum TimelineBitmap : int {
  kBmpSnapshotMark,     // 163
  kBmpRangeStart,       // 159
  kBmpRangeEnd,         // 160
  kBmpPlayIn,           // 139
  kBmpPlayOut,          // 140
  kBmpScaleThumb,       // 164
  kBmp165,
  kBmp158,
  kBmp166,
  kBmpSelectionPattern,  // 167
  kBmp314,
  kBmpSingleCount,
};
// The header backgrounds: one set per track kind, one bitmap per track-height index.
enum TimelineHeaderSet : int { kHeaderVideo, kHeaderTransition, kHeaderAudio, kHeaderSetCount };

// The drag words of the release order, one bit each for the helpers that clear them.
enum class DragWord : int {
  ScaleThumb,
  Snapshot,
  IntermediateStart,
  IntermediateEnd,
  IntermediateMove,
  IndexMark,
  MovieStart,
  MovieEnd,
  MovieMove,
  TimeMarker,
  RangeSelect,
  Gap,
  EnvelopePointLeft,
  EnvelopePointRight,
  IntermediateClip,
  SpeedIn,
  SpeedOut,
  RazorCut,
  ClipIndexPlace,
  TrimIn,
  TrimOut,
  PastePlace,
  ClipMove,
  GalleryDrop,
};

// Tool modes armed by commands and consumed by the next press.
struct TimelineTools {
  std::int16_t ZoomTool = 0;
  std::int16_t LockTrackTool = 0;
  std::int16_t PasteTool = 0;
  std::int16_t RazorTool = 0;
  std::int16_t SpeedTool = 0;
  std::int16_t GapTool = 0;
  std::int16_t IntermediateMovieTool = 0;
  std::int16_t ClipIndexTool = 0;
};

// Drags started by a press (GalleryDrop by a mouse move) and committed by the release.
struct TimelineDrags {
  std::int16_t ScaleThumbDrag = 0;
  std::int16_t SnapshotDrag = 0;
  std::int16_t IntermediateStartDrag = 0;
  std::int16_t IntermediateEndDrag = 0;
  std::int16_t IntermediateMoveDrag = 0;
  std::int16_t MovieStartDrag = 0;
  std::int16_t MovieEndDrag = 0;
  std::int16_t MovieMoveDrag = 0;
  std::int16_t TimeMarkerDrag = 0;
  std::int16_t RangeSelectDrag = 0;
  std::int16_t IndexMarkDrag = 0;
  std::int16_t GapDrag = 0;
  std::int16_t EnvelopePointDrag[2] = {};  // first and second audio row
  std::int16_t IntermediateClipDrag = 0;
  std::int16_t RazorCutDrag = 0;
  std::int16_t ClipIndexPlaceDrag = 0;
  std::int16_t TrimInDrag = 0;
  std::int16_t TrimOutDrag = 0;
  std::int16_t SpeedInDrag = 0;
  std::int16_t SpeedOutDrag = 0;
  std::int16_t PastePlaceDrag = 0;
  std::int16_t ClipMoveDrag = 0;
  std::int16_t GalleryDrop = 0;

  std::int16_t& Word(DragWord word);
  bool Any() const;
};

// What a press records for its drag and what mouse moves update.
struct TimelineDragData {
  SmallRect DragRect;
  std::int32_t DragEarliest = 0;
  std::int32_t DragLatest = 0;
  std::int16_t GrabOffset[2] = {};
  std::int16_t FirstFeedback = 0;
  std::int16_t DragLimitLeft = 0;
  std::int16_t DragLimitRight = 0;
  std::int32_t GrabbedClipStart = 0;
  std::int16_t TargetTrackNumber = 0;
  char TargetTrackKind = 0;
  std::int16_t GrabbedTrackNumber = 0;
  std::int16_t TrackChanged = 0;
  std::int16_t MoveOverlaps = 0;
  std::int16_t SpansAdjacent = 0;
  std::int16_t SnapApplied = 0;
  std::int32_t SnappedStart = 0;
  TimelineEvent* ClipBefore = nullptr;
  TimelineEvent* ClipAfter = nullptr;
  std::int32_t DropLength = 0;
  SelectedClip* GapNearestEntry = nullptr;
  std::int16_t SplitPartnerDrag = 0;
  std::int32_t SplitMiddleX = 0;
  std::int16_t PartnerX = 0;
  TimelineEvent* EdgeClip = nullptr;
  std::int16_t AnchorX = 0;
  std::int16_t IntermediateCurrentX = 0;
  std::int16_t IntermediateRowTop = 0;
  std::int16_t IntermediateRowBottom = 0;
  SmallRect EdgeFeedbackRect;
  std::int16_t FeedbackPrevX = 0;
  std::int16_t FeedbackX = 0;
  std::int16_t NudgeTarget = 0;
  SmallRect BandRect;
  std::int16_t BandX = 0;
  std::int16_t BandAnchorX = 0;
  std::int16_t TimeMarkerX = 0;
  SmallRect EnvelopeRowRect;
  std::int16_t EnvelopeRowTop = 0;
  std::int16_t EnvelopeRowBottom = 0;
  std::int16_t EnvelopeX = 0;
  std::int16_t EnvelopeY[2] = {};  // current, previous
  std::int16_t OnSegment = 0;
  TimelineEvent* EnvelopeClip = nullptr;
  VolumePoint* EnvelopePoint = nullptr;
};

class CTLEView : public CView {
 public:
  static constexpr const char* kRuntimeClassName = "CTLEView";
  // The dynamic-creation entry of the templates.
  static CObject* CreateObject();
  static const CRuntimeClass* RuntimeClass();

  // Defined with the window handlers (timeline/ui), so the vtable lives there.
  ~CTLEView() override;
  CTLEView();

  CTestDoc* GetDocument() const;

  // ---- painting (timeline/draw) ----
  void OnDraw(CDC* dc) override;
  void DrawTimeRuler(CDC* dc);
  void DrawTrackHeaders(CDC* dc);

  // ---- state ----
  // Vertical scroll state (each view scrolls its track rows by itself).
  std::int16_t firstVisibleTrack = 1;
  std::int16_t vScrollPos = 0;
  std::int16_t vPixelOffset = 0;
  // Copies of the document's horizontal scroll values.
  std::int32_t hDrawOffset = 0;
  std::int32_t hScrollPos = 0;
  std::int32_t hPrevScrollPos = 0;
  // Edit and timer state.
  std::int16_t canUndo = 0;
  std::int16_t canRedo = 0;
  UINT timerId = 0;
  std::int16_t AutoScrollDirection = 0;
  std::int16_t AutoScrollTicks = 0;
  std::int16_t filmStripBuilding = 0;
  std::int16_t blinkPhase = 0;
  // A box of the timer is open (further ticks do nothing); its failure was shown and is not
  // shown again until a tick gets through.
  std::int16_t timerBoxOpen = 0;
  std::int16_t timerFailureShown = 0;
  std::int16_t popupSize[2] = {};
  std::int16_t zoomAnchorX = 0;
  // Fields that the placing, time-tip, key and edit-line code keep on the view.
  std::int16_t moving = 0;
  RECT TimeTip{0, 0, 0, 0};
  std::int16_t keyStepMode = 0;
  TimelineEvent* hoverClip = nullptr;
  VolumePoint* hoverPoint = nullptr;

  TimelineTools tools;
  TimelineDrags drags;
  TimelineDragData drag;

  // Cursors, in the order of their ids: 114 118 170 251 252 168 236 181 182 241 286 287 290 315
  // 316 324.
  static constexpr UINT kCursorIds[16] = {114, 118, 170, 251, 252, 168, 236, 181,
                                           182, 241, 286, 287, 290, 315, 316, 324};
  HCURSOR cursors[16] = {};
  HCURSOR Cursor(UINT id) const;
  HICON lockIcon = nullptr;
  CBitmap bitmaps[kBmpSingleCount];
  CBitmap headerBitmaps[kHeaderSetCount][4];
  CBitmapButton zoomInButton;   // 2010
  CBitmapButton zoomOutButton;  // 2020
  // The clip information pop-up and its shadow: made hidden with the view, shown by a right press.
  std::unique_ptr<CClipInfoShadow> clipInfoShadow;
  std::unique_ptr<CClipInfoPopup> clipInfoPopup;

 protected:
  // ---- window handlers (timeline/ui) ----
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnClose() override;
  void OnSetFocus(CWnd* oldWindow) override;
  void OnKillFocus(CWnd* newWindow) override;
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnTimer(UINT id) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 public:
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnFileClose();
  LRESULT OnPaletteChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnQueryNewPalette(WPARAM wParam, LPARAM lParam);

  // The release's commits, one per drag; each clears its own word in both views.
  void CommitScaleThumbDrag(POINT point);
  void CommitSnapshotDrag(POINT point);
  void CommitIntermediateStartDrag(POINT point);
  void CommitIntermediateEndDrag(POINT point);
  void CommitIntermediateMoveDrag(POINT point);
  void CommitIndexMarkDrag(POINT point);
  void CommitMovieStartDrag(POINT point);
  void CommitMovieEndDrag(POINT point);
  void CommitMovieMoveDrag(POINT point);
  void CommitTimeMarkerDrag(POINT point);
  void CommitRangeSelectDrag(POINT point);
  void CommitGapDrag(POINT point);
  void CommitEnvelopePointDrag(POINT point);
  void CommitIntermediateClipDrag(POINT point);
  void CommitSpeedDrag(POINT point);
  void CommitRazorCutDrag(POINT point);
  void CommitClipIndexPlaceDrag(POINT point);
  void CommitTrimDrag(POINT point);
  void CommitPastePlaceDrag(POINT point);
  void CommitAdjacentDrop(POINT point);
  void CommitClipMoveDrag(POINT point);

  // Clears one drag word in this view and in the other view of the document.
  void ClearDragInBothViews(DragWord word);
  // Clears the six tools a press consumes (all but zoom and lock) in both views.
  void ClearPressToolsInBothViews();
};

// Fills the call a gallery's release makes on the current timeline view (ends its clip-move
// drag and repaints its timeline at once). The application calls it at start-up.
void InstallTimelineGalleryDragHooks();

// The other timeline view of the view's document: the first of the document's first two views
// that is not this one, else nullptr.
CTLEView* OtherView(const CTLEView* view);
// The same for a view that has left its document (or was never in it).
CTLEView* OtherViewOf(const CTestDoc* doc, const CTLEView* view);
