/*
 * Builds the rows of text that describe a clip and writes them to a view's info popup. The rows
 * are collected in a map from control id to string: the listed fields start empty, one row builder
 * chosen by file extension, media type and track type fills in the details, and the title and
 * description follow. The clip's times are gathered once in milliseconds, and the builders turn
 * them into frames and time codes at the time base or at the source's own rate. Where a rate or
 * speed needed for a value is zero, the row shows only its label.
 */
#include "timeline/ui/clip_info_text.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

#include "model/clip_file_info.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"
#include "timeline/draw/clip_info_popup.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/tle_view.h"

namespace {

constexpr std::size_t kNameLineBytes = 79;
constexpr std::size_t kDescriptionLineChars = 43;

// printf with the C locale's numbers, whatever locale the desktop set: "%.1f" prints "22.1".
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The locale object is created on the first call and kept for the whole run. uselocale changes
// only the calling thread, and the previous locale must be put back before returning, or the
// caller would go on with C formatting. Output beyond 255 characters is cut.
std::string Format(const char* format, ...) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(cLocale);
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  uselocale(previous);
  return text;
}

// What a row shows when a value it needs cannot be computed: the text before its first value.
std::string Label(const char* format) {
  const std::string f(format);
  // "at  %.2f fps = %.3f seconds" becomes "at  ". A format without a percent sign comes back
  // whole, because find then returns npos.
  return f.substr(0, f.find('%'));
}

std::string FramesCode(std::int32_t frame, std::int16_t fps) {
  char text[kTimeCodeTextBytes];
  return FramesToTimeCodeText(frame, fps, text);
}

std::string MsCode(std::int32_t ms, std::int16_t fps) {
  char text[kTimeCodeTextBytes];
  return MsToTimeCodeText(ms, fps, text);
}

// The frames between two times as the difference of their time codes at the rate.
std::int32_t CodeDifference(std::int32_t from, std::int32_t to, std::int16_t fps) {
  TimeCode a, b;
  MsToHmsf(from, fps, a);
  MsToHmsf(to, fps, b);
  // The frame part may be negative and is made up by the seconds: from 1 s 20 frames to 3 s 5
  // frames at 30 gives 2 * 30 - 15 = 45. Both ends are turned into whole frames first, so the
  // count agrees with the time codes shown in the neighbouring rows.
  return (((b.hours - a.hours) * 60 + (b.minutes - a.minutes)) * 60 + (b.seconds - a.seconds)) * fps +
         (b.frames - a.frames);
}

// Reduces a count to 32 bits before it is widened for %lu, so a negative difference prints the
// same where long has 64 bits: -1 shows as 4294967295.
std::uint32_t Unsigned(std::int64_t v) { return static_cast<std::uint32_t>(v); }

std::string SpeedLine(std::int16_t speed) {
  const char* suffix = speed < 100 ? "(slower)" : speed == 100 ? "(original)" : "(faster)";
  return Format("Play Speed = %d%% ", speed) + suffix;
}

// Start and end are places on the timeline, in and out are places in the source, all in
// milliseconds. Speed is a percentage, and tb is the frame rate of the timeline, which stays 30
// when no document gives a positive one.
struct ClipTimes {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t in = 0;
  std::int32_t out = 0;
  std::int16_t speed = 0;
  std::int16_t tb = 30;
};

// Start, end and their difference at the time base (rows 246, 227, 287).
void TimelineRows(std::map<int, std::string>& t, const ClipTimes& c) {
  t[kInfoLeft6] = "Starting Time = " + MsCode(c.start, c.tb);
  t[kInfoRight6] = "Ending Time = " + MsCode(c.end, c.tb);
  t[kInfoLeft7] = Format("Play Duration = %lu frames", static_cast<unsigned long>(Unsigned(CodeDifference(c.start, c.end, c.tb))));
}

void TimelineLengthRow(std::map<int, std::string>& t, const ClipTimes& c) {
  // The seconds come from the raw milliseconds, not from the frame count beside them, so the two
  // may differ by a fraction of a frame.
  t[kInfoRight7] = Format("at %d fps = %.3f seconds", c.tb, (c.end - c.start) * 0.001);
}

// In and out points as time codes at a rate, and their difference (rows 336, 335, 285).
void SourceRowsAt(std::map<int, std::string>& t, const ClipTimes& c, std::int16_t rate) {
  // A time code needs a positive rate; without one the rows keep their labels and show no value.
  if (rate <= 0) {
    t[kInfoLeft4] = Label("In Time = %s");
    t[kInfoRight4] = Label("Out Time = %s");
    t[kInfoLeft5] = Label("In/Out Duration = %lu frames");
    return;
  }
  t[kInfoLeft4] = "In Time = " + MsCode(c.in, rate);
  t[kInfoRight4] = "Out Time = " + MsCode(c.out, rate);
  t[kInfoLeft5] = Format("In/Out Duration = %lu frames", static_cast<unsigned long>(Unsigned(CodeDifference(c.in, c.out, rate))));
}

void VideoFileRows(std::map<int, std::string>& t, const TimelineEvent* clip, const ClipTimes& c, bool avi) {
  const auto* h = MediaHeaderOf<VideoFileHeader>(clip);
  // Without a media header the detail rows stay empty; the name, title and description are still
  // filled in by the caller.
  if (h == nullptr) return;
  const double scale = h->main.scale;
  const double rate = h->main.rate;
  // The frame rate is a fraction: 30000 over 1001 is 29.97 frames per second. Both parts must be
  // nonzero, since the duration below divides by the rate.
  const bool haveFps = scale != 0 && rate != 0;
  const double fps = haveFps ? rate / scale : 0;
  if (avi) {
    // The codec code is stored with its first character in the lowest byte: 0x44495658 prints as
    // XVID.
    const DWORD code = h->video.handler;
    t[kInfoLeft1] = Format("AVI File(%c%c%c%c)", static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                           static_cast<char>((code >> 16) & 0xFF), static_cast<char>((code >> 24) & 0xFF));
  } else {
    t[kInfoLeft1] = "Animation File";
  }
  const int bits = avi ? h->videoFormat.biBitCount : 8;
  t[kInfoRight1] = Format("%dx%dpixs   %dbits/pix", static_cast<int>(h->main.width), static_cast<int>(h->main.height), bits);
  t[kInfoLeft2] = Format("Clip Length = %lu frames", static_cast<unsigned long>(h->video.length));
  t[kInfoRight2] = haveFps ? Format("at  %.2f frame per second", fps) : Label("at  %.2f frame per second");
  if (haveFps) {
    // Cut to whole milliseconds before printing: 100 frames at 30000/1001 last 3336.67 ms and show
    // as 3.336 seconds.
    const double d = std::trunc(scale / rate * h->video.length * 1000);
    t[kInfoLeft3] = Format("Clip Duration =  %.3f seconds", d * 0.001);
  } else {
    t[kInfoLeft3] = Label("Clip Duration =  %.3f seconds");
  }
  // The audio row is written only for a file of exactly two streams, and any other count leaves it
  // empty. The kHz value is rounded to a whole number, so 44100 Hz shows as 44kHz.
  if (avi && h->main.streams == 2) {
    const WORD channels = h->audioFormat.nChannels;
    if (channels == 1 || channels == 2)
      t[kInfoRight3] = Format("Audio: %s, %.lfkHz, %dbits", channels == 1 ? "mono" : "stereo",
                              h->audioFormat.nSamplesPerSec * 0.001, h->audioFormat.wBitsPerSample);
    else
      t[kInfoRight3] = "No Audio";
  }
  // Frames of the source at its rate; a rate below half a frame per second has no time code.
  const auto codeRate = static_cast<std::int16_t>(haveFps ? std::trunc(0.5 + fps) : 0);
  // The code rate is the frame rate rounded to a whole number, 29.97 giving 30. Frame numbers are
  // still counted with the exact rate and only laid out as time codes at the rounded one.
  if (codeRate > 0) {
    // Rounded to the nearest frame: 1000 ms at 29.97 is 29.97 + 0.5, cut to 30.
    const auto fi = static_cast<std::int32_t>(std::trunc(c.in * 0.001 * fps + 0.5));
    const auto fo = static_cast<std::int32_t>(std::trunc(fps * c.out * 0.001 + 0.5));
    t[kInfoLeft4] = "In Time = " + FramesCode(fi, codeRate);
    t[kInfoRight4] = "Out Time = " + FramesCode(fo, codeRate);
    // Here the duration is the difference of the two frame numbers, not of time codes as in the
    // builders that use CodeDifference.
    t[kInfoLeft5] = Format("In/Out Duration = %lu frames", static_cast<unsigned long>(Unsigned(std::int64_t{fo} - fi)));
  } else {
    t[kInfoLeft4] = Label("In Time = %s");
    t[kInfoRight4] = Label("Out Time = %s");
    t[kInfoLeft5] = Label("In/Out Duration = %lu frames");
  }
  t[kInfoRight5] = haveFps ? Format("at  %.2f fps = %.3f seconds", fps, (c.out - c.in) * 0.001)
                           : Label("at  %.2f fps = %.3f seconds");
  // The nearest frame at the time base: 1017 ms at 30 is 30.51 + 0.5, cut to 31. The play duration
  // below subtracts these rounded frames, so it matches the two codes shown.
  const auto fs = static_cast<std::int64_t>(std::trunc(c.tb * c.start * 0.001 + 0.5));
  const auto fe = static_cast<std::int64_t>(std::trunc(c.end * c.tb * 0.001 + 0.5));
  t[kInfoLeft6] = "Starting Time = " + FramesCode(static_cast<std::int32_t>(fs), c.tb);
  t[kInfoRight6] = "Ending Time = " + FramesCode(static_cast<std::int32_t>(fe), c.tb);
  t[kInfoLeft7] = Format("Play Duration = %lu frames", static_cast<unsigned long>(Unsigned(fe - fs)));
  // The playing time is derived from the source length and the speed: 4000 ms at speed 200 play in
  // 2.000 seconds. The other builders take it from the clip's start and end instead.
  t[kInfoRight7] = c.speed != 0 ? Format("at %d fps = %.3f seconds", c.tb, (c.out - c.in) / static_cast<double>(c.speed) * 100 * 0.001)
                                : Label("at %d fps = %.3f seconds");
  t[kInfoLeft8] = SpeedLine(c.speed);
  if (avi) {
    // The texts come from the string table; an option other than 0 to 2 leaves the row empty.
    switch (h->main.fieldOption) {
      case 0: t[kInfoRight8] = LoadStringText(61245); break;
      case 1: t[kInfoRight8] = LoadStringText(61246); break;
      case 2: t[kInfoRight8] = LoadStringText(61247); break;
      default: break;
    }
  }
}

void ImageSequenceRows(std::map<int, std::string>& t, const TimelineEvent* clip, const ClipTimes& c) {
  const auto* h = MediaHeaderOf<ImageSequenceHeader>(clip);
  if (h == nullptr) return;
  t[kInfoLeft1] = "Image Sequence File";
  static const char* const kModes[] = {"No Field", "Interlaced, Field Order A", "Interlaced, Field Order B",
                                       "One Field per File, Fld Ord A", "One Field per File, Fld Ord B"};
  // The bound protects the table of five names; a mode of 5 or more leaves the row empty.
  if (h->fieldMode < 5) t[kInfoRight3] = kModes[h->fieldMode];
  const BITMAPINFOHEADER bi = SequenceBitmapInfo(*h);
  t[kInfoRight1] = Format("%dx%dpixs   %dbits/pix", static_cast<int>(bi.biWidth), static_cast<int>(bi.biHeight), bi.biBitCount);
  const int count = h->frameCount;
  const auto r = static_cast<std::int16_t>(h->framesPerSecond);
  t[kInfoLeft2] = Format("Clip Length = %d frames", count);
  t[kInfoRight2] = Format("at  %d frame per second", r);
  if (r > 0) {
    // Also cut to whole milliseconds: 100 frames at 24 show as 4.166 seconds.
    const double d = std::trunc(static_cast<double>(count) / r * 1000);
    t[kInfoLeft3] = Format("Clip Duration =  %.3f seconds", d * 0.001);
  } else {
    t[kInfoLeft3] = Label("Clip Duration =  %.3f seconds");
  }
  // The in and out points are shown at the sequence's own rate, while the timeline rows below use
  // the time base.
  SourceRowsAt(t, c, r);
  t[kInfoRight5] = Format("at  %d fps = %.3f seconds", r, (c.out - c.in) * 0.001);
  TimelineRows(t, c);
  TimelineLengthRow(t, c);
  t[kInfoLeft8] = SpeedLine(c.speed);
}

void WaveRows(std::map<int, std::string>& t, const TimelineEvent* clip, const ClipTimes& c) {
  const auto* h = MediaHeaderOf<WaveFileHeader>(clip);
  if (h == nullptr) return;
  t[kInfoLeft1] = "WAV File";
  t[kInfoRight2] = "PCM";
  const DWORD average = h->format.nAvgBytesPerSec;
  // The byte rate is the divisor for the duration, and the sample count is derived from that
  // duration, so without it both rows keep only their labels.
  if (average != 0) {
    const double d = std::trunc(static_cast<double>(h->dataSize) / average * 1000);
    // 441000 data bytes at 176400 bytes per second give 2500 ms, and at 44100 Hz 110250 samples.
    // Because the duration is cut to whole milliseconds first, the sample count can fall short by
    // up to a millisecond of sound.
    t[kInfoLeft2] = Format("Clip Length = %lu samples",
                           static_cast<unsigned long>(Unsigned(static_cast<std::int64_t>(d * h->format.nSamplesPerSec * 0.001))));
    t[kInfoLeft3] = Format("Clip Duration = %.3f seconds", d * 0.001);
  } else {
    t[kInfoLeft2] = Label("Clip Length = %lu samples");
    t[kInfoLeft3] = Label("Clip Duration = %.3f seconds");
  }
  t[kInfoRight3] = Format("Audio: %s, %.1fkHz, %dbits", h->format.nChannels == 1 ? "mono" : "stereo",
                          h->format.nSamplesPerSec * 0.001, h->format.wBitsPerSample);
  // Sound has no frame rate of its own, so its in and out points are shown at the time base.
  SourceRowsAt(t, c, c.tb);
  t[kInfoRight5] = Format("at %d fps = %.3f seconds", c.tb, (c.out - c.in) * 0.001);
  TimelineRows(t, c);
  TimelineLengthRow(t, c);
  t[kInfoLeft8] = SpeedLine(c.speed);
}

// A still gets no in, out or speed rows. Without a header only the size row is missing.
void StillRows(std::map<int, std::string>& t, const TimelineEvent* clip, const ClipTimes& c) {
  t[kInfoLeft1] = "Image File";
  if (const auto* h = MediaHeaderOf<ImageFileHeader>(clip); h != nullptr)
    t[kInfoRight1] = Format("%lu x %lupixs  %dbits/pix", static_cast<unsigned long>(static_cast<std::uint32_t>(h->biWidth)),
                            static_cast<unsigned long>(static_cast<std::uint32_t>(h->biHeight)), h->biBitCount);
  TimelineRows(t, c);
  TimelineLengthRow(t, c);
}

// The definition rows show the range stored with the intermediate movie, the timeline rows the
// place of this clip. The first two labels and their values stand in separate fields, left and
// right.
void IntermediateRows(std::map<int, std::string>& t, const IntermediateMovieRange& range, const ClipTimes& c) {
  t[kInfoLeft1] = "Definition Starting Time =";
  t[kInfoRight1] = MsCode(range.start, c.tb);
  t[kInfoLeft2] = "Definition  Ending  Time =";
  t[kInfoRight2] = MsCode(range.end, c.tb);
  t[kInfoLeft3] = Format("Definition Duration = %lu frames",
                         static_cast<unsigned long>(Unsigned(CodeDifference(range.start, range.end, c.tb))));
  t[kInfoRight3] = Format("at %d fps = %.3f seconds", c.tb, (range.end - range.start) * 0.001);
  TimelineRows(t, c);
  TimelineLengthRow(t, c);
}

void TransitionRows(std::map<int, std::string>& t, CTLEView* view, const TimelineEvent* clip, const ClipTimes& c) {
  t[kInfoName] = "Transition Track: FX";
  // The sum is taken in 64 bits so that two late times cannot overflow. The middle of the
  // transition, 4500 for one from 4000 to 5000, is the time at which the clips on both sides are
  // looked up.
  const std::int32_t middle = static_cast<std::int32_t>((std::int64_t{c.start} + c.end) / 2);
  TimelineEvent* a = ClipAtTime(view, 1, middle);
  TimelineEvent* b = ClipAtTime(view, 3, middle);
  // The track rows need both clips; if either is missing, both rows stay empty.
  if (a != nullptr && b != nullptr) {
    // The clip that starts earlier is the starting clip; on equal starts the one of track 3.
    TimelineEvent* first = a->time < b->time ? a : b;
    TimelineEvent* second = first == a ? b : a;
    t[kInfoLeft1] = Format("Starting Track: V%d", TrackIndexInType(first));
    t[kInfoRight1] = Format("Ending Track: V%d", TrackIndexInType(second));
  }
  const FilterNode* node = clip->filterList;
  // The first parameter block describes the start of the effect and the next one its end. Each
  // step tests the one before it, so a transition without a filter or with a single block falls
  // through to the bare labels.
  const FilterParam* begin = node != nullptr ? node->paramList : nullptr;
  const FilterParam* end = begin != nullptr ? begin->next : nullptr;
  if (begin != nullptr && end != nullptr) {
    t[kInfoLeft2] = Format("Starting Effect: %d", begin->shortValues[1]);
    t[kInfoRight2] = Format("Ending Effect: %d", end->shortValues[1]);
  } else {
    t[kInfoLeft2] = Label("Starting Effect: %d");
    t[kInfoRight2] = Label("Ending Effect: %d");
  }
  t[kInfoLeft3] = "with Border color (r, g, b) = ";
  if (begin != nullptr) {
    // Red is in the lowest byte, then green, then blue: 0x0000FF00 prints as (0, 255, 0). Without
    // a first parameter block the colour and direction rows stay empty.
    const std::uint32_t colour = begin->longValues[0];
    t[kInfoRight3] = Format("(%d, %d, %d)", static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                            static_cast<int>((colour >> 16) & 0xFF));
    t[kInfoLeft4] = begin->shortValues[13] == 0 ? "direction: Forward" : "direction: Reverse";
  }
  TimelineRows(t, c);
  TimelineLengthRow(t, c);
}

// The description in at most three lines of at most 43 characters, broken at the last blank.
void DescriptionRows(std::map<int, std::string>& t, const std::string& text) {
  const std::string label = "Description: ";
  // Up to 43 characters go out unbroken; the label in front is not counted.
  if (text.size() < kDescriptionLineChars + 1) {
    t[kInfoDescription1] = label + text;
    return;
  }
  const int ids[3] = {kInfoDescription1, kInfoDescription2, kInfoDescription3};
  std::size_t from = 0;
  for (int line = 0; line < 3 && from < text.size(); ++line) {
    std::size_t length = text.size() - from;
    // The first line is always cut here, since a text that fits has already returned. Later lines
    // take the whole rest once it fits, and whatever is left after the third line is dropped.
    if (line == 0 || length > kDescriptionLineChars) {
      length = kDescriptionLineChars;
      const std::size_t blank = text.substr(from, kDescriptionLineChars).rfind(' ');
      // A blank at position 0 is refused because a length of 0 would stop the loop from advancing.
      // This does occur: the blank a line breaks at is not skipped, so the next line begins with
      // it.
      if (blank != std::string::npos && blank > 0) length = blank;
    }
    const std::string piece = text.substr(from, length);
    t[ids[line]] = line == 0 ? label + piece : piece;
    from += length;
  }
}

}  // namespace

std::map<int, std::string> ClipInfoTexts(CTLEView* view, const TimelineEvent* clip) {
  std::map<int, std::string> t;
  // Creates an empty entry for each field, so writing the map to the popup also wipes rows left
  // from the clip shown before.
  for (int id : kClipInfoTextFields) t[id].clear();
  const CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (clip == nullptr) return t;
  const TimelineEvent* clipEnd = ClipEndOf(clip);
  ClipTimes c;
  c.start = clip->time;
  // A clip without an end event is shown with its end at its start, which makes its play duration
  // 0.
  c.end = clipEnd != nullptr ? clipEnd->time : clip->time;
  c.in = clip->playIn;
  c.out = clip->playOut;
  c.speed = clip->speed;
  if (doc != nullptr && doc->timeBase > 0) c.tb = static_cast<std::int16_t>(doc->timeBase);

  const bool fx = clip->trackType == kTrackTransition;
  const IntermediateMovieRange* range = clip->movieRange;
  if (!fx) {
    // An intermediate movie is named by its range, another clip by its file path. Transitions skip
    // this block because their builder writes the name row.
    std::string name = range != nullptr ? "Intermediate Movie Name: " + std::string(range->name) : clip->fileInfo.path;
    if (clip->mediaType == kMediaAvi && clip->trackType == kTrackAudio) name += "(Audio)";
    t[kInfoName] = std::string(Utf8Prefix(name, kNameLineBytes));
  }
  const std::string extension = PathExtension(clip->fileInfo.path);
  const bool onVideo = clip->trackType == kTrackVideo;
  // The order of the tests matters: the extension decides before the track type, so the sound of a
  // video file gets the video rows even on an audio track. A clip with a movie range is kept out
  // of the file-based builders. One that matches no branch, such as a range on an audio track,
  // gets just its name, title and description.
  if (range == nullptr && IsVideoFile(extension)) {
    VideoFileRows(t, clip, c, EqualsNoCase(extension, ".avi"));
  } else if (range == nullptr && clip->mediaType == kMediaImageSequence) {
    ImageSequenceRows(t, clip, c);
  } else if (range == nullptr && IsAudioFile(extension)) {
    WaveRows(t, clip, c);
  } else if (onVideo && range == nullptr) {
    StillRows(t, clip, c);
  } else if (onVideo) {
    IntermediateRows(t, *range, c);
  } else if (fx) {
    TransitionRows(t, view, clip, c);
  }

  if (fx) {
    t[kInfoTitle] = "Transition Type: " + TextBlockString(clip->title);
  } else if (range != nullptr && onVideo) {
    // The note takes the place of the clip title, and the return leaves the description rows
    // empty.
    t[kInfoTitle] = "Note:" + TextBlockString(range->note);
    return t;
  } else {
    t[kInfoTitle] = "Clip Title: " + TextBlockString(clip->title);
  }
  DescriptionRows(t, TextBlockString(clip->description));
  return t;
}

// The result is 0 whether or not there was a popup to fill, so a caller cannot tell the cases
// apart by it.
int BuildClipInfoText(CTLEView* view, const TimelineEvent* clip) {
  CClipInfoPopup* popup = view != nullptr ? view->clipInfoPopup.get() : nullptr;
  if (popup == nullptr) return 0;
  // Empty strings are written as well, which is what clears unused fields.
  for (const auto& [id, text] : ClipInfoTexts(view, clip)) popup->SetDlgItemText(id, text);
  if (CWnd* icon = popup->GetDlgItem(kInfoIcon)) icon->ShowWindow(SW_HIDE);
  return 0;
}
