// Printing a gallery as contact sheets: the page count for the paper, the texts and the cells
// where the page puts them (checked on the page pictures against the same texts drawn alone),
// and the PDF file read back by poppler's tools.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gallery/gallery_print.h"
#include "gallery/gallery_view.h"
#include "platform/framework/printing.h"
#include "platform/win/clocks.h"
#include "tests/gallery/gallery_view_fixture.h"
#include "tests/support/peer_tools.h"
#include "tests/support/scripted_user.h"

namespace {

constexpr int kCellX0 = 160, kCellY0 = 260;
POINT CellAt(int index) { return POINT{kCellX0 + 560 * (index % 4), kCellY0 + 720 * ((index / 4) % 4)}; }

// How a text is drawn on the page: the print font or the context's own, the alignment, the point.
struct Text {
  std::string text;
  int x, y;
  UINT align = TA_CENTER | TA_BOTTOM;
  bool printFont = true;
};

// The area a text covers when drawn as told, found by drawing it alone on white.
QImage DrawnAlone(QSize size, const Text& t, RECT* area) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc(&img, DeviceKind::Printer);
  dc.SetPrinterResolution(300, 300);
  LOGFONT lf{};
  lf.lfHeight = 56;
  std::strncpy(lf.lfFaceName, "Arial", sizeof(lf.lfFaceName) - 1);
  CFont font;
  font.CreateFontIndirect(&lf);
  if (t.printFont) dc.SelectObject(static_cast<CGdiObject*>(&font));
  dc.SetTextAlign(t.align);
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(t.x, t.y, t.text);
  const CSize extent = dc.GetTextExtent(t.text);
  const int left = (t.align & TA_CENTER) == TA_CENTER ? t.x - extent.cx / 2 : t.x;
  // From below a ruled line 52 units above the bottom down to the bottom.
  *area = RECT{left - 6, t.y - extent.cy + 4, left + extent.cx + 6, t.y};
  return img;
}

// Pixels that differ between the page and the text drawn alone, inside the text's area; the
// text must also have left ink there.
void ExpectTextOnPage(const QImage& page, const Text& t) {
  RECT area;
  const QImage alone = DrawnAlone(page.size(), t, &area);
  int differing = 0, ink = 0;
  for (int y = std::max<int>(0, area.top); y < area.bottom; ++y) {
    for (int x = std::max<int>(0, area.left); x < std::min<int>(page.width(), area.right); ++x) {
      if (qGray(alone.pixel(x, y)) < 128) ++ink;
      if (alone.pixel(x, y) != page.pixel(x, y)) ++differing;
    }
  }
  EXPECT_GT(ink, 20) << t.text;
  EXPECT_EQ(differing, 0) << "'" << t.text << "' at " << t.x << "," << t.y;
}

// Dark pixels in a rectangle of the page.
int Ink(const QImage& page, const RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
  return n;
}

class GalleryPrint : public galview::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    QPrinter& p = AppPrinter();
    oldLayout_ = p.pageLayout();
    oldName_ = p.outputFileName();
    oldFormat_ = p.outputFormat();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(dir.file("preview.pdf")));
    SetPaper(8, 11);
    clocktest::SetLocalDateTime(&when_);
  }
  void TearDown() override {
    clocktest::SetLocalDateTime(nullptr);
    QPrinter& p = AppPrinter();
    p.setPageLayout(oldLayout_);
    p.setOutputFormat(oldFormat_);
    p.setOutputFileName(oldName_);
    ViewTest::TearDown();
  }
  static void SetPaper(double widthInches, double heightInches) {
    AppPrinter().setPageOrientation(QPageLayout::Portrait);
    AppPrinter().setPageSize(QPageSize(QSizeF(widthInches, heightInches), QPageSize::Inch, "test"));
  }

  // A gallery of n clips named clip00.bmp onward, each thumbnail of its own colour.
  std::string MakeClips(const std::string& name, int n, std::vector<galview::ClipSpec> first = {}) {
    std::vector<galview::ClipSpec> clips = std::move(first);
    for (int i = static_cast<int>(clips.size()); i < n; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "clip%02d.bmp", i);
      clips.emplace_back(file, 201, Colour(i));
    }
    return MakeGallery(name, clips);
  }
  static COLORREF Colour(int i) { return RGB(40 + 10 * i, 200 - 8 * i, 90); }

  // Sets the first time code of clip k in the gallery file.
  static void SetFirstTime(const std::string& path, int k, std::int16_t h, std::int16_t m, std::int16_t s,
                           std::int16_t f) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string bytes = buffer.str();
    in.close();
    const std::size_t at = 194 + static_cast<std::size_t>(k) * 50535 + 743;
    const std::int16_t values[4] = {h, m, s, f};
    for (int i = 0; i < 4; ++i) galfix::Put16(bytes, at + 2 * i, static_cast<std::uint16_t>(values[i]));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::vector<QImage> Preview(CGalleryView* v) {
    ScriptedUser user;
    std::vector<QImage> pages;
    user.OnPrintPreview([&](PrintPreviewJob& job) { pages = job.RenderPages(); });
    v->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    return pages;
  }

  LocalDateTime when_{2026, 3, 7, 9, 5, 0};

 private:
  QPageLayout oldLayout_;
  QString oldName_;
  QPrinter::OutputFormat oldFormat_ = QPrinter::NativeFormat;
};

TEST_F(GalleryPrint, PagesForThePaper) {
  struct Case {
    double w, h;  // inches
    int clips, pages, columns, rows;
  };
  // 8 x 11 inches is 2400 x 3300 units: 4 x 4 cells. A page too small for one cell still
  // prints one cell a page.
  for (const Case c : {Case{8, 11, 17, 2, 4, 4}, Case{8, 11, 16, 1, 4, 4}, Case{11, 8, 21, 3, 5, 2},
                       Case{2, 2, 3, 3, 1, 1}, Case{8, 11, 0, 0, 4, 4}}) {
    SetPaper(c.w, c.h);
    galview::Window& w = Open(MakeClips("p" + std::to_string(windows.size()) + ".gy", c.clips));
    const std::vector<QImage> pages = Preview(w.view);
    EXPECT_EQ(static_cast<int>(pages.size()), c.pages) << c.w << "x" << c.h << " with " << c.clips;
    EXPECT_EQ(w.view->pageColumns, c.columns);
    EXPECT_EQ(w.view->pageRows, c.rows);
    EXPECT_EQ(w.view->documentHeight, static_cast<LONG>(w.view->pageHeight) * c.pages);
    if (!pages.empty()) {
      EXPECT_EQ(pages[0].width(), qRound(c.w * 300));
    }
  }
}

TEST_F(GalleryPrint, HeaderAndCellTextsStandWhereThePageDrawsThem) {
  std::vector<galview::ClipSpec> first{galview::ClipSpec("first.bmp", 201, RGB(200, 30, 30)),
                                       galview::ClipSpec("notime.bmp", 201, RGB(30, 200, 30)),
                                       galview::ClipSpec("short.bmp", 201, RGB(30, 30, 200)),
                                       galview::ClipSpec("long.bmp", 201, RGB(200, 200, 30))};
  first[2].description = "Two words";
  first[3].description = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi";
  const std::string path = MakeClips("texts.gy", 17, first);
  SetFirstTime(path, 0, 0, 1, 5, 12);
  SetFirstTime(path, 1, -1001, -1001, -1001, -1001);
  SetFirstTime(path, 7, -1001, 0, 0, 0);  // nothing under cell 3 but its own lines
  galview::Window& w = Open(path);
  const std::vector<QImage> pages = Preview(w.view);
  ASSERT_EQ(pages.size(), 2u);
  const QImage& page = pages[0];

  ExpectTextOnPage(page, Text{"- Page 1 - ", 2200, 60, TA_CENTER | TA_BOTTOM, false});
  ExpectTextOnPage(page, Text{"Date: 3/7/2026, 9:5", 20, 60, TA_LEFT | TA_BOTTOM, false});
  ExpectTextOnPage(pages[1], Text{"- Page 2 - ", 2200, 60, TA_CENTER | TA_BOTTOM, false});
  EXPECT_GT(Ink(page, RECT{20, 80, 2380, 81}), 2300) << "the rule under the header";

  for (int i = 0; i < 16; ++i) {
    std::string name = i < 4 ? first[static_cast<std::size_t>(i)].name : "";
    if (name.empty()) {
      char file[32];
      std::snprintf(file, sizeof file, "clip%02d.bmp", i);
      name = file;
    }
    const POINT o = CellAt(i);
    ExpectTextOnPage(page, Text{name, o.x + 200, o.y + 468});
  }
  ExpectTextOnPage(pages[1], Text{"clip16.bmp", kCellX0 + 200, kCellY0 + 468});

  const POINT c0 = CellAt(0), c1 = CellAt(1), c2 = CellAt(2), c3 = CellAt(3);
  ExpectTextOnPage(page, Text{"00:01:05:12", c0.x + 200, c0.y - 2});
  EXPECT_EQ(Ink(page, RECT{c1.x, c1.y - 70, c1.x + 400, c1.y - 1}), 0) << "no time for a negative time code";
  ExpectTextOnPage(page, Text{"Two words", c2.x + 200, c2.y + 528});
  EXPECT_EQ(Ink(page, RECT{c2.x, c2.y + 532, c2.x + 400, c2.y + 589}), 0) << "one line only";
  // Four lines' worth: the third band has text, nothing shows under the last rule.
  EXPECT_GT(Ink(page, RECT{c3.x, c3.y + 592, c3.x + 400, c3.y + 649}), 20);
  EXPECT_EQ(Ink(page, RECT{c3.x, c3.y + 652, c3.x + 400, c3.y + 719}), 0);

  // The thumbnail fills the middle of its cell; the cell's grey shows around it.
  const QRgb middle = page.pixel(c0.x + 200, c0.y + 200);
  EXPECT_EQ(middle, galview::Rgb(RGB(200, 30, 30)));
  EXPECT_EQ(page.pixel(c0.x + 10, c0.y + 20), galview::Rgb(RGB(192, 192, 192)));
}

TEST_F(GalleryPrint, AnUnreadableGalleryFileEndsThePageBody) {
  const std::string path = MakeClips("cut.gy", 6);
  galview::Window& w = Open(path);
  // The file loses the pictures from the fourth clip on while the gallery is open.
  std::filesystem::resize_file(path, 194 + 3 * 50535 + 800);
  const std::vector<QImage> pages = Preview(w.view);
  ASSERT_EQ(pages.size(), 1u);
  for (int i = 0; i < 6; ++i) {
    const POINT o = CellAt(i);
    const QRgb centre = pages[0].pixel(o.x + 200, o.y + 200);
    if (i < 3) {
      EXPECT_EQ(centre, galview::Rgb(Colour(i))) << i;
    } else if (i == 3) {
      EXPECT_EQ(centre, qRgb(192, 192, 192)) << "the square is filled before its picture is read";
    } else {
      EXPECT_EQ(centre, qRgb(255, 255, 255)) << "cell " << i << " is left empty";
    }
  }
}

class GalleryPrintPdf : public GalleryPrint {
 protected:
  void SetUp() override {
    if (!HavePeer("pdfinfo") || !HavePeer("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
    GalleryPrint::SetUp();
  }
};

TEST_F(GalleryPrintPdf, SeventeenClipsPrintOnTwoPages) {
  galview::Window& w = Open(MakeClips("many.gy", 17));
  const std::string pdf = dir.file("sheet.pdf");
  ScriptedUser user;
  user.PrintToFile(pdf);
  w.view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string info = PeerOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("576 x 792 pts"), std::string::npos) << info;

  PeerOutput("pdftoppm -r 300 -singlefile '" + pdf + "' '" + dir.file("page1") + "'");
  PeerOutput("pdftoppm -r 300 -f 2 -l 2 -singlefile '" + pdf + "' '" + dir.file("page2") + "'");
  const QImage one(QString::fromStdString(dir.file("page1.ppm")));
  const QImage two(QString::fromStdString(dir.file("page2.ppm")));
  ASSERT_FALSE(one.isNull());
  ASSERT_FALSE(two.isNull());
  auto near = [](QRgb a, COLORREF b) {
    return std::abs(qRed(a) - GetRValue(b)) <= 12 && std::abs(qGreen(a) - GetGValue(b)) <= 12 &&
           std::abs(qBlue(a) - GetBValue(b)) <= 12;
  };
  EXPECT_TRUE(near(one.pixel(kCellX0 + 200, kCellY0 + 200), Colour(0)));
  EXPECT_TRUE(near(one.pixel(CellAt(15).x + 200, CellAt(15).y + 200), Colour(15)));
  EXPECT_TRUE(near(two.pixel(kCellX0 + 200, kCellY0 + 200), Colour(16))) << "the 17th clip opens page 2";
  EXPECT_TRUE(near(two.pixel(CellAt(1).x + 200, CellAt(1).y + 200), RGB(255, 255, 255)));
}

TEST_F(GalleryPrintPdf, AnEmptyGalleryPrintsNoPage) {
  galview::Window& w = Open(MakeGallery("empty.gy", {}));
  const std::string pdf = dir.file("empty.pdf");
  ScriptedUser user;
  user.PrintToFile(pdf);
  w.view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().extension(), ".gy") << "no partial file: " << entry.path();
  EXPECT_TRUE(user.messages().shown().empty());
}

}  // namespace
