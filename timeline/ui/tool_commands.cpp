/*
 * Arms the timeline's mouse tools and edits a clip's trailing effect. MapToolCommands ties each
 * command id to RunToolCommand and to ToolCommandEnabled, and the first asks the second before it
 * acts, so menu state and behaviour follow one rule. Arming sets a flag in the view's tools, for
 * several tools in the other pane too, and usually confines the cursor to the area where the tool
 * works; the edit itself comes with the later press and release. Trailing Effects arms nothing: it
 * runs a dialog on copies and writes the result into the selected clip's filter list.
 */
#include "timeline/ui/tool_commands.h"

#include <algorithm>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/output_settings.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/framework/cursors.h"
#include "platform/framework/menu.h"
#include "platform/framework/messages.h"
#include "platform/win/paths.h"
#include "render/effect_options_dialogs.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr UINT kToolCommands[] = {ID_LOCK_TRACK_TOOL, ID_RAZOR_TOOL, ID_CLIP_INDEX_TOOL, ID_SPEED_TOOL_BUTTON,
                                  ID_SPEED_TOOL, ID_GAP_TOOL, ID_INTERMEDIATE_MOVIE_TOOL, ID_TRAILING_EFFECTS};
constexpr std::int16_t kTrailingEffectId = 9000;
constexpr int kTrailingStyleSlot = 9;  // 0: no trailing effect
constexpr int kFirstTrailingTrack = 4;

TimelineEvent* FirstSelected(const CTestDoc& doc) { return doc.selection != nullptr ? doc.selection->clip : nullptr; }

// The frame rate the razor and the clip index count frames at.
int ClipFrameRate(const TimelineEvent* clip, int timeBase) {
  if (IsVideoFile(PathExtension(clip->fileInfo.path))) {
    const auto* h = MediaHeaderOf<VideoFileHeader>(clip);
    if (h != nullptr && h->main.scale != 0) {
      const int rate = static_cast<int>(static_cast<double>(h->main.rate) / h->main.scale + 0.5);
      if (rate > 0) return rate;
    }
  } else if (clip->mediaType == kMediaImageSequence) {
    const auto* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    if (h != nullptr && h->framesPerSecond != 0) return h->framesPerSecond;
  }
  return timeBase;
}

// The track area as the tools see it, in client pixels.
RECT ToolTrackArea(CTLEView& view, const CTestDoc& doc) {
  RECT timeline;
  GetTimelineRect(&view, &timeline);
  RECT client;
  view.GetClientRect(&client);
  return RECT{TrackAreaLeft(&doc), timeline.top, client.right, client.bottom};
}

// The comparison is strict, so a clip that merely touches the area does not count: with a clip
// ending at x 80 and an area starting at 80, both sides are 80 and the test fails.
bool MeetsTrackArea(CTLEView& view, const CTestDoc& doc, const TimelineEvent* clip) {
  const SmallRect r = GetClipRect(clip, &view);
  const RECT area = ToolTrackArea(view, doc);
  return std::max<LONG>(r.left, area.left) < std::min<LONG>(r.right, area.right) &&
         std::max<LONG>(r.top, area.top) < std::min<LONG>(r.bottom, area.bottom);
}

// The clip the razor and the clip index work on, when they may.
TimelineEvent* CutClip(CTLEView& view, const CTestDoc& doc) {
  TimelineEvent* clip = FirstSelected(doc);
  if (clip == nullptr || clip->trackType == kTrackTransition || clip->movieRange != nullptr) return nullptr;
  if (!ClipHasRoomForCut(clip, doc.timeBase) || !MeetsTrackArea(view, doc, clip)) return nullptr;
  return clip;
}

bool HasClipIndex(CTestDoc& doc, const TimelineEvent* clip) {
  int count = 0;
  return doc.GetClipIndexMarks(clip->fileInfo.path, clip->time, clip->trackNumber, &count) != nullptr && count > 0;
}

// The rectangle arrives in client pixels and by value; ClipCursor wants screen coordinates, so the
// copy is converted.
void ConfineToClient(CTLEView& view, RECT area) {
  view.ClientToScreen(&area);
  ClipCursor(&area);
}

// The bottom of the track rows on the view.
LONG TracksBottom(CTLEView& view, const CTestDoc& doc) {
  return TrackAreaTop(&doc) + GetTracksHeight(&view) - view.vPixelOffset;
}

// The area starts at the left margin and so takes in the track headers, where OnSetCursor shows
// the lock cursor. Its right edge stops at the timeline's end when that is in view: a width of
// 5000 scrolled by 4600 ends at x 400. Only this pane is armed.
void ArmLockTrack(CTLEView& view, CTestDoc& doc) {
  view.tools.LockTrackTool = 1;
  RECT timeline;
  GetTimelineRect(&view, &timeline);
  ConfineToClient(view, RECT{doc.margin, TrackAreaTop(&doc), std::min<LONG>(timeline.right, doc.timelineWidth - doc.scrollOffset),
                             TracksBottom(view, doc)});
}

// Razor and Create Clip Index: the cursor goes to the middle of the clip's visible part and stays
// inside it; the view then sees a mouse move there, as after a real one.
void ArmCutTool(CTLEView& view, CTestDoc& doc, bool clipIndex) {
  // For the clip index the old feedback ends even if no clip qualifies afterwards; for the razor
  // it ends only once the tool is armed.
  if (clipIndex) EndTransientFeedback(&view);
  TimelineEvent* clip = CutClip(view, doc);
  if (clip == nullptr || (clipIndex && HasClipIndex(doc, clip))) return;
  if (clipIndex) {
    view.tools.ClipIndexTool = 1;
    view.drag.FirstFeedback = 1;
  } else {
    view.tools.RazorTool = 1;
  }
  RECT client;
  view.GetClientRect(&client);
  const SmallRect r = GetClipRect(clip, &view);
  // The visible part is bounded by the headers on the left, and on the right by the nearest of the
  // clip's end, the window's edge and the timeline's end. A clip from 20 to 900 with headers up to
  // 100 and a window 700 wide gives 100 to 700, so the centre is x 400.
  RECT area{std::max<LONG>(r.left, TrackAreaLeft(&doc)), r.top,
            std::min<LONG>({static_cast<LONG>(r.right), client.right, doc.timelineWidth - doc.scrollOffset}), r.bottom};
  const POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  RECT screen = area;
  view.ClientToScreen(&screen);
  // The cursor is moved first and confined second, so it already lies inside the rectangle when
  // the limit takes effect.
  SetCursorPos((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2);
  ClipCursor(&screen);
  if (!clipIndex) {
    // The razor is armed in both panes, the clip index only in the pane that got the command.
    if (CTLEView* other = OtherView(&view)) other->tools.RazorTool = 1;
    EndTransientFeedback(&view);
  }
  if (doc.showMiniatures != 0 && clip->trackType == kTrackVideo) OpenPreviewMedia(clip, &doc);
  // SendMessage returns only after the move has been handled, so the preview media has to be
  // opened before it. The centre is in client pixels here, unlike the screen position given to the
  // cursor.
  view.SendMessage(WM_MOUSEMOVE, 0, MakePointParam(centre.x, centre.y));
}

// The button and the menu command arm the same tool in both panes; only the button also confines
// the cursor to this view.
void ArmSpeed(CTLEView& view, bool button) {
  EndTransientFeedback(&view);
  view.tools.SpeedTool = 1;
  if (CTLEView* other = OtherView(&view)) other->tools.SpeedTool = 1;
  if (button) {
    RECT client;
    view.GetClientRect(&client);
    ConfineToClient(view, client);
  }
}

void ArmGap(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  view.tools.GapTool = 1;
  view.drag.FirstFeedback = 1;
  // Minus one cannot be a time on the timeline, so it clears whatever an earlier gap drag left.
  doc.gapTime = -1;
  RECT client;
  view.GetClientRect(&client);
  // The area begins one ruler height above the first track row, so the cursor can reach the ruler
  // as well as the tracks.
  const LONG top = TrackAreaTop(&doc) - doc.rulerHeight;
  ConfineToClient(view, RECT{TrackAreaLeft(&doc), top, std::min<LONG>(client.right, doc.timelineWidth - doc.scrollOffset),
                             std::min<LONG>(client.bottom, TracksBottom(view, doc))});
  if (CTLEView* other = OtherView(&view)) other->tools.GapTool = 1;
}

void ArmIntermediateMovie(CTLEView& view) {
  EndTransientFeedback(&view);
  view.tools.IntermediateMovieTool = 1;
  RECT client;
  view.GetClientRect(&client);
  ConfineToClient(view, client);
  if (CTLEView* other = OtherView(&view)) other->tools.IntermediateMovieTool = 1;
}

// Exactly one clip must be selected, because the dialog edits a single filter list. Audio clips
// and tracks below the fourth are refused.
bool TrailingEffectsAllowed(const CTestDoc& doc) {
  const TimelineEvent* clip = doc.selectedCount == 1 ? FirstSelected(doc) : nullptr;
  return clip != nullptr && clip->trackType != kTrackAudio && clip->trackNumber >= kFirstTrailingTrack;
}

FilterNode* LastNode(FilterNode* list) {
  while (list != nullptr && list->next != nullptr) list = list->next;
  return list;
}

void FreeNode(FilterNode* node) {
  FreeFilterNodeContents(node);
  delete node;
}

// Unlinks and frees the last node of a list.
void DropLastNode(FilterNode*& list) {
  FilterNode** link = &list;
  while (*link != nullptr && (*link)->next != nullptr) link = &(*link)->next;
  if (*link == nullptr) return;
  FreeNode(*link);
  *link = nullptr;
}

// The dialog edits a copy of the trailing effect, with the clip's other effects for its preview;
// the clip takes the result only when something was changed.
void RunTrailingEffects(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  if (!TrailingEffectsAllowed(doc)) return;
  TimelineEvent* clip = FirstSelected(doc);
  FilterNode record;
  InitFilterNode(&record);
  FilterNode* others = nullptr;
  bool hasTrailing = false;
  if (clip->filterList != nullptr) {
    others = new FilterNode;
    InitFilterNode(others);
    CopyFilterList(others, clip->filterList);
    // The trailing effect is recognised only as the last node of the list. It moves from the copy
    // into the record, so the dialog gets it once, apart from the other effects.
    if (LastNode(others)->id == kTrailingEffectId) {
      CopyFilterNode(&record, LastNode(others));
      DropLastNode(others);
      hasTrailing = true;
    }
  }
  // Set after the copy and also for a clip without a trailing effect, so the dialog always
  // receives a record with this id.
  record.id = kTrailingEffectId;
  WORD changed = 0;
  INITWIDEDLG(doc.eventList, clip, kTrailingEffectId, &record, &changed, others, App().makeMovie.VResWidth,
              App().makeMovie.VResHeight, doc.timeBase);
  if (changed != 0) {
    doc.SetModifiedFlag(TRUE);
    // A zero in the style slot means that the user switched the effect off; the clip's node is
    // then removed instead of updated.
    const bool on = record.paramList != nullptr && record.paramList->shortValues[kTrailingStyleSlot] != 0;
    if (on) {
      FilterNode* target = hasTrailing ? LastNode(clip->filterList) : nullptr;
      if (target != nullptr) {
        // An existing node is refilled in place, its old contents freed first so that they are not
        // lost when it is initialised. A new node goes to the very end, which the search above
        // relies on.
        FreeFilterNodeContents(target);
        InitFilterNode(target);
      } else {
        target = new FilterNode;
        InitFilterNode(target);
        if (FilterNode* last = LastNode(clip->filterList)) {
          last->next = target;
        } else {
          clip->filterList = target;
        }
      }
      CopyFilterNode(target, &record);
    } else if (hasTrailing) {
      DropLastNode(clip->filterList);
    }
  }
  // The record lives on the stack, so only its contents are freed; FreeNode would also try to
  // delete it.
  FreeFilterNodeContents(&record);
  FreeFilterList(others);
}

}  // namespace

// Images have no source range, so their length on the timeline is counted; other clips use their
// in and out points. At 25 frames a second, 1000 to 1080 ms is frame 25 to 27, a difference of 2,
// and just enough. An image without an end event counts as 0 and is refused.
bool ClipHasRoomForCut(const TimelineEvent* clip, int timeBase) {
  const int rate = ClipFrameRate(clip, timeBase);
  std::int32_t first = 0, last = 0;
  if (IsImageMediaType(clip->mediaType)) {
    const TimelineEvent* end = ClipEndOf(clip);
    last = end != nullptr ? MsToFrames(end->time - clip->time, static_cast<std::int16_t>(rate)) : 0;
  } else {
    first = MsToFrames(clip->playIn, static_cast<std::int16_t>(rate));
    last = MsToFrames(clip->playOut, static_cast<std::int16_t>(rate));
  }
  return last - first >= 2;
}

// A tool that is already armed in this view is disabled until it is released, except Lock Track,
// which can be chosen again at will. The clip index depends on the clip instead: one that already
// has marks is refused.
bool ToolCommandEnabled(UINT id, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return false;
  switch (id) {
    case ID_LOCK_TRACK_TOOL: return true;
    case ID_RAZOR_TOOL: return view.tools.RazorTool == 0 && CutClip(view, *doc) != nullptr;
    case ID_CLIP_INDEX_TOOL: {
      const TimelineEvent* clip = CutClip(view, *doc);
      return clip != nullptr && !HasClipIndex(*doc, clip);
    }
    case ID_SPEED_TOOL_BUTTON:
    case ID_SPEED_TOOL: return view.tools.SpeedTool == 0;
    case ID_GAP_TOOL: return view.tools.GapTool == 0;
    case ID_INTERMEDIATE_MOVIE_TOOL: return view.tools.IntermediateMovieTool == 0;
    case ID_TRAILING_EFFECTS: return TrailingEffectsAllowed(*doc);
    default: return false;
  }
}

void RunToolCommand(UINT id, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  // A command the menu would refuse does nothing, also from its accelerator or button.
  if (!ToolCommandEnabled(id, view)) return;
  switch (id) {
    case ID_LOCK_TRACK_TOOL: ArmLockTrack(view, *doc); break;
    case ID_RAZOR_TOOL: ArmCutTool(view, *doc, false); break;
    case ID_CLIP_INDEX_TOOL: ArmCutTool(view, *doc, true); break;
    case ID_SPEED_TOOL_BUTTON: ArmSpeed(view, true); break;
    case ID_SPEED_TOOL: ArmSpeed(view, false); break;
    case ID_GAP_TOOL: ArmGap(view, *doc); break;
    case ID_INTERMEDIATE_MOVIE_TOOL: ArmIntermediateMovie(view); break;
    case ID_TRAILING_EFFECTS: RunTrailingEffects(view, *doc); break;
    default: break;
  }
}

void MapToolCommands(CTLEView* view) {
  for (UINT id : kToolCommands) {
    // The id is captured by value, because the loop variable is gone when the command runs.
    view->MapCommand(id, [view, id] { RunToolCommand(id, *view); });
    view->MapUpdateCommandUI(id, [view, id](CCmdUI* ui) { ui->Enable(ToolCommandEnabled(id, *view) ? TRUE : FALSE); });
  }
}
