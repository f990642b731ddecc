/*
 * Drives the per-track cache of open source files with real movies, FLIC animations and stills
 * written to a temporary directory. Each Sync builds the active layers for a time and hands them
 * to SyncSourceCache, which opens, keeps or replaces what each track's node holds; the tests then
 * inspect the nodes or read frames through them. The cache lives across Syncs within a test, while
 * the layer list is rebuilt each time. Live counts of streams, frame getters and images taken in
 * SetUp are compared again in TearDown, so a leak in any test makes that test fail.
 */
#include "render/source_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/flic_reader.h"
#include "platform/imagelib/imagelib.h"
#include "platform/vfw/avifile.h"
#include "render/render_pictures.h"
#include "tests/imaging/flic_fixture.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/render/peer_frames.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/temp_dir.h"

using namespace rendertest;

namespace {

// A cache of the compile's ten nodes over a timeline, freed with a check that every stream,
// frame getter, image and block is gone.
class SourceCacheTest : public TimelineTest {
 protected:
  // The counts are taken before the cache exists, so they show only what was alive beforehand. The
  // test allocates the first node itself and InitSourceCache links the others behind it.
  void SetUp() override {
    TimelineTest::SetUp();
    streams_ = avitest::LiveStreams();
    getters_ = avitest::LiveFrameGetters();
    images_ = ImgLiveImages();
    cache = new SourceFileNode;
    InitSourceCache(kSourceCacheNodes, cache);
  }
  // Layers and cache must both be gone before the counts are compared, or resources still held
  // would look like leaks. The head is null here if a test never called Sync.
  void TearDown() override {
    FreeActiveClips(head_);
    FreeSourceCache(cache);
    EXPECT_EQ(avitest::LiveStreams(), streams_);
    EXPECT_EQ(avitest::LiveFrameGetters(), getters_);
    EXPECT_EQ(ImgLiveImages(), images_);
    TimelineTest::TearDown();
  }
  // Syncs the cache to the layers at `time`.
  RenderLayer* Sync(std::int32_t time, int width = 8, int height = 6) {
    // The previous layers are released first, so a pointer returned by an earlier Sync is dead
    // after the next one. The layers start behind the list head, hence the two uses of next. The
    // width and height go only to the cache, where they size the trailing buffers; the layers
    // themselves are built for 160 x 120.
    FreeActiveClips(head_);
    head_ = GetActiveClips(time, time, list, 0, 0, 160, 120);
    SyncSourceCache(head_->next, width, height, cache);
    return head_->next;
  }
  // A movie written by our writer, and a clip of it.
  std::string Movie(const std::string& name, vfwtest::MovieSpec spec = {}) {
    const std::string path = dir.file(name);
    // WriteMovie returns an error text that is empty on success. An ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_EQ(vfwtest::WriteMovie(path, spec), "");
    return path;
  }
  // Hides the fixtures' MovieClip that plays a range of the timeline; in this class the name means
  // a clip of a file. The frame count goes into the clip's header only, so it has to be kept in
  // step with the movie written.
  TimelineEvent* MovieClip(int track, std::int32_t start, std::int32_t end, const std::string& path,
                           int frames = 10) {
    TimelineEvent* clip = Clip(track, start, end, path.c_str());
    SetAviHeader(clip, 15, 1, static_cast<DWORD>(frames));
    return clip;
  }
  // Relative to the count at SetUp, so streams opened directly by a test count as well as the
  // cache's own.
  std::size_t Streams() const { return avitest::LiveStreams() - streams_; }

  TempDir dir;
  SourceFileNode* cache = nullptr;
  RenderLayer* head_ = nullptr;

 private:
  std::size_t streams_ = 0;
  std::size_t getters_ = 0;
  int images_ = 0;
};

TEST_F(SourceCacheTest, InitMakesOneNodePerTrack) {
  int track = 0;
  for (SourceFileNode* n = cache; n != nullptr; n = n->next) {
    EXPECT_EQ(n->trackNumber, ++track);
    EXPECT_EQ(n->stillImage, -1);
    if (n->next != nullptr) {
      EXPECT_EQ(n->next->prev, n);
    }
  }
  EXPECT_EQ(track, kSourceCacheNodes);
  // The search starts at the third node and still finds the first, so callers may pass any node of
  // the chain.
  EXPECT_EQ(FindSourceNode(cache->next->next, 1), cache);
  EXPECT_EQ(FindSourceNode(cache, 11), nullptr);
}

TEST_F(SourceCacheTest, ConsecutiveFramesOfOneFileOpenItOnce) {
  Make("VVV");
  const std::string lower = Movie("clip.avi");
  vfwtest::MovieSpec other;
  // A length unlike the other movie's lets the end of the test tell which of the two files is
  // really open.
  other.frames = 4;
  const std::string upper = Movie("CLIP.avi", other);
  MovieClip(3, 0, 1000, lower);
  MovieClip(3, 1000, 2000, upper, 4);
  Sync(0);
  SourceFileNode* node = FindSourceNode(cache, 3);
  ASSERT_NE(node->videoStream, nullptr);
  const PAVISTREAM stream = node->videoStream;
  EXPECT_EQ(Streams(), 1u);
  Sync(66);
  EXPECT_EQ(node->videoStream, stream);
  EXPECT_EQ(Streams(), 1u);
  EXPECT_EQ(node->sourceKind, kSourceAvi);
  // Paths compare exactly: a name that differs only in letter case is another file.
  Sync(1000);
  EXPECT_EQ(node->fileName, upper);
  // Still one stream: the old file was released when the new one was opened on the same node.
  EXPECT_EQ(Streams(), 1u);
  AVISTREAMINFO info;
  ASSERT_EQ(AVIStreamInfo(node->videoStream, &info, sizeof info), 0);
  EXPECT_EQ(info.dwLength, 4u);
}

TEST_F(SourceCacheTest, TracksAboveTheTenthKeepTheirOwnFiles) {
  // Twelve tracks against ten initial nodes, so tracks 11 and 12 get nodes only when Sync meets
  // their layers.
  Make("VVVVVVVVVVVV");
  std::string paths[3];
  for (int i = 0; i < 3; ++i) {
    paths[i] = Movie("track" + std::to_string(10 + i) + ".avi");
    MovieClip(10 + i, 0, 5000, paths[i])->filterList = Effect(1207);  // effects keep the layers beneath
  }
  PAVISTREAM streams[3] = {};
  for (std::int32_t t : {0, 66, 133}) {
    Sync(t);
    for (int i = 0; i < 3; ++i) {
      SourceFileNode* node = FindSourceNode(cache, 10 + i);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->fileName, paths[i]);
      // Remembers the stream on the first pass; the following two times must find the same one,
      // meaning that nothing was reopened.
      if (streams[i] == nullptr) streams[i] = node->videoStream;
      EXPECT_EQ(node->videoStream, streams[i]);
    }
    EXPECT_EQ(Streams(), 3u);
  }
}

TEST_F(SourceCacheTest, TransitionOnTheHighestTrackLeavesItsMissingNeighbourUncached) {
  Make("VVVVVVVVVXV");
  const std::string a = Movie("a.avi");
  const std::string b = Movie("b.avi");
  MovieClip(9, 0, 2000, a);
  MovieClip(11, 0, 2000, b);
  // Track 11 has a clip but is reached only as a side of the transition, which does not create a
  // node for it. In the test above, layers of their own on tracks 11 and 12 did.
  Transition(10, 0, 2000, 9, 11);
  RenderLayer* layer = Sync(100);
  ASSERT_EQ(layer->kind, kLayerTransition);
  EXPECT_EQ(layer->next, nullptr);
  EXPECT_EQ(FindSourceNode(cache, 9)->fileName, a);
  EXPECT_EQ(FindSourceNode(cache, 11), nullptr);
  EXPECT_EQ(FindSourceNode(cache, 10)->trailOn, 0);
  EXPECT_EQ(Streams(), 1u);
}

TEST_F(SourceCacheTest, CloseAndFreeReleaseEverything) {
  Make("VVV");
  // The effect on each clip keeps the tracks beneath it among the layers, so a single Sync opens
  // all three kinds of source.
  MovieClip(1, 0, 1000, Movie("a.avi"))->filterList = Effect(1207);
  // A FLIC and a still on the tracks above.
  flicfix::Picture pic(8, 6, 3);
  flicfix::FileSpec spec;
  spec.width = 8;
  spec.height = 6;
  const std::string flc = dir.write("anim.flc", flicfix::AsString(flicfix::FlicFile(
                                                    spec, {flicfix::Frame({flicfix::ByteRunChunk(pic)})})));
  Clip(2, 0, 1000, flc.c_str())->filterList = Effect(1207);
  std::vector<BYTE> still = Dib(8, 6);
  const IMGHANDLE image = ImgFromDib(still.data(), still.size());
  ASSERT_GE(image, 0);
  const std::string bmp = dir.file("still.bmp");
  ASSERT_EQ(ImgSave(image, bmp, kImgSaveByExtension), 0);
  // The picture on disk is enough from here on; an image kept open would fail the count in
  // TearDown.
  ImgFree(image);
  Clip(3, 0, 1000, bmp.c_str())->filterList = Effect(1207);
  Sync(0);
  EXPECT_NE(FindSourceNode(cache, 1)->frameGetter, nullptr);
  EXPECT_NE(FindSourceNode(cache, 2)->flicReader, nullptr);
  EXPECT_GE(CachedImageHandle(FindSourceNode(cache, 3)), 0);
  EXPECT_EQ(FindSourceNode(cache, 3)->sourceKind, kSourceStill);
  // Closing empties the nodes but leaves the chain in place, which is why they can still be looked
  // up and filled by another Sync.
  CloseSourceCache(cache);
  EXPECT_EQ(Streams(), 0u);
  EXPECT_TRUE(FindSourceNode(cache, 1)->fileName.empty());
  Sync(0);  // opened again; the fixture's teardown frees them with the cache
  EXPECT_EQ(Streams(), 1u);
}

TEST_F(SourceCacheTest, BrokenFlicDeliversNoFrame) {
  Make("V");
  // 200 letters have no valid FLIC header. The node must still exist, without a reader, and both
  // read functions must answer null rather than fail on it.
  const std::string bad = dir.write("bad.flc", std::string(200, 'x'));
  Clip(1, 0, 1000, bad.c_str());
  Sync(0);
  SourceFileNode* node = FindSourceNode(cache, 1);
  EXPECT_EQ(node->flicReader, nullptr);
  EXPECT_EQ(ReadCachedFlicFrame(0, node), nullptr);
  EXPECT_EQ(ReadCachedAviFrame(0, node), nullptr);
}

// The cache positions FLIC readers without the skipping read's escape check, which would take
// the ESC key-down the compile's pump waits for.
bool g_escapeChecked = false;
// Answers false so that a read that does ask would carry on; the flag alone shows that it was
// called.
bool CheckEscape() {
  g_escapeChecked = true;
  return false;
}

class FlicFramesTest : public SourceCacheTest {
 protected:
  // A 9 x 5 FLC of eight different frames, each a run-length picture.
  std::string Animation() {
    flicfix::FileSpec spec;
    spec.width = 9;
    spec.height = 5;
    spec.speed = 40;
    std::vector<flicfix::Bytes> frames;
    flicfix::ColorPacket colours;
    for (int i = 0; i < 256; ++i) {
      // The values wrap to a byte: entry 100 becomes 100, 155 and 188, as 700 - 512 = 188. The
      // first component equals the index, so no two entries are alike.
      colours.entries.push_back({static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7)});
    }
    for (unsigned k = 0; k < 8; ++k) {
      std::vector<flicfix::Bytes> chunks;
      // Only the first frame brings colours. Later frames depend on the reader having taken them
      // from frame 0, also after a jump.
      if (k == 0) chunks.push_back(flicfix::ColorChunk(kFlicColor256, {colours}));
      chunks.push_back(flicfix::ByteRunChunk(flicfix::Pattern(9, 5, k + 1)));
      frames.push_back(flicfix::Frame(chunks));
    }
    return dir.write("anim.flc", flicfix::AsString(flicfix::FlicFile(spec, frames)));
  }
};

TEST_F(FlicFramesTest, FramesInAnyOrderEqualTheDecoder) {
  const std::string path = Animation();
  Make("V");
  Clip(1, 0, 1000, path.c_str());
  SetFlicCancelCheck(CheckEscape);
  g_escapeChecked = false;
  Sync(0);
  SourceFileNode* node = FindSourceNode(cache, 1);
  ASSERT_NE(node->flicReader, nullptr);
  // Covers a jump ahead, the next frame in line, a step back, a return to the start and a jump to
  // the last frame. Whatever the path, the reader must end just past the requested frame.
  for (int index : {5, 6, 3, 0, 7}) {
    SCOPED_TRACE(index);
    BYTE* frame = ReadCachedFlicFrame(index, node);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(node->flicReader->framesRead, index + 1);
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(frame);
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(h->biHeight, 5);
    // Expand through the colour table into a 24-bit picture for the comparison.
    std::vector<BYTE> rgb = Dib(9, 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 9; ++x) {
        // The 256 four-byte colours follow the 40-byte header, so pixels begin at 40 + 1024 =
        // 1064, and rows of 9 are padded to 12. Pixel 2 of row 1 is at 1064 + 12 + 2 = 1078. Only
        // three bytes are copied, leaving out the reserved one.
        const BYTE* entry = frame + 40 + 4 * frame[1064 + y * 12 + x];
        std::memcpy(PixelOf(rgb, x, y), entry, 3);
      }
    }
    // Without ffmpeg the comparison is left out, but the order, header and escape checks still
    // run.
    if (HaveFfmpeg()) {
      EXPECT_EQ(MaxDifference(rgb.data(), FfmpegFrame(path, index), 9, 5), 0);
    }
    FreePicture(frame);
  }
  EXPECT_FALSE(g_escapeChecked);
  // The check is set outside the fixture and would otherwise stay in force for later tests.
  SetFlicCancelCheck(nullptr);
}

TEST_F(SourceCacheTest, AviFramesEqualTheDecoder) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* what;
    const char* name;
    int width, height;
    const char* ffmpegArgs;  // empty: our writer
    DWORD compressor;
    int tolerance;
  };
  // The widths exercise row padding: 161 pixels of 16 bits take 322 bytes, padded to 324, while
  // 322 pixels take 644 and need none. Only mjpeg, which is lossy, gets a tolerance.
  const Case cases[] = {
      {"uncompressed 24 bits", "plain.avi", 61, 7, "", 0, 0},
      {"RGB555 at 322", "w322.avi", 322, 6, "-c:v rawvideo -pix_fmt rgb555le", 0, 0},
      {"RGB555 at 161", "w161.avi", 161, 6, "-c:v rawvideo -pix_fmt rgb555le", 0, 0},
      {"mjpeg", "mjpeg.avi", 64, 48, "", mmioFOURCC('M', 'J', 'P', 'G'), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make("V");
    const std::string path = dir.file(c.name);
    if (c.ffmpegArgs[0] != '\0') {
      ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                         ":rate=10 -frames:v 3 " + c.ffmpegArgs + " '" + path + "'"));
    } else {
      vfwtest::MovieSpec spec;
      spec.width = c.width;
      spec.height = c.height;
      spec.frames = 3;
      spec.compressor = c.compressor;
      ASSERT_EQ(vfwtest::WriteMovie(path, spec), "");
    }
    MovieClip(1, 0, 1000, path, 3);
    Sync(0);
    SourceFileNode* node = FindSourceNode(cache, 1);
    for (int index = 0; index < 3; ++index) {
      BYTE* frame = ReadCachedAviFrame(index, node);
      ASSERT_NE(frame, nullptr);
      const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(frame);
      EXPECT_EQ(h->biBitCount, 24);
      // Rows are padded to 4 bytes: at width 61, 183 becomes 184, and 7 rows give 1288.
      EXPECT_EQ(h->biSizeImage, (c.width * 3 + 3) / 4 * 4 * static_cast<DWORD>(c.height));
      std::vector<BYTE> peer = FfmpegFrame(path, index);
      // With a tolerance of 0 the cached frame must have its low three bits clear, since a peer
      // value of 0xFF is compared as 0xF8.
      if (c.ffmpegArgs[0] != '\0') {
        // The 5-bit values; decoders differ in how they fill the low bits.
        for (BYTE& v : peer) v &= 0xF8;
      }
      EXPECT_LE(MaxDifference(frame, peer, c.width, c.height), c.tolerance) << "frame " << index;
      FreePicture(frame);
    }
    FreeActiveClips(head_);
    // Cleared because the next Sync and TearDown free whatever this points to; a stale pointer
    // would be freed twice.
    head_ = nullptr;
    CloseSourceCache(cache);
    FreeEventList(&list);
  }
}

TEST_F(SourceCacheTest, AudioStreamsFollowTheirTrack) {
  vfwtest::MovieSpec spec;
  spec.audio = true;
  const std::string path = Movie("sound.avi", spec);
  // Track 12 has no node after InitSourceCache, so the call has to make one.
  ReopenAudioStream(path.c_str(), 12, cache);
  SourceFileNode* node = FindSourceNode(cache, 12);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->audioStream, nullptr);
  const PAVISTREAM stream = node->audioStream;
  ReopenAudioStream(path.c_str(), 12, cache);
  EXPECT_EQ(node->audioStream, stream);
  std::vector<BYTE> buffer(2000);
  EXPECT_EQ(ReadStreamSamples(node->audioStream, 0, buffer.data(), 2000, 100, 0), 1);
  // One byte cannot hold the 100 samples asked for, and the result is 0 instead of the 1 for a
  // successful read.
  EXPECT_EQ(ReadStreamSamples(node->audioStream, 0, buffer.data(), 1, 100, 0), 0);
  // A null path closes the stream and clears the name, but the node stays.
  ReopenAudioStream(nullptr, 12, cache);
  EXPECT_EQ(node->audioStream, nullptr);
  EXPECT_TRUE(node->fileName.empty());
}

TEST_F(SourceCacheTest, TrailingEffectValuesFollowEveryClip) {
  Make("VVVV");
  const std::string path = Movie("clip.avi");
  TimelineEvent* first = MovieClip(4, 0, 1000, path);
  first->filterList = Effect(1500, Effect(kEffectTrailing));
  // The trailing effect is second in the list, so the cache has to look past the first effect to
  // find these values.
  FilterParam* trail = first->filterList->next->paramList;
  trail->shortValues[9] = 1;
  trail->shortValues[2] = 10;
  trail->shortValues[7] = 33;
  MovieClip(4, 1000, 2000, path)->filterList = Effect(1500);  // same file, no trailing effect
  Sync(0, 160, 120);
  SourceFileNode* node = FindSourceNode(cache, 4);
  EXPECT_EQ(node->trailOn, 1);
  EXPECT_EQ(node->trailStyle, 1);
  EXPECT_EQ(node->trailDecay, 10);
  EXPECT_EQ(node->trailAmount, 33);
  ASSERT_NE(node->trailImage, nullptr);
  EXPECT_EQ(DibWidth(node->trailImage), 160);
  EXPECT_EQ(DibHeight(node->trailMask), 120);
  BYTE* image = node->trailImage;
  Sync(66, 160, 120);
  EXPECT_EQ(node->trailImage, image) << "the same size reuses the buffers";
  Sync(100, 160, 60);
  EXPECT_EQ(DibHeight(node->trailImage), 60) << "another height makes new ones";
  // The file stays open across the two clips, so the trailing values must be refreshed even when
  // nothing is reopened.
  Sync(1000, 160, 60);
  EXPECT_EQ(node->trailOn, 0) << "the next clip of the same file has none";
  EXPECT_EQ(Streams(), 1u);
}

}  // namespace
