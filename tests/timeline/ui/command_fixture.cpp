/*
 * Opens a fresh document and view for a command test and puts clips, selection and commands into
 * them. OpenDocument has to come first, since the other helpers use the doc and view it leaves; a
 * second call closes the earlier view. A clip made without a path gets a zeroed media header of
 * its track's kind, and every new clip has its rectangle computed, so a test can aim at it at
 * once.
 */
#include "tests/timeline/ui/command_fixture.h"

#include "model/event_store.h"
#include "model/selected_clip.h"
#include "platform/framework/menu.h"
#include "tests/model/event_chain_check.h"
#include "timeline/draw/timeline_geometry.h"

void CommandViewTest::OpenDocument(std::string_view tracks, LONG duration) {
  if (view != nullptr) CloseView(view);
  doc = MakeDoc(tracks, duration);
  view = OpenView(doc, 900, 400);
  // Later checks of the modified flag then see only what the test does.
  doc->SetModifiedFlag(FALSE);
}

TimelineEvent* CommandViewTest::Clip(int track, std::int32_t start, std::int32_t end, const std::string& path) {
  const TimelineEvent* head = FindTrackHead(doc->eventList, track);
  const bool audio = head != nullptr && head->trackType == kTrackAudio;
  const std::string file =
      path.empty() ? dir.write("c" + std::to_string(++files) + (audio ? ".wav" : ".avi"), "x") : path;
  TimelineEvent* clip = AddTestClip(doc->eventList, track, start, end, file.c_str());
  if (clip == nullptr) return nullptr;
  clip->speed = 100;
  clip->playIn = 0;
  clip->playOut = end - start;
  if (path.empty() && audio) {
    const WaveFileHeader wave{};
    SetMediaHeader(clip, &wave, sizeof wave);
  } else if (path.empty()) {
    clip->mediaType = kMediaAvi;
    const VideoFileHeader header{};
    SetMediaHeader(clip, &header, sizeof header);
  }
  ComputeClipRectInView(doc, nullptr, clip, nullptr, nullptr);
  return clip;
}

void CommandViewTest::SelectOnly(TimelineEvent* clip) {
  doc->ClearSelection();
  if (clip != nullptr) AddToSelection(clip);
}

void CommandViewTest::AddToSelection(TimelineEvent* clip) {
  doc->AddSelectedClip(NewSelectedClip(clip));
  // The count is kept apart from the list, so it is raised with each entry.
  ++doc->selectedCount;
}

bool CommandViewTest::Enabled(UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  EXPECT_TRUE(ui.DoUpdate(view, TRUE)) << id;
  return ui.m_bEnabled != FALSE;
}

void CommandViewTest::Send(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }
