// Mouse, focus and drop handling of the gallery window: selection, moving clips within the
// gallery, copying them to another gallery window, the in-cell preview, playing a clip and
// adding dropped files.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gallery/clip_description.h"
#include "gallery/gallery_add.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_frame.h"
#include "gallery/gallery_list.h"
#include "gallery/gallery_tip_wnd.h"
#include "gallery/gallery_view.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/text_block.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "platform/framework/application.h"
#include "platform/framework/cursors.h"
#include "platform/framework/drop_files.h"
#include "platform/framework/mdi.h"
#include "platform/gdi/resources.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/media_headers.h"
#include "platform/maker/ui/play_pane.h"
#include "platform/vfw/avifile.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/numbered_names.h"
#include "platform/win/string_table.h"

namespace {

// The active view of the main frame's active MDI child.
CView* ActiveMdiView() {
  // Null covers a main window that is not an MDI frame as well as no active child. Callers cast
  // the result to a gallery view, so null and another kind of view end up alike.
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (main == nullptr) return nullptr;
  CMDIChildWnd* child = main->MDIGetActive();
  return child != nullptr ? child->GetActiveView() : nullptr;
}

// Starts behind the gallery node, which is not a clip itself. selectedCount is left to the caller.
void ClearClipSelection(GalleryEntry* gallery) {
  for (GalleryEntry* clip = NextEntry(gallery); clip != nullptr; clip = NextEntry(clip)) clip->selected = 0;
}

std::string PathOf(const GalleryEntry* clip) {
  std::string path;
  GetEntryPath(clip, &path);
  return path;
}

void ShowNotAccessible(const GalleryEntry* clip) { AfxMessageBox(PathOf(clip) + LoadStringText(61222), MB_OK); }

void SetArrowCursor() { SetCursor(LoadStandardCursor(IDC_ARROW)); }

int OpenPlayer(const std::string& path, LONG* start, LONG* length, const RECT& rect, int fps,
               const ImageSequenceHeader* sequence) {
  return INITPLAYPANE(path, start, length, rect, fps, sequence);
}

}  // namespace

// Returns the stored function by reference, so the player can be replaced by assignment. PlayClip
// calls whatever is stored here without a null test.
GalleryPlayFunction& GalleryPlayHook() {
  static GalleryPlayFunction hook = &OpenPlayer;
  return hook;
}

// Ends a running preview, changes the selection by the modifier keys, then arms a drag if exactly
// one accessible clip is selected. OnMouseMove and OnLButtonUp continue from dragArmed, anchor and
// pressedClip.
void CGalleryView::OnLButtonDown(UINT flags, POINT point) {
  RECT previewArea{};
  // The area has to be fetched before StopCellPreview, which clears the fields it is computed
  // from.
  const bool hadPreview = GetPreviewCellRect(&previewArea) != 0;
  StopCellPreview();
  App().currentGalleryView = this;
  SetCurrentGalleryDragSource(this);
  GalleryEntry* gallery = GalleryNode();
  const CPoint scroll = GetScrollPosition();
  // Mouse points are client coordinates while cells are laid out in scrolled ones, so the scroll
  // position is added.
  const int i = gallery != nullptr ? HitTestGalleryCell(point.x + scroll.x, point.y + scroll.y) : -1;
  if (i != -1) {
    // The marks are inverted once for the old selection and once more after the change for the new
    // one. The selected flags should change only between these two calls.
    InvertSelectionMarks();
    if ((flags & MK_SHIFT) != 0) {
      selectedCount = 1;
      ClearClipSelection(gallery);
      if (anchor >= 0) {
        // The range works in either direction: with the anchor at 5 and a click on 2, cells 2 to 5
        // are selected and the count is 4.
        const int from = std::min<int>(anchor, i), to = std::max<int>(anchor, i);
        int k = 0;
        for (GalleryEntry* clip = NextEntry(gallery); clip != nullptr; clip = NextEntry(clip), ++k)
          if (k >= from && k <= to) clip->selected = 1;
        selectedCount = static_cast<std::int16_t>(to - from + 1);
      }
    } else if ((flags & MK_CONTROL) != 0) {
      ++selectedCount;
      ClipAt(i)->selected = 1;
    } else {
      selectedCount = 1;
      ClearClipSelection(gallery);
      ClipAt(i)->selected = 1;
    }
    // The anchor is both the start of the next Shift range and the source cell of a move. After a
    // Shift click it sits on the clicked cell.
    anchor = static_cast<std::int16_t>(i);
    InvertSelectionMarks();
    if (anchor != -1 && selectedCount == 1) {
      pressedClip = ClipAt(i);
      if (pressedClip->notAccessible == 0) {
        dragArmed = 1;
      } else {
        dragArmed = 0;
        // Lets OnMouseMove show the not-accessible message when the user tries to drag this clip.
        warned = 0;
      }
    } else {
      dragArmed = 0;
    }
  }
  // Repaints the stored thumbnail over the last preview frame, without erasing the background
  // first.
  if (hadPreview) InvalidateRect(&previewArea, FALSE);
}

// Only chooses the cursor and warns; the drop itself happens in OnLButtonUp. The active gallery
// view is the one where the drag began, and this view may be a different one under the pointer.
void CGalleryView::OnMouseMove(UINT flags, POINT point) {
  CView* active = ActiveMdiView();
  auto* activeGallery = dynamic_cast<CGalleryView*>(active);
  if (activeGallery == nullptr) return;
  // With no button or modifier key down, the press has already ended, perhaps outside this window,
  // so the drag is dropped.
  if (flags == 0) {
    dragArmed = 0;
    SetArrowCursor();
  } else if (activeGallery != this) {
    if (activeGallery->dragArmed != 0) SetCursor(activeGallery->copyCursor);
  } else if (dragArmed != 0) {
    const CPoint scroll = GetScrollPosition();
    const int i = HitTestGalleryCell(point.x + scroll.x, point.y + scroll.y);
    if (i != -1 && i != anchor) {
      SetCursor((flags & MK_CONTROL) != 0 ? copyCursor : moveCursor);
    } else {
      SetCursor(noDropCursor);
    }
  } else if (anchor != -1 && selectedCount == 1 && warned == 0 && pressedClip != nullptr &&
             pressedClip->notAccessible != 0) {
    ShowNotAccessible(pressedClip);
    SetArrowCursor();
  }
  // Any move that gets this far sets the flag, so later moves stay silent until a press on a
  // single inaccessible clip clears it.
  warned = 1;
}

BOOL CGalleryView::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  // Returning TRUE keeps the default handling from replacing the drag cursor set in OnMouseMove.
  if (dragArmed != 0 && hitTest == HTCLIENT) return TRUE;
  return CScrollView::OnSetCursor(window, hitTest, message);
}

// Releasing the button over the window's border or caption cancels the drag without moving
// anything.
void CGalleryView::OnNcLButtonUp(UINT /*hitTest*/, POINT /*point*/) {
  dragArmed = 0;
  SetArrowCursor();
}

// Called in the view where the button is released. If that is also the active view, the clip moves
// within the gallery and a preview may start; otherwise the selected clips are copied over from
// the active view.
void CGalleryView::OnLButtonUp(UINT /*flags*/, POINT point) {
  // Comes before every return, so the timeline drag is ended even when no gallery view is active.
  if (GalleryDragHooksRef().endTimelineClipDrag != nullptr) GalleryDragHooksRef().endTimelineClipDrag();
  auto* active = dynamic_cast<CGalleryView*>(ActiveMdiView());
  if (active == nullptr) return;
  CTestDoc* doc = GetGalleryDocument();
  GalleryEntry* gallery = GalleryNode();
  if (active == this) {
    const CPoint scroll = GetScrollPosition();
    const int px = point.x + scroll.x, py = point.y + scroll.y;
    const int i = gallery != nullptr ? HitTestGalleryCell(px, py) : -1;
    if (dragArmed != 0 && doc != nullptr && doc->galleryWritable != 0) {
      if (i != -1 && i != anchor) {
        BeginWaitCursor();
        GalleryEntry* moved = ClipAt(anchor);
        GalleryEntry* target = ClipAt(i);
        if (moved != nullptr && target != nullptr) {
          // The last argument gives the direction: dragging cell 1 to cell 4 passes 1, dragging 4
          // to 1 passes 0. The anchor then follows the clip to cell i.
          InsertGalleryEntry(target, nullptr, moved, anchor < i ? 1 : 0);
          anchor = static_cast<std::int16_t>(i);
        }
        EndWaitCursor();
        Invalidate(TRUE);
        UpdateWindow();
      }
      dragArmed = 0;
    }
    // Looked up after the move, so the preview belongs to the clip that now occupies the cell.
    // With i at -1 this depends on ClipAt returning null.
    GalleryEntry* clip = ClipAt(i);
    if (clip != nullptr && displayMode != kGalleryDetailText &&
        (IsVideoMediaType(clip->mediaType) || IsImageSequenceMediaType(clip->mediaType))) {
      const CPoint o = CellOrigin(i);
      // Only a release inside the picture area starts a preview; its outermost edge and the texts
      // do not count.
      if (o.x < px && px < o.x + cellWidth && o.y < py && py < o.y + cellHeight) {
        previewClip = clip;
        previewFrame = 0;
        if (previewDrawDib == nullptr) previewDrawDib = DrawDibOpen();
        // This only schedules the preview. previewRunning stays 0 until a tick has opened the clip
        // or drawn the first sequence picture.
        SetTimer(kGalleryPreviewTimer, kGalleryPreviewPeriodMs);
      }
    }
  } else if (active->dragArmed != 0 && doc != nullptr && doc->galleryWritable != 0) {
    CopyFromGallery(active);
  }
  SetArrowCursor();
}

// Adds each selected clip anew from its file path and carries its texts along, instead of
// duplicating the entry. The target must be writable, which the caller checks; the source need not
// be.
void CGalleryView::CopyFromGallery(CGalleryView* source) {
  CTestDoc* doc = GetGalleryDocument();
  GalleryEntry* sourceGallery = source->GalleryNode();
  if (doc == nullptr || doc->galleryRoot == nullptr || sourceGallery == nullptr) return;
  GalleryAddBatch batch(doc->galleryRoot, doc->galleryFile);
  if (batch.stopped()) return;
  for (GalleryEntry* clip = NextEntry(sourceGallery); clip != nullptr; clip = NextEntry(clip)) {
    if (clip->selected != 1) continue;
    ImageSequenceHeader* sequence = nullptr;
    // The header is cast only when its size matches the structure exactly; otherwise sequence
    // stays null.
    if (IsImageSequenceMediaType(clip->mediaType) && clip->mediaHeader != nullptr &&
        clip->mediaHeaderSize == sizeof(ImageSequenceHeader))
      sequence = static_cast<ImageSequenceHeader*>(clip->mediaHeader);
    // The strings are kept in locals because their c_str pointers must stay valid during Add.
    const std::string description = TextBlockString(clip->description), title = TextBlockString(clip->title),
                      extra = TextBlockString(clip->extraText);
    const int result = batch.Add(PathOf(clip), description.c_str(), title.c_str(), extra.c_str(), kGalleryAddTimeMs,
                                 30, sequence, 0);
    if (result == kAddDone) MarkUntitledGalleryModified(doc);
    // Only kAddFailed ends the loop; after any other result the next selected clip is tried.
    if (result == kAddFailed) break;
  }
  // Clearing galleryWritable also shuts out later moves and drops, since those handlers test it
  // first.
  if (batch.Finish() == -1) doc->galleryWritable = 0;
  // The button was released in this window, so the source view did not see it and is disarmed from
  // here.
  source->dragArmed = 0;
  OnUpdate(nullptr, 0, nullptr);
  Invalidate(TRUE);
  UpdateWindow();
}

void CGalleryView::OnDropFiles(HDROP drop) {
  CTestDoc* doc = GetGalleryDocument();
  if (doc == nullptr || doc->galleryRoot == nullptr || doc->galleryWritable == 0) return;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  {
    // The inner scope destroys the batch before the view is updated from the gallery.
    GalleryAddBatch batch(doc->galleryRoot, doc->galleryFile);
    for (UINT k = 0; k < count && !batch.stopped(); ++k) {
      // The exact path: a folder or name in capitals, or a long one, names its file as given.
      const int result = batch.Add(DragQueryFile(drop, k));
      if (result == kAddDone) MarkUntitledGalleryModified(doc);
      if (result == kAddFailed) break;
    }
    if (batch.Finish() == -1) doc->galleryWritable = 0;
  }
  OnUpdate(nullptr, 0, nullptr);
  Invalidate(TRUE);
  UpdateWindow();
  // Releases the drop handle, so it must follow the last DragQueryFile.
  DragFinish(drop);
}

// Plays the clip on a double click beside the picture. Inside the picture area it returns, as
// single clicks there serve the in-cell preview; in the detail text mode the whole row plays.
void CGalleryView::OnLButtonDblClk(UINT /*flags*/, POINT point) {
  StopCellPreview();
  GalleryEntry* gallery = GalleryNode();
  if (gallery == nullptr) return;
  const CPoint scroll = GetScrollPosition();
  const int px = point.x + scroll.x, py = point.y + scroll.y;
  const int i = HitTestGalleryCell(px, py);
  GalleryEntry* clip = ClipAt(i);
  if (clip == nullptr) return;
  if (displayMode != kGalleryDetailText) {
    const CPoint o = CellOrigin(i);
    if (o.x < px && px < o.x + cellWidth && o.y < py && py < o.y + cellHeight) return;
  }
  PlayClip(clip);
}

// Fills the popup held in the application state, which all gallery views share. popupIndex
// remembers the cell, or -1 when the click hit none.
void CGalleryView::OnRButtonDown(UINT /*flags*/, POINT point) {
  AppState& app = App();
  auto* tip = dynamic_cast<CGalleryTipWnd*>(app.galleryPopup);
  CWnd* shadow = app.galleryPopupShadow;
  if (tip == nullptr || shadow == nullptr) return;
  const CPoint scroll = GetScrollPosition();
  const int i = GalleryNode() != nullptr ? HitTestGalleryCell(point.x + scroll.x, point.y + scroll.y) : -1;
  GalleryEntry* clip = ClipAt(i);
  if (clip == nullptr) {
    popupIndex = -1;
    return;
  }
  popupIndex = static_cast<std::int16_t>(i);
  POINT screen = point;
  // The popup is placed in screen coordinates, so the plain client point is converted, without the
  // scroll offset.
  ClientToScreen(&screen);
  BuildClipDescription(clip, &tip->texts);
  tip->notAccessible = clip->notAccessible;
  ShowGalleryTip(tip, shadow, screen);
}

// Works out the rate and the length in milliseconds from the stored media header and hands them to
// the play hook. A missing header, or one of another size, leaves the length at 0.
void CGalleryView::PlayClip(GalleryEntry* clip) {
  // Width and height are capped separately, so the proportions can change: 160 by 300 becomes 160
  // by 240.
  const RECT rect{0, 0, std::min<LONG>(clip->mediaWidth, 320), std::min<LONG>(clip->mediaHeight, 240)};
  if (clip->notAccessible != 0) {
    ShowNotAccessible(clip);
    return;
  }
  CTestDoc* doc = GetGalleryDocument();
  // The document's rate holds for waves and stills; video and sequences replace it below.
  int fps = doc != nullptr ? doc->timeBase : 30;
  LONG length = 0;
  const ImageSequenceHeader* sequence = nullptr;
  if (IsVideoMediaType(clip->mediaType)) {
    fps = 30;
    length = 0;
    if (clip->mediaHeader != nullptr && clip->mediaHeaderSize == sizeof(VideoFileHeader)) {
      const auto* video = static_cast<const VideoFileHeader*>(clip->mediaHeader);
      // Rounds to the nearest whole rate: 30000 / 1001 gives 29.97 and so 30. A clip of 300 frames
      // then lasts 300 * 1000 / 30 = 10000 ms.
      if (video->main.scale != 0) fps = static_cast<int>(static_cast<double>(video->main.rate) / video->main.scale + 0.5);
      // A rate below half the scale gives 0 frames per second: the length is then 0.
      if (fps != 0) length = static_cast<LONG>(std::min<double>(video->main.length * 1000.0 / fps, 2147483647.0));
    }
  } else if (IsWaveMediaType(clip->mediaType)) {
    if (clip->mediaHeader != nullptr && clip->mediaHeaderSize == sizeof(WaveFileHeader)) {
      const auto* wave = static_cast<const WaveFileHeader*>(clip->mediaHeader);
      // With 8000 bytes per second, 16000 bytes of data give 2000 ms. The cap keeps the value
      // within a LONG.
      if (wave->format.nAvgBytesPerSec != 0)
        length = static_cast<LONG>(std::min(1000.0 / wave->format.nAvgBytesPerSec * wave->dataSize, 2147483647.0));
    }
  } else if (IsImageSequenceMediaType(clip->mediaType)) {
    fps = 30;
    if (clip->mediaHeader != nullptr && clip->mediaHeaderSize == sizeof(ImageSequenceHeader))
      sequence = static_cast<const ImageSequenceHeader*>(clip->mediaHeader);
  }
  LONG start = 0;
  // start and length are passed by address but are locals, so anything the player writes to them
  // is dropped.
  GalleryPlayHook()(PathOf(clip), &start, &length, rect, fps, sequence);
}

void CGalleryView::OnSetFocus(CWnd* /*oldWindow*/) {
  App().currentGalleryView = this;
  SetCurrentGalleryDragSource(this);
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (main == nullptr) return;
  // Sent after currentGalleryView has changed, and to every gallery frame, so that the frame
  // losing the role repaints its border as well.
  for (CMDIChildWnd* child : main->ChildrenInZOrder())
    if (dynamic_cast<CGalFrame*>(child) != nullptr) child->SendMessage(WM_NCPAINT, 0, 0);
}

void CGalleryView::OnKillFocus(CWnd* /*newWindow*/) {
  RECT area{};
  const bool had = GetPreviewCellRect(&area) != 0;
  StopCellPreview();
  if (had) InvalidateRect(&area, FALSE);
}

// Gives the cell's whole picture area in client coordinates. It returns 0 while a preview is only
// scheduled, since nothing has been drawn over the cell yet.
int CGalleryView::GetPreviewCellRect(RECT* rect) const {
  if (previewRunning == 0 || previewClip == nullptr) return 0;
  const int index = IndexOf(previewClip);
  if (index < 0) return 0;
  const CPoint o = CellOrigin(index);
  const int y = o.y - GetScrollPosition().y;
  *rect = RECT{o.x, y, o.x + cellWidth, y + cellHeight};
  return 1;
}

// May be called with no preview active, as the mouse and focus handlers do. The reader and the
// frame getter are closed before previewClip is cleared, because its media type decides what is
// open.
void CGalleryView::StopCellPreview() {
  if (previewRunning != 0 && previewClip != nullptr) {
    if (previewClip->mediaType == 102 || previewClip->mediaType == 103) FlicClose(&previewReader);
    if (previewGetter != nullptr) AVIStreamGetFrameClose(static_cast<PGETFRAME>(previewGetter));
  }
  previewGetter = nullptr;
  previewClip = nullptr;
  previewRunning = 0;
  if (previewDrawDib != nullptr) DrawDibClose(previewDrawDib);
  previewDrawDib = nullptr;
  // The timer belongs to the window, so it is only killed while the window exists.
  if (IsCreated()) KillTimer(kGalleryPreviewTimer);
}

void CGalleryView::OnTimer(UINT id) {
  if (id != kGalleryPreviewTimer) return;
  PreviewTick();
}

// Uses the same size and centring as the painted thumbnail, so preview frames land exactly on it.
// An empty rectangle means there is nothing to draw.
RECT CGalleryView::PreviewDrawRect(int index) const {
  const GalleryEntry* clip = ClipAt(index);
  if (clip == nullptr) return RECT{0, 0, 0, 0};
  int dw = 0, dh = 0;
  DrawnThumbnailSize(clip->thumbnailWidth, clip->thumbnailHeight, cellWidth, cellHeight, &dw, &dh);
  if (dw == 0 || dh == 0) return RECT{0, 0, 0, 0};
  const CPoint o = CellOrigin(index);
  const int left = o.x + (cellWidth - dw) / 2;
  const int top = o.y - GetScrollPosition().y + (cellHeight - dh) / 2;
  return RECT{left, top, left + dw, top + dh};
}

// Draws one frame and advances to the next, opening the clip on the first tick. A return of 0 does
// not stop the timer, so the next tick tries again.
int CGalleryView::PreviewTick() {
  const int index = IndexOf(previewClip);
  if (index < 0) return 0;
  GalleryEntry* clip = previewClip;
  const RECT target = PreviewDrawRect(index);
  if (target.right <= target.left || target.bottom <= target.top) return 0;
  const int left = target.left, top = target.top;
  const int dw = target.right - target.left, dh = target.bottom - target.top;

  // Ownership differs by source: block and image are released at the end of the tick, while
  // picture belongs to the AVI frame getter and must not be freed.
  HGLOBAL block = 0;
  const BITMAPINFOHEADER* picture = nullptr;
  IMGHANDLE image = -1;
  if (IsImageSequenceMediaType(clip->mediaType)) {
    if (clip->mediaHeader == nullptr || clip->mediaHeaderSize != sizeof(ImageSequenceHeader)) return 0;
    const auto* sequence = static_cast<const ImageSequenceHeader*>(clip->mediaHeader);
    std::string name;
    // When no numbered name is found, the clip's own file is shown instead.
    if (NextNumberedName(PathOf(clip), previewFrame, name) == 0) name = PathOf(clip);
    ++previewFrame;
    // Field modes 3 and 4 count two pictures per frame: 10 frames give 20, and previewFrame runs
    // from 0 to 19 before it wraps.
    const int frames = sequence->frameCount * (sequence->fieldMode == 3 || sequence->fieldMode == 4 ? 2 : 1);
    if (previewFrame > frames - 1) previewFrame = 0;
    image = ImgLoad(name);
    if (image >= 0) block = ImgGetDib(image, nullptr, nullptr, nullptr);
  } else if (clip->mediaType == 101) {
    if (previewRunning == 0) {
      PAVISTREAM stream = nullptr;
      if (AVIStreamOpenFromFile(&stream, PathOf(clip).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0) return 0;
      previewGetter = AVIStreamGetFrameOpen(stream, nullptr);
      previewFrame = static_cast<std::int16_t>(AVIStreamStart(stream));
      previewStart = AVIStreamStart(stream);
      previewEnd = previewStart + AVIStreamLength(stream);
      // Only the frame getter is kept between ticks; StopCellPreview closes it.
      AVIStreamRelease(stream);
      if (previewGetter == nullptr) return 0;
      previewRunning = 1;
    }
    picture = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(static_cast<PGETFRAME>(previewGetter), previewFrame));
    if (picture == nullptr) return 0;
    // The stream may start past frame 0: the preview wraps to its start.
    ++previewFrame;
    // A stream starting at 10 with 5 frames has previewEnd 15, so frames 10 to 14 are shown before
    // it returns to 10.
    if (previewFrame > previewEnd - 1) previewFrame = static_cast<std::int16_t>(previewStart);
  } else if (clip->mediaType == 102 || clip->mediaType == 103) {
    if (previewRunning == 0) {
      if (FlicOpen(&previewReader, PathOf(clip).c_str()) != 0) {
        // Closed here because StopCellPreview skips the reader while previewRunning is 0.
        FlicClose(&previewReader);
        return 0;
      }
      FlicSkipFrames(&previewReader, 0);
      previewRunning = 1;
    }
    // The block is taken before the reader advances, so the first tick shows the first frame.
    block = FlicFrameBlock(&previewReader);
    FlicNextFrame(&previewReader);
    if (previewReader.framesRead >= previewReader.header.frames) {
      // Back to the first frame: the animation loops.
      _llseek(previewReader.file, static_cast<LONG>(previewReader.header.frame1Offset), FILE_BEGIN);
      // The counter has to be reset together with the file position, or the loop test above would
      // no longer match the frame being read.
      previewReader.framesRead = 0;
    }
  }
  const BITMAPINFOHEADER* header = picture;
  // If no picture was loaded or the lock fails, header stays null and drawing is skipped, but the
  // cleanup below still runs.
  if (block != 0) header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
  if (header != nullptr) {
    CDC* dc = GetDC();
    if (previewDrawDib == nullptr) previewDrawDib = DrawDibOpen();
    DrawDibBegin(previewDrawDib, dc, dw, dh, header, header->biWidth, std::abs(header->biHeight), DDF_HALFTONE);
    // With null for the bits, DrawDibDraw expects them directly behind the header and colour table
    // in the same block.
    DrawDibDraw(previewDrawDib, dc, left, top, dw, dh, header, nullptr, 0, 0, -1, -1, DDF_SAME_DRAW);
    DrawDibEnd(previewDrawDib);
    ReleaseDC(dc);
    // A sequence keeps no file open between ticks, so it counts as running only once a picture has
    // covered the cell.
    if (IsImageSequenceMediaType(clip->mediaType)) previewRunning = 1;
  }
  if (block != 0) {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  if (image >= 0) ImgFree(image);
  return 1;
}
