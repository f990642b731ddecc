// The clips of a timeline drawn by kind: video files, image sequences, stills and transitions,
// audio. Each painter works in the paint's device context with the paint's font, and leaves the
// clip's current row position (window y values) in its stored rectangle for the hit tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/draw_dib.h"
#include "platform/gdi/gdi_objects.h"

class CDC;
class CTLEView;
struct TimelineEvent;

// What one paint looks up once for all its clips: the DrawDib handle, whether still images show
// their own first-frame pictures (the marker file beside the program), and the resource
// pictures that stand in for missing placeholders, loaded on first use.
class ClipPaintResources {
 public:
  ClipPaintResources(HDRAWDIB drawDib, bool ownStillPictures);
  ClipPaintResources(const ClipPaintResources&) = delete;
  ClipPaintResources& operator=(const ClipPaintResources&) = delete;

  HDRAWDIB drawDib() const { return drawDib_; }
  bool ownStillPictures() const { return ownStillPictures_; }
  // Resource bitmap 303 (AVI), 304 (FLI/FLC), 305 (still) or 306 (image sequence); nullptr when
  // it cannot be loaded.
  const CBitmap* ResourcePicture(UINT id);
  // The application's placeholder picture of a slot drawn smoothly at width x height (made once
  // a paint for each size); nullptr when the application has none.
  const CBitmap* PlaceholderPicture(CDC* dc, int slot, int width, int height);

 private:
  struct Scaled {
    int slot = 0;
    int width = 0;
    int height = 0;
    std::unique_ptr<CBitmap> bitmap;
  };
  static constexpr UINT kFirstId = 303;
  static constexpr int kCount = 4;
  HDRAWDIB drawDib_;
  bool ownStillPictures_;
  CBitmap pictures_[kCount];
  bool tried_[kCount] = {};
  std::vector<Scaled> scaled_;
};

// Whether "imgicon.brl" lies in the program's folder.
bool StillPicturesMarkerPresent();

// The name a clip shows: its source's file name ("(Audio)" added for an AVI's audio on an audio
// track), or the name of the intermediate movie it plays.
std::string ClipDisplayName(const TimelineEvent* clip);

// Paints one clip when it is on the screen: makes its missing waveform bitmaps, draws it by kind
// with its edit lines and clip index marks, inside the track area. A clip off the screen gives
// its waveform bitmaps back. A clip without a track head is reported after the paint.
void display_rect(CTLEView* view, TimelineEvent* clip, CDC* dc, ClipPaintResources& paint);

// The painters by kind.
void DrawVideoClip(ClipPaintResources& paint, CDC* dc, TimelineEvent* clip, CTLEView* view);
void DrawSequenceClip(ClipPaintResources& paint, CDC* dc, TimelineEvent* clip, CTLEView* view);
void DrawPictureClip(ClipPaintResources& paint, CDC* dc, TimelineEvent* clip, CTLEView* view);
void DrawAudioClip(CDC* dc, TimelineEvent* clip, CTLEView* view);
