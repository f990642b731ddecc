/*
 * Makes and drops the waveform bitmaps that clips hold in leftWave and rightWave, and has their
 * rectangles computed for the current scale and scroll position. The viewStatus of the track's
 * head event is the mode that decides which channels are shown, and FitWaveforms turns that mode
 * into filled or empty slots. Single clips come in through the ensure, build and rebuild
 * functions, while the document-wide walks follow the event list and let WalkStep sort out clips
 * off the screen. FitWaveforms fills empty slots only, so a waveform that must be drawn anew has
 * to be reset first.
 */
#include "timeline/draw/clip_bitmaps.h"

#include <algorithm>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/view_services.h"
#include "platform/framework/window.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

namespace {

// 70 + trunc(time * unit width / L) - offset on every scale.
std::int64_t TruncX(const CTestDoc* doc, std::int32_t time) {
  // The scale indexes scaleUnits, so it is held inside the table.
  const int scale = std::clamp<int>(doc->timeScale, 0, kTimeScaleCount - 1);
  const std::int64_t units = std::max<std::int64_t>(1, doc->scaleUnits[scale]);
  // The products below are formed in 64 bits, because a long time multiplied by the unit width and
  // the frame rate can exceed 32 bits.
  const std::int64_t t = static_cast<std::int64_t>(time) - doc->viewOrigin;
  std::int64_t px = 0;
  // Scales past kLastFrameScale measure their units in milliseconds, the others in frames. With a
  // unit width of 40, 2500 ms at 1000 ms a unit gives 2500 * 40 / 1000 = 100 pixels; at one frame
  // a unit and 30 fps, 500 ms gives 500 * 40 * 30 / 1000 = 600 pixels.
  if (scale > kLastFrameScale) {
    px = t * doc->unitWidth / units;
  } else {
    // A time base of 0 counts as 30 frames a second.
    const std::int64_t fps = doc->timeBase == 0 ? 30 : doc->timeBase;
    px = t * doc->unitWidth * fps / (units * 1000);
  }
  return TrackAreaLeft(doc) + px - doc->scrollOffset;
}

// A track without a head event counts as mode 0, which shows no waveform.
int ModeOf(const CTestDoc* doc, const TimelineEvent* clip) {
  const TimelineEvent* head = FindTrackHead(doc->eventList, clip->trackNumber);
  return head != nullptr ? head->viewStatus : 0;
}

// Makes the missing waveform bitmaps that mode m shows; drops the ones it does not.
void FitWaveforms(CTLEView* view, CDC* dc, TimelineEvent* clip, int mode, bool dropUnshown) {
  CTestDoc* doc = view->GetDocument();
  // Modes 2 and 3 show the first channel, and mode 3 adds the second one if the clip has two. For
  // a stereo clip in mode 2 the left slot is filled, and the right one is emptied only when
  // dropUnshown is set.
  if (mode == 2 || mode == 3) {
    if (clip->leftWave == nullptr) DrawClipWaveform(doc, dc, clip, 0);
  } else if (dropUnshown) {
    clip->leftWave.reset();
  }
  if (mode == 3 && ClipHasTwoChannels(clip)) {
    if (clip->rightWave == nullptr) DrawClipWaveform(doc, dc, clip, 1);
  } else if (dropUnshown) {
    clip->rightWave.reset();
  }
}

// A device context of the view for preparing clips outside a paint.
class ViewDC {
 public:
  // A view without a window yields a null context, which callers pass on as it is. The view must
  // outlive this object, because the destructor gives the context back to it.
  explicit ViewDC(CTLEView* view) : view_(view), dc_(view->IsCreated() ? view->GetDC() : nullptr) {}
  ~ViewDC() {
    if (dc_ != nullptr) view_->ReleaseDC(dc_);
  }
  ViewDC(const ViewDC&) = delete;
  ViewDC& operator=(const ViewDC&) = delete;
  CDC* get() const { return dc_; }

 private:
  CTLEView* view_;
  CDC* dc_;
};

bool SourceGone(const TimelineEvent* clip) {
  // A clip with an empty path does not count as gone, since there is no file to look for.
  return !clip->fileInfo.path.empty() && !FileExists(clip->fileInfo.path);
}

// Declared ahead because WalkStep uses it before its definition further down.
bool IsClipVisibleIn(CTLEView* view, const TimelineEvent* clip);

// The common first step of the two walks: a clip without its track head ends the walk with the
// message; a clip off the screen gives its waveforms back and gets its rectangle only.
enum class Walk { Stop, Next, Visible };
// The head is written on every outcome and is null only with Stop, so callers may read its
// viewStatus after Visible. For a visible clip the rectangle is left to the caller.
Walk WalkStep(CTLEView* view, CDC* dc, TimelineEvent* e, const char* missingHead, const TimelineEvent** head) {
  CTestDoc* doc = view->GetDocument();
  *head = FindTrackHead(doc->eventList, e->trackNumber);
  if (*head == nullptr) {
    AfxMessageBox(missingHead);
    return Walk::Stop;
  }
  if (IsClipVisibleIn(view, e)) return Walk::Visible;
  e->leftWave.reset();
  e->rightWave.reset();
  ComputeClipRectInView(doc, dc, e, nullptr, nullptr);
  return Walk::Next;
}

}  // namespace

bool IsAviClip(const TimelineEvent* clip) {
  // Either sign is enough, so a clip whose media type says something else still counts as an AVI
  // by its extension.
  return clip->mediaType == kMediaAvi || EqualsNoCase(PathExtension(clip->fileInfo.path), ".avi");
}
bool IsFlicClip(const TimelineEvent* clip) {
  const std::string ext = PathExtension(clip->fileInfo.path);
  return clip->mediaType == kMediaFlc || clip->mediaType == kMediaFli || EqualsNoCase(ext, ".flc") ||
         EqualsNoCase(ext, ".fli");
}

bool ClipHasAudio(const TimelineEvent* clip) {
  if (!IsAviClip(clip)) return clip->mediaType == kMediaWav;
  const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
  // Either the stream flag or a nonzero sample size counts as sound; an AVI whose header has not
  // been stored is treated as silent.
  return h != nullptr && (h->audio.hasAudio != 0 || h->audioFormat.wBitsPerSample != 0);
}

bool ClipHasTwoChannels(const TimelineEvent* clip) {
  if (IsAviClip(clip)) {
    const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
    return h != nullptr && h->audioFormat.nChannels == 2;
  }
  const WaveFileHeader* w = MediaHeaderOf<WaveFileHeader>(clip);
  return w != nullptr && w->format.nChannels == 2;
}

bool IsClipVisible(CTLEView* view, const TimelineEvent* clip) { return IsClipVisibleIn(view, clip); }

namespace {

bool IsClipVisibleIn(CTLEView* view, const TimelineEvent* clip) {
  const CTestDoc* doc = view->GetDocument();
  RECT client{0, 0, 0, 0};
  if (view->IsCreated()) view->GetClientRect(&client);
  // Without an end event the clip is taken as a single point at its start time.
  const TimelineEvent* end = ClipEndOf(clip);
  // Both limits are inclusive. With the track area starting at 70 and a client width of 640, a
  // clip ending at x 70 is visible and one ending at 69 is not; one starting at 640 is visible and
  // one at 641 is not.
  return TruncX(doc, clip->time) <= client.right && TruncX(doc, end != nullptr ? end->time : clip->time) >= TrackAreaLeft(doc);
}

}  // namespace

int StripRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip) {
  if (SourceGone(clip)) return 0;
  ComputeClipRectInView(doc, dc, clip, nullptr, nullptr);
  return 1;
}

void EnsureClipBitmaps(CTLEView* view, TimelineEvent* clip) {
  if (!IsClipVisible(view, clip)) return;
  CTestDoc* doc = view->GetDocument();
  ViewDC dc(view);
  const int mode = ModeOf(doc, clip);
  if (clip->trackType == kTrackVideo) {
    if (IsAviClip(clip)) {
      // In mode 0 a silent AVI still goes on, as FitWaveforms then just empties its slots. In the
      // other modes it is left alone, rectangle included.
      if (mode != 0 && !ClipHasAudio(clip)) return;
      StripRect(doc, dc.get(), clip);
      FitWaveforms(view, dc.get(), clip, mode, true);
    } else if (IsFlicClip(clip) || clip->mediaType == kMediaImageSequence) {
      StripRect(doc, dc.get(), clip);
    }
  } else if (clip->trackType == kTrackAudio) {
    FitWaveforms(view, dc.get(), clip, mode, true);
  }
}

void BuildTrackBitmaps(CTLEView* view, int trackNumber) {
  for (TimelineEvent* e = view->GetDocument()->eventList; e != nullptr; e = e->timeNext) {
    // Only the start event of a clip carries its bitmaps and rectangle; its end event is passed
    // over.
    if (e->kind == kEventClipStart && e->trackNumber == trackNumber) EnsureClipBitmaps(view, e);
  }
}

int BuildClipBitmaps(CTLEView* view, TimelineEvent* clip) {
  CTestDoc* doc = view->GetDocument();
  if (SourceGone(clip)) {
    if (view->IsCreated()) {
      RECT r;
      GetTimelineRect(view, &r);
      r.left = TrackAreaLeft(doc);
      r.top = TrackAreaTop(doc);
      // Repainted when the caller is done with the clip: the paint's check removes it.
      view->InvalidateRect(&r, TRUE);
      UpdateViewsRect(view, r);
    }
    return 0;
  }
  // The previous value is put back at the end instead of 0, so a build started inside another one
  // does not clear the outer one's mark.
  const std::int16_t building = view->filmStripBuilding;
  view->filmStripBuilding = 1;
  ViewDC dc(view);
  const int mode = ModeOf(doc, clip);
  if (clip->trackType == kTrackVideo) {
    if (clip->mediaType == kMediaAvi) {
      StripRect(doc, dc.get(), clip);
      // With false, slots the mode does not show keep their bitmaps; EnsureClipBitmaps is the one
      // that empties them.
      if (ClipHasAudio(clip)) FitWaveforms(view, dc.get(), clip, mode, false);
    } else if (clip->mediaType == kMediaFlc || clip->mediaType == kMediaFli || clip->mediaType == kMediaImageSequence) {
      StripRect(doc, dc.get(), clip);
    } else {
      LoadTransitionIcon(doc, dc.get(), clip);
    }
  } else if (clip->trackType == kTrackAudio) {
    ComputeClipRectInView(doc, dc.get(), clip, nullptr, nullptr);
    FitWaveforms(view, dc.get(), clip, mode, false);
  }
  view->filmStripBuilding = building;
  return 1;
}

int RebuildClipBitmaps(CTLEView* view, TimelineEvent* clip) {
  const bool video = clip->trackType == kTrackVideo &&
                     (IsVideoFile(PathExtension(clip->fileInfo.path)) || clip->mediaType == kMediaImageSequence);
  // Other clips, transitions among them, have nothing to rebuild here and count as success.
  if (!video && clip->trackType != kTrackAudio) return 1;
  // The slots must be empty before the build, or FitWaveforms would keep the old pictures. If the
  // source file is gone, the build returns 0 and they stay empty.
  clip->leftWave.reset();
  clip->rightWave.reset();
  FreeClipPictures(clip);
  return BuildClipBitmaps(view, clip);
}

void ShiftClipRect(CTLEView* view, int dx, TimelineEvent* clip) {
  const int l = clip->viewRect.left + dx;
  const int r = clip->viewRect.right + dx;
  // The rectangle holds 16-bit values. A left edge of -32000 moved by -1000 is stored as -32768; a
  // bare cast of -33000 would wrap to 32536, on the far right.
  clip->viewRect.left = static_cast<std::int16_t>(std::clamp(l, -32768, 32767));
  clip->viewRect.right = static_cast<std::int16_t>(std::clamp(r, -32768, 32767));
  // Clips with reverse set are moved but not rebuilt.
  if (clip->reverse != 0) return;
  RECT client{0, 0, 0, 0};
  if (view->IsCreated()) view->GetClientRect(&client);
  const int left = TrackAreaLeft(view->GetDocument());
  const int w = client.right;
  // True when exactly one end of the visible range cuts the clip. With the range 70 to 640, a clip
  // from 30 to 300 is rebuilt, while 100 to 300 (wholly inside) and 30 to 700 (past both ends) are
  // only moved.
  const bool crossesOne = (l < left && left < r && r < w) || (left < l && l < w && r > w);
  if (crossesOne) RebuildClipBitmaps(view, clip);
}

void ShiftAllClipRects(CTLEView* view, int dx) {
  CTestDoc* doc = view->GetDocument();
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    // A clip without waveforms keeps its stored rectangle here; its selection entry below is moved
    // all the same.
    if (e->leftWave != nullptr || e->rightWave != nullptr) ShiftClipRect(view, dx, e);
    SelectedClip* entry = nullptr;
    if (doc->FindSelectedClip(e, &entry) && entry != nullptr) {
      entry->rect.left = static_cast<std::int16_t>(entry->rect.left + dx);
      entry->rect.right = static_cast<std::int16_t>(entry->rect.right + dx);
    }
  }
}

void rebuild_all_ddb(CTLEView* view, int /*flag*/) {
  CTestDoc* doc = view->GetDocument();
  ViewDC dc(view);
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    const TimelineEvent* head = nullptr;
    const Walk step = WalkStep(view, dc.get(), e, "wrong in rebuild_all_ddb 1", &head);
    if (step == Walk::Stop) return;
    if (step == Walk::Next) continue;
    // Transitions have no waveform, and their rectangle is not recomputed in this walk.
    if (e->trackType == kTrackTransition) continue;
    ComputeClipRectInView(doc, dc.get(), e, nullptr, nullptr);
    const bool audio = e->trackType == kTrackAudio || (e->mediaType == kMediaAvi && ClipHasAudio(e));
    if (!audio || (e->trackType != kTrackAudio && e->trackType != kTrackVideo)) continue;
    // Waveforms drawn for the old scale or height would pass for current ones, so they are dropped
    // first. If the mode shows none, the slots stay empty.
    e->leftWave.reset();
    e->rightWave.reset();
    FitWaveforms(view, dc.get(), e, head->viewStatus, false);
  }
}

// Unlike rebuild_all_ddb, this keeps the waveforms visible clips already have, so a scroll costs
// drawing only for clips that lack them.
void del_add_ddb(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  ViewDC dc(view);
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    const TimelineEvent* head = nullptr;
    const Walk step = WalkStep(view, dc.get(), e, "wrong in del_add_ddb", &head);
    if (step == Walk::Stop) return;
    if (step == Walk::Next) continue;
    if (e->trackType == kTrackVideo) {
      if (IsAviClip(e)) {
        StripRect(doc, dc.get(), e);
        if (ClipHasAudio(e)) FitWaveforms(view, dc.get(), e, head->viewStatus, false);
      } else if (IsFlicClip(e) || e->mediaType == kMediaImageSequence) {
        StripRect(doc, dc.get(), e);
      }
    } else if (e->trackType == kTrackAudio) {
      ComputeClipRectInView(doc, dc.get(), e, nullptr, nullptr);
      FitWaveforms(view, dc.get(), e, head->viewStatus, false);
    }
  }
}

std::shared_ptr<CBitmap> DuplicateBitmapFor(CWnd* window, const std::shared_ptr<CBitmap>& bitmap) {
  if (bitmap == nullptr || bitmap->GetSafeHandle() == 0) return nullptr;
  const SIZE size = bitmap->GetSize();
  CDC* screen = window != nullptr && window->IsCreated() ? window->GetDC() : nullptr;
  CDC source;
  CDC target;
  auto copy = std::make_shared<CBitmap>();
  bool ok = source.CreateCompatibleDC(screen) && target.CreateCompatibleDC(screen);
  if (ok) {
    CDC* reference = screen != nullptr ? screen : &source;
    ok = copy->CreateCompatibleBitmap(reference, size.cx, size.cy) != FALSE;
  }
  if (ok) {
    CBitmap* oldSource = source.SelectObject(bitmap.get());
    CBitmap* oldTarget = target.SelectObject(copy.get());
    target.BitBlt(0, 0, size.cx, size.cy, &source, 0, 0, SRCCOPY);
    // Both bitmaps are deselected before the contexts go, which leaves the copy free to be
    // selected elsewhere.
    source.SelectObject(oldSource);
    target.SelectObject(oldTarget);
  }
  // Runs after a failed step too, so the window's context is given back on every path.
  if (screen != nullptr) window->ReleaseDC(screen);
  return ok ? copy : nullptr;
}
