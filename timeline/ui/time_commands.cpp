#include "timeline/ui/time_commands.h"

#include "model/event_store.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/menu.h"
#include "platform/framework/messages.h"
#include "platform/win/message_box.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/find_clip_dlg.h"
#include "timeline/ui/time_entry_dlg.h"

namespace {

constexpr UINT kNoClips = 61302;

// Scrolls the view's time axis to the thumb position of a time.
void ScrollToTime(CTLEView& view, const CTestDoc& doc, LONG time) {
  if (doc.duration <= 0) return;
  const auto thumb = static_cast<LONG>(static_cast<double>(doc.scrollRange) / doc.duration * time);
  view.SendMessage(WM_HSCROLL, MakeCommandParam(SB_THUMBPOSITION, static_cast<UINT>(thumb)), 0);
}

void PutTrackOnTop(CTLEView& target, int track, int offset) {
  target.firstVisibleTrack = static_cast<std::int16_t>(track);
  target.vScrollPos = static_cast<std::int16_t>(offset);
  target.vPixelOffset = static_cast<std::int16_t>(offset);
  if (!target.IsCreated()) return;
  target.SetScrollPos(SB_VERT, offset, TRUE);
  RECT area;
  GetTimelineRect(&target, &area);
  area.top = TrackAreaTop(target.GetDocument());
  target.InvalidateRect(&area, TRUE);
  target.UpdateWindow();
}

void GoTo(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  CGoToDlg dlg(&view);
  dlg.time = doc.XToTime(doc.scrollOffset + TrackAreaLeft(&doc));
  dlg.frameRate = static_cast<WORD>(doc.timeBase);
  dlg.upperLimit = doc.duration;
  dlg.moveFlag = 0;
  if (dlg.DoModal() != IDOK) return;
  ScrollToTime(view, doc, dlg.time);
}

void FindClip(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  bool any = false;
  for (const TimelineEvent* e = doc.eventList; e != nullptr && !any; e = e->timeNext) any = e->kind == kEventClipStart;
  if (!any) {
    AfxMessageBox(kNoClips, MB_OK);
    return;
  }
  CFindClipDlg dlg(&view);
  dlg.eventList = doc.eventList;
  if (dlg.DoModal() != IDOK || dlg.foundClip == nullptr) return;
  // A repaint may drop clips whose files went missing: take what is needed of the clip first.
  const LONG start = dlg.foundClip->time;
  const int track = dlg.foundClip->trackNumber;
  ScrollToTime(view, doc, start);
  if (track == view.firstVisibleTrack) return;
  const int offset = TrackYOffset(&doc, track - 1);
  PutTrackOnTop(view, track, offset);
  if (CTLEView* other = OtherView(&view)) PutTrackOnTop(*other, track, offset);
}

}  // namespace

void RunTimeCommand(UINT id, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  if (id == ID_EDIT_GOTO) GoTo(view, *doc);
  if (id == ID_EDIT_FIND_CLIP) FindClip(view, *doc);
}

void MapTimeCommands(CTLEView* view) {
  for (UINT id : {ID_EDIT_GOTO, ID_EDIT_FIND_CLIP}) {
    view->MapCommand(id, [view, id] { RunTimeCommand(id, *view); });
    view->MapUpdateCommandUI(id, [view](CCmdUI* ui) { ui->Enable(view->GetDocument() != nullptr ? TRUE : FALSE); });
  }
}
