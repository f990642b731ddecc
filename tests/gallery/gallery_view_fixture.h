// Gallery windows for the view tests: a main MDI frame with an application object, galleries
// written by the tests (solid-colour thumbnails patched into the records), each opened into a
// gallery document with its frame and view.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "gallery/gallery_frame.h"
#include "gallery/gallery_open.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "platform/framework/application.h"
#include "platform/framework/mdi.h"
#include "platform/framework/message_pump.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/temp_dir.h"

namespace galview {

// Gives the view tests a main frame, gallery files built from short clip descriptions, and opened
// galleries with a document, frame and view each. A test normally calls MakeGallery, passes the
// path to Open, and then works on the returned Window with the mouse helpers. The fixture owns
// each Window until teardown, so the references stay valid while more galleries are opened and
// after one is closed. The document borrows the tree and file held by the opened gallery, and
// Close cuts those links before the gallery is released.
struct ClipSpec {
  ClipSpec(std::string n, std::int16_t t = 201, COLORREF c = RGB(255, 0, 0), bool p = true, std::int16_t tw = 60,
           std::int16_t th = 45)
      : name(std::move(n)), type(t), colour(c), present(p), thumbWidth(tw), thumbHeight(th) {}
  std::string name;  // file name with extension
  // The tests use 101 for .avi, 201 for .bmp, 301 for .wav and 501 for an image sequence.
  std::int16_t type;
  COLORREF colour;   // of the whole thumbnail
  bool present;      // the media file exists (one byte, the recorded size)
  std::int16_t thumbWidth, thumbHeight;
  std::string description;
  // Raw bytes of the header structure that fits the type; empty when the test does not need one.
  std::vector<std::uint8_t> mediaHeader;
};

// Owns the document and the opened gallery. The frame and view are plain pointers that end with
// the frame window, so neither may be used after Close.
struct Window {
  std::unique_ptr<CTestDoc> doc;
  OpenedGallery gallery;
  CGalFrame* frame = nullptr;
  CGalleryView* view = nullptr;
};

// COLORREF keeps red in the low byte and QRgb keeps blue there, so the value has to be rebuilt by
// component.
inline QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<CWinApp>("galleryview");
    main = new CMDIFrameWnd;
    RECT r{0, 0, 1000, 800};
    ASSERT_TRUE(main->Create("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r));
    app->m_pMainWnd = main;
    PumpWaitingMessages();
  }
  void TearDown() override {
    // The gallery frames are children of the main window and are closed first. Windows that a test
    // closed itself come through here again, which is why Close checks frame and file for null.
    for (auto& w : windows) Close(*w);
    windows.clear();
    main->DestroyWindow();
    app->m_pMainWnd = nullptr;
    PumpWaitingMessages();
  }

  // A gallery file of the clips (media files in the test's folder).
  std::string MakeGallery(const std::string& name, const std::vector<ClipSpec>& clips, std::int16_t sizeClass = 0) {
    galfix::Gallery g;
    g.sizeClass = sizeClass;
    for (const ClipSpec& s : clips) {
      galfix::Clip c;
      c.folder = dir.path() + "/";
      // "c0.bmp" is split into "c0" and "bmp". Without a dot, substr(0, npos) keeps the whole name
      // and the extension stays empty.
      const auto dot = s.name.rfind('.');
      c.name = s.name.substr(0, dot);
      c.extension = dot == std::string::npos ? "" : s.name.substr(dot + 1);
      c.type = s.type;
      c.recordedSize = 1;
      c.thumbWidth = s.thumbWidth;
      c.thumbHeight = s.thumbHeight;
      c.description = s.description;
      c.mediaHeader = s.mediaHeader;
      if (s.present) dir.write(s.name, "x");
      g.clips.push_back(c);
    }
    std::string bytes = galfix::CurrentFile(g);
    for (std::size_t k = 0; k < clips.size(); ++k) {
      // Records start at byte 194 and are 50535 bytes long, with the thumbnail's size at offset
      // 771 and its data at 775. For the second clip the data begins at 194 + 50535 + 775 = 51504.
      const std::size_t slot = 194 + k * 50535 + 775;
      const std::uint32_t size = galfix::Get32(bytes, 194 + k * 50535 + 771);
      // The first 40 bytes are kept and the rest is filled as blue, green, red triples. Rows are
      // not treated separately, which suits the default width: 60 * 3 = 180 bytes is a multiple of
      // 4, so a DIB row has no padding. The bound stops before an incomplete triple.
      for (std::size_t i = 40; i + 2 < size; i += 3) {
        bytes[slot + i] = static_cast<char>(GetBValue(clips[k].colour));
        bytes[slot + i + 1] = static_cast<char>(GetGValue(clips[k].colour));
        bytes[slot + i + 2] = static_cast<char>(GetRValue(clips[k].colour));
      }
    }
    return dir.write(name, bytes);
  }

  Window& Open(const std::string& path, RECT rect = RECT{0, 0, 420, 340}, std::int16_t mode = kGalleryThumbnailOnly) {
    auto w = std::make_unique<Window>();
    w->doc = std::make_unique<CTestDoc>();
    EXPECT_EQ(OpenGalleryDocumentFile(path, &w->gallery), 1);
    w->doc->galleryRoot = w->gallery.root;
    w->doc->galleryFile = w->gallery.file;
    w->doc->galleryWritable = w->gallery.readOnly ? 0 : 1;
    w->doc->galleryPath = path;
    CCreateContext context;
    context.m_pNewViewClass = CGalleryView::RuntimeClass();
    context.m_pCurrentDoc = w->doc.get();
    w->frame = new CGalFrame;
    EXPECT_TRUE(w->frame->Create("gallery", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, &rect, main, &context));
    w->frame->InitialUpdateFrame(w->doc.get(), TRUE);
    w->view = dynamic_cast<CGalleryView*>(w->doc->GetViews().at(0));
    w->view->displayMode = mode;
    // The mode was set directly, without its command, so the view must be updated to lay out its
    // cells for it.
    w->view->OnUpdate(nullptr, 0, nullptr);
    PumpWaitingMessages();
    windows.push_back(std::move(w));
    return *windows.back();
  }

  void Close(Window& w) {
    // The frame goes first and its messages are pumped, so that no view is left to paint from the
    // tree when it is released. The last argument follows how the file was opened, not the
    // galleryWritable flag that tests switch.
    if (w.frame != nullptr) w.frame->DestroyWindow();
    w.frame = nullptr;
    PumpWaitingMessages();
    w.doc->galleryRoot = nullptr;
    w.doc->galleryFile = nullptr;
    if (w.gallery.file != nullptr) CloseGalleryDocumentFile(&w.gallery, !w.gallery.readOnly);
  }

  // Paints the view now and gives its backing image.
  const QImage& Paint(CGalleryView* view) {
    view->Invalidate(TRUE);
    view->UpdateWindow();
    return *view->BackingImage();
  }

  // A mouse event on the view's client area at a client point, through Qt as the user makes it.
  static void Mouse(CGalleryView* view, QEvent::Type type, POINT at, Qt::KeyboardModifiers keys = Qt::NoModifier,
                    Qt::MouseButtons buttons = Qt::LeftButton) {
    QWidget* widget = view->ClientWidget();
    const QPointF local(at.x, at.y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // Qt reports the buttons still held after the event, so a release carries none; a move names
    // no button as its cause but can carry held ones.
    if (type == QEvent::MouseButtonRelease) buttons = Qt::NoButton;
    QMouseEvent e(type, local, widget->mapToGlobal(local), button, buttons, keys);
    QApplication::sendEvent(widget, &e);
    PumpWaitingMessages();
  }
  // A point inside the name strip of a clip (window coordinates).
  static POINT OnName(CGalleryView* v, int index) {
    // Cell origins count from the start of the scrolled content, so the scroll position is
    // subtracted to get a client point. The name strip lies directly below the picture, hence
    // cellHeight plus half of strip1.
    const CPoint o = v->CellOrigin(index);
    const CPoint scroll = v->GetScrollPosition();
    return POINT{o.x + v->cellWidth / 2 - scroll.x, o.y + v->cellHeight + v->strip1 / 2 - scroll.y};
  }
  static POINT OnPicture(CGalleryView* v, int index) {
    const CPoint o = v->CellOrigin(index);
    const CPoint scroll = v->GetScrollPosition();
    return POINT{o.x + v->cellWidth / 2 - scroll.x, o.y + v->cellHeight / 2 - scroll.y};
  }
  static void Click(CGalleryView* v, POINT at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Mouse(v, QEvent::MouseButtonPress, at, keys);
    Mouse(v, QEvent::MouseButtonRelease, at, keys);
  }
  // The clips' file names in list order.
  static std::vector<std::string> Names(GalleryEntry* root) {
    std::vector<std::string> names;
    // The list starts after the gallery's own entry, which is the root's first child.
    for (GalleryEntry* c = root->firstChild->next; c != nullptr; c = c->next) {
      std::string n;
      GetEntryFileName(c, &n);
      names.push_back(n);
    }
    return names;
  }

  // Members are destroyed in reverse order: the windows and the application go before the saved
  // state and the folder with the files.
  TempDir dir;
  ScopedAppState state;
  std::unique_ptr<CWinApp> app;
  CMDIFrameWnd* main = nullptr;
  std::vector<std::unique_ptr<Window>> windows;
};

}  // namespace galview
