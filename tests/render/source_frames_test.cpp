/*
 * Tests how single source frames reach the output: picked out of image sequences by field,
 * recorded by file and frame number in display-only mode, or copied undecoded from a movie.
 * Display-only tests render through Record, which fills a PlayEntry, and then read the outcome and
 * the written-frame counter. That counter and the copy state outlive a single call, so the order
 * of calls within a test matters.
 */
#include "render/source_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vfw/avifile.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/render/compose_test_support.h"

using namespace rendertest;

namespace {

// A picture whose even rows (0, 2, ... in memory) hold one value and odd rows another.
std::vector<BYTE> Striped(int width, int height, BYTE even, BYTE odd) {
  std::vector<BYTE> dib = Dib(width, height);
  for (int y = 0; y < height; ++y) {
    // All three colour bytes get the same value, so any byte of a row tells which field it came
    // from.
    for (int x = 0; x < width; ++x) std::memset(PixelOf(dib, x, y), y % 2 == 0 ? even : odd, 3);
  }
  return dib;
}

class SequenceFieldsTest : public ComposeTest {};

TEST_F(SequenceFieldsTest, FieldChoiceByModeAndChoice) {
  constexpr BYTE kEven = 100;
  constexpr BYTE kOdd = 200;
  struct Choice {
    // The second number matters only when the first is not 0. In mode 1, choice 0,0 gives the odd
    // rows (200), -1,0 the even rows (100) and 1,1 the odd rows again; mode 2 gives the opposite
    // each time.
    std::int16_t select, select2;
  } const choices[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 0}, {3, 0}};
  // An odd height leaves the last even row without a partner, which the field filling must cope
  // with.
  for (int height : {5, 6}) {
    // Modes 1 and 2 read one interlaced file; modes 3 and 4 weave two files of one field each
    // (the first file gives the odd rows).
    const std::string interlaced = Still("frame" + std::to_string(height) + "_0000.bmp", Striped(7, height, kEven, kOdd));
    const std::string first = Still("field" + std::to_string(height) + "_0000.bmp", SolidDib(7, height, kOdd));
    // This path is not kept: the reader is handed only the first file and has to find its partner
    // by number.
    Still("field" + std::to_string(height) + "_0001.bmp", SolidDib(7, height, kEven));
    for (WORD mode = 0; mode <= 4; ++mode) {
      for (const Choice& c : choices) {
        SCOPED_TRACE(testing::Message() << "height " << height << " mode " << mode << " choice " << c.select << ","
                                        << c.select2);
        ImageSequenceHeader header;
        header.fieldMode = mode;
        // Modes 3 and 4 use up two files for this one frame.
        header.frameCount = 1;
        header.framesPerSecond = 10;
        BYTE* frame = ReadSequenceFrame(mode >= 3 ? first : interlaced, 0, &header, c.select, c.select2);
        ASSERT_NE(frame, nullptr);
        // Weaving two files of one field each doubles the height, so 5 rows become 10.
        const int frameHeight = mode >= 3 ? 2 * height : height;
        EXPECT_EQ(DibHeight(frame), frameHeight);
        EXPECT_EQ(DibWidth(frame), 7);
        const std::vector<BYTE> rows = RowsOf(frame);
        FreePicture(frame);
        if (mode == 0) {
          EXPECT_EQ(rows, RowsOf(Striped(7, height, kEven, kOdd))) << "no field mode: the whole frame";
          continue;
        }
        const bool oddFirst = mode == 1 || mode == 3;
        bool even = false;
        if (c.select == 0) {
          even = !oddFirst;
        } else {
          even = oddFirst == (c.select2 == 0);
        }
        const BYTE want = even ? kEven : kOdd;
        // Every row must hold the chosen field, so the rows of the other one have been filled in
        // from it. The 21 bytes are 7 pixels; the 3 padding bytes up to the stride of 24 are not
        // compared.
        for (int y = 0; y < frameHeight; ++y) {
          for (int x = 0; x < 21; ++x) ASSERT_EQ(rows[y * 24 + x], want) << x << "," << y;
        }
      }
    }
  }
}

class DisplayOnlyTest : public ComposeTest {
 protected:
  // Renders in display-only mode into `entry`.
  int Record(std::int32_t time, PlayEntry* entry, int width = 8, int height = 6) {
    // The request keeps a pointer to the caller's entry, which must live until ComposeFrame
    // returns.
    RenderRequest r = Request(time, width, height, kComposeDisplayOnly);
    r.playEntry = entry;
    return ComposeFrame(r);
  }
};

TEST_F(DisplayOnlyTest, MovieClipRecordsItsFileAndFrames) {
  Make("V");
  const std::string path = dir.file("clip.avi");
  ASSERT_EQ(vfwtest::WriteMovie(path, {}), "");
  TimelineEvent* clip = Clip(1, 0, 1000, path.c_str());
  SetAviHeader(clip, 15, 1, 10, 64, 48);
  clip->renderMark = 1;
  // Ten frames at 15 a second last 666 ms.
  clip->playOut = 666;
  PlayEntry entry;
  ASSERT_EQ(Record(0, &entry), 0);
  EXPECT_EQ(outcome, kOutcomeRecorded);
  EXPECT_EQ(entry.flag, 1);
  EXPECT_EQ(entry.name, path);
  EXPECT_EQ(entry.frame, 0);
  PlayEntry next;
  ASSERT_EQ(Record(200, &next), 0);
  EXPECT_EQ(outcome, kOutcomeRecorded);
  // The flag is 1 only for the first frame of a run from the same file; a later frame continues
  // it.
  EXPECT_EQ(next.flag, 0);
  EXPECT_EQ(next.frame, MsToFrame(133, 15.0f));
  EXPECT_EQ(CopyState().CompileFrameCounter, 0) << "nothing was written";
}

TEST_F(DisplayOnlyTest, SequenceWritesEverySourceFrameAndStillsOnce) {
  Make("V");
  const std::vector<BYTE> frames[2] = {PatternDib(8, 6, 1), PatternDib(8, 6, 2)};
  Still("seq0000.bmp", frames[0]);
  Still("seq0001.bmp", frames[1]);
  TimelineEvent* seq = Clip(1, 0, 2000, dir.file("seq0000.bmp").c_str());
  seq->mediaType = kMediaImageSequence;
  // One frame a second and two frames, matching the 2000 ms of the clip: times 0 and 200 show the
  // first picture, time 1000 the second.
  SetSequenceHeader(seq, 1, 2, 8, 6);
  seq->playOut = 2000;
  seq->renderMark = 1;
  const std::string still = Still("still.bmp", PatternDib(8, 6, 9));
  Clip(1, 3000, 4000, still.c_str())->renderMark = 1;

  struct Step {
    std::int32_t time;
    std::int16_t outcome;
    WORD flag;
    LONG frame;
    bool output;  // the entry names the output file
  } const steps[] = {
      {0, kOutcomeRendered, 1, 0, true},     // sequence frame 0 written
      {200, kOutcomeRecorded, 0, 0, false},  // the same source frame: the frame written last
      {1000, kOutcomeRendered, 1, 1, true},  // sequence frame 1 written
      {3000, kOutcomeRendered, 1, 2, true},  // the still, written once
      {3100, kOutcomeRecorded, 0, 2, false},
      {3500, kOutcomeRecorded, 0, 2, false},
  };
  // The steps share one copy state and must run in this order. A recorded step repeats the number
  // of the frame written last, so time 200 gives 0 and times 3100 and 3500 give 2.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    PlayEntry entry;
    ASSERT_EQ(Record(s.time, &entry), 0);
    EXPECT_EQ(outcome, s.outcome);
    EXPECT_EQ(entry.flag, s.flag);
    EXPECT_EQ(entry.frame, s.frame);
    if (s.output) {
      EXPECT_EQ(entry.name, dir.file("recorder.avi"));
    }
    if (s.time == 1000) {
      EXPECT_EQ(RowsOf(frame_), RowsOf(frames[1]));
    }
  }
  EXPECT_EQ(CopyState().CompileFrameCounter, 3);
}

}  // namespace

#include <filesystem>

#include "tests/support/scripted_messages.h"

namespace {

// A run of copied frames whose source is cut short under it: the failed read ends the run, the
// frame is rendered and the next frame written is a key frame.
TEST_F(DisplayOnlyTest, ReadFailureInsideARunEndsIt) {
  const std::string path = dir.file("cut.avi");
  vfwtest::MovieSpec spec;
  spec.compressor = mmioFOURCC('c', 'v', 'i', 'd');
  // Key frames fall on 0 and 5, so frames 1 and 2 can be copied only as part of a run begun at 0.
  spec.keyEvery = 5;
  spec.frames = 10;
  ASSERT_EQ(vfwtest::WriteMovie(path, spec), "");
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  // Every read below is given this format to compare with the file's stream. The stream itself is
  // released before the file is cut.
  const std::vector<BYTE> format = StreamFormat(stream);
  AVIStreamRelease(stream);

  DirectCopyState& s = CopyState();
  BYTE* raw = nullptr;
  EXPECT_EQ(ReadAviFrame(format, 1, path, &raw), RawFrameResult::kRender) << "no run starts between key frames";
  EXPECT_EQ(ReadAviFrame(format, 0, path, &raw), RawFrameResult::kCopied);
  ASSERT_NE(raw, nullptr);
  // The first 16 bytes of the header run from its size to its bit count and stop just before the
  // compression field.
  EXPECT_EQ(std::memcmp(raw, format.data(), 16), 0);
  FreePicture(raw);
  EXPECT_EQ(s.CopyRunOpen, 1);
  EXPECT_EQ(s.ForceKeyFrame, 1);
  // Plays the part of the writer, so that the next check can show that a frame inside a run does
  // not ask for a key frame again.
  s.ForceKeyFrame = 0;  // written as a key frame
  EXPECT_EQ(ReadAviFrame(format, 1, path, &raw), RawFrameResult::kCopied);
  FreePicture(raw);
  EXPECT_EQ(s.ForceKeyFrame, 0);

  std::filesystem::resize_file(path, 2048);
  ScriptedMessages messages;
  // The expected message is registered before the read that causes it; pending() later proves that
  // it was shown.
  messages.Expect("Fail to read frame!");
  EXPECT_EQ(ReadAviFrame(format, 2, path, &raw), RawFrameResult::kRender);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(s.CopyRunOpen, 0);
  // The frame that is rendered instead breaks the chain of differences, so what is written next
  // must stand on its own.
  EXPECT_EQ(s.ForceKeyFrame, 1);
  EXPECT_EQ(messages.pending(), 0u);

  std::vector<BYTE> other = format;
  // Only the width differs from the file's format, and frame 0 is where a run could start before.
  reinterpret_cast<BITMAPINFOHEADER*>(other.data())->biWidth += 4;
  s.ForceKeyFrame = 0;
  EXPECT_EQ(ReadAviFrame(other, 0, path, &raw), RawFrameResult::kRender) << "another stream format";
}

TEST_F(DisplayOnlyTest, IntermediateMovieAtTheStartOfTheRangeIsRendered) {
  Make("V");
  // The clip at time 0 plays this range of the timeline and has no movie file of its own to refer
  // to, so the frame is rendered and the entry names the output file.
  StillClip(1, 5000, 6000, Still("inner.bmp", PatternDib(8, 6, 4)));
  MovieClip(1, 0, 1000, 5000, 6000)->renderMark = 1;
  PlayEntry entry;
  ASSERT_EQ(Record(0, &entry), 0);
  EXPECT_EQ(outcome, kOutcomeRendered);
  EXPECT_EQ(entry.flag, 1);
  EXPECT_EQ(entry.frame, 0);
  EXPECT_EQ(entry.name, dir.file("recorder.avi"));
  EXPECT_EQ(RowsOf(frame_), RowsOf(PatternDib(8, 6, 4)));
}

}  // namespace
