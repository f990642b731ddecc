// The source cache opens and positions FLI/FLC readers without taking an ESC key-down the
// compile's pump waits for, even with the application's escape check installed.
#include <gtest/gtest.h>

#include "imaging/flic_reader.h"
#include "model/event_store.h"
#include "platform/framework/message_pump.h"
#include "render/active_clips.h"
#include "render/render_pictures.h"
#include "render/source_cache.h"
#include "tests/imaging/flic_fixture.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/temp_dir.h"

namespace {

// The check the application installs: an ESC key-down taken off the queue stops a skipping read.
bool EscapeTaken() {
  MSG msg;
  return PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) && msg.wParam == VK_ESCAPE;
}

TEST(FlicEscapeTest, QueuedEscapeStaysQueued) {
  TempDir dir;
  flicfix::FileSpec spec;
  spec.width = 6;
  spec.height = 4;
  std::vector<flicfix::Bytes> frames;
  for (unsigned k = 0; k < 6; ++k) frames.push_back(flicfix::Frame({flicfix::ByteRunChunk(flicfix::Pattern(6, 4, k))}));
  const std::string path = dir.write("anim.flc", flicfix::AsString(flicfix::FlicFile(spec, frames)));
  TimelineEvent* list = MakeTestTimeline("V");
  AddTestClip(list, 1, 0, 1000, path.c_str());
  SetFlicCancelCheck(EscapeTaken);
  PumpWaitingMessages();
  ASSERT_TRUE(PostMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0));

  auto* cache = new SourceFileNode;
  InitSourceCache(kSourceCacheNodes, cache);
  RenderLayer* head = GetActiveClips(0, 0, list, 0, 0, 160, 120);
  SyncSourceCache(head->next, 6, 4, cache);
  BYTE* frame = ReadCachedFlicFrame(4, cache);
  EXPECT_NE(frame, nullptr);
  FreePicture(frame);

  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
  SetFlicCancelCheck(nullptr);
  FreeActiveClips(head);
  FreeSourceCache(cache);
  FreeEventList(&list);
}

}  // namespace
