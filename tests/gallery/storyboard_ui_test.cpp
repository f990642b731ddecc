// A timeline turned into a storyboard: the options dialog, the pictures rendered at the clip edges
// and snapshots, and the gallery of them that opens in its own window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "gallery/gallery_document.h"
#include "gallery/gallery_frame.h"
#include "gallery/gallery_open.h"
#include "gallery/gallery_view.h"
#include "gallery/storyboard.h"
#include "model/clip_operations.h"
#include "model/gallery_entry.h"
#include "model/movie_ranges.h"
#include "model/text_block.h"
#include "model/timeline_event.h"
#include "platform/framework/application.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/mdi.h"
#include "platform/framework/message_pump.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/ui/output_commands.h"
#include "timeline/ui/storyboard_commands.h"

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 24;
const std::string kUnwritable =
    "Unable to output file! Make sure the destination drive/directory is not write protected and has enough space !";

// A solid 24-bit BMP through the imaging library.
bool SolidBmp(const std::string& path, COLORREF colour) {
  // The picture is 8 x 6. Its rows of 24 bytes need no padding, and the buffer has 40 + 6 * 24 =
  // 184 bytes.
  const int stride = (8 * 3 + 3) & ~3;
  std::vector<BYTE> dib(40 + stride * 6, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  h->biSize = 40;
  h->biWidth = 8;
  h->biHeight = 6;
  h->biPlanes = 1;
  h->biBitCount = 24;
  h->biSizeImage = stride * 6;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      BYTE* p = &dib[40 + y * stride + 3 * x];
      p[0] = GetBValue(colour);
      p[1] = GetGValue(colour);
      p[2] = GetRValue(colour);
    }
  }
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  const bool ok = image >= 0 && ImgSave(image, path, kImgSaveByExtension) >= 0;
  // A handle is freed whether or not the save worked. A negative one means that no image was made.
  if (image >= 0) ImgFree(image);
  return ok;
}

struct BmpInfo {
  int width = 0, height = 0, bits = 0;
  COLORREF centre = 0;
};
// The size, depth and centre pixel of a 24-bit BMP file, read from its bytes.
bool ReadBmp(const std::string& path, BmpInfo* out) {
  const std::string b = ReadFileBytes(path);
  // A bitmap file starts with 14 bytes of file header and 40 of information header, so anything
  // shorter than 54 can't be read below.
  if (b.size() < 54 || b.compare(0, 2, "BM") != 0) return false;
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // The bytes are copied, since a field such as the width at offset 18 is not aligned for a
    // direct read.
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  out->width = static_cast<int>(u32(18));
  out->height = static_cast<int>(u32(22));
  out->bits = static_cast<unsigned char>(b[28]);
  // Other depths succeed with the centre left at its earlier value, so a caller has to check bits
  // as well.
  if (out->bits != 24) return true;
  const std::size_t stride = (static_cast<std::size_t>(out->width) * 3 + 3) & ~std::size_t{3};
  // The field at offset 10 says where the pixels start. For 32 x 24 with pixels at 54 this gives
  // 54 + 96 * 12 + 3 * 16 = 1254. The height is expected to be positive.
  const std::size_t at = u32(10) + stride * (out->height / 2) + 3 * (out->width / 2);
  if (at + 3 > b.size()) return false;
  out->centre = RGB(static_cast<BYTE>(b[at + 2]), static_cast<BYTE>(b[at + 1]), static_cast<BYTE>(b[at]));
  return true;
}

class Storyboard : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    winApp = std::make_unique<CWinApp>("storyboard");
    main = new CMDIFrameWnd;
    RECT r{0, 0, 1000, 800};
    ASSERT_TRUE(main->Create("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r));
    winApp->m_pMainWnd = main;
    InstallGalleryDocumentHooks();
    InstallStoryboardGallery();
    galleries = new CMultiDocTemplate(3, RuntimeClassOf<CTestDoc>("CTestDoc"), CGalFrame::RuntimeClass(),
                                      CGalleryView::RuntimeClass());
    winApp->AddDocTemplate(galleries);
    App().galleryTemplate = galleries;
    // The pictures are rendered at the preview size, so the tests look for 32 x 24 in the files.
    App().preview.IResWidth = kWidth;
    App().preview.IResHeight = kHeight;

    doc = MakeDoc("VXVA", 10000);
    // With Play In at 1000 and Play Out at 3000, the snapshot at 2500 lies inside the movie range
    // and the one at 500 outside it.
    doc->playIn = 1000;
    doc->playOut = 3000;
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const char* names[] = {"red.bmp", "green.bmp", "blue.bmp"};
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(SolidBmp(dir.file(names[k]), colours[k]));
      // The three clips follow each other without a gap, one second each. ColourAt repeats this
      // layout and has to change with it.
      TimelineEvent* clip = AddTestClip(doc->eventList, 1, 1000 * k, 1000 * (k + 1), dir.file(names[k]).c_str());
      clip->mediaType = kMediaBmp;
      ASSERT_EQ(LoadMediaHeader(clip), 1);
    }
    // Whatever list the document came with is freed before the pointer is replaced.
    FreeSnapshotList(&doc->snapshots);
    doc->snapshots = NewSnapshot(500);
    doc->snapshots->next = NewSnapshot(2500);
    doc->snapshots->next->note = MakeTextBlock("Harbour at dawn");
    view = OpenView(doc, 640, 400);
    App().currentTimelineView = view;
    App().hooks.documentOfView = [](CTLEView* v) { return v->GetDocument(); };
  }
  void TearDown() override {
    // The gallery documents are closed while the template, the frame and the hooks they may use
    // still exist; the main window goes last.
    galleries->CloseAllDocuments(TRUE);
    PumpWaitingMessages();
    // The hooks and the memory function are global, so they are emptied for the next test.
    StoryboardGallery() = StoryboardGalleryHooks{};
    SetSingleFrameFreeMemory({});
    TimelineViewTest::TearDown();
    main->DestroyWindow();
    winApp->m_pMainWnd = nullptr;
    PumpWaitingMessages();
  }

  bool Enabled() {
    CCmdUI ui;
    ui.m_nID = ID_CONVERT_TO_STORYBOARD;
    // Running the update handler does more than answer: it also fills the document's
    // storyboardTimes, which Times() reads. It has to be called before Times().
    ui.DoUpdate(view, TRUE);
    return ui.m_bEnabled != 0;
  }
  // The times the command's update handler lists, with their sources.
  std::vector<std::pair<LONG, int>> Times() {
    std::vector<std::pair<LONG, int>> out;
    for (const StoryboardTime* t = doc->storyboardTimes; t != nullptr; t = t->next) out.push_back({t->time, t->source});
    return out;
  }
  void Convert(const std::string& path, ScriptedUser& user) {
    ASSERT_TRUE(Enabled());
    user.ChooseFile(path);
    view->SendMessage(WM_COMMAND, ID_CONVERT_TO_STORYBOARD);
  }
  CTestDoc* GalleryDoc() {
    // The list's last document is taken as the newest one, so the result is an older gallery when
    // a conversion opened nothing.
    return galleries->GetDocuments().empty() ? nullptr : dynamic_cast<CTestDoc*>(galleries->GetDocuments().back());
  }

  TempDir dir;
  std::unique_ptr<CWinApp> winApp;
  CMDIFrameWnd* main = nullptr;
  CDocTemplate* galleries = nullptr;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

// One write into a temporary gallery file fails: the first once the file holds a record.
bool failedOnce = false;
bool FailOnceAfterOneRecord(const std::string& path) {
  // True lets the write go on. After one failure all later writes pass, so the gallery can still
  // be finished from what it holds.
  if (failedOnce || path.size() < 4 || path.compare(path.size() - 4, 4, ".tmp") != 0) return true;
  // 194 is the size of a gallery file without clips. Below 194 + 50535 = 50729 bytes the first
  // record isn't there yet.
  if (FileSizeOf(path) < 194 + 50535) return true;
  failedOnce = true;
  return false;
}

COLORREF ColourAt(LONG time) {
  // An edge belongs to the clip that starts there, so 1000 is green and 2000 is blue.
  return time < 1000 ? RGB(255, 0, 0) : time < 2000 ? RGB(0, 255, 0) : RGB(0, 0, 255);
}

TEST_F(Storyboard, PicturesOfEachTimeBecomeTheClipsOfTheNewGallery) {
  // A picture of an earlier storyboard in the folder keeps its name and bytes.
  ASSERT_TRUE(SolidBmp(dir.file("holi0000.bmp"), RGB(9, 9, 9)));
  const std::string earlier = ReadFileBytes(dir.file("holi0000.bmp"));
  ASSERT_TRUE(Enabled());
  // The times are copied out as plain values, because the conversion runs the update handler again
  // and the list may be rebuilt.
  const auto times = Times();
  ASSERT_GE(times.size(), 5u) << "clip edges and both snapshots";
  ScriptedUser user;
  Convert(dir.file("holiday.gy"), user);
  EXPECT_EQ(ReadFileBytes(dir.file("holi0000.bmp")), earlier);
  EXPECT_EQ(App().storyboardCounter, 2) << "counter 1 was used";

  CTestDoc* gallery = GalleryDoc();
  ASSERT_NE(gallery, nullptr) << "the gallery window opened";
  EXPECT_FALSE(gallery->IsModified());
  EXPECT_EQ(App().currentGalleryView, gallery->GetViews().at(0));
  const GalleryEntry* node = FirstChild(gallery->galleryRoot);
  ASSERT_EQ(node->clipCount, static_cast<int>(times.size()));
  // The clips follow the gallery node along next. Their number was asserted equal to that of the
  // times, so the loop doesn't run off the end.
  const GalleryEntry* clip = node->next;
  for (std::size_t n = 0; n < times.size(); ++n, clip = clip->next) {
    SCOPED_TRACE(n);
    char name[32];
    // The name is made of the first four letters of "holiday", the counter and a three-digit
    // index. Counter 0 is taken by the earlier picture, so 1 is used and 2 is next.
    std::snprintf(name, sizeof name, "holi1%03zu.bmp", n);
    BmpInfo info;
    ASSERT_TRUE(ReadBmp(dir.file(name), &info));
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_EQ(info.bits, 24);
    EXPECT_EQ(info.centre, ColourAt(times[n].first));
    std::string path;
    GetEntryPath(clip, &path);
    EXPECT_EQ(path, dir.file(name));
    // The stored time counts 30 frames to the second: 2500 ms is 2 seconds and 15 frames. A frame
    // lasts about 33.3 ms, hence the tolerance of 34.
    const LONG ms = ((clip->firstTime.hours * 60 + clip->firstTime.minutes) * 60 + clip->firstTime.seconds) * 1000 +
                    clip->firstTime.frames * 1000 / 30;
    EXPECT_NEAR(ms, times[n].first, 34) << "the time at the time base";
    EXPECT_EQ(TextBlockString(clip->description), times[n].first == 2500 ? "Harbour at dawn" : "");
  }
}

TEST_F(Storyboard, OptionsChooseTheTimesAndHowTheyCount) {
  struct Case {
    int radio;
    WORD capture;
  };
  for (const Case c : {Case{252, 2}, Case{253, 1}, Case{254, 0}}) {
    ScriptedUser user;
    // The flag is cleared first, so that finding it set afterwards proves that OK set it.
    doc->SetModifiedFlag(FALSE);
    user.OnDialog(kStoryOptionsTemplate, [&](CDialog& d) {
      ClickButton(d, c.radio);
      ClickButton(d, 311);
      ClickButton(d, IDOK);
    });
    view->SendMessage(WM_COMMAND, ID_STORYBOARD_SETTINGS);
    EXPECT_EQ(doc->storyboardCapture, c.capture);
    EXPECT_EQ(doc->storyboardRange, 1);
    EXPECT_TRUE(doc->IsModified());
  }
  {
    ScriptedUser user;
    doc->SetModifiedFlag(FALSE);
    user.OnDialog(kStoryOptionsTemplate, [](CDialog& d) {
      // The last pass above chose buttons 254 and 311, and the dialog must open with them.
      EXPECT_EQ(d.IsDlgButtonChecked(254), static_cast<UINT>(BST_CHECKED));
      EXPECT_EQ(d.IsDlgButtonChecked(311), static_cast<UINT>(BST_CHECKED));
      ClickButton(d, 252);
      ClickButton(d, IDCANCEL);
    });
    view->SendMessage(WM_COMMAND, ID_STORYBOARD_SETTINGS);
    EXPECT_FALSE(doc->IsModified()) << "Cancel";
    EXPECT_EQ(doc->storyboardCapture, 0);
  }

  // Movie range: a clip's time counts from Play In; snapshots only.
  doc->storyboardCapture = 2;
  ScriptedUser user;
  Convert(dir.file("ab.gy"), user);
  CTestDoc* gallery = GalleryDoc();
  ASSERT_NE(gallery, nullptr);
  const GalleryEntry* node = FirstChild(gallery->galleryRoot);
  ASSERT_EQ(node->clipCount, 1) << "the snapshot inside the movie range";
  EXPECT_EQ(node->next->firstTime.seconds, 1) << "2500 - Play In";
  EXPECT_TRUE(FileExists(dir.file("ab0000.bmp")));
}

TEST_F(Storyboard, SnapshotsOnlyWithoutSnapshotsMakesAnEmptyGallery) {
  FreeSnapshotList(&doc->snapshots);
  doc->storyboardCapture = 2;
  ScriptedUser user;
  Convert(dir.file("empty.gy"), user);
  // 129 is the progress window's dialog number. With no picture to render it must not be opened.
  EXPECT_TRUE(std::find(user.dialogsOpened().begin(), user.dialogsOpened().end(), 129u) == user.dialogsOpened().end())
      << "no progress window";
  CTestDoc* gallery = GalleryDoc();
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(FirstChild(gallery->galleryRoot)->clipCount, 0);
  EXPECT_EQ(ReadFileBytes(dir.file("empty.gy")).size(), 194u);
}

TEST_F(Storyboard, FailuresSayWhyAndLeaveWhatTheyMust) {
  const std::string kept = dir.write("kept.gy", "the user's file");
  struct Case {
    const char* what;
    std::string path;
    std::string message;
    bool lowMemory;
  };
  const Case cases[] = {
      {"too long a name", dir.file(std::string(300, 'n') + ".gy"), "File name length is too long", false},
      {"not enough memory", kept, "Possibly not enough virtual memory. An estimated 0 MB required to generate effect/output.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUser user;
    // The file picker asks about an existing file first, so this box is expected ahead of the
    // failure message.
    if (c.path == kept) user.ExpectBox(kept + " already exists.\nDo you want to replace it?", IDYES);
    user.ExpectBox(c.message);
    if (c.lowMemory) SetSingleFrameFreeMemory([] { return DWORD{0}; });
    Convert(c.path, user);
    // An empty function ends the pretended shortage, so the conversions further down get past the
    // memory check.
    SetSingleFrameFreeMemory({});
    EXPECT_EQ(GalleryDoc(), nullptr) << "no gallery window";
  }
  // The stopped conversion left the pictures made so far (none) as a finished gallery.
  EXPECT_EQ(ReadFileBytes(kept).size(), 194u);

  // An open gallery's own file is refused.
  {
    ScriptedUser user;
    Convert(dir.file("first.gy"), user);
  }
  ASSERT_NE(GalleryDoc(), nullptr);
  const std::string open = dir.file("first.gy");
  const std::string before = ReadFileBytes(open);
  {
    ScriptedUser user;
    // The user agrees to the replacement, and the conversion still refuses because the gallery is
    // open.
    user.ExpectBox(open + " already exists.\nDo you want to replace it?", IDYES);
    user.ExpectBox(kUnwritable);
    Convert(open, user);
  }
  EXPECT_TRUE(ReadFileBytes(open) == before);

  // A picture whose record cannot be written ends the gallery before it, with no window.
  failedOnce = false;
  filetest::SetWriteHook(&FailOnceAfterOneRecord);
  {
    ScriptedUser user;
    user.ExpectBox("Unable to Add New Clip to Gallery");
    user.ExpectBox("wrong in Converting timeline to story board");
    Convert(dir.file("part.gy"), user);
  }
  filetest::SetWriteHook(nullptr);
  // The newest document is still the one from first.gy.
  EXPECT_EQ(GalleryDoc()->GetPathName(), open) << "no new window";
  // The file holds the header and the one picture made before the failed write, 194 + 50551 =
  // 50745 bytes.
  EXPECT_EQ(ReadFileBytes(dir.file("part.gy")).size(), 194u + 1u * (50535u + 16u)) << "the first picture's gallery";

  // Ten gallery windows are the most.
  std::vector<std::unique_ptr<CTestDoc>> more;
  // The gallery opened above already counts, so nine documents are added to reach ten.
  while (galleries->GetDocuments().size() < 10) {
    more.push_back(std::make_unique<CTestDoc>());
    // The vector owns these documents, so the framework must not delete them itself.
    more.back()->m_bAutoDelete = FALSE;
    galleries->AddDocument(more.back().get());
  }
  {
    ScriptedUser user;
    user.ExpectBox("Too Many Galleries Already Opened");
    // The command is sent without a file chosen, since the limit has to be reported before any
    // file is asked for.
    view->SendMessage(WM_COMMAND, ID_CONVERT_TO_STORYBOARD);
  }
  // They are taken out while they still exist; otherwise the template would be left with pointers
  // to destroyed documents when TearDown closes the rest.
  for (auto& d : more) galleries->RemoveDocument(d.get());
}

}  // namespace
