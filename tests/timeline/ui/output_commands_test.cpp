// The timeline's output commands: enabling, the name checks, what reaches the compile and the
// player, image sequences, single frames and Play.
#include "timeline/ui/output_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/document_shell.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "output/image_seq_output_dialog.h"
#include "output/file_outputs.h"
#include "output/make_movie_dialog.h"
#include "output/make_movie_trail_dialog.h"
#include "output/normal_compile.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"
#include "platform/win/temp_files.h"
#include "render/render_memory.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/ui/output_names.h"

namespace {

// Runs the timeline's output commands through RunOutputCommand, with scripted answers to the
// dialogs they open, and checks which names are refused, which request reaches the compile and
// what is handed to the player. The fixture puts recorders in place of the compile and the player:
// one appends a Request, the other a PlayCall to a list that lives outside the fixture. SetUp
// installs these hooks and TearDown puts the old ones back, so a test may change the result or the
// settings but must script each dialog before it runs the command. The peer fixture near the end
// takes the compile recorder out again, lets real files be written and has outside programs read
// them back.
struct Request {
  WORD kind = 0;
  WORD preview = 0;
  LONG start = 0;
  LONG end = 0;
  std::string path;
  UINT dialog = 0;
};

// What one call of the player was given. Start and length begin at -1, so an unfilled record can't
// pass for a real call, which starts at 0.
struct PlayCall {
  std::string path;
  LONG start = -1;
  LONG length = -1;
  RECT rect{};
  int fps = 0;
};

// The player hook is a plain function without access to the fixture, so its calls are kept in a
// function static. The list outlives a test; SetUp clears it, and tests that count calls per case
// clear it again.
std::vector<PlayCall>& PlayCalls() {
  static std::vector<PlayCall> calls;
  return calls;
}

// Copies the start and length out of the pointers at once, since the caller owns them, and returns
// 1 without playing anything.
int RecordPlay(const std::string& path, LONG* start, LONG* length, const RECT& rect, int fps,
               const ImageSequenceHeader*) {
  PlayCalls().push_back({path, *start, *length, rect, fps});
  return 1;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// when the function returns. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A video clip with a (blank) header of its own, so that a repaint keeps it.
TimelineEvent* AddVideoClip(TimelineEvent* list, int track, LONG start, LONG end, const std::string& path) {
  TimelineEvent* clip = AddTestClip(list, track, start, end, path.c_str());
  const VideoFileHeader header{};
  SetMediaHeader(clip, &header, sizeof header);
  return clip;
}

class OutputCommandsTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    PlayCalls().clear();
    oldPlay_ = OutputPlayHook();
    OutputPlayHook() = &RecordPlay;
    // The recorder captures the fixture, so it must not outlive it; TearDown puts the old compile
    // back. It reads compileResult when it is called, which lets a test change the result after
    // SetUp.
    oldCompile_ = CMakeMovieDlg::SetCompile([this](CMakeMovieDlg& d) {
      requests.push_back({d.OutputKind, d.IsPreview, d.RangeStart, d.RangeEnd, d.OutputPath, 0});
      return compileResult;
    });
    oldDir_ = GetCurrentDir();
    // The temporary folder becomes the current directory, so a file written under a relative name
    // would turn up in the listings of that folder.
    SetCurrentDir(dir.path());
    doc = MakeDoc("VXVA");
    // The two ranges differ in start, end and length (1000 to 3000 and 500 to 1500), so a request
    // shows which of them a command used.
    doc->playIn = 1000;
    doc->playOut = 3000;
    doc->previewRangeStart = 500;
    doc->previewRangeEnd = 1500;
    view = OpenView(doc, 640, 400);
    App().hooks.documentOfView = [](CTLEView* v) { return v->GetDocument(); };
  }
  // The current directory is moved back while the temporary folder still exists; the folder is a
  // member and goes only with the fixture. The free-memory hook is emptied here too, because the
  // low-memory test sets it.
  void TearDown() override {
    SetCurrentDir(oldDir_);
    CMakeMovieDlg::SetCompile(std::move(oldCompile_));
    OutputPlayHook() = oldPlay_;
    SetSingleFrameFreeMemory({});
    TimelineViewTest::TearDown();
  }

  // Runs the command with the file dialog answered by the path; the compile dialog opens when
  // the name is accepted.
  void RunWithPath(UINT id, const std::string& path, ScriptedUser& user, bool compiles) {
    user.ChooseFile(path);
    // The compile dialog is scripted only where it should open, so a refused name that got through
    // to it would fail the test.
    if (compiles) user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
    RunOutputCommand(id, *view);
  }

  TempDir dir;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
  std::vector<Request> requests;
  // What the fake compile returns; 1 lets the command go on to the player, and -1 stops it.
  int compileResult = 1;

 private:
  OutputPlayFunction oldPlay_ = nullptr;
  CMakeMovieDlg::Compile oldCompile_;
  std::string oldDir_;
};

// Enabled only while the preview range is on; the single-frame commands below are the reverse, and
// the last group doesn't depend on the range.
constexpr UINT kPreviewIds[] = {ID_PREVIEW_AVI, ID_PREVIEW_DISPLAY_ONLY, ID_PREVIEW_WAV, ID_PREVIEW_IMAGE_SEQUENCE,
                                ID_PREVIEW_ANIMATION};
constexpr UINT kSingleFrameIds[] = {ID_SINGLE_FRAME_DISPLAY, ID_MAKE_SINGLE_FRAME};
constexpr UINT kAlwaysIds[] = {ID_MAKE_MOVIE_AVI, ID_MAKE_MOVIE_WAV, ID_MAKE_MOVIE_IMAGE_SEQUENCE,
                               ID_MAKE_MOVIE_ANIMATION, ID_PLAY_FILE};

// Checks the enabling twice over: by the update handler that greys the menu, and by calling the
// commands directly, which goes past the menu's state.
TEST_F(OutputCommandsTest, EnablingFollowsThePreviewRange) {
  for (WORD range : {0, 1}) {
    doc->previewRangeOn = range;
    // A new CCmdUI is used for each command so that no state carries over. DoUpdate returning true
    // shows that a handler answered, which a command disabled for lack of a handler would not
    // have.
    auto updated = [&](UINT id) {
      CCmdUI ui;
      ui.m_nID = id;
      EXPECT_TRUE(ui.DoUpdate(view, TRUE)) << id;
      return ui.m_bEnabled != FALSE;
    };
    for (UINT id : kPreviewIds) EXPECT_EQ(updated(id), range == 1) << id << " range " << range;
    for (UINT id : kSingleFrameIds) EXPECT_EQ(updated(id), range == 0) << id << " range " << range;
    for (UINT id : kAlwaysIds) EXPECT_TRUE(updated(id)) << id << " range " << range;
  }
  // A disabled command called by its accelerator opens nothing (an unscripted dialog would fail).
  doc->previewRangeOn = 0;
  ScriptedUser user;
  for (UINT id : kPreviewIds) view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
  doc->previewRangeOn = 1;
  for (UINT id : kSingleFrameIds) view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
  EXPECT_TRUE(user.fileDialogs().empty());
  EXPECT_TRUE(requests.empty());
}

// Walks the name checks from the reserved name through the clips on the timeline and the length to
// the trial creation. The reserved name counts only for AVI output and only as a whole file name:
// WAV and animation accept it, and so does AVI for myrecorder.avi.
TEST_F(OutputCommandsTest, NameChecksRefuseInTheirOrder) {
  doc->previewRangeOn = 1;
  // The folder must exist for two reasons: the reserved names lie in it, and the path through x/..
  // resolves only if x is there.
  std::filesystem::create_directory(dir.file("x"));
  const std::string source = dir.file("clip.avi");
  WriteFile(source, "RIFF");
  // The link and the path through x/.. are other spellings of the clip's file. Both must be
  // refused, so the check can't be a plain comparison of strings, while Clip.avi differs in case
  // and is another file.
  std::filesystem::create_symlink(source, dir.file("link.avi"));
  AddVideoClip(doc->eventList, 1, 0, 2000, source);
  // With the extension this makes a file name of 252 + 4 = 256 characters.
  const std::string longName(252, 'n');
  struct Case {
    UINT id;
    std::string path;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {ID_PREVIEW_AVI, dir.file("x/RECORDER.avi"), "Can NOT pick this file name since it has been reserved !"},
      {ID_MAKE_MOVIE_AVI, dir.file("x/RECORDER.avi"), "Can NOT pick this file name since it has been reserved !"},
      {ID_PREVIEW_WAV, dir.file("x/RECORDER.avi"), nullptr},
      {ID_MAKE_MOVIE_WAV, dir.file("x/RECORDER.avi"), nullptr},
      {ID_MAKE_MOVIE_ANIMATION, dir.file("x/RECORDER.avi"), nullptr},
      {ID_PREVIEW_AVI, dir.file("x/myrecorder.avi"), nullptr},
      {ID_MAKE_MOVIE_AVI, source, "Can NOT pick this file name since this file is on the timeline !"},
      {ID_MAKE_MOVIE_WAV, dir.file("link.avi"), "Can NOT pick this file name since this file is on the timeline !"},
      {ID_PREVIEW_AVI, dir.file("x/../clip.avi"), "Can NOT pick this file name since this file is on the timeline !"},
      {ID_MAKE_MOVIE_AVI, dir.file("Clip.avi"), nullptr},
      {ID_MAKE_MOVIE_AVI, dir.file(longName + ".avi"), "File name length is too long"},
      {ID_MAKE_MOVIE_AVI, dir.file("holiday-video-2024.avi"), nullptr},
      {ID_MAKE_MOVIE_AVI, dir.file("missing/out.avi"), nullptr},  // 61298
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    requests.clear();
    // The row in the missing folder has no refusal text but isn't accepted either: it passes the
    // name checks and fails at the trial creation, with the message from the string table.
    const bool accepted = c.refusal == nullptr && c.path.find("missing") == std::string::npos;
    {
      ScriptedUser user;
      // The file dialog asks about replacing before the command checks the name, so an existing
      // clip file brings two boxes, in this order.
      if (FileExists(c.path)) user.ExpectBox(c.path + " already exists.\nDo you want to replace it?", IDYES);
      if (c.refusal != nullptr) user.ExpectBox(c.refusal);
      if (c.path.find("missing") != std::string::npos) user.ExpectBox(LoadStringText(61298));
      RunWithPath(c.id, c.path, user, accepted);
      // A box that was expected but never shown stays pending, so this catches a check that was
      // skipped.
      EXPECT_EQ(user.messages().pending(), 0u);
    }
    ASSERT_EQ(requests.size(), accepted ? 1u : 0u);
    if (accepted) {
      EXPECT_EQ(requests[0].path, c.path) << "the output path reaches the compile unchanged";
    }
  }
  EXPECT_FALSE(FileExists(dir.file("x/RECORDER.avi"))) << "the checks write nothing";
}

// The second name has a dot only in its folder, my.dir, so the extension has to be looked for
// after the last slash.
TEST_F(OutputCommandsTest, PlayRefusesANameWithoutExtension) {
  WriteFile(dir.file("README"), "text");
  std::filesystem::create_directory(dir.file("my.dir"));
  WriteFile(dir.file("my.dir/movie"), "x");
  for (const char* name : {"README", "my.dir/movie"}) {
    ScriptedUser user;
    user.ExpectBox("Wrong file type(ext) !");
    user.ChooseFile(dir.file(name));
    RunOutputCommand(ID_PLAY_FILE, *view);
    EXPECT_EQ(user.messages().pending(), 0u);
  }
  EXPECT_TRUE(PlayCalls().empty());
}

// The user agrees to replace the movie, but the compile ends with -1 before anything is written.
// The trial creation of the output must therefore leave the old bytes alone, and no extra file may
// stay in the folder.
TEST_F(OutputCommandsTest, StoppedCompileKeepsTheExistingMovie) {
  const std::string movie = dir.file("movie.avi");
  WriteFile(movie, "the user's old movie");
  compileResult = -1;
  {
    ScriptedUser user;
    user.ExpectBox(movie + " already exists.\nDo you want to replace it?", IDYES);
    RunWithPath(ID_MAKE_MOVIE_AVI, movie, user, true);
  }
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(ReadFileBytes(movie), "the user's old movie");
  EXPECT_EQ(PlainFilesIn(dir.path()), std::vector<std::string>{"movie.avi"}) << "no probe file is left";
  EXPECT_TRUE(PlayCalls().empty()) << "a compile that ends with -1 skips the player";
}

// Checks the mapping from a command to its range, settings block, size, length and rate. The
// preview range is on throughout, yet the make-movie commands still use Play In and Play Out.
TEST_F(OutputCommandsTest, RequestsAndPlayerCallsFollowTheCommand) {
  doc->previewRangeOn = 1;
  doc->timeBase = 25;
  // The sizes go over the player's limit in one direction each: 400 x 200 becomes 320 x 200, and
  // 160 x 300 becomes 160 x 240.
  App().preview.VResWidth = 400;
  App().preview.VResHeight = 200;
  // The player takes whole frames and the fraction is dropped, not rounded: 12.9 gives 12 and
  // 29.97 gives 29. WAV output ignores these rates and uses the document's time base, 25.
  App().preview.VFramesPerSec = 12.9f;
  App().makeMovie.VResWidth = 160;
  App().makeMovie.VResHeight = 300;
  App().makeMovie.VFramesPerSec = 29.97f;
  struct Case {
    UINT id;
    const char* name;
    WORD kind, preview;
    LONG start, end, length;
    LONG width, height;
    int fps;
  };
  // Only the WAV rows carry a length, the end minus the start: 1500 - 500 = 1000 and 3000 - 1000 =
  // 2000. The others pass 0.
  const Case cases[] = {
      {ID_PREVIEW_AVI, "a.avi", kOutputAvi, 1, 500, 1500, 0, 320, 200, 12},
      {ID_MAKE_MOVIE_AVI, "b.avi", kOutputAvi, 0, 1000, 3000, 0, 160, 240, 29},
      {ID_PREVIEW_WAV, "c.wav", kOutputWav, 1, 500, 1500, 1000, 320, 200, 25},
      {ID_MAKE_MOVIE_WAV, "d.wav", kOutputWav, 0, 1000, 3000, 2000, 160, 240, 25},
      {ID_PREVIEW_ANIMATION, "e.flc", kOutputAnimation, 1, 500, 1500, 0, 320, 200, 12},
      {ID_MAKE_MOVIE_ANIMATION, "f.flc", kOutputAnimation, 0, 1000, 3000, 0, 160, 240, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lists are emptied for each case, because the checks below ask for exactly one entry.
    requests.clear();
    PlayCalls().clear();
    {
      ScriptedUser user;
      RunWithPath(c.id, dir.file(c.name), user, true);
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, c.kind);
    EXPECT_EQ(requests[0].preview, c.preview);
    EXPECT_EQ(requests[0].start, c.start);
    EXPECT_EQ(requests[0].end, c.end);
    ASSERT_EQ(PlayCalls().size(), 1u);
    const PlayCall& p = PlayCalls()[0];
    EXPECT_EQ(p.path, dir.file(c.name));
    EXPECT_EQ(p.start, 0);
    EXPECT_EQ(p.length, c.length);
    EXPECT_EQ(p.rect.left, 0);
    EXPECT_EQ(p.rect.right, c.width);
    EXPECT_EQ(p.rect.bottom, c.height);
    EXPECT_EQ(p.fps, c.fps);
  }
}

// Cancels each save dialog and looks at how it was set up. The WAV preview offers just the
// lower-case filter, while the WAV movie offers both cases, so the two commands can't share one
// filter list.
TEST_F(OutputCommandsTest, SaveDialogsOfTheCommands) {
  doc->previewRangeOn = 1;
  struct Case {
    UINT id;
    const char* defExt;
    const char* initialName;
    const char* title;
    std::vector<FileFilter> filters;
  };
  const std::vector<FileFilter> avi{{"*.avi", "*.avi"}, {"*.AVI", "*.AVI"}};
  const std::vector<FileFilter> wav{{"*.wav", "*.wav"}, {"*.WAV", "*.WAV"}};
  const std::vector<FileFilter> flc{{"*.flc", "*.flc"}, {"*.FLC", "*.FLC"}, {"*.fli", "*.fli"}, {"*.FLI", "*.FLI"}};
  const Case cases[] = {
      {ID_PREVIEW_AVI, "avi", "*.avi", "Save As AVI File", avi},
      {ID_MAKE_MOVIE_AVI, "avi", "*.avi", "Save As AVI File", avi},
      {ID_PREVIEW_WAV, "wav", "*.wav", "Save As WAV File", {{"*.wav", "*.wav"}}},
      {ID_MAKE_MOVIE_WAV, "wav", "*.wav", "Save As WAV File", wav},
      {ID_PREVIEW_ANIMATION, "flc", "*.flc", "Save As Animation File", flc},
      {ID_MAKE_MOVIE_ANIMATION, "flc", "*.flc", "Save As Animation File", flc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ScriptedUser user;
    user.CancelFileDialog();
    RunOutputCommand(c.id, *view);
    ASSERT_EQ(user.fileDialogs().size(), 1u);
    const ShownFileDialog& d = user.fileDialogs()[0];
    EXPECT_FALSE(d.open);
    EXPECT_EQ(d.defExt, c.defExt);
    EXPECT_EQ(d.initialName, c.initialName);
    EXPECT_EQ(d.title, c.title);
    EXPECT_EQ(d.filters, c.filters);
    // Both flags are masked out and compared together, so other flags may be set without failing
    // the test.
    EXPECT_EQ(d.flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  }
  EXPECT_TRUE(requests.empty()) << "Cancel ends the command";
}

TEST_F(OutputCommandsTest, WavOutputLeavesTheMarks) {
  WriteFile(dir.file("clip.avi"), "RIFF");
  TimelineEvent* clip = AddVideoClip(doc->eventList, 1, 0, 2000, dir.file("clip.avi"));
  // Neither of the marks that an AVI output leaves, 1 and 2, so an untouched clip can be told from
  // a marked one.
  clip->renderMark = 7;
  {
    ScriptedUser user;
    RunWithPath(ID_MAKE_MOVIE_WAV, dir.file("s.wav"), user, true);
  }
  EXPECT_EQ(clip->renderMark, 7);
  {
    ScriptedUser user;
    RunWithPath(ID_MAKE_MOVIE_AVI, dir.file("s.avi"), user, true);
  }
  EXPECT_EQ(clip->renderMark, 1) << "an AVI output marks the clips";
}

// A clip gets mark 2 when its source agrees with the settings block of the command and it overlaps
// the range of the command; otherwise it gets 1. The three cases are a match with overlap, a match
// without overlap and a mismatch in size.
TEST_F(OutputCommandsTest, PreviewAviMarksAgainstThePreviewBlockAndRange) {
  doc->previewRangeOn = 1;
  WriteFile(dir.file("clip.avi"), "RIFF");
  TimelineEvent* clip = AddVideoClip(doc->eventList, 1, 0, 2000, dir.file("clip.avi"));
  clip->speed = 100;
  VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
  h->videoFormat.biWidth = 80;
  h->videoFormat.biHeight = 60;
  h->videoFormat.biBitCount = 24;
  h->videoFormat.biCompression = 0;
  h->video.rate = 15;
  h->video.scale = 1;
  // Both blocks agree with the clip in compression, depth and rate, so the frame size alone
  // decides which block was compared.
  for (OutputSettings* block : {&App().preview, &App().makeMovie}) {
    block->VCompressionType = 0;
    block->VBitsPerPixel = 24;
    block->VFramesPerSec = 15.0f;
  }
  App().preview.VResWidth = 80;
  App().preview.VResHeight = 60;
  struct Case {
    UINT id;
    LONG previewStart;
    std::int16_t mark;
  };
  // The preview block matches the clip, the make-movie block (160 x 120) does not; a preview
  // range outside the clip leaves no overlap.
  for (const Case c : {Case{ID_PREVIEW_AVI, 500, 2}, Case{ID_PREVIEW_AVI, 2500, 1}, Case{ID_MAKE_MOVIE_AVI, 500, 1}}) {
    SCOPED_TRACE(std::to_string(c.id) + " from " + std::to_string(c.previewStart));
    doc->previewRangeStart = c.previewStart;
    doc->previewRangeEnd = c.previewStart + 1000;
    // Cleared before each run, so the mark can't be left over from the case before.
    clip->renderMark = 0;
    ScriptedUser user;
    RunWithPath(c.id, dir.file("out.avi"), user, true);
    EXPECT_EQ(clip->renderMark, c.mark);
  }
}

// The display-only preview asks for no file name: only the compile dialog is scripted, and the
// output goes to a fixed name in the private folder. The separate player isn't called afterwards.
TEST_F(OutputCommandsTest, DisplayOnlyPreviewWritesInThePrivateFolder) {
  doc->previewRangeOn = 1;
  {
    ScriptedUser user;
    user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
    RunOutputCommand(ID_PREVIEW_DISPLAY_ONLY, *view);
  }
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, kOutputDisplayOnly);
  EXPECT_EQ(requests[0].path, PathCombine(PrivateTempFolder(), "temp.avi"));
  EXPECT_EQ(requests[0].start, 500);
  EXPECT_TRUE(PlainFilesIn(dir.path()).empty()) << "nothing appears in the current directory";
  EXPECT_TRUE(PlayCalls().empty());
}

// Three runs with the same folder and prefix: beside a similar name, over numbered files, and over
// a picture that is on the timeline. The files of one run stay for the next, so the order matters.
TEST_F(OutputCommandsTest, ImageSequencesNeverTouchOtherFiles) {
  App().makeMovie.IFileType = kImageBmp;
  const std::string folder = dir.file("seq");
  std::filesystem::create_directory(folder);
  WriteFile(folder + "/ABCD.BMP", "unrelated");
  // Types a prefix of five letters and confirms the folder. The path that reaches the compile ends
  // in ABCD, so just the first four letters count.
  auto run = [&](ScriptedUser& user, bool compiles) {
    user.OnFileDialog([&](CFileDialog& d) {
      d.SetDlgItemText(kImageSeqPrefixEdit, "ABCDE");
      d.ConfirmPath(folder);
    });
    if (compiles) user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
    RunOutputCommand(ID_MAKE_MOVIE_IMAGE_SEQUENCE, *view);
  };
  {
    ScriptedUser user;
    run(user, true);
  }
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, kOutputImageSequence);
  EXPECT_EQ(requests[0].path, folder + "/ABCD");
  // The path is stored in the preview block even though this is the make-movie command.
  EXPECT_EQ(App().preview.ImageSequencePath, folder + "/ABCD");
  // ABCD.BMP has no digits after the prefix, so it isn't part of the sequence; no question is
  // asked about it and its bytes stay.
  EXPECT_EQ(ReadFileBytes(folder + "/ABCD.BMP"), "unrelated");

  // Existing numbered files: No ends the command.
  WriteFile(folder + "/ABCD0000.BMP", "old frame");
  requests.clear();
  {
    ScriptedUser user;
    user.ExpectBox("Files named ABCDNNNN.BMP already exist in " + folder + ". Do you want to replace them?", IDNO);
    run(user, false);
  }
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(ReadFileBytes(folder + "/ABCD0000.BMP"), "old frame");
  // These are ABCD.BMP and ABCD0000.BMP: a refused run adds no file.
  EXPECT_EQ(PlainFilesIn(folder).size(), 2u);

  // A still of the timeline that the sequence would overwrite.
  WriteFile(folder + "/ABCD0002.BMP", "still");
  AddTestClip(doc->eventList, 1, 0, 2000, (folder + "/ABCD0002.BMP").c_str());
  {
    ScriptedUser user;
    user.ExpectBox("Can NOT pick this file name since this file is on the timeline !");
    // ABCD0000.BMP still exists, yet no question about replacing is expected, so the timeline
    // check has to come before that question.
    run(user, false);
  }
  EXPECT_TRUE(requests.empty());
}

// With saveBeforeMovie on, a modified document brings a question before the output. Either answer
// lets the command go on to its file dialog, which is cancelled here; only Yes writes the project.
TEST_F(OutputCommandsTest, SaveQuestionBeforeMakeMovie) {
  doc->saveBeforeMovie = 1;
  const std::string timeline = dir.file("project.tle");
  doc->SetPathName(timeline, FALSE);
  doc->noFileYet = 0;
  struct Case {
    int answer;
    bool saved;
  };
  // Only the address counts: it lets the document be recognised as one of the timeline template.
  // It isn't a real template, so the document is detached from it once the command has run.
  struct FakeTemplate {} timelineTemplate;
  App().timelineTemplate = reinterpret_cast<CDocTemplate*>(&timelineTemplate);
  for (const Case c : {Case{IDNO, false}, Case{IDYES, true}}) {
    SCOPED_TRACE(c.answer);
    doc->SetDocTemplate(App().timelineTemplate);
    // The file is removed before each answer, so its existence afterwards shows whether this run
    // saved it.
    DeleteFilePath(timeline);
    doc->SetModifiedFlag(TRUE);
    ScriptedUser user;
    user.ExpectBox(LoadStringText(61301), c.answer);
    user.CancelFileDialog();
    RunOutputCommand(ID_MAKE_MOVIE_AVI, *view);
    doc->SetDocTemplate(nullptr);
    EXPECT_EQ(FileExists(timeline), c.saved);
  }
  // An untitled document asks for its name first.
  const std::string named = dir.file("named.tle");
  doc->noFileYet = 1;
  doc->SetPathName("", FALSE);
  doc->SetDocTemplate(App().timelineTemplate);
  doc->SetModifiedFlag(TRUE);
  // Static, so that the lambda below can use it without a capture.
  static std::string askedName;
  const AskSavePathHook oldAsk = AskSavePath();
  AskSavePath() = [](const std::string&, const std::string&, const std::string&, std::string& path) {
    path = askedName;
    return true;
  };
  askedName = named;
  {
    ScriptedUser user;
    user.ExpectBox(LoadStringText(61301), IDYES);
    user.CancelFileDialog();
    RunOutputCommand(ID_MAKE_SINGLE_FRAME, *view);
    // One file dialog is counted, the command's own; the name of the project came through the hook
    // instead.
    ASSERT_EQ(user.fileDialogs().size(), 1u);
    EXPECT_EQ(user.fileDialogs()[0].title, "Save As BMP File");
  }
  AskSavePath() = oldAsk;
  doc->SetDocTemplate(nullptr);
  EXPECT_TRUE(FileExists(named));
  // Not modified: no question.
  doc->SetModifiedFlag(FALSE);
  ScriptedUser user;
  // Only the file dialog is scripted, so a save question for an unmodified document would fail
  // here.
  user.CancelFileDialog();
  RunOutputCommand(ID_MAKE_MOVIE_WAV, *view);
}


// The current time snaps to the nearest clip edge on any track if it is less than 16 ms away;
// otherwise it stays.
TEST(OutputNames, NearestClipBoundaryWithinSixteenMs) {
  CTestDoc doc;
  doc.eventList = MakeTestTimeline("VV", 100000, 30);
  AddTestClip(doc.eventList, 1, 1010, 5000);
  AddTestClip(doc.eventList, 2, 200, 988);
  struct Case {
    LONG now, expected;
  };
  // At 1000 the edge at 1010 is 10 ms away and the one at 988 is 12, so 1010 wins. At 999 both are
  // 11 ms away and 988 is taken. At 1026 and 972 the distance is exactly 16, which is too far,
  // while 5015 is 15 from 5000 and snaps.
  for (const Case c : {Case{1000, 1010}, Case{999, 988}, Case{1026, 1026}, Case{972, 972}, Case{5015, 5000}}) {
    doc.currentTime = c.now;
    EXPECT_EQ(FindNearestClipBoundary(doc), c.expected) << c.now;
  }
}

// The trial creation reports whether a file could be written at a path and leaves the folder as it
// was: an existing file keeps its bytes, and a new one is removed again. For a path that is a
// folder it shows the message and returns 0.
TEST(OutputNames, TestCreateNeverTouchesAnExistingFile) {
  TempDir dir;
  const std::string existing = dir.file("keep.avi");
  WriteFile(existing, "data");
  EXPECT_EQ(TestCreateOutputFile(existing), 1);
  EXPECT_EQ(ReadFileBytes(existing), "data");
  EXPECT_EQ(TestCreateOutputFile(dir.file("new.avi")), 1);
  EXPECT_EQ(PlainFilesIn(dir.path()), std::vector<std::string>{"keep.avi"});
  std::filesystem::create_directory(dir.file("folder.avi"));
  ScriptedMessages boxes;
  boxes.Expect(LoadStringText(61298));
  EXPECT_EQ(TestCreateOutputFile(dir.file("folder.avi")), 0) << "a folder is no output file";
}

// A sequence name is the prefix, at least one digit and the extension, with nothing after it. The
// prefix must match in case, but the extension need not: ABCD12.bmp belongs and abcd0001.BMP does
// not.
TEST(OutputNames, SequenceNames) {
  struct Case {
    const char* name;
    bool matches;
  };
  for (const Case c : {Case{"ABCD0000.BMP", true}, Case{"ABCD12.bmp", true}, Case{"ABCD.BMP", false},
                       Case{"ABCDx001.BMP", false}, Case{"abcd0001.BMP", false}, Case{"ABCD0001.BMP.bak", false}}) {
    EXPECT_EQ(IsSequenceFileName(c.name, "ABCD", ".BMP"), c.matches) << c.name;
  }
}

// A canonical WAV header (and its samples, zeros) with the given average bytes per second.
std::string WavBytes(DWORD rate, WORD channels, WORD bits, DWORD avgBytes, DWORD dataSize) {
  std::string b;
  // WAV numbers are stored with the lowest byte first, whatever the machine: 22050 is 0x5622 and
  // goes out as 22 56 00 00.
  auto u32 = [&](DWORD v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  auto u16 = [&](WORD v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  b += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
  u32(36 + dataSize);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  // Written as given and not worked out from the other fields, so that a test can store a rate of
  // 0 bytes per second.
  u32(avgBytes);
  // Bytes for one sample of all channels: 2 * 16 / 8 = 4.
  u16(static_cast<WORD>(channels * bits / 8));
  u16(bits);
  b += "data";
  u32(dataSize);
  b.append(dataSize, '\0');
  return b;
}

// True only when the command ends with status 0. Its output is thrown away, so a missing program
// shows up just as a failed assertion at the call.
bool RunShell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Play reads what it needs from the chosen file and falls back to 320 x 240 and the time base
// where the file says nothing. Each file here gives a different part: the AVI its size and rate,
// the WAV its length, the bitmap its size.
TEST_F(OutputCommandsTest, PlayTakesSizeRateAndLengthFromTheFile) {
  doc->timeBase = 24;
  // The width of 400 is over the player's limit and comes back as 320. The rate of 12.5 is rounded
  // up to 13 here, while the output commands drop the fraction.
  ASSERT_TRUE(RunShell("ffmpeg -y -v error -f lavfi -i testsrc=size=400x100:rate=12.5 -frames:v 5 -c:v mjpeg '" +
                  dir.file("clip.avi") + "'"));
  ASSERT_TRUE(RunShell("gm convert -size 50x30 xc:red '" + dir.file("still.bmp") + "'"));
  // 132300 bytes at 88200 bytes a second last 1.5 seconds, so the player is given 1500 ms.
  WriteFile(dir.file("tone.wav"), WavBytes(22050, 2, 16, 88200, 132300));
  // With 0 bytes a second no length can be worked out, so the file is refused before the player is
  // called.
  WriteFile(dir.file("broken.wav"), WavBytes(22050, 2, 16, 0, 400));
  WriteFile(dir.file("notes.txt"), "hello");
  struct Case {
    const char* name;
    const char* refusal;
    LONG length;
    LONG width, height;
    int fps;
  };
  const Case cases[] = {
      {"clip.avi", nullptr, 0, 320, 100, 13},    {"tone.wav", nullptr, 1500, 320, 240, 24},
      {"broken.wav", "Corrupted File", 0, 0, 0, 0}, {"still.bmp", nullptr, 1000, 50, 30, 24},
      {"notes.txt", nullptr, 0, 320, 240, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayCalls().clear();
    ScriptedUser user;
    if (c.refusal != nullptr) user.ExpectBox(c.refusal);
    user.ChooseFile(dir.file(c.name));
    RunOutputCommand(ID_PLAY_FILE, *view);
    EXPECT_EQ(user.messages().pending(), 0u);
    if (c.refusal != nullptr) {
      EXPECT_TRUE(PlayCalls().empty());
      continue;
    }
    ASSERT_EQ(PlayCalls().size(), 1u);
    const PlayCall& p = PlayCalls()[0];
    EXPECT_EQ(p.path, dir.file(c.name));
    EXPECT_EQ(p.start, 0);
    EXPECT_EQ(p.length, c.length);
    EXPECT_EQ(p.rect.right, c.width);
    EXPECT_EQ(p.rect.bottom, c.height);
    EXPECT_EQ(p.fps, c.fps);
  }
}

// Asks an outside program about a picture, so that a file isn't judged only by the library that
// wrote it. The format goes in single quotes to keep the shell away from it, trailing line ends
// and blanks are cut off, and a failed call gives an empty string.
std::string Identify(const std::string& path, const char* format) {
  const std::string command = "gm identify -format '" + std::string(format) + "' '" + path + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Saves one frame in each picture type and reads it back twice, with the image library and with an
// outside program. The depth asked for isn't always the depth saved, so the table holds both.
TEST_F(OutputCommandsTest, MakeSingleFrameSavesEachType) {
  App().makeMovie.IResWidth = 40;
  App().makeMovie.IResHeight = 30;
  // A value that the test can recognise at the end: rendering may borrow this field of the list
  // head but must put it back.
  doc->eventList->reverse = 15;
  struct Case {
    WORD type;
    WORD bits;
    WORD compression;
    const char* ext;
    const char* format;
    WORD savedBits;
  };
  // A compressed BMP is saved with 8 bits though 24 were asked for, and GIF is 8 bits as well. The
  // compressed TIF keeps its 24.
  const Case cases[] = {
      {kImageBmp, 24, 0, "bmp", "BMP", 24}, {kImageBmp, 8, 0, "bmp", "BMP", 8},  {kImageBmp, 24, 1, "bmp", "BMP", 8},
      {kImageGif, 24, 0, "gif", "GIF", 8},  {kImagePcx, 24, 0, "pcx", "PCX", 24}, {kImageTga, 24, 0, "tga", "TGA", 24},
      {kImageTif, 24, 1, "tif", "TIFF", 24}, {kImageJpg, 24, 0, "jpg", "JPEG", 24}, {kImagePct, 24, 0, "pct", "PICT", 24},
  };
  App().makeMovie.IJpegQuality = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " bits " + std::to_string(c.bits) + " compression " +
                 std::to_string(c.compression));
    App().makeMovie.IFileType = c.type;
    App().makeMovie.IBitsPerPixel = c.bits;
    App().makeMovie.ICompression = c.compression;
    PlayCalls().clear();
    const std::string path = dir.file(std::string("frame.") + c.ext);
    // The BMP rows share one file name, and a leftover file would bring a question about replacing
    // it that isn't scripted.
    DeleteFilePath(path);
    {
      ScriptedUser user;
      user.ChooseFile(path);
      RunOutputCommand(ID_MAKE_SINGLE_FRAME, *view);
      ASSERT_EQ(user.fileDialogs().size(), 1u);
      EXPECT_EQ(user.fileDialogs()[0].defExt, c.ext);
      EXPECT_EQ(user.fileDialogs()[0].title, "Save As " + ToUpperAscii(c.ext) + " File");
    }
    BITMAPINFOHEADER info{};
    ASSERT_GE(ImgFileInfo(path, &info), 0);
    EXPECT_EQ(info.biWidth, 40);
    EXPECT_EQ(info.biHeight, 30);
    EXPECT_EQ(info.biBitCount, c.savedBits);
    // For PICT the outside program isn't asked; the size and depth from the image library are the
    // only check.
    if (c.type != kImagePct) {
      EXPECT_EQ(Identify(path, "%m %wx%h"), std::string(c.format) + " 40x30");
    }
    if (c.type == kImageJpg) {
      EXPECT_EQ(Identify(path, "%Q"), "60");
    }
    ASSERT_EQ(PlayCalls().size(), 1u);
    EXPECT_EQ(PlayCalls()[0].path, path);
    EXPECT_EQ(PlayCalls()[0].rect.right, 40);
    EXPECT_EQ(PlayCalls()[0].fps, doc->timeBase);
  }
  EXPECT_EQ(doc->eventList->reverse, 15) << "the list head's frame rate is given back";
  // Each image created for the render or the save must be freed by now, so a missing release in
  // any of the types shows here.
  EXPECT_EQ(ImgLiveImages(), 0);

  // An unknown type does nothing (no dialog opens).
  App().makeMovie.IFileType = 9;
  ScriptedUser user;
  RunOutputCommand(ID_MAKE_SINGLE_FRAME, *view);
  EXPECT_TRUE(user.fileDialogs().empty());
}

// A save that fails halfway must leave the old picture whole, without a partial file beside it,
// and bring the file dialog back.
TEST_F(OutputCommandsTest, FailedSingleFrameSaveKeepsTheOldFileAndAsksAgain) {
  App().makeMovie.IFileType = kImageBmp;
  App().makeMovie.IResWidth = 40;
  // The picture has 40 * 30 = 1200 pixels, so even with one byte for each it can't fit under the
  // limit of 1000 bytes set below.
  App().makeMovie.IResHeight = 30;
  const std::string path = dir.file("frame.bmp");
  WriteFile(path, "old picture");
  // A full disk: the new picture cannot be written.
  EXPECT_TRUE(PassesWithFileSizeLimit(1000, [&] {
    // The script follows the command's steps: a name, Yes to replacing, the message that the file
    // can't be created, and the dialog again, which is cancelled to end the loop.
    ScriptedUser user;
    user.ChooseFile(path);
    user.ExpectBox(path + " already exists.\nDo you want to replace it?", IDYES);
    user.ExpectBox(LoadStringText(61298));
    user.CancelFileDialog();
    RunOutputCommand(ID_MAKE_SINGLE_FRAME, *view);
    // The conditions are joined into one result because the helper reports just a pass or a
    // failure.
    return user.fileDialogs().size() == 2 && user.messages().pending() == 0 && PlayCalls().empty() &&
           ReadFileBytes(path) == "old picture" && PlainFilesIn(dir.path()).size() == 1;
  }));
  EXPECT_EQ(ReadFileBytes(path), "old picture");
}

// Nothing is scripted, since this command asks for no name. The files must outlast the command, so
// two frames need two names, or the second would overwrite a picture still being shown.
TEST_F(OutputCommandsTest, SingleFrameDisplayShowsAFileOfItsOwn) {
  std::vector<std::string> shown;
  for (int i = 0; i < 2; ++i) {
    ScriptedUser user;
    RunOutputCommand(ID_SINGLE_FRAME_DISPLAY, *view);
    // The calls aren't cleared between the rounds, so their count grows with i.
    ASSERT_EQ(PlayCalls().size(), static_cast<std::size_t>(i + 1));
    shown.push_back(PlayCalls().back().path);
  }
  EXPECT_NE(shown[0], shown[1]) << "each frame gets a new name";
  for (const std::string& path : shown) {
    EXPECT_EQ(PathFolder(path), PrivateTempFolder() + "/");
    EXPECT_TRUE(FileExists(path)) << "the player reads it after the call";
  }
  EXPECT_EQ(PlayCalls()[0].rect.right, 320);
  EXPECT_EQ(PlayCalls()[0].rect.bottom, 240);
  EXPECT_EQ(PlayCalls()[0].fps, doc->timeBase);
  EXPECT_TRUE(PlainFilesIn(dir.path()).empty());
}

// The free memory is set to exactly the estimate for the frame, and the command still refuses: an
// equal amount isn't enough. The check comes after the file dialog but before anything is written.
TEST_F(OutputCommandsTest, LowMemoryStopsTheSingleFrame) {
  ASSERT_TRUE(RunShell("gm convert -size 8x6 xc:blue '" + dir.file("blue.bmp") + "'"));
  AddTestClip(doc->eventList, 1, 0, 5000, dir.file("blue.bmp").c_str())->mediaType = kMediaBmp;
  App().makeMovie.IResWidth = 2000;
  App().makeMovie.IResHeight = 2000;
  // Asks for the same estimate that the command is expected to make: the current time, the 2000 x
  // 2000 size set above and the clip just added. A change to those settings has to be made here
  // too.
  const DWORD need = GetRenderMemory(doc->currentTime, doc->eventList, doc->currentTime, 2000, 2000, 0, 0, nullptr);
  ASSERT_GT(need, 2000000u);
  SetSingleFrameFreeMemory([need] { return need; });
  const std::string path = dir.file("frame.bmp");
  ScriptedUser user;
  user.ChooseFile(path);
  // The message gives whole millions of bytes with the rest dropped: 12345678 would read 12 MB.
  user.ExpectBox("Possibly not enough virtual memory. An estimated " + std::to_string(need / 1000000) +
                 " MB required to generate effect/output.");
  RunOutputCommand(ID_MAKE_SINGLE_FRAME, *view);
  EXPECT_EQ(user.messages().pending(), 0u);
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(PlayCalls().empty());
}

// Returns what a command prints, without trailing line ends and blanks. Error output is dropped,
// so a command that fails usually gives an empty string and the comparison at the call fails.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The real compiles of a timeline with one still clip, read back by other programs.
class OutputPeerTest : public OutputCommandsTest {
 protected:
  void SetUp() override {
    OutputCommandsTest::SetUp();
    // Takes out the recorder that the base SetUp has just installed, so it must come after that
    // call. The compile from before is still kept in the base class, and its TearDown puts it
    // back.
    CMakeMovieDlg::SetCompile(nullptr);
    oldOutputs_ = SetCompileOutputs(WithFileOutputs(MovieAudioOutputs()));
    ASSERT_TRUE(RunShell("gm convert -size 8x6 xc:'#3060c0' '" + dir.file("still.bmp") + "'"));
    // The still lasts from 0 to 5000 ms and so covers the whole of Play In to Play Out, 1000 to
    // 3000.
    TimelineEvent* clip = AddTestClip(doc->eventList, 1, 0, 5000, dir.file("still.bmp").c_str());
    clip->mediaType = kMediaBmp;
    ASSERT_EQ(LoadMediaHeader(clip), 1);
    OutputSettings& s = App().makeMovie;
    s.VResWidth = 64;
    s.VResHeight = 48;
    s.VFramesPerSec = 15.0f;
    s.VCompressionType = 0;
    s.VBitsPerPixel = 24;
    s.IncludeAudio = 0;
    s.ASamplePerSec = 22050;
    s.ABitsPerSample = 16;
    s.AChannels = 2;
    // Still pictures get a size of their own, half that of the movies, so a test can tell which of
    // the two sizes was used.
    s.IResWidth = 32;
    s.IResHeight = 24;
    s.IFileType = kImageBmp;
    s.FResWidth = 64;
    s.FResHeight = 48;
  }
  // Runs the command with the path and whatever boxes the compile shows answered with OK.
  void RunReal(UINT id, const std::string& path, const std::string& completion) {
    ScriptedUser user;
    user.ChooseFile(path);
    user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
    // An empty text means that no closing box is expected, as with WAV output.
    if (!completion.empty()) user.ExpectBox(completion);
    RunOutputCommand(id, *view);
    EXPECT_EQ(user.messages().pending(), 0u);
  }
  // The compile outputs were swapped last and are put back first, before the base class restores
  // its own hooks.
  void TearDown() override {
    SetCompileOutputs(std::move(oldOutputs_));
    OutputCommandsTest::TearDown();
  }
  CompileOutputs oldOutputs_;
  static std::string Completed(long frames, const std::string& path) {
    return "Movie/Preview completed! \n Frames compiled: " + std::to_string(frames) + " \nOutput File: " + path;
  }
};

TEST_F(OutputPeerTest, MovieFilesReadBackByPeers) {
  // The expected count comes from the compile's own function; the outside program then counts the
  // packets really in the file.
  const long frames = CompileFrameCount(doc->playIn, doc->playOut, 15);
  const std::string avi = dir.file("movie.avi");
  RunReal(ID_MAKE_MOVIE_AVI, avi, Completed(frames, avi));
  EXPECT_EQ(Shell("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                  "stream=width,height,r_frame_rate,nb_read_packets -of csv=p=0 '" + avi + "'"),
            "64,48,15/1," + std::to_string(frames));
  // Checked before the WAV and animation runs, which would add calls of their own.
  ASSERT_EQ(PlayCalls().size(), 1u);
  EXPECT_EQ(PlayCalls()[0].path, avi);

  const std::string wav = dir.file("sound.wav");
  RunReal(ID_MAKE_MOVIE_WAV, wav, "");
  EXPECT_EQ(Shell("soxi -r '" + wav + "'"), "22050");
  EXPECT_EQ(Shell("soxi -b '" + wav + "'"), "16");
  EXPECT_EQ(Shell("soxi -c '" + wav + "'"), "2");
  // The length in seconds of the range from 1000 to 3000 ms.
  EXPECT_EQ(Shell("soxi -D '" + wav + "'"), "2.000000");

  const std::string flc = dir.file("anim.flc");
  RunReal(ID_MAKE_MOVIE_ANIMATION, flc, Completed(frames, flc));
  EXPECT_EQ(Shell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                  flc + "'"),
            "flic,64,48");
}

// Real numbered files are written into an empty folder, one for each frame, with the still-picture
// size of 32 x 24 and not the movie size.
TEST_F(OutputPeerTest, ImageSequenceFilesHaveTheImageSize) {
  const std::string folder = dir.file("seq");
  std::filesystem::create_directory(folder);
  ScriptedUser user;
  user.OnFileDialog([&](CFileDialog& d) {
    d.SetDlgItemText(kImageSeqPrefixEdit, "shot");
    d.ConfirmPath(folder);
  });
  user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
  const long frames = CompileFrameCount(doc->playIn, doc->playOut, 15);
  char last[32];
  // Numbering starts at 0000, so the last file carries the frame count minus one; the closing box
  // names that file.
  std::snprintf(last, sizeof last, "shot%04ld.BMP", frames - 1);
  user.messages().Expect(Completed(frames, folder + "/" + last));
  RunOutputCommand(ID_MAKE_MOVIE_IMAGE_SEQUENCE, *view);
  const std::vector<std::string> files = PlainFilesIn(folder);
  ASSERT_EQ(files.size(), static_cast<std::size_t>(frames));
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsSequenceFileName(name, "shot", ".BMP"));
    EXPECT_EQ(Identify(folder + "/" + name, "%m %wx%h"), "BMP 32x24");
  }
}

TEST_F(OutputPeerTest, TemporalMakeMovieMarksAMatchingAviForCopy) {
  // The source is made to agree with the movie settings in size and rate, and its 45 frames at 15
  // a second fill the clip's 3 seconds exactly.
  ASSERT_TRUE(RunShell("ffmpeg -y -v error -f lavfi -i testsrc=size=64x48:rate=15 -frames:v 45 -c:v mjpeg "
                       "-vtag MJPG '" + dir.file("src.avi") + "'"));
  TimelineEvent* clip = AddTestClip(doc->eventList, 3, 0, 3000, dir.file("src.avi").c_str());
  clip->mediaType = kMediaAvi;
  clip->speed = 100;
  ASSERT_EQ(LoadMediaHeader(clip), 1);
  // With the Temporal setting on and the default compressor, the matching AVI is expected to get
  // mark 2.
  App().Temporal = 1;
  App().makeMovie.VCompressionType = kDefaultCompressor;
  const std::string avi = dir.file("copy.avi");
  RunReal(ID_MAKE_MOVIE_AVI, avi, Completed(CompileFrameCount(doc->playIn, doc->playOut, 15), avi));
  const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
  ASSERT_NE(h, nullptr);
  // The clip's format is printed with a failure, because a mismatch in any of these fields would
  // change the mark.
  EXPECT_EQ(clip->renderMark, 2) << h->videoFormat.biWidth << "x" << h->videoFormat.biHeight << " c"
                                 << h->videoFormat.biCompression << " b" << h->videoFormat.biBitCount << " "
                                 << h->video.rate << "/" << h->video.scale << " " << int(clip->trackType);
}

// The 8 x 6 still has the same proportions as the 32 x 24 frame, so it fills it without a border
// and the picture has a single colour.
TEST_F(OutputPeerTest, SingleFrameIsTheRenderedStill) {
  App().makeMovie.IFileType = kImageBmp;
  App().makeMovie.IBitsPerPixel = 24;
  const std::string path = dir.file("frame.bmp");
  ScriptedUser user;
  user.ChooseFile(path);
  RunOutputCommand(ID_MAKE_SINGLE_FRAME, *view);
  EXPECT_EQ(Identify(path, "%m %wx%h %k"), "BMP 32x24 1") << "one colour: the still fills the frame";
  // Reads one pixel as text and compares it with the colour the still was made with, so a swap of
  // red and blue would show.
  EXPECT_EQ(Shell("gm convert '" + path + "' -crop 1x1+5+5 -depth 8 txt:- | grep -o '#[0-9A-Fa-f]*'"), "#3060C0");
}

// The trailing-effects setting opens a different compile dialog for AVI and animation output,
// while WAV keeps the plain one.
TEST_F(OutputPeerTest, TrailingEffectsCompileWhereTheCommandAllowsIt) {
  // This field of the preview block switches the dialog, even though the commands below make
  // movies.
  App().preview.ACompressionType = 1;
  const long frames = CompileFrameCount(doc->playIn, doc->playOut, 15);
  struct Case {
    UINT id;
    const char* name;
    UINT dialog;
    bool completionBox;
  };
  for (const Case c : {Case{ID_MAKE_MOVIE_AVI, "t.avi", kMakeMovieTrailDialogTemplate, true},
                       Case{ID_MAKE_MOVIE_ANIMATION, "t.flc", kMakeMovieTrailDialogTemplate, true},
                       Case{ID_MAKE_MOVIE_WAV, "t.wav", kMakeMovieDialogTemplate, false}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    ScriptedUser user;
    user.ChooseFile(path);
    user.OnDialog(c.dialog, [](CDialog&) {});
    if (c.completionBox) user.ExpectBox(Completed(frames, path));
    RunOutputCommand(c.id, *view);
    // Exactly one dialog may have opened, so the trailing-effects dialog replaces the plain one
    // and doesn't follow it.
    EXPECT_EQ(user.dialogsOpened(), std::vector<UINT>{c.dialog});
    EXPECT_GT(FileSizeOf(path), 0);
  }
}

}  // namespace
