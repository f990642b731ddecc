// A timeline document, settings and a renderer stub for the compile tests: the stub paints each
// frame with a picture of its time (or hands over stored frames for direct copy), and can fail or
// throw at a chosen frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/test_doc.h"
#include "output/make_movie_dialog.h"
#include "output/normal_compile.h"
#include "platform/framework/screen_saver.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace compiletest {

// The picture of time t at (x, y) (rows from the top), red, green, blue.
void PixelAt(LONG t, LONG x, LONG y, BYTE rgb[3]);
// The rgb24 frames (top-down) ffmpeg should decode for the given times.
std::string ExpectedRgb(const std::vector<LONG>& times, LONG width, LONG height);

struct StubRenderer {
  std::vector<LONG> times;         // every render, palette samples included
  std::vector<SIZE> sizes;
  std::vector<LONG> frameIndexes;  // of the frames (not the palette's)
  struct Field {
    SHORT select, parity;
    LONG sourceTime;
  };
  std::vector<Field> fields;  // every render's field arguments
  int failAtFrame = -1;            // the frame (by index) that returns -1
  int throwAtFrame = -1;           // the frame that throws std::bad_alloc
  std::vector<int> forceKeyAt;     // frames whose source changed
  // Frames handed over for direct copy, by frame index: the stored bytes and their format.
  std::function<HGLOBAL(LONG frameIndex)> copyFrame;
  CompileFrameResult operator()(const CompileFrame& f);
};

// The compiles' tests leave the desktop's screen saver alone.
class QuietScreenSaver : public ScreenSaverService {
 public:
  QuietScreenSaver() : previous_(SetScreenSaverService(this)) {}
  ~QuietScreenSaver() override { SetScreenSaverService(previous_); }
  unsigned Inhibit(const std::string&) override { return 1; }
  void Release(unsigned) override {}

 private:
  ScreenSaverService* previous_;
};

class CompileTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs dialog 207 with the request; the script adds what the user answers.
  int Compile(LONG start, LONG end, const std::string& path, WORD kind = kOutputAvi,
              const std::function<void(ScriptedUser&)>& script = {});
  // Expects the completion box of a finished compile.
  static std::string Completed(long frames, const std::string& path);

  ScopedAppState app;
  CTestDoc doc;
  TempDir dir;
  StubRenderer stub;
  std::vector<ShownBox> boxes;  // of the last compile

 private:
  std::unique_ptr<QuietScreenSaver> screenSaver_;
  CompileRenderer oldRenderer_;
  CompileOutputs oldOutputs_;
};

// ffprobe's view of a movie: "codec,width,height,rate,frames", and whether it warned.
std::string Probe(const std::string& path, std::string* warnings = nullptr);
// ffmpeg's rgb24 decode (errors into errors).
std::string DecodeRgb(const std::string& path, std::string* errors = nullptr);
bool HavePeers();
// A solid still picture file (8 x 6) of the colour in the folder.
std::string SolidPicture(const TempDir& dir, const std::string& name, BYTE r, BYTE g, BYTE b);
// Files of a folder whose names start with the prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix);

}  // namespace compiletest
