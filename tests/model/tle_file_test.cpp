/*
 * Saves small timelines, loads them back and checks both the file and the document, along with
 * what happens when either step fails. The fixture points TMPDIR at a folder of its own, so files
 * left over from a save can be found, and builds the clips on source files that really exist. Most
 * tests go through memory with Bytes and Loaded; the save tests work on real files, some with a
 * writer that fails at a chosen write. The last two tests cover the check for missing sources,
 * directly and as part of a load.
 */
#include "model/tle_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/tle_load_state.h"
#include "model/tle_sections.h"
#include "platform/maker/media_headers.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/tle_test_bytes.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace tlebytes;

// Fails its n-th write and every one after it.
class FailingWriter : public TleWriter {
 public:
  // The count lives with the caller, because the save owns the writer and the test needs the
  // number afterwards.
  FailingWriter(HFILE file, int failAt, int* writes) : file_(file), failAt_(failAt), writes_(writes) {}
  bool Write(const void* data, std::size_t count) override {
    // The write is counted before the test, so failAt 1 fails the first one. A limit that is never
    // reached makes this a plain counter.
    if (++*writes_ >= failAt_) return false;
    return file_.Write(data, count);
  }
  bool Flush() override { return file_.Flush(); }

 private:
  TleFileWriter file_;
  int failAt_;
  int* writes_;
};

class TleFile : public testing::Test {
 protected:
  TleFile() : tmp_("TMPDIR", temp_.path()) {}
  void TearDown() override {
    // The members are destroyed only after this function, so the document has to go now or its
    // blocks would be counted as a leak.
    doc_.reset();
    TimelineLoad().AbortTimelineLoad();
    EXPECT_EQ(memtest::LiveBlocks(), live_);
  }

  // A still-image source that exists, and a clip of it with its header.
  TimelineEvent* AddStill(CTestDoc& doc, int track, std::int32_t start, std::int32_t end, const std::string& name) {
    // The file must exist, or the check after a load would remove the clip. Its text is 7 bytes
    // long, the size that the clip check rows rely on.
    const std::string path = media_.write(name, "picture");
    BITMAPINFOHEADER bi;
    bi.biWidth = 8;
    ClipFileInfo info;
    info.path = path;
    const TimelineEvent* head = FindTrackHead(doc.eventList, track);
    TimelineEvent* clip = nullptr;
    EXPECT_EQ(InsertClip(doc.eventList, start, head->trackType, track, 0, end - start, kMediaBmp, 100, 0, "", info, &bi,
                         sizeof bi, end, nullptr, nullptr, nullptr, nullptr, &clip),
              1);
    return clip;
  }
  TimelineEvent* AddTransition(CTestDoc& doc, std::int32_t start, std::int32_t end) {
    ClipFileInfo info;
    TimelineEvent* clip = nullptr;
    EXPECT_EQ(InsertClip(doc.eventList, start, kTrackTransition, 2, 0, end - start, 0, 100, 0, "", info, nullptr, 0, end,
                         nullptr, nullptr, nullptr, nullptr, &clip),
              1);
    // InsertClip isn't given the id or the two tracks, so they are set on the new clip: the
    // transition on track 2 joins tracks 1 and 3.
    clip->transitionId = 4;
    clip->transitionTracks[0] = 1;
    clip->transitionTracks[1] = 3;
    return clip;
  }
  // A document of three tracks V1 X2 V3 with a few clips.
  std::unique_ptr<CTestDoc> ThreeTracks() {
    auto doc = std::make_unique<CTestDoc>();
    doc->eventList = MakeTestTimeline("VXV", doc->duration, 30);
    AddStill(*doc, 1, 0, 2000, "a.bmp");
    AddStill(*doc, 3, 1000, 3000, "b.bmp");
    // Lies exactly where the two stills overlap, from 1000 to 2000, so the check after a load
    // keeps it.
    AddTransition(*doc, 1000, 2000);
    return doc;
  }
  std::string Bytes(CTestDoc& doc) {
    TleStringWriter w;
    EXPECT_EQ(WriteTimelineFile(w, &doc), 1);
    return w.bytes;
  }
  std::unique_ptr<CTestDoc> Loaded(const std::string& bytes, int result = 1) {
    auto doc = std::make_unique<CTestDoc>();
    // Releases the list of the new document, so the load starts from null. After a refused load
    // the tests can then expect the list to be null still.
    FreeEventList(&doc->eventList);
    EXPECT_EQ(LoadTimelineBytes(bytes.data(), bytes.size(), doc.get()), result);
    return doc;
  }

  // Declared first, so the count is taken before the other members are built. The same order
  // matters below: the folder has to exist before its path is put into TMPDIR.
  std::size_t live_ = memtest::LiveBlocks();
  TempDir temp_;
  ScopedEnv tmp_;
  TempDir media_;
  ScopedAppState app_;
  std::unique_ptr<CTestDoc> doc_;
};

// Names each event by kind, track and time, and follows the time links, so a failed comparison
// shows the order as readable text.
std::vector<std::string> TimeChain(const TimelineEvent* list) {
  std::vector<std::string> names;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    names.push_back(std::string(1, e->kind) + std::to_string(e->trackNumber) + "@" + std::to_string(e->time));
  }
  return names;
}

TEST_F(TleFile, AThreeTrackTimelineIsSavedAndLoadedBack) {
  doc_ = ThreeTracks();
  TimelineEvent* offFrame = AddStill(*doc_, 3, 5000, 6000, "c.bmp");
  offFrame->time = 5010;  // between two frames at 30 per second
  // Without envelopes the clip is saved with none, and the loader has to supply the default ones
  // that are checked below.
  FreeEnvelope(&offFrame->leftVolume);
  FreeEnvelope(&offFrame->rightVolume);
  doc_->AddClipIndexMark(offFrame->fileInfo.path, 5010, 3, "1", 5500, "gone");
  doc_->DeleteClipIndexMark(offFrame->fileInfo.path, 5010, 3, 5500);  // a marker without marks
  doc_->showMiniatures = 0;
  doc_->clipDisplayMode = 1;
  doc_->timeScale = 5;
  const std::string bytes = Bytes(*doc_);
  const std::string body = Mark("tle Begin") + LabelledInt("Horizontal Scale:", 5) + LabelledInt("Track Height:", 2) +
                           LabelledInt("View Option:", 1) + LabelledLong("Timeline Duration:", 1200000) +
                           Mark("Track Begin");
  EXPECT_NE(bytes.find(body), std::string::npos);
  EXPECT_NE(bytes.find(Mark("Marker Begin")), std::string::npos);

  std::unique_ptr<CTestDoc> back = Loaded(bytes);
  EXPECT_TRUE(CheckEventChains(back->eventList));
  // At time 0 the tracks open in rising order, and at the end they close in falling order, inside
  // the first and last event of the list. The clip put at 5010 comes back at 5000: at 30 frames a
  // second that is frame 150.3, which goes down to 150.
  const std::vector<std::string> chain = {"B0@0",       "b1@0",       "b2@0",       "b3@0",        "f1@0",
                                          "f2@1000",    "f3@1000",    "f3@5000",    "e3@1200000",  "e2@1200000",
                                          "e1@1200000", "E0@1200000"};
  EXPECT_EQ(TimeChain(back->eventList), chain);
  // Saved with 1 and 0 in these two fields, but loaded as 2 and 1, so they aren't a plain copy of
  // what the first document held.
  EXPECT_EQ(back->clipDisplayMode, 2);
  EXPECT_EQ(back->showMiniatures, 1);
  EXPECT_EQ(back->timeScale, 5);
  EXPECT_EQ(back->clipIndex, nullptr);  // the marker without marks does not come back
  TimelineEvent* loadedOffFrame = FindTrackHead(back->eventList, 3)->trackNext->trackNext->trackNext;
  ASSERT_NE(loadedOffFrame->leftVolume, nullptr);  // the default envelope
  EXPECT_EQ(loadedOffFrame->leftVolume->next->position, 10000);
  const TimelineEvent* transition = FindTrackHead(back->eventList, 2)->trackNext;
  EXPECT_EQ(transition->transitionId, 4);
  EXPECT_EQ(transition->transitionTracks[1], 3);
  EXPECT_FALSE(back->IsModified());

  // Saved again: the same bytes from then on.
  const std::string again = Bytes(*back);
  std::unique_ptr<CTestDoc> third = Loaded(again);
  // The first file isn't compared, because loading it moved the clip to a frame, dropped the empty
  // marker and added envelopes. After that a save and a load change nothing more.
  EXPECT_EQ(Bytes(*third), again);
}

TEST_F(TleFile, ASplitVideoPartWithLinkId501StaysAVideoClip) {
  doc_ = std::make_unique<CTestDoc>();
  doc_->eventList = MakeTestTimeline("VXV", doc_->duration, 30);
  VideoFileHeader video;
  video.videoFormat.biWidth = 352;
  ClipFileInfo info;
  info.path = media_.write("part.avi", "RIFF");
  TimelineEvent* clip = nullptr;
  ASSERT_EQ(InsertClip(doc_->eventList, 0, kTrackVideo, 1, 0, 1000, kMediaAvi, 100, 0, "", info, &video, sizeof video,
                       1000, nullptr, nullptr, nullptr, nullptr, &clip),
            1);
  // Transitions keep their id in the same field. The clip must still load as video, with its media
  // type and its header.
  clip->transitionId = 501;
  std::unique_ptr<CTestDoc> back = Loaded(Bytes(*doc_));
  const TimelineEvent* loaded = FindTrackHead(back->eventList, 1)->trackNext;
  ASSERT_EQ(loaded->kind, kEventClipStart);
  EXPECT_EQ(loaded->mediaType, kMediaAvi);
  EXPECT_EQ(loaded->transitionId, 501);
  ASSERT_EQ(loaded->mediaHeaderSize, 428u);
  EXPECT_EQ(MediaHeaderOf<VideoFileHeader>(loaded)->videoFormat.biWidth, 352);
}

TEST_F(TleFile, AFailedSaveLeavesTheTargetAsItWas) {
  doc_ = ThreeTracks();
  TempDir out;
  const std::string target = out.write("movie.tle", "the old timeline");
  int total = 0;
  // Counts the writes of a full save with a limit that is never reached. It goes to another file,
  // so the target isn't touched.
  ASSERT_EQ(SaveTimelineFile(out.file("count.tle"), doc_.get(),
                             [&](HFILE f) { return std::make_unique<FailingWriter>(f, 1 << 30, &total); }),
            1);
  ::unlink(out.file("count.tle").c_str());
  // Tries each failure point from 1 to 40, then 77, 114 and so on, to keep the run short.
  for (int n = 1; n <= total; n += (n < 40 ? 1 : 37)) {
    int writes = 0;
    ASSERT_EQ(SaveTimelineFile(target, doc_.get(),
                               [&](HFILE f) { return std::make_unique<FailingWriter>(f, n, &writes); }),
              0)
        << n;
    ASSERT_EQ(ReadFileBytes(target), "the old timeline") << n;
    // The save may leave nothing behind, neither next to the target nor in the temporary folder
    // checked below.
    ASSERT_EQ(PlainFilesIn(out.path()), std::vector<std::string>{"movie.tle"}) << n;
    ASSERT_TRUE(PlainFilesIn(temp_.path()).empty()) << n;
  }

  // A folder that cannot be written.
  TempDir locked;
  const std::string lockedTarget = locked.write("t.tle", "kept");
  ::chmod(locked.path().c_str(), 0500);
  // Root may write to the folder whatever its mode, so the save would succeed there and the checks
  // would not apply.
  if (::access(locked.path().c_str(), W_OK) != 0) {  // not when the tests run as root
    EXPECT_EQ(SaveTimelineFile(lockedTarget, doc_.get()), 0);
    EXPECT_EQ(ReadFileBytes(lockedTarget), "kept");
    EXPECT_TRUE(PlainFilesIn(temp_.path()).empty());
  }
  ::chmod(locked.path().c_str(), 0700);

  // A full disk: a child whose files may not grow past 4 KB.
  EXPECT_TRUE(PassesWithFileSizeLimit(4096, [&] { return SaveTimelineFile(target, doc_.get()) == 0; }));
  EXPECT_EQ(ReadFileBytes(target), "the old timeline");
  EXPECT_EQ(PlainFilesIn(out.path()), std::vector<std::string>{"movie.tle"});
  EXPECT_TRUE(PlainFilesIn(temp_.path()).empty());
}

TEST_F(TleFile, ASaveReplacesReadOnlyTargetsAndKeepsLinks) {
  doc_ = ThreeTracks();
  TempDir out;
  const std::string target = out.write("ro.tle", "old");
  ::chmod(target.c_str(), 0444);
  ASSERT_EQ(SaveTimelineFile(target, doc_.get()), 1);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(ReadFileBytes(target), Bytes(*doc_));

  const std::string real = out.write("real.tle", "old");
  const std::string link = out.file("link.tle");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(SaveTimelineFile(link, doc_.get()), 1);
  // lstat looks at the link itself, where stat would follow it. The link must still be one, and
  // the file behind it must hold the new bytes.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(real), Bytes(*doc_));
  EXPECT_TRUE(PlainFilesIn(temp_.path()).empty());

  // The status pane shows the save and is cleared after it.
  static std::vector<std::string> status;
  // The list is static so that the lambda needs no capture. It therefore keeps its content between
  // runs in one process and is emptied first.
  status.clear();
  app_->hooks.setStatusText = [](const std::string& text) { status.push_back(text); };
  ASSERT_EQ(SaveTimelineFile(target, doc_.get()), 1);
  EXPECT_EQ(status, (std::vector<std::string>{"Saving \"" + target + "\"", ""}));
}

TEST_F(TleFile, TruncatedAndHostileFilesAreRefusedWithNothingChanged) {
  doc_ = ThreeTracks();
  // The marker and the index entry add their sections to the file, so the cuts below fall inside
  // them as well.
  doc_->AddClipIndexMark("/m/x.avi", 0, 1, "1", 10, "note");
  doc_->AddTimelineIndexEntry(500, "2", "entry");
  const std::string bytes = Bytes(*doc_);
  // Set after the bytes were made, so a load that puts other settings in its place before it fails
  // is noticed.
  app_->makeMovie.VResWidth = 999;
  const OutputSettings before = app_->makeMovie;
  const std::size_t live = memtest::LiveBlocks();
  // Every length up to 8000, then every thirteenth. The document is released before the blocks are
  // counted, so only a leak of the load itself remains.
  for (std::size_t n = 0; n < bytes.size(); n += (n < 8000 ? 1 : 13)) {
    auto doc = std::make_unique<CTestDoc>();
    FreeEventList(&doc->eventList);
    ASSERT_EQ(LoadTimelineBytes(bytes.data(), n, doc.get()), 0) << n;
    ASSERT_EQ(doc->eventList, nullptr) << n;
    ASSERT_EQ(doc->clipIndex, nullptr) << n;
    doc.reset();
    ASSERT_EQ(app_->makeMovie, before) << n;
    ASSERT_EQ(memtest::LiveBlocks(), live) << n;
  }

  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = bytes;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Replacing at a position that wasn't found would throw. The expectation above reports it
    // instead, since the case would otherwise load the unchanged bytes.
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"scale 12", replaced(LabelledInt("Horizontal Scale:", 3), LabelledInt("Horizontal Scale:", 12))},
      {"track height 7", replaced(LabelledInt("Track Height:", 2), LabelledInt("Track Height:", 7))},
      {"duration 36 000 001",
       replaced(LabelledLong("Timeline Duration:", 1200000), LabelledLong("Timeline Duration:", 36000001))},
      {"a marker path of 5000 bytes",
       replaced(Mark("Marker Begin") + Counted("/m/x.avi"),
                Mark("Marker Begin") + Int(5000) + std::string(5000, 'p') + "\r\n")},
      {"a 300-byte note", replaced(Counted("note"), Counted(std::string(300, 'n')))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CTestDoc> doc = Loaded(c.bytes, 0);
    EXPECT_EQ(doc->eventList, nullptr);
    EXPECT_EQ(app_->makeMovie, before);
  }
}

TEST_F(TleFile, TheClipCheckRemovesClipsWhoseSourcesAreGoneAndTellsOnce) {
  struct Case {
    const char* what;
    std::function<void(CTestDoc&)> setUp;
    std::vector<std::string> removed;  // file names
    std::vector<std::string> chainAfter;
  };
  auto withTransition = [this](std::int32_t start, std::int32_t end) {
    // The two times are captured by value, because the returned function runs long after this call
    // has ended.
    return [this, start, end](CTestDoc& d) { AddTransition(d, start, end); };
  };
  const Case cases[] = {
      {"a covered transition stays", withTransition(1000, 1800), {},
       {"B0@0", "b1@0", "b2@0", "b3@0", "f1@0", "f2@1000", "f3@1000"}},
      {"a midpoint on the covering clip's end stays", withTransition(1000, 3000), {},
       {"B0@0", "b1@0", "b2@0", "b3@0", "f1@0", "f2@1000", "f3@1000"}},
      {"an uncovered transition goes", withTransition(3000, 3500), {}, {"B0@0", "b1@0", "b2@0", "b3@0", "f1@0", "f3@1000"}},
      {"a missing source goes",
       [this](CTestDoc& d) { ::unlink(FindTrackHead(d.eventList, 1)->trackNext->fileInfo.path.c_str()); },
       {"a.bmp"},
       {"B0@0", "b1@0", "b2@0", "b3@0", "f3@1000"}},
      {"a stored size that differs removes the clip",
       [](CTestDoc& d) { FindTrackHead(d.eventList, 3)->trackNext->sourceSize = 5; },
       {"b.bmp"},
       {"B0@0", "b1@0", "b2@0", "b3@0", "f1@0"}},
      {"a stored size that is equal is compared once",
       [](CTestDoc& d) { FindTrackHead(d.eventList, 3)->trackNext->sourceSize = 7; }, {},
       {"B0@0", "b1@0", "b2@0", "b3@0", "f1@0", "f3@1000"}},
      {"an image sequence with one numbered file missing goes",
       [this](CTestDoc& d) {
         media_.write("s0001.bmp", "x");
         media_.write("s0003.bmp", "x");
         TimelineEvent* clip = FindTrackHead(d.eventList, 3)->trackNext;
         SetClipFilePath(&clip->fileInfo, media_.file("s0001.bmp"));
         ImageSequenceHeader h;
         // Three frames from s0001 on need s0002 too, which was never written. The first file
         // exists, so looking at that one alone would not find the gap.
         h.frameCount = 3;
         SetMediaHeader(clip, &h, sizeof h);
         clip->mediaType = kMediaImageSequence;
       },
       {"s0001.bmp"},
       {"B0@0", "b1@0", "b2@0", "b3@0", "f1@0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media_.write("a.bmp", "picture");
    auto doc = std::make_unique<CTestDoc>();
    doc->eventList = MakeTestTimeline("VXV", doc->duration, 30);
    AddStill(*doc, 1, 0, 2000, "a.bmp");
    AddStill(*doc, 3, 1000, 3000, "b.bmp");
    c.setUp(*doc);
    std::vector<std::string> paths;
    // The result is 1 only when a clip was removed for its source. With a list to fill, the paths
    // go there, and no message is expected.
    EXPECT_EQ(CheckClipsAfterLoad(doc.get(), &paths), c.removed.empty() ? 0 : 1);
    std::vector<std::string> names;
    for (const std::string& p : paths) names.push_back(PathFileName(p));
    EXPECT_EQ(names, c.removed);
    std::vector<std::string> chain = TimeChain(doc->eventList);
    // Drops the last four names, the ends of three tracks and of the list, which are the same in
    // every case.
    chain.resize(chain.size() - 4);  // the track ends and the list end
    EXPECT_EQ(chain, c.chainAfter);
    EXPECT_TRUE(CheckEventChains(doc->eventList));
    EXPECT_EQ(doc->IsModified() != 0, !c.removed.empty());
    EXPECT_EQ(CheckClipsAfterLoad(doc.get(), &paths), 0);  // the size is compared only once
  }

  // A removed selected clip empties the selection; a removal is reported in one message.
  auto doc = std::make_unique<CTestDoc>();
  doc->eventList = MakeTestTimeline("VXV", doc->duration, 30);
  TimelineEvent* a = AddStill(*doc, 1, 0, 2000, "a.bmp");
  TimelineEvent* b = AddStill(*doc, 3, 1000, 3000, "b.bmp");
  for (TimelineEvent* clip : {a, b}) {
    SelectedClip* entry = NewSelectedClip(clip);
    doc->AddSelectedClip(entry);
  }
  doc->selectedCount = 2;
  const std::string missing = a->fileInfo.path;
  ::unlink(missing.c_str());
  ScriptedMessages messages;
  messages.Expect(
      "These clips were removed from the timeline because their source files are missing or have changed:\n" +
      missing);
  EXPECT_EQ(CheckClipsAfterLoad(doc.get()), 1);
  EXPECT_EQ(messages.pending(), 0u);
  // Only one of the two selected clips was removed, yet the whole selection is emptied and its
  // count set to 0.
  EXPECT_EQ(doc->selection, nullptr);
  EXPECT_EQ(doc->selectedCount, 0);
  EXPECT_EQ(CheckClipsAfterLoad(doc.get()), 0);  // nothing more: no message

  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("/m/" + std::to_string(i));
  std::string text = "These clips were removed from the timeline because their source files are missing or have changed:";
  for (int i = 0; i < 10; ++i) text += "\n/m/" + std::to_string(i);
  // Of twelve paths the first ten are listed, and the rest are only counted.
  messages.Expect(text + "\nand 2 more.");
  ReportRemovedClips(many);
  EXPECT_EQ(messages.pending(), 0u);
}

TEST_F(TleFile, ALoadThatRemovedClipsReportsThemAndLeavesTheDocumentModified) {
  doc_ = ThreeTracks();
  const std::string bytes = Bytes(*doc_);
  const std::string gone = FindTrackHead(doc_->eventList, 3)->trackNext->fileInfo.path;
  ::unlink(gone.c_str());
  ScriptedMessages messages;
  // Accepts whatever text comes, because the text is examined afterwards for the path of the
  // missing file.
  messages.ExpectAny();
  std::unique_ptr<CTestDoc> back = Loaded(bytes);
  EXPECT_EQ(messages.pending(), 0u);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find(gone), std::string::npos);
  EXPECT_TRUE(back->IsModified());
  // The only clip of the track is gone, so its head is followed directly by its end.
  EXPECT_EQ(FindTrackHead(back->eventList, 3)->trackNext->kind, kEventTrackEnd);
}

}  // namespace
