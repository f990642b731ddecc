/*
 * Makes one fixed movie job and compiles it through the real dialog. WriteClips puts two clips
 * into a folder and BuildTimeline places events over the same files, so both need the same folder
 * and clip length. SetOutputSettings and UseDocument then prepare the application state, and
 * Compile runs the dialog modally on the document registered there. The first two steps report a
 * failure as text and success as an empty string.
 */
#include "tests/output/reference_job.h"

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "output/make_movie_dialog.h"
#include "output/normal_compile.h"
#include "tests/model/event_chain_check.h"
#include "tests/platform/vfw/vfw_fixtures.h"

namespace refjob {

namespace {

// Kept outside the functions because the hook set by UseDocument captures nothing and reads the
// document from here at each call.
CTestDoc* g_doc = nullptr;

std::string ClipPath(const std::string& dir, char name) { return dir + "/" + name + ".avi"; }

// One second, or half a clip shorter than two seconds.
LONG OverlapMs(LONG clipMs) { return clipMs < 2000 ? clipMs / 2 : 1000; }

}  // namespace

std::string WriteClips(const std::string& dir, LONG clipMs) {
  vfwtest::MovieSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  // Whole frames, rounded down: 1500 ms at 25 frames a second gives 37.
  spec.frames = static_cast<int>(clipMs * kRate / 1000);
  spec.rate = kRate;
  spec.compressor = mmioFOURCC('M', 'J', 'P', 'G');
  spec.quality = 7500;
  spec.audio = true;
  spec.audioRate = 22050;
  for (char name : {'a', 'b'}) {
    const std::string failed = vfwtest::WriteMovie(ClipPath(dir, name), spec);
    if (!failed.empty()) return ClipPath(dir, name) + ": " + failed;
  }
  return {};
}

std::string BuildTimeline(CTestDoc* doc, const std::string& dir, LONG clipMs) {
  const LONG bStart = clipMs - OverlapMs(clipMs);
  const LONG bEnd = bStart + clipMs;
  doc->eventList = MakeTestTimeline("VXVAA", 100000, kRate);
  doc->timeBase = kRate;
  struct Placed {
    int track;
    LONG start, end;
    char name;
  };
  // With clips of 1500 ms, a lies at 0 to 1500 and b at 750 to 2250, and each one's audio has the
  // same times as its picture.
  for (const Placed& p : {Placed{1, 0, clipMs, 'a'}, Placed{3, bStart, bEnd, 'b'}, Placed{4, 0, clipMs, 'a'},
                          Placed{5, bStart, bEnd, 'b'}}) {
    const std::string path = ClipPath(dir, p.name);
    TimelineEvent* clip = AddTestClip(doc->eventList, p.track, p.start, p.end, path.c_str());
    if (clip == nullptr || LoadMediaHeader(clip) != 1) return "cannot place " + path;
    clip->playIn = 0;
    clip->playOut = clipMs;
    if (p.track >= 4) clip->leftVolume = NewDefaultEnvelope();
  }
  // The dissolve covers exactly the overlap, 750 to 1500 ms for clips of 1500 ms, and joins tracks
  // 1 and 3.
  TimelineEvent* x = AddTestClip(doc->eventList, 2, bStart, clipMs, "");
  if (x == nullptr) return "cannot place the dissolve";
  x->transitionTracks[0] = 1;
  x->transitionTracks[1] = 3;
  x->filterList = NewTransitionNode(72);
  return {};
}

void SetOutputSettings(OutputSettings& s, bool audio) {
  s.VResWidth = kWidth;
  s.VResHeight = kHeight;
  s.VFramesPerSec = static_cast<float>(kRate);
  s.VCompressionType = mmioFOURCC('M', 'J', 'P', 'G');
  s.VQuality = 7500;
  s.VBitsPerPixel = 24;
  s.IncludeAudio = audio ? 1 : 0;
  s.ABitsPerSample = 16;
  s.AChannels = 1;
  s.ASamplePerSec = 22050;
}

LONG TimelineEnd(const CTestDoc& doc) {
  LONG end = 0;
  for (const TimelineEvent* e = doc.eventList; e != nullptr; e = e->timeNext) {
    // A clip ends at the time of the next event on its track. A start with no follower is passed
    // over, and an empty timeline gives 0.
    if (e->kind == kEventClipStart && e->trackNext != nullptr && e->trackNext->time > end) end = e->trackNext->time;
  }
  return end;
}

void UseDocument(CTestDoc* doc) {
  g_doc = doc;
  // The document's address only serves as a view pointer that is not null. The hook ignores its
  // argument and returns g_doc, so this pointer must not be used as a real view.
  App().currentTimelineView = reinterpret_cast<CTLEView*>(doc);
  App().hooks.documentOfView = [](CTLEView*) { return g_doc; };
}

int Compile(const CTestDoc& doc, const std::string& out, LONG rangeEnd) {
  CMakeMovieDlg dlg;
  dlg.OutputKind = kOutputAvi;
  dlg.RangeStart = 0;
  dlg.RangeEnd = rangeEnd > 0 ? rangeEnd : TimelineEnd(doc);
  dlg.OutputPath = out;
  return static_cast<int>(dlg.DoModal());
}

}  // namespace refjob
