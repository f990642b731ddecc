/*
 * Tests the start and the end of the editor program: what it reads from its settings, the windows
 * and shared state it sets up, and what it writes and releases on exit. The StartupTest cases
 * prepare settings, files and scripted dialog answers first and then call Start, because start-up
 * reads them at once. They check the result through the frame, App() and the stored profile. The
 * last two tests need no running program and cover placeholder pictures and event numbers.
 * MakeDib, SavePicture and PixelsOf supply and compare the pictures.
 */
#include "app/editor_app.h"

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <set>

#include "app/plugin_scan.h"
#include "app/shell_resources.h"
#include "app/splash_dlg.h"
#include "gallery/gallery_tip_wnd.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/special_controls.h"
#include "platform/gdi/dc.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/clocks.h"
#include "platform/win/global_memory.h"
#include "timeline/draw/view_hooks.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/module_file_writer.h"
#include "tests/support/scripted_frames.h"

namespace {

// A packed DIB of the bits per pixel given (8: a grey ramp palette), a gradient of w x h.
std::vector<unsigned char> MakeDib(int w, int h, int bits) {
  // Rows are padded to 4 bytes: 37 pixels of 24 bits are 888 bits, which makes 28 double words or
  // 112 bytes. The same width at 8 bits takes 40 bytes.
  const int row = ((bits * w + 31) / 32) * 4;
  const int colours = bits == 8 ? 256 : 0;
  std::vector<unsigned char> dib(40 + colours * 4 + row * h, 0);
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = static_cast<WORD>(bits);
  bi.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(dib.data(), &bi, 40);
  for (int i = 0; i < colours; ++i) {
    // Palette entries are stored as blue, green, red and an unused byte. The three channels
    // differ, entry 100 being blue 100, green 155 and red 50, so a conversion that swaps channels
    // shows up in a pixel comparison.
    dib[40 + i * 4 + 0] = static_cast<unsigned char>(i);
    dib[40 + i * 4 + 1] = static_cast<unsigned char>(255 - i);
    dib[40 + i * 4 + 2] = static_cast<unsigned char>(i / 2);
  }
  unsigned char* px = dib.data() + 40 + colours * 4;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (bits == 8) {
        px[y * row + x] = static_cast<unsigned char>((x * 7 + y * 13) & 0xFF);
      } else {
        for (int c = 0; c < 3; ++c) px[y * row + x * 3 + c] = static_cast<unsigned char>(x * 9 + y * 5 + c * 40);
      }
    }
  }
  return dib;
}

void SavePicture(const std::vector<unsigned char>& dib, const std::string& path, int code) {
  // The ASSERT macros return from the function they stand in, so this helper has to be void, and a
  // failure here ends the helper but not the test that called it.
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  ASSERT_GT(image, 0);
  ASSERT_GE(ImgSave(image, path, code), 0);
  ImgFree(image);
}

// The pixels of a packed 24-bit DIB (the rows after the 40-byte header).
std::string PixelsOf(const BYTE* dib) {
  BITMAPINFOHEADER bi;
  std::memcpy(&bi, dib, 40);
  // The row length includes the padding, so two pictures compare equal only if their padding bytes
  // agree too.
  const std::size_t row = ((24u * static_cast<unsigned>(bi.biWidth) + 31u) / 32u) * 4u;
  return std::string(reinterpret_cast<const char*>(dib) + 40, row * static_cast<std::size_t>(bi.biHeight));
}

using StartupTest = ShellTest;

// Checks one full start with settings and a splash picture. The settings leave gaps on purpose:
// File2 and most colour components are missing, so the defaults are tested beside the values read.
TEST_F(StartupTest, SettingsAreReadAndTheMainWindowShowsMenuToolbarAndStatusBar) {
  WriteIni(
      "[Project]\nFile Name:=/p/last.pj\nFile1:=/p/one.pj\nFile3:=/p/three.pj\n"
      "[Color]\nCustom Color0R=10\nCustom Color0G=20\nCustom Color0B=30\nCustom Color15B=0\n"
      "[Plugin]\nPLUGINDIRECTORY=/no/such/plugin/folder\n"
      "[AVI Field Info]\nENTRY0=X\nENTRY1=Y\nENTRY2=Z\nENTRY3=KEEP3\nENTRY4=KEEP4\nENTRY5=KEEP5\n");
  SavePicture(MakeDib(64, 40, 24), cwd_.file("startup.tif"), kImgSaveTifCompressed);
  // The clock stays manual while Start runs, and the splash handler sends a click instead of
  // waiting for time to pass.
  clocktest::UseManualClock(true);
  bool splashSeen = false;
  // The handler runs inside Start, when the splash opens. It expects the dialog to have exactly
  // the picture's 64 x 40 pixels and to be centred on the screen. splashSeen proves afterwards
  // that it ran at all.
  user_.OnDialog(kSplashDialogTemplate, [&](CDialog& d) {
    RECT r;
    d.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 64);
    EXPECT_EQ(r.bottom - r.top, 40);
    CDC* screen = d.GetDC();
    const int sw = screen->GetDeviceCaps(HORZRES), sh = screen->GetDeviceCaps(VERTRES);
    d.ReleaseDC(screen);
    EXPECT_EQ(r.left, (sw - 64) / 2);
    EXPECT_EQ(r.top, (sh - 40) / 2);
    splashSeen = true;
    ::SendMessage(&d, WM_LBUTTONDOWN, MK_LBUTTON, (5 | (5 << 16)));
  });
  CMainFrame& frame = Start();
  clocktest::UseManualClock(false);
  EXPECT_TRUE(splashSeen);

  EXPECT_TRUE(frame.GetWidget()->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(frame.GetWindowText(), "Clipwright Orlo");
  ASSERT_NE(frame.GetMenu(), nullptr);
  // The menu without a child window has four entries. The entry at position 3 tells the menus
  // apart: here it is Upgrade, with a gallery active it is Organize.
  EXPECT_EQ(frame.GetMenu()->GetMenuItemCount(), 4u);
  EXPECT_EQ(frame.GetMenu()->GetMenuString(3, MF_BYPOSITION), "&Upgrade");
  EXPECT_EQ(frame.ToolBar().GetCount(), static_cast<int>(ToolbarButtons().size()));
  EXPECT_EQ(frame.GetDlgItem(kToolbarId), &frame.ToolBar());
  EXPECT_EQ(frame.StatusBar().GetCount(), kStatusPaneCount);
  EXPECT_EQ(frame.StatusBar().GetPaneText(0), "Ready");
  UINT id, style;
  int width;
  frame.StatusBar().GetPaneInfo(0, id, style, width);
  EXPECT_TRUE(style & SBPS_STRETCH);

  // The keys count from 1 and the list from 0. A missing key leaves its slot empty, so File3 stays
  // at index 2 and does not move up.
  EXPECT_EQ(frame.Recent()[0], "/p/one.pj");
  EXPECT_EQ(frame.Recent()[1], "");
  EXPECT_EQ(frame.Recent()[2], "/p/three.pj");
  const COLORREF* colors = CColorDialog::GetSavedCustomColors();
  EXPECT_EQ(colors[0], RGB(10, 20, 30));
  // Colour 15 has just its blue component in the settings, and the missing red and green fall back
  // to 255. Colour 7 has none and is white.
  EXPECT_EQ(colors[15], RGB(255, 255, 0));
  EXPECT_EQ(colors[7], RGB(255, 255, 255));
  // Start-up replaces entries 0 to 2, which held X, Y and Z, while entry 5 keeps its value from
  // the file.
  EXPECT_EQ(Profile("AVI Field Info", "ENTRY0"), "DPSC(1)");
  EXPECT_EQ(Profile("AVI Field Info", "ENTRY1"), "TVMJ(1)");
  EXPECT_EQ(Profile("AVI Field Info", "ENTRY2"), "TVJP(1)");
  EXPECT_EQ(Profile("AVI Field Info", "ENTRY5"), "KEEP5");
  EXPECT_EQ(PluginFolder(), "/no/such/plugin/folder");
  // A plug-in folder that does not exist gives an empty list, and start-up goes on.
  EXPECT_TRUE(app_->State().filterPlugins.empty());

  // The shared state: templates, output defaults, the project path and the hooks.
  EXPECT_EQ(&App(), &app_->State());
  EXPECT_NE(App().galleryTemplate, nullptr);
  EXPECT_NE(App().timelineTemplate, nullptr);
  EXPECT_FLOAT_EQ(App().makeMovie.VFramesPerSec, 15.0f);
  // The free functions SetStatusText and SetProjectPath reach the running frame, the first in pane
  // 0 and the second in the window title.
  SetStatusText("from the model");
  EXPECT_EQ(frame.StatusBar().GetPaneText(0), "from the model");
  SetProjectPath("/p/new.pj");
  EXPECT_EQ(frame.GetWindowText(), "Clipwright Orlo ------ /p/new.pj");
  // The timeline's drawing code asks the Insert Clip Options question through its hook.
  EXPECT_TRUE(static_cast<bool>(DrawHooks().chooseInsertOption));
  // The current directory is never written.
  EXPECT_TRUE(PlainFilesIn(cwd_.path()) == std::vector<std::string>{"startup.tif"});
}

TEST_F(StartupTest, PlugInsAreFoundInTheFolderTheSettingsName) {
  TempDir plugins;
  // The module file has to be in the folder before Start, which scans it. Its category and menu
  // name then come back in the plug-in entry.
  plugins.write("filters.8bf", ModuleFileBytes(FilterNames(1, "Blur", "Soften")));
  WriteIni("[Plugin]\nPLUGINDIRECTORY=" + plugins.path() + "\n");
  Start();
  ASSERT_EQ(App().filterPlugins.size(), 1u);
  EXPECT_EQ(App().filterPlugins[0].category, "Blur");
  EXPECT_EQ(App().filterPlugins[0].menuName, "Soften");
  EXPECT_EQ(App().filterPlugins[0].modulePath, plugins.file("filters.8bf"));
}

TEST_F(StartupTest, StartUpEndsWithANewUntitledProject) {
  // Has to be set before Start, which acts on it.
  app_->newProjectAtStart = true;
  CMainFrame& frame = Start();
  EXPECT_EQ(frame.GetWindowText(), "Clipwright Orlo ------ Untitled.pj");
  EXPECT_EQ(App().projectPath, "Untitled.pj");
  const std::vector<CMDIChildWnd*> children = frame.ChildrenInZOrder();
  // The new project opens one gallery and one timeline. Counting the documents of each template
  // shows that the two children are not of the same kind.
  ASSERT_EQ(children.size(), 2u);
  int galleries = 0, timelines = 0;
  for (CDocument* doc : App().galleryTemplate->GetDocuments()) galleries += doc != nullptr ? 1 : 0;
  for (CDocument* doc : App().timelineTemplate->GetDocuments()) timelines += doc != nullptr ? 1 : 0;
  EXPECT_EQ(galleries, 1);
  EXPECT_EQ(timelines, 1);
  EXPECT_EQ(App().timelineOpen, 1);
  // The gallery window is the active one, with its menu.
  EXPECT_EQ(frame.GetMenu()->GetMenuString(3, MF_BYPOSITION), "&Organize");
}

TEST_F(StartupTest, WithoutSettingsTheDefaultsHoldAndNoSplashShows) {
  CMainFrame& frame = Start();
  // No splash; the gallery's pop-up windows are made, the shadow first.
  EXPECT_EQ(user_.dialogsOpened(), (std::vector<UINT>{kGalleryTipShadowTemplate, kGalleryTipTemplate}));
  // Both ways to the pop-up window have to give the same object.
  EXPECT_EQ(App().galleryPopup, app_->GalleryPopup());
  EXPECT_NE(App().galleryPopupShadow, nullptr);
  for (const std::string& r : frame.Recent()) EXPECT_EQ(r, "");
  const COLORREF* colors = CColorDialog::GetSavedCustomColors();
  for (int i = 0; i < kCustomColorCount; ++i) EXPECT_EQ(colors[i], RGB(255, 255, 255)) << i;
  EXPECT_EQ(PluginFolder(), ProgramFolder());
  // The trace log starts empty, in the settings folder.
  EXPECT_EQ(ReadFileBytes(SettingsPath("qnwin.log")), "");
  // No placeholder picture beside the test program.
  for (const PlaceholderImage& image : app_->PlaceholderImages()) EXPECT_EQ(image.dib, nullptr);
}

// Covers the successful registration: after Start the class key names the handler's DLL. The
// failing case is in the next test.
TEST_F(StartupTest, TheWaveHandlerIsRegisteredAndAFailedRegistrationIsReportedOnce) {
  Start();
  std::string value;
  ASSERT_TRUE(RegistryGetValue(HKEY_CLASSES_ROOT, "CLSID\\{00020003-0000-0000-C000-000000000046}\\InprocServer", value));
  EXPECT_EQ(value, "wavefile.dll");
}

TEST_F(StartupTest, AStoreThatCannotBeWrittenIsReportedAndStartUpGoesOn) {
  // A folder where the registry store's file would be.
  std::filesystem::create_directories(SettingsPath("registry.ini"));
  // The expected box is announced before Start because it appears during start-up. The directory
  // in the place of the store's file makes the write fail, and the title and the single message
  // show that start-up still finished.
  user_.ExpectBox("Fail to register custom wave stream!");
  CMainFrame& frame = Start();
  EXPECT_EQ(frame.GetWindowText(), "Clipwright Orlo");
  EXPECT_EQ(user_.messages().shown().size(), 1u);
}

TEST_F(StartupTest, ExitWritesTheSettingsAndReleasesWhatStartUpTook) {
  WriteIni("[Project]\nFile2:=/p/two.pj\n");
  // The three baselines are taken before Start, so that anything start-up takes and exit does not
  // give back shows as a difference at the end.
  const std::size_t blocks = memtest::LiveBlocks();
  const int images = ImgLiveImages();
  const std::size_t gdiObjects = GdiLiveObjectCount();
  CMainFrame& frame = Start();
  EXPECT_GT(GdiLiveObjectCount(), gdiObjects);  // the placeholder thumbnails at least
  // The returned pointer leads to the live colour table, so this changes what exit will save.
  CColorDialog::GetSavedCustomColors()[3] = RGB(1, 2, 3);
  App().projectPath = "/p/open.pj";
  ASSERT_TRUE(ChooseMenuItem(frame, ID_APP_EXIT));
  PumpWaitingMessages();
  EXPECT_EQ(app_->m_pMainWnd, nullptr);
  // Choosing Exit destroys the main window, and the test then calls ExitInstance itself. The
  // settings and the live counts are checked after both steps.
  app_->ExitInstance();
  EXPECT_EQ(Profile("Project", "File Name:"), "/p/open.pj");
  EXPECT_EQ(Profile("Project", "File2:"), "/p/two.pj");
  EXPECT_EQ(Profile("Project", "File1:"), "<none>");
  for (int i = 0; i < kCustomColorCount; ++i) {
    for (const char* letter : {"R", "G", "B"}) {
      // Colour 3 was set to (1, 2, 3), so its R, G and B keys hold 1, 2 and 3. The other colours
      // were never set and are written as 255.
      const std::string expected = i == 3 ? std::to_string(std::string(letter) == "R" ? 1 : std::string(letter) == "G" ? 2 : 3) : "255";
      EXPECT_EQ(Profile("Color", "Custom Color" + std::to_string(i) + letter), expected);
    }
  }
  EXPECT_EQ(memtest::LiveBlocks(), blocks);
  EXPECT_EQ(ImgLiveImages(), images);
  EXPECT_EQ(GdiLiveObjectCount(), gdiObjects);
  EXPECT_TRUE(AllWindows().empty());
}

TEST_F(StartupTest, IdleShowsTheFreeMemoryOnlyWithTheSwitchOnAndAtCountZero) {
  CMainFrame& frame = Start();
  // The text "kept" is a marker: it survives with the switch off, and with the switch on at count
  // 1. It is replaced with the switch on at count 0.
  frame.StatusBar().SetPaneText(1, "kept");
  app_->OnIdle(0);
  EXPECT_EQ(frame.StatusBar().GetPaneText(1), "kept");
  frame.FreeMemorySwitch() = 1;
  app_->OnIdle(1);
  EXPECT_EQ(frame.StatusBar().GetPaneText(1), "kept");
  app_->OnIdle(0);
  // The figure is in thousands of bytes, not units of 1024: 2500000 bytes free would read 2500K.
  EXPECT_EQ(frame.StatusBar().GetPaneText(1), "Free Memory:" + std::to_string(GetFreeSpace(0) / 1000u) + "K");
}

TEST(PlaceholderImageTest, AnEightBitPictureBecomesTheTwentyFourBitBlockOfAPeerConversion) {
  TempDir dir;
  const std::string bmp = dir.file("video.bmp");
  SavePicture(MakeDib(37, 21, 8), bmp, kImgSaveBmpPlain);
  const std::string peer = dir.file("peer.bmp");
  // The expected pixels come from the GraphicsMagick command line tool, so gm has to be on the
  // path or the test stops here.
  ASSERT_EQ(std::system(("gm convert " + bmp + " -type TrueColor BMP3:" + peer).c_str()), 0);
  const IMGHANDLE expected = ImgLoad(peer);
  ASSERT_GT(expected, 0);
  // The DIB is used after its image is freed, and the test releases the block itself further down.
  HGLOBAL expectedDib = ImgGetDib(expected, nullptr, nullptr, nullptr);
  ImgFree(expected);

  PlaceholderImage image = LoadPlaceholderImage(bmp);
  ASSERT_NE(image.dib, nullptr);
  BITMAPINFOHEADER bi;
  std::memcpy(&bi, image.dib, 40);
  EXPECT_EQ(bi.biBitCount, 24);
  EXPECT_EQ(bi.biWidth, 37);
  // 37 pixels take 111 bytes, padded to 112, so the block is 40 + 112 x 21 = 2392 bytes with no
  // palette.
  EXPECT_EQ(GlobalSize(image.block), 40u + 112u * 21u);
  EXPECT_EQ(PixelsOf(image.dib), PixelsOf(static_cast<const BYTE*>(GlobalLock(expectedDib))));
  GlobalUnlock(expectedDib);
  GlobalFree(expectedDib);
  FreePlaceholderImage(image);
  EXPECT_EQ(image.block, 0);

  // A missing file and a damaged one both give an empty result.
  EXPECT_EQ(LoadPlaceholderImage(dir.file("missing.bmp")).dib, nullptr);
  EXPECT_EQ(LoadPlaceholderImage(dir.write("broken.bmp", "BM\x10\0\0\0garbage")).dib, nullptr);
}

TEST(VbxEventTest, EveryEventNameHasItsOwnNumber) {
  RegisterVbxEvents();
  // A set drops duplicates, so its size matches the event count only if the numbers all differ.
  std::set<UINT> numbers(VbxEventNumbers().begin(), VbxEventNumbers().end());
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kVbxEventCount));
  EXPECT_EQ(numbers.count(0u), 0u);
  // Registering a known name again has to return the number it already has.
  EXPECT_EQ(VbxEventNumber("SPINUP"), AfxRegisterVBXEvent("SPINUP"));
}

}  // namespace
