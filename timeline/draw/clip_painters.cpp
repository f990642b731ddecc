/*
 * Draws one clip at a time into the paint's device context, with display_rect as the entry. It
 * drops clips outside the visible area, limits drawing to the track area, makes missing waveforms
 * and then picks the painter for the clip's kind. A painter works out the clip's rows, stores them
 * in viewRect, and draws body, picture, name and audio sub-rows from them; a very narrow clip gets
 * plain lines instead. Edit lines and index marks follow on top. ClipPaintResources is shared by
 * the clips of a paint, so that pictures are loaded and scaled once.
 */
#include "timeline/draw/clip_painters.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/app_state.h"
#include "model/clip_file_info.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "model/tle_tracks.h"
#include "model/view_services.h"
#include "platform/gdi/dc.h"
#include "platform/win/paths.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/clip_marks.h"
#include "timeline/draw/drag_feedback.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/picture_rects.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr COLORREF kNameInk = RGB(255, 0, 0);
constexpr COLORREF kZeroLine = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Slots of the application's placeholder pictures.
constexpr int kAviPicture = 0;
constexpr int kFlicPicture = 1;
constexpr int kSequencePicture = 2;
constexpr int kStillPicture = 3;
// Indexed by slot, not in numeric order: slot 2, the sequence, uses 306 and slot 3, the still,
// uses 305.
constexpr UINT kResourcePicture[4] = {303, 304, 306, 305};

// Window coordinates can exceed the 16-bit fields of the stored rectangle. Clamping turns 40000
// into 32767, where a plain cast would wrap it to -25536 and put the clip on the other side of the
// window.
std::int16_t Small(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// The rows of a clip on the view: its stored x range, the main row's top T and bottom B, the
// row height and the track's audio-row mode and sub-rows. Sub-row k (1 or 2) runs from
// T + k (rh + 1) + 1 to B + k (rh + 1).
struct ClipRows {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int rowHeight = 0;
  int mode = 0;
  int subRows = 0;

  int width() const { return right - left; }
  // With top 50, bottom 70 and row height 20, sub-row 1 runs from 72 to 91 and sub-row 2 from 93
  // to 112.
  int SubRowTop(int k) const { return top + k * (rowHeight + 1) + 1; }
  int SubRowBottom(int k) const { return bottom + k * (rowHeight + 1); }
};

ClipRows RowsOf(CTLEView* view, TimelineEvent* clip) {
  const CTestDoc* doc = view->GetDocument();
  const SmallRect r = GetClipRect(clip, view);
  ClipRows rows;
  rows.left = r.left;
  rows.right = r.right;
  rows.top = r.top;
  rows.bottom = r.bottom;
  rows.rowHeight = RowHeight(doc);
  // Without a track head, mode and subRows stay 0 and the clip is treated as having a main row
  // alone.
  if (const TimelineEvent* head = FindTrackHead(doc->eventList, clip->trackNumber); head != nullptr) {
    rows.mode = head->viewStatus;
    rows.subRows = TrackSubRows(head);
  }
  return rows;
}

// The painters leave the main row's window y values in the stored rectangle.
void StoreRows(TimelineEvent* clip, const ClipRows& rows) {
  clip->viewRect.top = Small(rows.top);
  clip->viewRect.bottom = Small(rows.bottom);
}

// The picture and sequence painters place the clip afresh.
ClipRows PlacedRowsOf(CTLEView* view, CDC* dc, TimelineEvent* clip) {
  // The placement has to come before RowsOf, which takes the clip's x range from the rectangle
  // updated here.
  ComputeClipRectInView(view->GetDocument(), dc, clip, nullptr, nullptr);
  ClipRows rows = RowsOf(view, clip);
  StoreRows(clip, rows);
  return rows;
}

void Line(CDC* dc, int x1, int y1, int x2, int y2) {
  dc->MoveTo(x1, y1);
  dc->LineTo(x2, y2);
}

// A clip at most 2 pixels wide: one or two vertical lines in every row, nothing else.
bool DrawNarrowClip(CDC* dc, const ClipRows& rows) {
  // A width of 0 or less also ends here and still gets one line, so a clip too short for the zoom
  // stays visible. True tells the painter to stop.
  if (rows.width() > 2) return false;
  for (int k = 0; k <= rows.subRows; ++k) {
    const int dy = k * (rows.rowHeight + 1);
    Line(dc, rows.left, rows.top + dy + 2, rows.left, rows.bottom + dy - 2);
    if (rows.width() == 2) Line(dc, rows.left + 1, rows.top + dy + 2, rows.left + 1, rows.bottom + dy - 2);
  }
  return true;
}

// A filled rectangle outlined in black.
void FilledBox(CDC* dc, int left, int top, int right, int bottom, COLORREF colour) {
  // Only the fill is chosen here; the outline comes from the pen already selected, which
  // display_rect sets to black. The brush must be deselected before it is destroyed at the end of
  // the function.
  CBrush brush(colour);
  CBrush* oldBrush = dc->SelectObject(&brush);
  dc->Rectangle(left, top, right, bottom);
  dc->SelectObject(oldBrush);
}

// The null brush leaves the inside untouched, so an outline can be renewed over a waveform without
// erasing it.
void HollowBox(CDC* dc, int left, int top, int right, int bottom) {
  CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
  dc->Rectangle(left, top, right, bottom);
  dc->SelectObject(oldBrush);
}

// Red text on a transparent background, its bottom at y, clipped to the box.
void WriteName(CDC* dc, const std::string& name, int x, int y, const RECT& box) {
  if (name.empty()) return;
  const COLORREF oldColour = dc->SetTextColor(kNameInk);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  // With the alignment set above, x and y are the lower left corner of the text. Clipping to the
  // box keeps a long name from running into the next clip.
  dc->ExtTextOut(x, y, ETO_CLIPPED, &box, name);
  dc->SetTextAlign(oldAlign);
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColour);
}

void ZeroLine(CDC* dc, int left, int right, int y) {
  CPen red(PS_SOLID, 1, kZeroLine);
  CPen* oldPen = dc->SelectObject(&red);
  Line(dc, left, y, right, y);
  dc->SelectObject(oldPen);
}

// Copies without scaling from the bitmap's top left corner. The cast is needed because selecting
// takes a non-const bitmap, though nothing is drawn into it. It is deselected at the end because a
// bitmap can be in only one device context at a time.
void CopyBitmap(CDC* dc, const CBitmap& bitmap, int x, int y, int width, int height) {
  if (bitmap.GetSafeHandle() == 0 || width <= 0 || height <= 0) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(const_cast<CBitmap*>(&bitmap));
  dc->BitBlt(x, y, width, height, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}

void StretchBitmap(CDC* dc, const CBitmap& bitmap, int x, int y, int width, int height) {
  if (bitmap.GetSafeHandle() == 0 || width <= 0 || height <= 0) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(const_cast<CBitmap*>(&bitmap));
  // The whole bitmap is the source, so its own size is needed to fit it into the target whatever
  // the proportions.
  const SIZE size = bitmap.GetSize();
  dc->StretchBlt(x, y, width, height, &memory, 0, 0, size.cx, size.cy, SRCCOPY);
  memory.SelectObject(old);
}

// A packed DIB drawn smoothly at (x, y) in width x height.
void DrawDibAt(HDRAWDIB drawDib, CDC* dc, const void* dib, int x, int y, int w, int h) {
  const auto* header = static_cast<const BITMAPINFOHEADER*>(dib);
  // A height of 0 is refused but a negative one is accepted, as it marks a DIB stored from the top
  // down; its absolute value is used below.
  if (header == nullptr || w <= 0 || h <= 0 || header->biWidth <= 0 || header->biHeight == 0) return;
  DrawDibBegin(drawDib, dc, w, h, header, header->biWidth, std::abs(header->biHeight), DDF_HALFTONE);
  DrawDibDraw(drawDib, dc, x, y, w, h, header, nullptr, 0, 0, -1, -1, DDF_SAME_DRAW);
  DrawDibEnd(drawDib);
}

// A picture goes at (left + 1, top + 1), as wide as its rectangle and 2 pixels less high.
void DrawDibPicture(ClipPaintResources& paint, CDC* dc, const void* dib, const RECT& r) {
  // A rectangle from (10, 20) to (58, 60) gives a picture at (11, 21), 48 wide and 38 high.
  DrawDibAt(paint.drawDib(), dc, dib, r.left + 1, r.top + 1, r.right - r.left, r.bottom - r.top - 2);
}

// The application's placeholder of the slot, or its resource picture stretched into the
// rectangle less 2 pixels each way.
void DrawPlaceholder(ClipPaintResources& paint, CDC* dc, int slot, const RECT& r) {
  // A placeholder DIB takes precedence for good: if its scaled picture cannot be made, nothing is
  // drawn and the resource picture is not tried. The slot indexes the arrays directly, so it must
  // be 0 to 3.
  if (App().placeholderDibs[slot] != nullptr) {
    const int w = r.right - r.left;
    const int h = r.bottom - r.top - 2;
    if (const CBitmap* picture = paint.PlaceholderPicture(dc, slot, w, h); picture != nullptr) {
      CopyBitmap(dc, *picture, r.left + 1, r.top + 1, w, h);
    }
    return;
  }
  if (const CBitmap* bitmap = paint.ResourcePicture(kResourcePicture[slot]); bitmap != nullptr) {
    StretchBitmap(dc, *bitmap, r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2);
  }
}

// The body of the main row with the name 3 pixels inside it.
void DrawBodyAndName(CDC* dc, const ClipRows& rows, COLORREF colour, const std::string& name) {
  // The body stays 2 pixels clear of the row's top and bottom. The same rectangle then clips the
  // name, which stands on its lower edge.
  FilledBox(dc, rows.left, rows.top + 2, rows.right, rows.bottom - 2, colour);
  const RECT body{rows.left, rows.top + 2, rows.right, rows.bottom - 2};
  WriteName(dc, name, rows.left + 3, rows.bottom - 2, body);
}

// Sub-rows that only repeat the name in the audio colour (sequences, stills).
void DrawNamedSubRows(CDC* dc, const ClipRows& rows, const std::string& name) {
  if (rows.mode == 0) return;
  for (int k = 1; k <= rows.subRows; ++k) {
    const int top = rows.SubRowTop(k);
    const int bottom = rows.SubRowBottom(k);
    FilledBox(dc, rows.left, top, rows.right, bottom - 2, ClipKindColor(kTrackAudio));
    const RECT box{rows.left, top, rows.right, bottom - 2};
    WriteName(dc, name, rows.left + 3, bottom - 2, box);
  }
}

// One audio sub-row of a video clip with its waveform bitmap when there is one.
void DrawVideoAudioRow(CDC* dc, const ClipRows& rows, int k, const CBitmap* wave, bool audio, bool zeroLine) {
  const int top = rows.SubRowTop(k);
  const int bottom = rows.SubRowBottom(k);
  // A row without sound is filled white instead of in the audio colour, so the sub-row keeps its
  // place but reads as empty.
  FilledBox(dc, rows.left, top, rows.right, bottom - 2, audio ? ClipKindColor(kTrackAudio) : kWhite);
  const int middle = top + (bottom - top) / 2;
  if (wave == nullptr) {
    if (zeroLine) ZeroLine(dc, rows.left, rows.right, middle);
    return;
  }
  // The copy covers the outline drawn by FilledBox, so the edges are renewed after it and the zero
  // line comes last. For a row from 72 to 91 the bitmap fills 72 to 87, the lower edge lies at 88
  // and the zero line at 81.
  CopyBitmap(dc, *wave, rows.left, top, rows.width(), bottom - top - 3);
  Line(dc, rows.left, top, rows.right, top);
  Line(dc, rows.left, bottom - 3, rows.right, bottom - 3);
  HollowBox(dc, rows.left, top, rows.right, bottom - 2);
  ZeroLine(dc, rows.left, rows.right, middle);
}

// A bitmap object without a GDI handle counts as missing. The returned pointer is borrowed and
// stays good only while the clip keeps its bitmap.
const CBitmap* Present(const std::shared_ptr<CBitmap>& bitmap) {
  return bitmap != nullptr && bitmap->GetSafeHandle() != 0 ? bitmap.get() : nullptr;
}

// One audio row of an audio clip from rowTop to rowBottom (the body of the main row, or the
// second row): the waveform and its edge lines, the zero line.
void DrawAudioRow(CDC* dc, const ClipRows& rows, int rowTop, int rowBottom, const CBitmap* wave, bool zeroLine) {
  // The caller passes the row's full bottom and the 2-pixel gap is taken off here, so it must not
  // be subtracted beforehand.
  FilledBox(dc, rows.left, rowTop, rows.right, rowBottom - 2, ClipKindColor(kTrackAudio));
  if (wave != nullptr) {
    CopyBitmap(dc, *wave, rows.left, rowTop, rows.width(), rowBottom - rowTop - 3);
    Line(dc, rows.left, rowTop, rows.right, rowTop);
    Line(dc, rows.left, rowBottom - 3, rows.right, rowBottom - 3);
  }
  // A waveform gets its zero line even when zeroLine is false; the flag matters only for a row
  // without one.
  if (wave != nullptr || zeroLine) ZeroLine(dc, rows.left, rows.right, rowTop + (rowBottom - rowTop) / 2);
}

bool IsStillClip(const TimelineEvent* clip) { return clip->trackType == kTrackVideo && clip->movieRange == nullptr; }

}  // namespace

// The DrawDib handle is kept but not closed by this class, so it must stay open as long as the
// object is used.
ClipPaintResources::ClipPaintResources(HDRAWDIB drawDib, bool ownStillPictures)
    : drawDib_(drawDib), ownStillPictures_(ownStillPictures) {}

const CBitmap* ClipPaintResources::ResourcePicture(UINT id) {
  if (id < kFirstId || id >= kFirstId + kCount) return nullptr;
  const std::size_t i = id - kFirstId;
  // The attempt is noted before loading, so a picture that fails to load is not tried again for
  // each later clip.
  if (!tried_[i]) {
    tried_[i] = true;
    pictures_[i].LoadBitmap(id);
  }
  return pictures_[i].GetSafeHandle() != 0 ? &pictures_[i] : nullptr;
}

const CBitmap* ClipPaintResources::PlaceholderPicture(CDC* dc, int slot, int width, int height) {
  const BYTE* dib = slot >= 0 && slot < 4 ? App().placeholderDibs[slot] : nullptr;
  if (dib == nullptr || width <= 0 || height <= 0) return nullptr;
  // The key holds slot and size but not the DIB itself, so a placeholder changed during the
  // object's life would still show its old picture.
  for (const Scaled& s : scaled_) {
    if (s.slot == slot && s.width == width && s.height == height) return s.bitmap.get();
  }
  auto bitmap = std::make_unique<CBitmap>();
  CDC memory;
  // The bitmap is made compatible with the target, not with the memory context, which starts out
  // with a monochrome bitmap and would give a monochrome picture. A failure is not remembered, so
  // the next call tries again.
  if (!memory.CreateCompatibleDC(dc) || !bitmap->CreateCompatibleBitmap(dc, width, height)) return nullptr;
  CBitmap* old = memory.SelectObject(bitmap.get());
  DrawDibAt(drawDib_, &memory, dib, 0, 0, width, height);
  // The bitmap must leave this memory context before it is handed out, because CopyBitmap selects
  // it into another.
  memory.SelectObject(old);
  scaled_.push_back(Scaled{slot, width, height, std::move(bitmap)});
  // The pointer stays valid when scaled_ grows, since the vector moves the owning pointers and not
  // the bitmaps.
  return scaled_.back().bitmap.get();
}

bool StillPicturesMarkerPresent() { return FileExists(ProgramFolder() + kImageIconMarker); }

std::string ClipDisplayName(const TimelineEvent* clip) {
  // The movie's name takes precedence over the source file. The length is limited to the array, so
  // a name that fills it without a terminator is still read correctly.
  if (clip->movieRange != nullptr) return std::string(clip->movieRange->name, strnlen(clip->movieRange->name, sizeof clip->movieRange->name));
  std::string name = PathFileName(clip->fileInfo.path);
  // A path without a file name falls back to the name and extension built from the file
  // information.
  if (name.empty()) name = ClipFileImageName(clip->fileInfo) + ClipFileImageExtension(clip->fileInfo);
  if (clip->trackType == kTrackAudio && IsAviClip(clip)) name += "(Audio)";
  return name;
}

void DrawVideoClip(ClipPaintResources& paint, CDC* dc, TimelineEvent* clip, CTLEView* view) {
  const ClipRows rows = RowsOf(view, clip);
  StoreRows(clip, rows);
  // The rows are stored before this return, so hit tests find a narrow clip at its current
  // position too.
  if (DrawNarrowClip(dc, rows)) return;
  DrawBodyAndName(dc, rows, ClipKindColor(kTrackVideo), ClipDisplayName(clip));
  RECT picture;
  if (GetClipPictureRect(clip, &picture, view)) DrawPlaceholder(paint, dc, IsAviClip(clip) ? kAviPicture : kFlicPicture, picture);
  DrawSyncMarks(view, rows.left, rows.top + 2, rows.right, rows.bottom - 2, clip, dc);
  if (rows.mode == 0 || rows.subRows == 0) return;
  const bool audio = ClipHasAudio(clip);
  if (rows.mode == 1) {
    // Mode 1 shows one sub-row without a waveform, even if the clip still holds a bitmap from
    // another mode.
    DrawVideoAudioRow(dc, rows, 1, nullptr, audio, audio);
    return;
  }
  DrawVideoAudioRow(dc, rows, 1, Present(clip->leftWave), audio, audio);
  if (rows.mode == 3 && rows.subRows >= 2) {
    // The second row gets a zero line without a waveform only for a clip with two channels; a mono
    // clip leaves it plain.
    DrawVideoAudioRow(dc, rows, 2, Present(clip->rightWave), audio, audio && ClipHasTwoChannels(clip));
  }
}

void DrawSequenceClip(ClipPaintResources& paint, CDC* dc, TimelineEvent* clip, CTLEView* view) {
  const ClipRows rows = PlacedRowsOf(view, dc, clip);
  if (DrawNarrowClip(dc, rows)) return;
  const std::string name = ClipDisplayName(clip);
  DrawBodyAndName(dc, rows, ClipKindColor(kTrackVideo), name);
  RECT picture;
  if (GetClipPictureRect(clip, &picture, view)) DrawPlaceholder(paint, dc, kSequencePicture, picture);
  DrawNamedSubRows(dc, rows, name);
}

void DrawPictureClip(ClipPaintResources& paint, CDC* dc, TimelineEvent* clip, CTLEView* view) {
  const ClipRows rows = PlacedRowsOf(view, dc, clip);
  if (DrawNarrowClip(dc, rows)) return;
  const bool transition = clip->trackType == kTrackTransition;
  FilledBox(dc, rows.left, rows.top + 2, rows.right, rows.bottom - 2, ClipKindColor(clip->trackType));
  RECT picture;
  if (transition) {
    const CBitmap* icon = Present(clip->iconBitmap);
    // The icon fills the picture rectangle exactly, without the 1-pixel inset used for
    // placeholders. A transition ends here, with neither name nor sub-rows.
    if (clip->filterList != nullptr && icon != nullptr && GetClipPictureRect(clip, &picture, view)) {
      StretchBitmap(dc, *icon, picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top);
    }
    return;
  }
  const std::string name = ClipDisplayName(clip);
  const RECT nameBox{rows.left + 1, rows.top + 3, rows.right, rows.bottom - 2};
  WriteName(dc, name, rows.left + 4, rows.bottom - 2, nameBox);
  if (IsStillClip(clip) && GetClipPictureRect(clip, &picture, view)) {
    // When stills show their own pictures, one without a thumbnail gets no placeholder and shows
    // just body and name.
    if (!paint.ownStillPictures()) {
      DrawPlaceholder(paint, dc, kStillPicture, picture);
    } else if (clip->firstThumbnail != nullptr) {
      DrawDibPicture(paint, dc, clip->firstThumbnail, picture);
    }
  }
  DrawNamedSubRows(dc, rows, name);
}

void DrawAudioClip(CDC* dc, TimelineEvent* clip, CTLEView* view) {
  const ClipRows rows = RowsOf(view, clip);
  StoreRows(clip, rows);
  if (DrawNarrowClip(dc, rows)) return;
  const std::string name = ClipDisplayName(clip);
  const RECT body{rows.left, rows.top + 2, rows.right, rows.bottom - 2};
  // In mode 0 no body is drawn and the name stands alone on the track.
  if (rows.mode != 0) {
    DrawAudioRow(dc, rows, rows.top + 2, rows.bottom, rows.mode == 1 ? nullptr : Present(clip->leftWave), true);
    // The waveform copy spans the full width and covers the side edges of the body, so both are
    // drawn again.
    Line(dc, rows.left, rows.top + 2, rows.left, rows.bottom - 3);
    Line(dc, rows.right - 1, rows.top + 2, rows.right - 1, rows.bottom - 3);
    DrawSyncMarks(view, body.left, body.top, body.right, body.bottom, clip, dc);
    if (rows.mode == 3) {
      // The main row already holds the left channel, so the right one goes into sub-row 1, where a
      // video clip has its left channel.
      DrawAudioRow(dc, rows, rows.SubRowTop(1), rows.SubRowBottom(1), Present(clip->rightWave), ClipHasTwoChannels(clip));
    }
  }
  // The name comes last so that the waveform does not cover it.
  WriteName(dc, name, rows.left + 3, rows.bottom - 2, body);
}

void display_rect(CTLEView* view, TimelineEvent* clip, CDC* dc, ClipPaintResources& paint) {
  CTestDoc* doc = view->GetDocument();
  const TimelineEvent* head = FindTrackHead(doc->eventList, clip->trackNumber);
  if (head == nullptr) {
    // The message is deferred because this runs in the middle of painting, and a message box could
    // cause further paints.
    ReportAfterPaint(view, "wrong in display_rect");
    return;
  }
  RECT client{0, 0, 0, 0};
  view->GetClientRect(&client);
  const int areaLeft = TrackAreaLeft(doc);
  const int areaTop = TrackAreaTop(doc);
  const TimelineEvent* end = ClipEndOf(clip);
  const std::int32_t xs = VisibleX(doc, clip->time);
  const std::int32_t xe = VisibleX(doc, end != nullptr ? end->time : clip->time);
  // A clip scrolled out sideways drops its waveforms and has them made again when it returns. One
  // that is out of view vertically leaves further down and keeps them.
  if (xs > client.right || xe < areaLeft) {
    clip->leftWave.reset();
    clip->rightWave.reset();
    return;
  }
  const int rh = RowHeight(doc);
  const int top = areaTop + TrackYOffset(doc, clip->trackNumber - 1) - view->vPixelOffset;
  // With top 50, row height 20 and 2 sub-rows this gives 50 + 21 + 42 = 113.
  const int rowsBottom = top + rh + 1 + TrackSubRows(head) * (rh + 1);
  // Any part of the rows between the ruler and the client's bottom.
  if (rowsBottom - 2 < areaTop || top >= client.bottom) return;

  // The saved state covers the clip region and the selected pen, so the RestoreDC at the end
  // undoes both. No return may be added between the two.
  const int saved = dc->SaveDC();
  dc->IntersectClipRect(areaLeft, areaTop, client.right, client.bottom);
  dc->SelectStockObject(BLACK_PEN);
  const int mode = head->viewStatus;
  // Runs before the painters, which only read the bitmaps. Modes 2 and 3 need the left channel,
  // mode 3 also the right one if there are two; existing bitmaps are reused.
  const auto makeWaveforms = [&](bool audio) {
    if (!audio) return;
    if (clip->leftWave == nullptr && (mode == 2 || mode == 3)) DrawClipWaveform(doc, dc, clip, 0);
    if (clip->rightWave == nullptr && mode == 3 && ClipHasTwoChannels(clip)) DrawClipWaveform(doc, dc, clip, 1);
  };
  const auto editLines = [&] {
    if (clip->viewRect.right - clip->viewRect.left <= 3) return;
    DispAudioEditLine(dc, view, clip, kFirstAudioRow);
    if (ClipHasTwoChannels(clip)) DispAudioEditLine(dc, view, clip, kSecondAudioRow);
  };
  if (clip->trackType == kTrackVideo) {
    // The file extension decides first, so a clip with a video file is drawn as video even if it
    // has a movieRange.
    if (IsVideoFile(PathExtension(clip->fileInfo.path))) {
      const bool audio = ClipHasAudio(clip);
      makeWaveforms(audio);
      DrawVideoClip(paint, dc, clip, view);
      if (IsAviClip(clip) && audio) editLines();
    } else if (IsImageSequenceMediaType(clip->mediaType) && clip->movieRange == nullptr) {
      DrawSequenceClip(paint, dc, clip, view);
    } else {
      // Takes what is neither a video file nor a plain sequence, including other clips with a
      // movieRange. Loading comes before the painter, which reads firstThumbnail.
      if (clip->firstThumbnail == nullptr) LoadTransitionIcon(doc, dc, clip);
      DrawPictureClip(paint, dc, clip, view);
    }
  } else if (clip->trackType == kTrackAudio) {
    makeWaveforms(true);
    DrawAudioClip(dc, clip, view);
    editLines();
  } else if (clip->trackType == kTrackTransition) {
    DrawPictureClip(paint, dc, clip, view);
  }

  if (clip->trackType != kTrackTransition && clip->movieRange == nullptr) {
    const SmallRect r = GetClipRect(clip, view);
    // Replaces the rows the painter stored, so it has to follow the painting. With r.top 50 and
    // row height 20 the stored range becomes 52 to 71, the same one the index marks are drawn in.
    clip->viewRect.top = Small(r.top + 2);
    clip->viewRect.bottom = Small(r.top + rh + 1);
    // A row whose top is scrolled above the track area gets no index marks, even if its lower part
    // is visible.
    if (r.top >= areaTop && r.top < client.bottom) {
      DrawClipIndexMarks(view, clip, r.left, r.top + 2, r.right, r.top + rh + 1, dc);
    }
  }
  dc->RestoreDC(saved);
}
