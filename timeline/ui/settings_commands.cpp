/*
 * Runs the settings dialogs and the tools that edit one selected clip, and decides when their menu
 * entries are enabled. MapSettingsCommands ties each command to RunSettingsCommand, which asks
 * SettingsCommandEnabled again before it opens anything. The two settings commands share one path:
 * an OutputSettings block is copied into a flat record, the dialog edits the record, and only a
 * confirmed record is copied back. The clip tools work on the clip's own effect list. A confirmed
 * change marks the document as modified.
 */
#include "timeline/ui/settings_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/output_settings.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/menu.h"
#include "render/apply_effects_dialog.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr std::uint16_t kTemporalBit = 0x8000;

// Clears the whole field first, so the bytes after the text are zero and the text stays terminated
// even when it is cut to size - 1 bytes. The size must be at least 1, because size - 1 would wrap
// around at 0.
void CopyText(char* target, std::size_t size, const std::string& text) {
  std::memset(target, 0, size);
  std::memcpy(target, text.data(), std::min(text.size(), size - 1));
}

// The length search stops at the field's size, so a field filled to its last byte without a
// terminator is still read within its bounds.
std::string TextOf(const char* source, std::size_t size) { return std::string(source, strnlen(source, size)); }

TimelineEvent* FirstSelectedClip(const CTestDoc& doc) {
  return doc.selection != nullptr ? doc.selection->clip : nullptr;
}

bool OneSelectedClip(const CTestDoc& doc) { return doc.selectedCount == 1 && FirstSelectedClip(doc) != nullptr; }

void RunSettings(CTLEView& view, WORD block) {
  EndTransientFeedback(&view);
  // Block 1 edits the make-movie settings, and any other value the preview settings. The reference
  // points into the application state, so writing the record back takes effect at once.
  OutputSettings& settings = block == 1 ? App().makeMovie : App().preview;
  ToolPaneSettingsRecord record = FillSettingsRecord(settings, block, block == 1 ? App().Temporal : 0);
  // Starts at 0, which counts as cancelled, so a dialog that never writes a result leaves the
  // settings as they were.
  WORD result = 0;
  INITTOOLPANE(nullptr, nullptr, kToolPaneSettings, 0, 0, &result, nullptr, 0, 0, &record);
  // A cancelled dialog changes nothing, the temporal switch included.
  if (result == 0) return;
  ReadSettingsRecord(record, settings);
  // Must follow ReadSettingsRecord, which copies the audio bits word with its top bit still in it.
  // The call is made for both blocks, but only the make-movie block passes the answer on to the
  // application state.
  const bool temporal = TakeTemporalMark(settings);
  if (block == 1) App().Temporal = temporal ? 1 : 0;
  if (CTestDoc* doc = view.GetDocument()) doc->SetModifiedFlag(TRUE);
}

void RunCutOutMask(CTLEView& view) {
  EndTransientFeedback(&view);
  CTestDoc* doc = view.GetDocument();
  // This test also guarantees a selected clip, so the pointer taken from the selection below needs
  // no null check of its own.
  if (doc == nullptr || !SettingsCommandEnabled(ID_MAKE_CUTOUT_MASK, *doc)) return;
  TimelineEvent* clip = FirstSelectedClip(*doc);
  WORD result = 0;
  // The tool receives the address of the clip's effect list, so it can replace the head of the
  // list as well as change its entries.
  INITTOOLPANE(doc->eventList, clip, kToolPaneCutOutMask, 0, 0, &result, &clip->filterList,
               App().makeMovie.VResWidth, App().makeMovie.VResHeight, nullptr);
  // The tool edits the clip's effect list: a confirmed tool changed the document.
  if (result != 0) {
    doc->SetModifiedFlag(TRUE);
    doc->UpdateAllViews(nullptr);
  }
}

void RunVideoEffects(CTLEView& view) {
  EndTransientFeedback(&view);
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr || !SettingsCommandEnabled(ID_VIDEO_EFFECTS, *doc)) return;
  TimelineEvent* clip = FirstSelectedClip(*doc);
  CApplyEffectsDlg dlg(&view);
  dlg.movieWidth = App().makeMovie.VResWidth;
  dlg.movieHeight = App().makeMovie.VResHeight;
  dlg.movieFps = doc->timeBase;
  dlg.opener = 0;
  dlg.clipEffects = clip->filterList;
  // The list is taken back from the dialog whatever the result, because OK may have replaced it.
  // Only the modified flag and the repaint depend on OK.
  const auto result = dlg.DoModal();
  // After OK the dialog holds a new list (the old one goes with the dialog); after Cancel the
  // clip's own.
  clip->filterList = dlg.clipEffects;
  if (result == IDOK) {
    doc->SetModifiedFlag(TRUE);
    doc->UpdateAllViews(nullptr);
  }
}

}  // namespace

ToolPaneSettingsRecord FillSettingsRecord(const OutputSettings& s, WORD block, WORD temporal) {
  // Zeroing the record matters for fields filled under a condition: without a palette file the
  // path stays empty, and ReadSettingsRecord takes an empty path to mean that the old one is kept.
  ToolPaneSettingsRecord r{};
  r.block = block;
  CopyText(r.description, sizeof r.description, s.Description);
  r.framesPerSec = s.VFramesPerSec;
  r.recompress = s.VbRecompress;
  r.cd = s.VbCD;
  // The preview block has no double antialiasing, so its record starts at 0 whatever the settings
  // hold.
  r.doubleAntialias = block == 0 ? 0 : s.Vb2xAA;
  r.standardAntialias = s.VbStdAA;
  r.width = s.VResWidth;
  r.height = s.VResHeight;
  r.compressor = s.VCompressionType;
  r.bitsPerPixel = s.VBitsPerPixel;
  // The quality is converted on the way into the record and converted back by QualityFromDialog in
  // ReadSettingsRecord. The two calls belong together, and changing one alone would shift the
  // value on each confirmed dialog.
  r.quality = QualityForDialog(s.VQuality);
  r.dataRate = s.VDataRate;
  r.keyFrame = s.VKeyFrame;
  r.interleave = s.VInterleave;
  if (s.VBitsPerPixel == kBitsPaletteFile && !s.PaletteFile.empty()) {
    CopyText(r.paletteFile, sizeof r.paletteFile, s.PaletteFile);
  }
  r.audioCompression = s.ACompressionType;
  r.audioBits = s.ABitsPerSample;
  if (block == 1) {
    // With 16 audio bits and the switch on, the word becomes 0x8010; with it off, the top bit is
    // cleared and 16 remains. The cast brings the promoted integer back to 16 bits.
    r.audioBits = static_cast<std::uint16_t>(temporal != 0 ? (r.audioBits | kTemporalBit) : (r.audioBits & ~kTemporalBit));
  }
  r.sampleRate = s.ASamplePerSec;
  r.channels = s.AChannels;
  r.imageWidth = s.IResWidth;
  r.imageHeight = s.IResHeight;
  r.noEffect = s.VbNoEffect;
  r.imageFileType = s.IFileType;
  r.imageBits = s.IBitsPerPixel;
  r.jpegQuality = s.IJpegQuality;
  r.imageCompression = s.ICompression;
  r.fieldSequence = s.IFieldSequence;
  r.animationWidth = s.FResWidth;
  r.animationHeight = s.FResHeight;
  r.highRes = s.VbUseHighRes;
  r.dialogWord = s.ExtraSetting;
  r.includeAudio = s.IncludeAudio != 0 ? 1 : 0;
  return r;
}

void ReadSettingsRecord(const ToolPaneSettingsRecord& r, OutputSettings& s) {
  s.Description = TextOf(r.description, sizeof r.description);
  s.VFramesPerSec = r.framesPerSec;
  s.VbRecompress = r.recompress;
  s.VbCD = r.cd;
  s.Vb2xAA = r.doubleAntialias;
  s.VbStdAA = r.standardAntialias;
  s.VResWidth = r.width;
  s.VResHeight = r.height;
  s.VCompressionType = r.compressor;
  s.VBitsPerPixel = r.bitsPerPixel;
  s.VQuality = QualityFromDialog(r.quality);
  s.VDataRate = r.dataRate;
  s.VKeyFrame = r.keyFrame;
  s.VInterleave = r.interleave;
  const std::string palette = TextOf(r.paletteFile, sizeof r.paletteFile);
  // The stored palette path is replaced only when the palette depth is chosen and a path was
  // given. Choosing another depth therefore keeps the earlier path for later.
  if (r.bitsPerPixel == kBitsPaletteFile && !palette.empty()) s.PaletteFile = palette;
  s.ACompressionType = r.audioCompression;
  s.ABitsPerSample = r.audioBits;
  s.ASamplePerSec = r.sampleRate;
  s.AChannels = r.channels;
  s.IResWidth = r.imageWidth;
  s.IResHeight = r.imageHeight;
  s.VbNoEffect = r.noEffect;
  s.IFileType = r.imageFileType;
  s.IBitsPerPixel = r.imageBits;
  s.IJpegQuality = r.jpegQuality;
  s.ICompression = r.imageCompression;
  s.IFieldSequence = r.fieldSequence;
  s.FResWidth = r.animationWidth;
  s.FResHeight = r.animationHeight;
  s.VbUseHighRes = r.highRes;
  s.ExtraSetting = r.dialogWord;
  s.IncludeAudio = r.includeAudio != 0 ? 1 : 0;
}

// A null or empty buffer is left alone, but the event itself must not be null. A label longer than
// the buffer is cut and still terminated.
void FormatTrackLabel(char* buffer, std::size_t size, const TimelineEvent* event) {
  if (buffer == nullptr || size == 0) return;
  if (event->trackType == kTrackTransition) {
    std::snprintf(buffer, size, "FX");
    return;
  }
  std::snprintf(buffer, size, "%c%d", event->trackType, TrackIndexInType(event));
}

bool SettingsCommandEnabled(UINT id, const CTestDoc& doc) {
  switch (id) {
    case ID_MOVIE_SETTINGS:
    case ID_PREVIEW_SETTINGS:
      return true;
    case ID_MAKE_CUTOUT_MASK: {
      if (!OneSelectedClip(doc)) return false;
      const TimelineEvent* clip = FirstSelectedClip(doc);
      // The mask tool is offered only for a clip on a video track that has no movie range.
      return clip->trackType == kTrackVideo && clip->movieRange == nullptr;
    }
    case ID_VIDEO_EFFECTS:
      // The single-clip test has to come first, since it rules out the null clip that the second
      // half would otherwise dereference.
      return OneSelectedClip(doc) && FirstSelectedClip(doc)->trackType != kTrackAudio;
    default:
      return false;
  }
}

void RunSettingsCommand(UINT id, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr || !SettingsCommandEnabled(id, *doc)) return;
  switch (id) {
    case ID_MOVIE_SETTINGS:
      RunSettings(view, 1);
      break;
    case ID_PREVIEW_SETTINGS:
      RunSettings(view, 0);
      break;
    case ID_MAKE_CUTOUT_MASK:
      RunCutOutMask(view);
      break;
    case ID_VIDEO_EFFECTS:
      RunVideoEffects(view);
      break;
    default:
      break;
  }
}

void MapSettingsCommands(CTLEView* view) {
  for (UINT id : {ID_MOVIE_SETTINGS, ID_PREVIEW_SETTINGS, ID_MAKE_CUTOUT_MASK, ID_VIDEO_EFFECTS}) {
    // The handlers copy the id, because the loop variable is gone when they run. They keep only a
    // pointer to the view, so the view must outlive its command map.
    view->MapCommand(id, [view, id] { RunSettingsCommand(id, *view); });
    view->MapUpdateCommandUI(id, [view, id](CCmdUI* ui) {
      const CTestDoc* doc = view->GetDocument();
      ui->Enable(doc != nullptr && SettingsCommandEnabled(id, *doc) ? TRUE : FALSE);
    });
  }
}
