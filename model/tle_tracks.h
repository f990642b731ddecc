// Track and clip records of a timeline file's body: one track record per track head, holding one
// clip record per clip start with its media header, envelopes, effect chain, texts and
// miniatures. The reader collects the clips in the loader's list; the body reader puts copies of
// them into the document.
#pragma once

#include "model/tle_encoding.h"
#include "platform/imagelib/imagelib.h"

class CTestDoc;
class TimelineLoader;
struct TimelineEvent;
struct VolumePoint;

// The block of one miniature: a 40-byte bitmap header and 60 x 45 pixels of 24 bits.
constexpr std::size_t kThumbnailBytes = 8140;
constexpr int kThumbnailWidth = 60;
constexpr int kThumbnailHeight = 45;
constexpr std::size_t kThumbnailPixelBytes = 8100;
// A new locked block holding the image's miniature (the image promoted to 24 bits and resized
// to 60 x 45 as needed), or nullptr.
void* MakeThumbnailBlock(IMGHANDLE image);

// The marker file beside the program that makes the reader build miniatures of still images.
constexpr const char* kImageIconMarker = "imgicon.brl";

// Writers: 1, or 0 at the first failed write.
int SaveTrack(TleWriter& w, const TimelineEvent* trackHead);
int SaveClip(TleWriter& w, const TimelineEvent* clipStart);
// The miniatures present ("Number of DIB:" and the blocks); nothing when the clip has none.
int tle_save_dib(TleWriter& w, const TimelineEvent* clipStart);
// side -1 left, 1 right.
int SaveVolumeEnvelope(TleWriter& w, const VolumePoint* first, int side);

// After "Track Begin": the track's values into the head, then its clips into the loader's list.
// 1, or 0 after the loader's AbortTimelineLoad.
int LoadTrack(TleCursor& in, CTestDoc* doc, TimelineEvent* trackHead, TimelineLoader& loader);
// One clip record after its "Clip Begin": a new clip start with its clip end after it in its own
// track chain. *sequenceHeader tells whether the record held an image-sequence header (either
// form). 1, or 0 with nothing left allocated.
int change_transition(TleCursor& in, CTestDoc* doc, TimelineEvent** out, bool* sequenceHeader = nullptr);
int LoadVolumeEnvelope(TleCursor& in, VolumePoint** list, int side);
