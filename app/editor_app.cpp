/*
 * Starts the program up, connects its parts through hooks and undoes the start-up at exit.
 * InitInstance installs the hooks first, then brings up the resources, document templates, main
 * window, stored settings and pictures, and may end with a new project. The rest of the program
 * reaches the templates, plug-ins, pictures and tip windows through state_, which InstallHooks
 * registers as the application state. ExitInstance releases what InitInstance took, and the
 * destructor puts the former state back.
 */
#include "app/editor_app.h"

#include <cstring>

#include <QWidget>

#include "app/about_dlg.h"
#include "app/free_memory_switch.h"
#include "app/help_contents.h"
#include "app/main_frame.h"
#include "app/plugin_scan.h"
#include "app/preferences_dlg.h"
#include "app/projects.h"
#include "app/shell_resources.h"
#include "app/splash_dlg.h"
#include "app/test_frame.h"
#include "app/trace_log.h"
#include "gallery/gallery_document.h"
#include "gallery/gallery_file_dlg.h"
#include "gallery/gallery_frame.h"
#include "gallery/gallery_progress.h"
#include "gallery/gallery_tip_wnd.h"
#include "gallery/gallery_view.h"
#include "gallery/storyboard.h"
#include "imaging/flic_reader.h"
#include "model/document_shell.h"
#include "model/preview_media.h"
#include "model/test_doc.h"
#include "model/view_services.h"
#include "output/file_outputs.h"
#include "output/movie_audio.h"
#include "output/progress_dialog.h"
#include "render/plugin_host.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/ui/insert_clip_options_dlg.h"
#include "timeline/ui/tool_pane_dialogs.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/dialog.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/special_controls.h"
#include "platform/gdi/draw_dib.h"
#include "platform/imagelib/display/display.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/fx/effects.h"
#include "platform/maker/ui/play_pane.h"
#include "platform/vfw/avifile.h"
#include "platform/win/clocks.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/settings.h"

const char* const kVbxEventNames[kVbxEventCount] = {"CLICK",     "SPINUP",        "SPINDOWN",  "PLAYCLICK", "STOPCLICK",
                                                    "PREVCLICK", "STEPCLICK",     "BACKCLICK", "BACKCOMPLETED",
                                                    "NEXTCLICK", "CHANGE",        "MOUSEUP",   "MOUSEDOWN"};

namespace {

constexpr const char* kWaveHandlerKey = "CLSID\\{00020003-0000-0000-C000-000000000046}\\InprocServer";
constexpr const char* kFieldSection = "AVI Field Info";
constexpr const char* kColorSection = "Color";
constexpr const char* kProjectSection = "Project";
constexpr UINT kThumbnailIds[4] = {303, 304, 306, 305};
constexpr const char* kPlaceholderFiles[4] = {"video.bmp", "video.bmp", "sequence.bmp", "image.bmp"};
constexpr const char kColorLetters[] = "RGB";

// The table is a local static, so it exists at its first use, whichever code comes first. Its
// numbers are 0 until RegisterVbxEvents fills them.
std::array<UINT, kVbxEventCount>& EventNumbers() {
  static std::array<UINT, kVbxEventCount> numbers{};
  return numbers;
}

// Null while there is no main window or when it is of another class, so callers test the result
// before using it.
CMainFrame* TheMainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// Index 3 and letter 'G' give "Custom Color3G". Reading and writing both take their keys from
// here, so they stay in step.
std::string ColorKey(int i, char letter) { return "Custom Color" + std::to_string(i) + letter; }

// Each step of a display effect shows on the screen before the next one is drawn.
void ShowEffectStep(CDC* dc, int /*step*/) {
  if (dc == nullptr) return;
  for (CWnd* w : AllWindows()) {
    // The window is found by the image the DC draws on. When no window has that image as its
    // backing, nothing is repainted.
    if (w->BackingImage() == dc->GetImage() && w->ClientWidget() != nullptr) {
      // repaint() paints at once. A queued update() could merge several steps into one paint, and
      // the effect would jump.
      w->ClientWidget()->repaint();
      return;
    }
  }
}

// The path goes both ways: it is the name first offered in the dialog and, after OK, the chosen
// file. On cancel it stays as it was.
bool AskSavePathWithDialog(const std::string& title, const std::string& filter, const std::string& defaultExt,
                           std::string& path) {
  CFileDialog dialog(FALSE, defaultExt.c_str(), path.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(),
                     AfxGetMainWnd());
  dialog.m_title = title;
  if (dialog.DoModal() != IDOK) return false;
  path = dialog.GetPathName();
  return true;
}

}  // namespace

const std::array<UINT, kVbxEventCount>& VbxEventNumbers() { return EventNumbers(); }

void RegisterVbxEvents() {
  static const bool registered = [] {
    for (int i = 0; i < kVbxEventCount; ++i) EventNumbers()[static_cast<std::size_t>(i)] = AfxRegisterVBXEvent(kVbxEventNames[i]);
    return true;
  }();
  (void)registered;
}

// The comparison is exact, so case counts. An unknown name gives 0, and so does a known one before
// RegisterVbxEvents has run.
UINT VbxEventNumber(const char* name) {
  for (int i = 0; i < kVbxEventCount; ++i) {
    if (std::strcmp(kVbxEventNames[i], name) == 0) return EventNumbers()[static_cast<std::size_t>(i)];
  }
  return 0;
}

PlaceholderImage LoadPlaceholderImage(const std::string& path) {
  PlaceholderImage result;
  const IMGHANDLE image = ImgLoad(path);
  if (image < 0) return result;
  LONG width = 0, height = 0;
  WORD bits = 0;
  HGLOBAL dib = 0;
  if (ImgPromoteTo24(image) >= 0) dib = ImgGetDib(image, &width, &height, &bits);
  // The DIB is a block of its own, used below and freed at the end, so the image can go here
  // whether or not the promotion worked.
  ImgFree(image);
  if (dib == 0) return result;
  const auto* source = static_cast<const BYTE*>(GlobalLock(dib));
  // Rows of a DIB are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and gets (120 +
  // 31) / 32 * 4 = 16; with 3 rows the whole block is 40 + 48 = 88 bytes.
  const DWORD rowBytes = ((24u * static_cast<DWORD>(width) + 31u) / 32u) * 4u;
  const DWORD bytes = 40u + rowBytes * static_cast<DWORD>(height);
  BITMAPINFOHEADER header{};
  // The size is tested before the copy, so a block shorter than a header is not read past its end;
  // the header then stays zero and fails the test below.
  if (source != nullptr && GlobalSize(dib) >= 40) std::memcpy(&header, source, 40);
  // Only a DIB whose header and size agree with a plain 24-bit picture is copied.
  const bool agrees = source != nullptr && width > 0 && height > 0 && bits == 24 && header.biSize == 40 &&
                      header.biBitCount == 24 && header.biWidth == width && header.biHeight == height &&
                      GlobalSize(dib) >= bytes;
  if (agrees) {
    result.block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    // The lock is kept on success, because the dib pointer is valid only while the block is
    // locked. FreePlaceholderImage undoes it.
    result.dib = result.block != 0 ? static_cast<BYTE*>(GlobalLock(result.block)) : nullptr;
    if (result.dib != nullptr) {
      std::memcpy(result.dib, source, bytes);
    } else if (result.block != 0) {
      // The block was allocated but could not be locked. It is freed and cleared here, so the
      // caller gets the same empty result as for an unreadable file.
      GlobalFree(result.block);
      result.block = 0;
    }
  }
  if (source != nullptr) GlobalUnlock(dib);
  GlobalFree(dib);
  return result;
}

// The image is reset to empty after the release, so a second call on it does nothing.
void FreePlaceholderImage(PlaceholderImage& image) {
  if (image.block == 0) return;
  GlobalUnlock(image.block);
  GlobalFree(image.block);
  image = PlaceholderImage{};
}

CEditorApp::CEditorApp() : CWinApp("qnwin") {
  RegisterVbxEvents();
  MapCommand(ID_APP_ABOUT, &CEditorApp::OnAppAbout);
  // The timeline view leaves Preference to the application, which acts on the current one.
  MapCommand(ID_PREFERENCES, [] { OnPreferenceCommand(); });
  MapCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
}

CEditorApp::~CEditorApp() {
  ReleasePlaceholders();
  // A null previousState_ means that InstallHooks never ran and there is nothing to put back. If
  // state_ was itself the registered state at that time, null is registered, since state_ is about
  // to be destroyed.
  if (previousState_ != nullptr) RegisterAppState(previousState_ == &state_ ? nullptr : previousState_);
}

CMainFrame* CEditorApp::MainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

void CEditorApp::InstallHooks() {
  // The former state must be taken before the next line, after which App() would give state_
  // itself.
  previousState_ = &App();
  RegisterAppState(&state_);
  AppHooks& hooks = state_.hooks;
  // The hooks look the main frame up at every call instead of keeping a pointer. They can thus be
  // installed before the frame is created, and they do nothing while there is none.
  hooks.setStatusText = [](const std::string& text) {
    if (CMainFrame* frame = TheMainFrame(); frame != nullptr && frame->StatusBar().GetSafeHwnd() != nullptr) {
      frame->StatusBar().SetPaneText(0, text);
      // Paints the text now, so that it also shows during long work that keeps the message loop
      // waiting.
      frame->StatusBar().UpdateWindow();
    }
  };
  hooks.projectPathChanged = [](const std::string&) {
    if (CMainFrame* frame = TheMainFrame()) frame->UpdateMainTitle();
  };
  hooks.documentOfView = [](CTLEView* view) { return view != nullptr ? view->GetDocument() : nullptr; };
  hooks.anyChildWindow = [] {
    CMainFrame* frame = TheMainFrame();
    return frame != nullptr && !frame->ChildrenInZOrder().empty();
  };
  InstallTraceLog(hooks);
  SetEffectLogHook([](const char* text, WORD code) { LogTrace(text, code, nullptr); });
  SetFlicCancelCheck(TakeEscapeIfPending);
  // The preview code holds its drawing context as a plain void pointer; these two functions turn
  // it into an HDRAWDIB and back.
  SetPreviewDrawHooks([]() -> void* { return DrawDibOpen(); },
                      [](void* context) { DrawDibClose(static_cast<HDRAWDIB>(context)); });
  SetDisplayEffectStepHook(ShowEffectStep);
  InstallFrameworkDocumentHooks();
  InstallTimelineProgressWindow();
  InstallGalleryLoadProgressWindow();
  InstallGalleryDocumentHooks();
  InstallGalleryConvertWindows();
  InstallStoryboardGallery();
  InstallTimelineViewServices();
  InstallTipWindowHooks();
  InstallFreeMemorySwitchHook();
  InstallTimelineGalleryDragHooks();
  InstallInsertClipOptionsHook();
  InstallToolPaneDialogs();
  InstallMovieAudioOutputs();
  InstallFileOutputs();
  AskSavePath() = AskSavePathWithDialog;
  // Getting and releasing the DC are a pair: a caller that gets a non-null DC has to give it back
  // through the second function.
  ViewServices().getMainWindowDC = []() -> CDC* {
    CWnd* main = AfxGetMainWnd();
    return main != nullptr ? main->GetDC() : nullptr;
  };
  ViewServices().releaseMainWindowDC = [](CDC* dc) {
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && dc != nullptr) main->ReleaseDC(dc);
  };
  InstallShellHelpContents();
  InstallPluginHost();
  InstallGalleryMacroFileDialog();
}

BOOL CEditorApp::InitInstance() {
  InstallHooks();
  RegisterShellResources();
  // Set before the first of the steps that ExitInstance undoes, so that they are also undone when
  // the start fails later on.
  started_ = true;
  // A failure here is only reported; the start goes on.
  if (!RegistrySetValue(HKEY_CLASSES_ROOT, kWaveHandlerKey, "wavefile.dll")) {
    AfxMessageBox("Fail to register custom wave stream!", MB_OK);
  }
  popup_ = nullptr;
  shadow_ = nullptr;
  {
    // DoModal returns when the splash box has ended, so the steps below wait for it, and the block
    // destroys the box before they begin.
    CSplashDlg splash;
    splash.DoModal();
  }
  Ctl3dRegister(0);
  // The trace log starts empty; the current directory is never written.
  ResetTraceLog();
  // The marker depends just on whether the file exists; its content is not read. The application
  // and the shared state both keep the value.
  pictureIconMarker_ = FileExists(PathCombine(ProgramFolder(), "picticon.brl")) ? 1 : 0;
  state_.pictureIconMarker = pictureIconMarker_;
  SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
  AVIFileInit();
  SetOutputDefaults(state_);
  WritePrivateProfileString(kFieldSection, "ENTRY0", "DPSC(1)", kProgramIniName);
  WritePrivateProfileString(kFieldSection, "ENTRY1", "TVMJ(1)", kProgramIniName);
  WritePrivateProfileString(kFieldSection, "ENTRY2", "TVJP(1)", kProgramIniName);

  // Both templates make the same document class and differ in resource, frame and view. Their
  // pointers go into state_ so that other code can choose between a gallery and a timeline window.
  auto* gallery = new CMultiDocTemplate(kGalleryResource, RuntimeClassOf<CTestDoc>("CTestDoc"), CGalFrame::RuntimeClass(),
                                        CGalleryView::RuntimeClass());
  auto* timeline = new CMultiDocTemplate(kTimelineResource, RuntimeClassOf<CTestDoc>("CTestDoc"),
                                         RuntimeClassOf<CTestFrame>("CTestFrame"), CTLEView::RuntimeClass());
  AddDocTemplate(gallery);
  AddDocTemplate(timeline);
  state_.galleryTemplate = gallery;
  state_.timelineTemplate = timeline;

  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(kMainMenu, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
  frame->LoadAccelTable(kMainAccelerators);
  InstallProjectCommands(frame);
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  frame->UpdateWindow();
  // MainFrame() gives null until this is set, so ReadProjectSettings has to come later; before it,
  // the recent projects read from the settings would be dropped.
  m_pMainWnd = frame;

  ReadProjectSettings();
  ReadCustomColors();
  state_.filterPlugins = ScanFilterPlugins(PluginFolder());
  for (std::size_t i = 0; i < thumbnails_.size(); ++i) thumbnails_[i].LoadBitmap(kThumbnailIds[i]);
  LoadPlaceholderImages();
  // The shadow is created first because the tip window takes it as its argument.
  shadow_ = CreateGalleryTipShadow();
  popup_ = CreateGalleryTip(shadow_);
  state_.galleryPopupShadow = shadow_;
  state_.galleryPopup = popup_;
  frame->UpdateMainTitle();
  // This comes last because a new project opens a gallery and a timeline window, which need the
  // templates and the main frame from above.
  if (newProjectAtStart) OnNewProject(frame);
  return TRUE;
}

void CEditorApp::ReadProjectSettings() {
  CMainFrame* frame = MainFrame();
  (void)GetPrivateProfileString(kProjectSection, "File Name:", "", kProgramIniName);
  // Keys "File1:" to "File4:" fill slots 0 to 3, the same keys that
  // CMainFrame::WriteProjectSettings writes. An empty or missing value leaves its slot alone.
  for (int i = 0; i < 4; ++i) {
    const std::string path =
        GetPrivateProfileString(kProjectSection, "File" + std::to_string(i + 1) + ":", "", kProgramIniName);
    if (!path.empty() && frame != nullptr) frame->Recent()[static_cast<std::size_t>(i)] = path;
  }
}

// A missing key reads as 255, so a colour without entries is white. A part outside 0 to 255 wraps:
// 300 in the file becomes 300 - 256 = 44.
void CEditorApp::ReadCustomColors() {
  COLORREF* colors = CColorDialog::GetSavedCustomColors();
  for (int i = 0; i < kCustomColorCount; ++i) {
    int rgb[3];
    for (int c = 0; c < 3; ++c) {
      rgb[c] = static_cast<int>(
          GetPrivateProfileInt(kColorSection, ColorKey(i, kColorLetters[c]).c_str(), 255, kProgramIniName));
    }
    // Stored as read: RGB keeps the low byte of each part.
    colors[i] = RGB(static_cast<unsigned>(rgb[0]) & 0xFFu, static_cast<unsigned>(rgb[1]) & 0xFFu, static_cast<unsigned>(rgb[2]) & 0xFFu);
  }
}

// Writes all 16 colours as three decimal parts under the keys ReadCustomColors uses, so the
// palette comes back at the next start.
void CEditorApp::WriteCustomColors() {
  const COLORREF* colors = CColorDialog::GetSavedCustomColors();
  for (int i = 0; i < kCustomColorCount; ++i) {
    const int parts[3] = {GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i])};
    for (int c = 0; c < 3; ++c) {
      WritePrivateProfileString(kColorSection, ColorKey(i, kColorLetters[c]).c_str(), std::to_string(parts[c]).c_str(),
                                kProgramIniName);
    }
  }
}

// The images own the blocks and state_ only borrows their pointers. The file used for both slot 0
// and slot 1 is loaded twice, so that each slot has a block of its own to free. A picture that
// cannot be read leaves null in its slot.
void CEditorApp::LoadPlaceholderImages() {
  for (std::size_t i = 0; i < images_.size(); ++i) {
    images_[i] = LoadPlaceholderImage(PathCombine(ProgramFolder(), kPlaceholderFiles[i]));
    state_.placeholderDibs[i] = images_[i].dib;
  }
}

// Runs from ExitInstance and again from the destructor. The second run finds the images empty and
// passes over them.
void CEditorApp::ReleasePlaceholders() {
  for (CBitmap& b : thumbnails_) b.DeleteObject();
  for (PlaceholderImage& image : images_) FreePlaceholderImage(image);
  // The blocks behind these pointers are gone, so other code must not find them in the shared
  // state.
  for (const BYTE*& dib : state_.placeholderDibs) dib = nullptr;
}

BOOL CEditorApp::OnIdle(LONG count) {
  // Count 0 marks the start of an idle period, so the text is renewed once per period and not at
  // each further idle call.
  if (count == 0) {
    CMainFrame* frame = MainFrame();
    if (frame != nullptr && frame->GetDlgItem(static_cast<int>(kStatusBarId)) != nullptr && frame->FreeMemorySwitch() > 0) {
      // The division is by 1000, not 1024, and drops the rest: 65536 shows as "Free Memory:65K".
      frame->StatusBar().SetPaneText(1, "Free Memory:" + std::to_string(GetFreeSpace(0) / 1000u) + "K");
    }
  }
  // The base class gets the call in every case, and its result tells whether more idle work is
  // wanted.
  return CWinApp::OnIdle(count);
}

int CEditorApp::ExitInstance() {
  // Without a start there is nothing to release. The flag is cleared at the end of the block, so a
  // second call goes straight to the base class.
  if (started_) {
    Ctl3dUnregister(0);
    AVIFileExit();
    WriteCustomColors();
    CloseAllPlayPanes();
    state_.filterPlugins.clear();
    ReleasePlaceholders();
    DestroyGalleryTips();
    // The tip windows have just been destroyed, so both the members and their copies in state_ are
    // cleared.
    shadow_ = nullptr;
    popup_ = nullptr;
    state_.galleryPopupShadow = nullptr;
    state_.galleryPopup = nullptr;
    started_ = false;
  }
  return CWinApp::ExitInstance();
}

void CEditorApp::OnAppAbout() {
  CAboutBoxDlg about(m_pMainWnd);
  about.DoModal();
}
