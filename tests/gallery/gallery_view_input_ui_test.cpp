// The gallery window's mouse handling: selection, moves, copies between windows, dropped files,
// double clicks and what a timeline window sees of a drag.
#include <gtest/gtest.h>

#include <filesystem>

#include "gallery/gallery_add.h"
#include "gallery/gallery_view.h"
#include "model/gallery_drag.h"
#include "model/test_doc.h"
#include "platform/framework/drop_files.h"
#include "platform/maker/media_headers.h"
#include "tests/gallery/gallery_media.h"
#include "tests/gallery/gallery_view_fixture.h"
#include "tests/support/scripted_messages.h"

namespace {

using galview::ClipSpec;

// Plays mouse events and file drops into gallery views and checks selection, clip order, copies,
// playback and the drag state offered to a timeline. Most tests press on a clip's name strip,
// which selects the clip and may arm a drag, and then move or release in the same or another
// window. An armed drag outlives the window it started in being left, and ends by a completed drop
// or by a move with no button held. Clip positions are zero-based and skip the gallery's own
// entry. Hooks into playback and the timeline are global and are put back by the tests that set
// them.
class GalleryViewInput : public galview::ViewTest {
 protected:
  std::vector<ClipSpec> Stills(int n, const char* prefix = "c") {
    std::vector<ClipSpec> clips;
    for (int i = 0; i < n; ++i) clips.emplace_back(std::string(prefix) + std::to_string(i) + ".bmp");
    return clips;
  }
  static std::vector<int> Selected(GalleryEntry* root) {
    std::vector<int> out;
    int i = 0;
    for (GalleryEntry* c = root->firstChild->next; c != nullptr; c = c->next, ++i)
      if (c->selected == 1) out.push_back(i);
    return out;
  }
};

TEST_F(GalleryViewInput, SelectionByClickControlAndShift) {
  struct Press {
    int index;  // -1: an empty place
    Qt::KeyboardModifiers keys;
  };
  struct Case {
    const char* what;
    std::vector<Press> presses;
    std::vector<int> selected;
    int count, anchor, armed;
  };
  // selectedCount is kept apart from the flags: control on an already selected clip raises it to 2
  // with one flag set, and shift without an anchor gives 1 with none. A shift range runs from the
  // old anchor to the clicked clip, so 1 then 4 flags four clips and moves the anchor to 4. A
  // press that adds to a selection leaves the drag unarmed.
  const Case cases[] = {
      {"click", {{1, Qt::NoModifier}}, {1}, 1, 1, 1},
      {"click then another", {{1, Qt::NoModifier}, {3, Qt::NoModifier}}, {3}, 1, 3, 1},
      {"control on a selected clip", {{1, Qt::NoModifier}, {1, Qt::ControlModifier}}, {1}, 2, 1, 0},
      {"control adds", {{1, Qt::NoModifier}, {3, Qt::ControlModifier}}, {1, 3}, 2, 3, 0},
      {"shift from the anchor", {{1, Qt::NoModifier}, {4, Qt::ShiftModifier}}, {1, 2, 3, 4}, 4, 4, 0},
      {"shift backwards", {{4, Qt::NoModifier}, {2, Qt::ShiftModifier}}, {2, 3, 4}, 3, 2, 0},
      {"shift without an anchor", {{3, Qt::ShiftModifier}}, {}, 1, 3, 1},
      {"an empty place changes nothing", {{2, Qt::NoModifier}, {-1, Qt::NoModifier}}, {2}, 1, 2, 1},
  };
  galview::Window& w = Open(MakeGallery("g.gy", Stills(6)));
  CGalleryView* v = w.view;
  RECT client;
  v->GetClientRect(&client);
  for (const Case& c : cases) {
    // All cases share one window, so the selection state is cleared by hand before each.
    for (GalleryEntry* e = w.gallery.root->firstChild->next; e != nullptr; e = e->next) e->selected = 0;
    v->anchor = -1;
    v->selectedCount = 0;
    v->dragArmed = 0;
    for (const Press& p : c.presses) {
      // The bottom right corner serves as the empty place, since six clips do not reach it in this
      // window.
      const POINT at = p.index >= 0 ? OnName(v, p.index) : POINT{client.right - 2, client.bottom - 2};
      Mouse(v, QEvent::MouseButtonPress, at, p.keys);
    }
    EXPECT_EQ(Selected(w.gallery.root), c.selected) << c.what;
    EXPECT_EQ(v->selectedCount, c.count) << c.what;
    EXPECT_EQ(v->anchor, c.anchor) << c.what;
    EXPECT_EQ(v->dragArmed, c.armed) << c.what;
    // Ends the press only after the state has been checked. The cases compare positions and not
    // names, so a clip moved by this release does not affect the next one.
    Mouse(v, QEvent::MouseButtonRelease, OnName(v, 5));
    EXPECT_EQ(App().currentGalleryView, v);
  }
}

TEST_F(GalleryViewInput, AMissingFileIsSelectedWarnedOnceAndNeverDragged) {
  auto clips = Stills(2);
  clips[1].present = false;
  galview::Window& w = Open(MakeGallery("g.gy", clips));
  CGalleryView* v = w.view;
  Paint(v);  // the paint finds the file missing
  ScriptedMessages boxes;
  boxes.Expect(dir.path() + "/c1.bmp is not accessible");
  Mouse(v, QEvent::MouseButtonPress, OnName(v, 1));
  EXPECT_EQ(Selected(w.gallery.root), std::vector<int>{1});
  EXPECT_EQ(v->dragArmed, 0);
  EXPECT_EQ(boxes.pending(), 1u) << "nothing shown at the press";
  // The warning comes with the first move of the held button; the second move shows that it is not
  // repeated.
  Mouse(v, QEvent::MouseMove, OnName(v, 0), Qt::NoModifier, Qt::LeftButton);
  Mouse(v, QEvent::MouseMove, OnName(v, 0), Qt::NoModifier, Qt::LeftButton);
  EXPECT_EQ(boxes.pending(), 0u);
  EXPECT_EQ(boxes.shown().size(), 1u) << "once per press";
  Mouse(v, QEvent::MouseButtonRelease, OnName(v, 0));
  EXPECT_EQ(Names(w.gallery.root), (std::vector<std::string>{"c0.bmp", "c1.bmp"}));
}

TEST_F(GalleryViewInput, DraggingAClipMovesItAndTheOrderIsKept) {
  struct Case {
    int from, to;
    std::vector<std::string> order;
  };
  // The dragged clip takes the position of the clip it is dropped on: 0 onto 3 puts c0 at index 3,
  // behind c3. Dropped on itself or on an empty place it stays where it was.
  const Case cases[] = {
      {0, 3, {"c1.bmp", "c2.bmp", "c3.bmp", "c0.bmp", "c4.bmp"}},
      {3, 0, {"c3.bmp", "c0.bmp", "c1.bmp", "c2.bmp", "c4.bmp"}},
      {2, 2, {"c0.bmp", "c1.bmp", "c2.bmp", "c3.bmp", "c4.bmp"}},
      {2, -1, {"c0.bmp", "c1.bmp", "c2.bmp", "c3.bmp", "c4.bmp"}},
  };
  for (const Case& c : cases) {
    // Every case gets its own file, so a changed order cannot carry over into the next.
    const std::string path = MakeGallery("m" + std::to_string(c.from) + std::to_string(c.to) + ".gy", Stills(5));
    {
      galview::Window& w = Open(path);
      CGalleryView* v = w.view;
      RECT client;
      v->GetClientRect(&client);
      const POINT to = c.to >= 0 ? OnName(v, c.to) : POINT{client.right - 2, client.bottom - 2};
      Mouse(v, QEvent::MouseButtonPress, OnName(v, c.from));
      ASSERT_EQ(v->dragArmed, 1);
      Mouse(v, QEvent::MouseMove, to, Qt::NoModifier, Qt::LeftButton);
      Mouse(v, QEvent::MouseButtonRelease, to);
      EXPECT_EQ(v->dragArmed, 0);
      EXPECT_EQ(Names(w.gallery.root), c.order) << c.from << " onto " << c.to;
      Close(w);
    }
    galview::Window& again = Open(path);
    EXPECT_EQ(Names(again.gallery.root), c.order) << "after reopening, " << c.from << " onto " << c.to;
    Close(again);
  }
}

TEST_F(GalleryViewInput, DraggingToAnotherGalleryCopiesTheSelectedClips) {
  // These are real bitmaps, because adding a clip reads the media file, unlike the one-byte files
  // behind the generated galleries.
  ASSERT_TRUE(galmedia::WriteBmp(dir.file("x.bmp"), 16, 12));
  ASSERT_TRUE(galmedia::WriteBmp(dir.file("y.bmp"), 16, 12));
  const std::string pathA = MakeGallery("a.gy", Stills(1, "a"));
  const std::string pathB = MakeGallery("b.gy", Stills(1, "b"));
  galview::Window& a = Open(pathA, RECT{0, 0, 420, 340});
  galview::Window& b = Open(pathB, RECT{430, 0, 850, 340});
  {
    GalleryAddBatch batch(a.gallery.root, a.gallery.file);
    ASSERT_EQ(batch.Add(dir.file("x.bmp")), kAddDone);
    ASSERT_EQ(batch.Add(dir.file("y.bmp")), kAddDone);
    ASSERT_EQ(batch.Finish(), 1);
  }
  {
    // B gets y.bmp in advance, so the later copy meets one clip it already has and one that is
    // new.
    GalleryAddBatch batch(b.gallery.root, b.gallery.file);
    ASSERT_EQ(batch.Add(dir.file("y.bmp")), kAddDone);
    ASSERT_EQ(batch.Finish(), 1);
  }
  // The clips were added behind the views' backs; without an update the views would not know of
  // them when the points are taken.
  a.view->OnUpdate(nullptr, 0, nullptr);
  b.view->OnUpdate(nullptr, 0, nullptr);

  // Read-only B refuses; A's drag stays armed until a move without buttons.
  b.doc->galleryWritable = 0;
  Mouse(a.view, QEvent::MouseButtonPress, OnName(a.view, 1));
  a.gallery.root->firstChild->next->next->next->selected = 1;  // y too, as a select-all would
  ASSERT_EQ(a.view->dragArmed, 1);
  Mouse(b.view, QEvent::MouseMove, OnName(b.view, 0), Qt::NoModifier, Qt::LeftButton);
  // The refused drop leaves B with its two clips and does not disarm A, since A has not seen the
  // drag end.
  Mouse(b.view, QEvent::MouseButtonRelease, OnName(b.view, 0));
  EXPECT_EQ(b.gallery.root->firstChild->clipCount, 2);
  EXPECT_EQ(a.view->dragArmed, 1);
  Mouse(a.view, QEvent::MouseMove, OnName(a.view, 0), Qt::NoModifier, Qt::NoButton);
  EXPECT_EQ(a.view->dragArmed, 0);

  b.doc->galleryWritable = 1;
  // The press selects x.bmp alone, so y.bmp has to be flagged again for the second drag.
  Mouse(a.view, QEvent::MouseButtonPress, OnName(a.view, 1));
  a.gallery.root->firstChild->next->next->next->selected = 1;
  ASSERT_EQ(a.view->dragArmed, 1);
  ScriptedMessages boxes;  // a clip already in B is skipped without a message
  Mouse(b.view, QEvent::MouseButtonRelease, OnName(b.view, 0));
  EXPECT_EQ(boxes.shown().size(), 0u);
  EXPECT_EQ(a.view->dragArmed, 0);
  // A's x.bmp and y.bmp are both dragged; y.bmp is skipped as present and x.bmp is added at the
  // end.
  EXPECT_EQ(Names(b.gallery.root), (std::vector<std::string>{"b0.bmp", "y.bmp", "x.bmp"}));
  EXPECT_EQ(b.view->clipCount, 3);
  Close(b);
  galview::Window& reopened = Open(pathB);
  EXPECT_EQ(Names(reopened.gallery.root), (std::vector<std::string>{"b0.bmp", "y.bmp", "x.bmp"})) << "index written";
}

TEST_F(GalleryViewInput, DroppedFilesAreAddedByTheirExactPaths) {
  // The folder name has 42 + 90 = 132 characters with mixed case and spaces, so a shortened or
  // case-changed path would fail the comparison below.
  const std::string folder = "Long Folder Name With Capitals And Spaces " + std::string(90, 'X');
  ASSERT_TRUE(galmedia::WriteBmp(dir.file("New.bmp"), 16, 12));
  std::filesystem::create_directories(dir.file(folder));
  const std::string deep = dir.file(folder + "/Picture.BMP");
  ASSERT_TRUE(galmedia::WriteBmp(deep, 16, 12));
  const std::string text = dir.write("notes.txt", "hello");
  const std::string path = MakeGallery("g.gy", Stills(1));
  galview::Window& w = Open(path);
  {
    ScriptedMessages boxes;
    boxes.Expect("Unable to open file " + text);
    // Three outcomes in one drop: c0.bmp is already in the gallery and is skipped silently, the
    // text file gives the message, and the bitmap is added, which makes two clips.
    HDROP drop = framework_detail::MakeDrop({dir.file("c0.bmp"), text, deep}, POINT{10, 10}, w.view);
    w.view->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop));
    EXPECT_EQ(boxes.pending(), 0u);
  }
  EXPECT_EQ(w.gallery.root->firstChild->clipCount, 2);
  std::string added;
  GetEntryPath(w.gallery.root->firstChild->next->next, &added);
  EXPECT_EQ(added, deep);
  EXPECT_EQ(w.view->clipCount, 2) << "the view was updated";
  // Read while the window is still open, so the count of 2 must have been written by the drop
  // itself and not at closing.
  const std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(galfix::Get16(bytes, 170), 2) << "the index was written";

  w.doc->galleryWritable = 0;
  // With the gallery read-only, a valid new bitmap changes nothing.
  HDROP refused = framework_detail::MakeDrop({dir.file("New.bmp")}, POINT{10, 10}, w.view);
  w.view->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(refused));
  EXPECT_EQ(w.gallery.root->firstChild->clipCount, 2);
}

struct PlayCall {
  std::string path;
  LONG start, length;
  RECT rect;
  int fps;
  bool sequence;
};
std::vector<PlayCall> playCalls;

// Replaces playback during the test. Start and length arrive as pointers, so their values are
// copied at the time of the call.
int RecordPlay(const std::string& path, LONG* start, LONG* length, const RECT& rect, int fps,
               const ImageSequenceHeader* sequence) {
  playCalls.push_back({path, *start, *length, rect, fps, sequence != nullptr});
  return 1;
}

std::vector<std::uint8_t> Bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::vector<std::uint8_t>(b, b + n);
}

TEST_F(GalleryViewInput, DoubleClickPlaysByKind) {
  // The lengths expected below follow from these headers, in milliseconds: 45 frames at 15 per
  // second give 3000, and 12000 samples at 8000 per second give 1500.
  VideoFileHeader video;
  video.main.scale = 1;
  video.main.rate = 15;
  video.main.length = 45;
  WaveFileHeader wave = MakeCanonicalWaveHeader(1, 8000, 8, 12000);
  ImageSequenceHeader sequence;
  sequence.frameCount = 4;
  sequence.framesPerSecond = 10;
  std::vector<ClipSpec> clips = {ClipSpec("v.avi", 101), ClipSpec("s.wav", 301), ClipSpec("p.bmp", 201),
                                 ClipSpec("q0001.bmp", 501), ClipSpec("gone.bmp", 201, 0, false)};
  clips[0].mediaHeader = Bytes(&video, sizeof video);
  clips[1].mediaHeader = Bytes(&wave, sizeof wave);
  clips[3].mediaHeader = Bytes(&sequence, sizeof sequence);
  galview::Window& w = Open(MakeGallery("g.gy", clips));
  // Clips without a frame rate of their own, the sound and the still, are played at this rate.
  w.doc->timeBase = 25;
  CGalleryView* v = w.view;
  Paint(v);
  playCalls.clear();
  // The hook is global, so the previous function is kept and put back after the clicks.
  GalleryPlayFunction saved = GalleryPlayHook();
  GalleryPlayHook() = &RecordPlay;
  ScriptedMessages boxes;
  boxes.Expect(dir.path() + "/gone.bmp is not accessible");
  for (int i = 0; i < 5; ++i) Mouse(v, QEvent::MouseButtonDblClick, OnName(v, i));
  // A double click on the picture instead of the name strip plays nothing, so six double clicks
  // lead to four calls.
  Mouse(v, QEvent::MouseButtonDblClick, OnPicture(v, 0));
  GalleryPlayHook() = saved;
  EXPECT_EQ(boxes.pending(), 0u);
  // Must stop the test on failure, because the loop below indexes four entries.
  ASSERT_EQ(playCalls.size(), 4u) << "the missing file and the picture play nothing";
  struct Expect {
    const char* name;
    LONG length;
    int fps;
    bool sequence;
  };
  // The sequence is expected at 30 frames per second, which is neither the 10 in its header nor
  // the document's 25.
  const Expect expected[] = {{"v.avi", 3000, 15, false}, {"s.wav", 1500, 25, false}, {"p.bmp", 0, 25, false},
                             {"q0001.bmp", 0, 30, true}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(playCalls[i].path, dir.path() + "/" + expected[i].name);
    EXPECT_EQ(playCalls[i].start, 0);
    EXPECT_EQ(playCalls[i].length, expected[i].length) << expected[i].name;
    EXPECT_EQ(playCalls[i].fps, expected[i].fps) << expected[i].name;
    EXPECT_EQ(playCalls[i].sequence, expected[i].sequence) << expected[i].name;
  }
}

TEST_F(GalleryViewInput, CreationSetsItsStateTitleAndTheCurrentView) {
  const std::string path = MakeGallery("Reel.gy", Stills(2));
  galview::Window& w = Open(path);
  CGalleryView* v = w.view;
  // The title is the file name without its folder, in upper case.
  EXPECT_EQ(w.doc->GetTitle(), "REEL.GY");
  EXPECT_EQ(App().currentGalleryView, v);
  EXPECT_EQ(v->anchor, -1);
  EXPECT_EQ(v->popupIndex, -1);
  EXPECT_EQ(v->sizeIndex, 1);
  EXPECT_EQ(v->collectFilter, 1);
  EXPECT_EQ(v->slideBackground, RGB(128, 128, 255));
  EXPECT_EQ(v->slideInterval, 2);
  EXPECT_TRUE(v->AcceptsDroppedFiles());
  EXPECT_TRUE(Selected(w.gallery.root).empty());
  // v is gone after this, so its fields are checked before.
  Close(w);
  EXPECT_EQ(App().currentGalleryView, nullptr) << "the view leaves the application when it goes";
}

int timelineEnds = 0;
// A plain function, since the hook takes a function pointer; the calls are counted outside the
// test.
void EndTimelineDrag() { ++timelineEnds; }

TEST_F(GalleryViewInput, WhatATimelineSeesOfADrag) {
  galview::Window& w = Open(MakeGallery("g.gy", Stills(3)));
  CGalleryView* v = w.view;
  GalleryDragHooksRef().endTimelineClipDrag = &EndTimelineDrag;
  timelineEnds = 0;
  Mouse(v, QEvent::MouseButtonPress, OnName(v, 2));
  GalleryDragSource* source = CurrentGalleryDragSource();
  // The timeline sees the view through its GalleryDragSource base. The cast compares pointers to
  // that base, whose address may differ from the view's own.
  ASSERT_EQ(source, static_cast<GalleryDragSource*>(v));
  EXPECT_TRUE(source->IsDragArmed());
  EXPECT_EQ(source->DraggedClip(), w.gallery.root->firstChild->next->next->next);
  EXPECT_EQ(source->CopyCursorId(), 125u);
  // Even a release inside the gallery reports the end of the drag, once.
  Mouse(v, QEvent::MouseButtonRelease, OnName(v, 2));
  EXPECT_EQ(timelineEnds, 1);
  Mouse(v, QEvent::MouseButtonPress, OnName(v, 1));
  EXPECT_TRUE(source->IsDragArmed());
  // A move with no button held means that the release was missed, so the drag is dropped.
  Mouse(v, QEvent::MouseMove, OnName(v, 0), Qt::NoModifier, Qt::NoButton);
  EXPECT_FALSE(source->IsDragArmed());
  // The hook outlives this test and is cleared so that later releases do not call it.
  GalleryDragHooksRef().endTimelineClipDrag = nullptr;
  Close(w);
  EXPECT_EQ(CurrentGalleryDragSource(), nullptr);
}

}  // namespace
