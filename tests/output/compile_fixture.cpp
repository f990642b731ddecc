/*
 * Runs whole compiles through the make-movie dialog with a stub in place of the real renderer, and
 * reads the resulting movies back with ffmpeg and ffprobe. The stub and the expected bytes both
 * take their colours from one formula of time and position, so a decoded movie can be compared
 * with the list of times it should show. Set-up swaps in the renderer, the outputs and a hook that
 * leads to the test's document; tear-down puts the saved renderer and outputs back and clears the
 * injected failures, so each test must run between the two.
 */
#include "tests/output/compile_fixture.h"

#include "platform/imagelib/imagelib.h"

#include <cstring>
#include <filesystem>
#include <new>

#include "imaging/rgb_dib.h"
#include "model/event_store.h"
#include "platform/framework/screen_saver.h"
#include "platform/win/global_memory.h"
#include "tests/model/event_chain_check.h"
#include "tests/platform/vfw/vfw_fixtures.h"

namespace compiletest {

namespace {
// The hook set in SetUp captures nothing and finds the fixture's document through this pointer,
// which is valid only from SetUp to TearDown.
CTestDoc* currentDoc = nullptr;
}


// The casts keep the low eight bits, so the values wrap. For t = 1000 at (10, 4) the result is
// 140, 40, 170; at t = 3000 red would be 340 and becomes 84. Green does not depend on time.
void PixelAt(LONG t, LONG x, LONG y, BYTE rgb[3]) {
  rgb[0] = static_cast<BYTE>(x * 4 + t / 10);
  rgb[1] = static_cast<BYTE>(y * 5 + 20);
  rgb[2] = static_cast<BYTE>((x + y) * 2 + t / 7);
}

// Frames follow one another without headers or row padding: one 64 x 48 frame takes 9216 bytes.
std::string ExpectedRgb(const std::vector<LONG>& times, LONG width, LONG height) {
  std::string out;
  for (LONG t : times) {
    for (LONG y = 0; y < height; ++y) {
      for (LONG x = 0; x < width; ++x) {
        BYTE rgb[3];
        PixelAt(t, x, y, rgb);
        out.append(reinterpret_cast<const char*>(rgb), 3);
      }
    }
  }
  return out;
}

CompileFrameResult StubRenderer::operator()(const CompileFrame& f) {
  CompileFrameResult r;
  // The request is recorded before any early return or throw, so failed renders appear in these
  // lists too.
  times.push_back(f.time);
  fields.push_back(Field{f.fieldSelect, f.fieldSelect2, f.sourceTime});
  sizes.push_back(SIZE{f.width, f.height});
  // Only a render into the compile's own 24-bit frame at output size, with the stream and output
  // block already there, counts as a movie frame. Other renders, such as palette samples, are
  // painted but never fail, throw or get copied.
  const bool frame = f.width == f.compile->OutputWidth && f.height == f.compile->OutputHeight &&
                     f.frame == f.compile->frame24 && f.compile->videoStream != nullptr &&
                     f.compile->frame24 != 0 && f.compile->outputBlock != 0;
  if (frame) {
    frameIndexes.push_back(f.frameIndex);
    if (f.frameIndex == failAtFrame) {
      r.result = -1;
      return r;
    }
    if (f.frameIndex == throwAtFrame) throw std::bad_alloc();
    for (int k : forceKeyAt) r.forceKeyFrame = r.forceKeyFrame || k == f.frameIndex;
    if (copyFrame) {
      // A null handle means there is nothing stored for this frame, and it is painted like the
      // others.
      if (HGLOBAL copied = copyFrame(f.frameIndex)) {
        r.outcome = 1;
        r.copied = copied;
        return r;
      }
    }
  }
  GlobalLockGuard lock(f.frame);
  auto* h = lock.as<BITMAPINFOHEADER>();
  BYTE* bits = lock.as<BYTE>() + h->biSize;
  const DWORD stride = DibStride(h->biWidth, 24);
  for (LONG y = 0; y < h->biHeight; ++y) {
    // Rows are stored bottom-up: for 48 rows, y = 0 goes to row 47. Within a row the bytes run
    // blue, green, red, hence the swapped indexes below.
    BYTE* row = bits + static_cast<std::size_t>(h->biHeight - 1 - y) * stride;
    for (LONG x = 0; x < h->biWidth; ++x) {
      BYTE rgb[3];
      PixelAt(f.time, x, y, rgb);
      row[x * 3] = rgb[2];
      row[x * 3 + 1] = rgb[1];
      row[x * 3 + 2] = rgb[0];
    }
  }
  return r;
}

void CompileTest::SetUp() {
  screenSaver_ = std::make_unique<QuietScreenSaver>();
  doc.eventList = MakeTestTimeline("VA", 100000);
  currentDoc = &doc;
  // The document's address only stands in for a view and must not be used as one; the hook ignores
  // it and returns currentDoc.
  app->currentTimelineView = reinterpret_cast<CTLEView*>(&doc);
  app->hooks.documentOfView = [](CTLEView*) { return currentDoc; };
  OutputSettings& s = app->makeMovie;
  s.VResWidth = 64;
  s.VResHeight = 48;
  s.VFramesPerSec = 15.0f;
  s.VCompressionType = 0;
  s.VBitsPerPixel = 24;
  s.VKeyFrame = 4;
  s.VQuality = 9000;
  s.IncludeAudio = 0;
  CompileRenderer r;
  // The lambda holds `this`, so TearDown has to take the renderer out before the fixture is
  // destroyed.
  r.render = [this](const CompileFrame& f) { return stub(f); };
  oldRenderer_ = SetCompileRenderer(std::move(r));
  oldOutputs_ = SetCompileOutputs(CompileOutputs{});
  SetCompileFreeMemory(nullptr);
}

void CompileTest::TearDown() {
  SetCompileRenderer(std::move(oldRenderer_));
  SetCompileOutputs(std::move(oldOutputs_));
  SetCompileFreeMemory(nullptr);
  // Zero switches the compressor's failure off, so a test that ended early cannot make the next
  // one fail.
  vcmtest::FailNthCompress(0);
  memtest::ResetFailures();
  currentDoc = nullptr;
  screenSaver_.reset();
}

int CompileTest::Compile(LONG start, LONG end, const std::string& path, WORD kind,
                         const std::function<void(ScriptedUser&)>& script) {
  ScriptedUser user;
  user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
  // The script runs before the dialog opens, since DoModal returns only when the compile is over.
  if (script) script(user);
  CMakeMovieDlg dlg;
  dlg.OutputKind = kind;
  dlg.RangeStart = start;
  dlg.RangeEnd = end;
  dlg.OutputPath = path;
  const int result = dlg.DoModal();
  // Copied out because `user` ends with this call, while tests look at the boxes afterwards.
  boxes = user.messages().shown();
  EXPECT_EQ(user.messages().pending(), 0u) << "boxes expected but not shown";
  return result;
}

// Builds the text only; the spaces before the line breaks belong to the message and must match
// exactly.
std::string CompileTest::Completed(long frames, const std::string& path) {
  return "Movie/Preview completed! \n Frames compiled: " + std::to_string(frames) + " \nOutput File: " + path;
}

// A solid still picture file of the colour.
std::string SolidPicture(const TempDir& dir, const std::string& name, BYTE r, BYTE g, BYTE b) {
  const LONG w = 8, h = 6;
  // A row of 8 pixels takes 24 bytes, already a multiple of four, so the block is 40 + 24 * 6 =
  // 184 bytes. Row order does not matter for a single colour.
  std::vector<BYTE> dib(40 + DibStride(w, 24) * h);
  BITMAPINFOHEADER hd;
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = 24;
  hd.biSizeImage = DibStride(w, 24) * h;
  std::memcpy(dib.data(), &hd, 40);
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x) {
      BYTE* p = dib.data() + 40 + y * DibStride(w, 24) + x * 3;
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  const std::string path = dir.file(name);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  EXPECT_GE(image, 0);
  EXPECT_EQ(ImgSave(image, path, kImgSaveByExtension), 0);
  ImgFree(image);
  return path;
}

bool HavePeers() { return vfwtest::HaveProgram("ffmpeg") && vfwtest::HaveProgram("ffprobe"); }

std::string Probe(const std::string& path, std::string* warnings) {
  std::string out;
  // Packets are counted by reading the file, so the last figure is what the stream holds and not
  // what its header claims.
  vfwtest::RunCommand("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                      "stream=codec_name,width,height,r_frame_rate,nb_read_packets -of csv=p=0 '" +
                          path + "'",
                      &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // A second run is needed because the first one reports errors only.
  if (warnings != nullptr) vfwtest::RunCommand("ffprobe -hide_banner -v warning -i '" + path + "'", warnings);
  return out;
}

std::string DecodeRgb(const std::string& path, std::string* errors) {
  // The raw frames go to a file beside the movie, which is removed once read so that it does not
  // show up in folder listings.
  const std::string raw = path + ".rgb";
  std::string log;
  vfwtest::RunCommand("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'", &log);
  if (errors != nullptr) *errors = log;
  std::string bytes = ReadFileBytes(raw);
  std::filesystem::remove(raw);
  return bytes;
}

std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // Searching backwards from position 0 can match only at the start of the name. The result
    // keeps the directory's order, which is unspecified.
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace compiletest
