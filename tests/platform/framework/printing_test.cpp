// Printing: a three-page printable to a PDF file read back by poppler's tools, Cancel in the
// "Printing" dialog, the preview, the page set-up and a job that cannot start.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/framework/frame.h"
#include "platform/framework/printing.h"
#include "platform/gdi/dc.h"
#include "tests/support/peer_tools.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

// Page n has a black rectangle at (100 n, 200) - (100 n + 300, 500) in device pixels.
class ThreePages : public CPrintable {
 public:
  // Page numbers in the order in which they were drawn.
  std::vector<UINT> printed;
  std::vector<BOOL> preview;
  // This and the two values below are overwritten on each page and so hold those of the last one.
  RECT drawRect{};
  int dpi = 0;
  int technology = 0;
  int begun = 0;
  int ended = 0;
  // Runs at the end of OnPrint, when the page's drawing is done, so a test can act between two
  // pages.
  std::function<void(UINT)> onPage;

  // The last page is set before DoPreparePrinting so that the print dialog can offer the range 1
  // to 3. Its result is passed on.
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    info->SetMaxPage(3);
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC*, CPrintInfo*) override { ++begun; }
  void OnEndPrinting(CDC*, CPrintInfo*) override { ++ended; }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    printed.push_back(info->m_nCurPage);
    preview.push_back(info->m_bPreview);
    drawRect = info->m_rectDraw;
    dpi = dc->GetDeviceCaps(LOGPIXELSX);
    technology = dc->GetDeviceCaps(TECHNOLOGY);
    // The left edge tells the pages apart: page 2 starts at 200 and page 3 at 300.
    const int x = 100 * static_cast<int>(info->m_nCurPage);
    CBrush black(RGB(0, 0, 0));
    const RECT r{x, 200, x + 300, 500};
    dc->FillRect(&r, &black);
    if (onPage) onPage(info->m_nCurPage);
  }
  std::string GetPrintTitle() const override { return "Test Gallery"; }
};

// The first dark column in a row of a grey picture, or -1.
int FirstDark(const QImage& img, int y) {
  // 128 is the middle of the grey range, so a faintly smoothed edge does not count as dark.
  for (int x = 0; x < img.width(); ++x) {
    if (qGray(img.pixel(x, y)) < 128) return x;
  }
  return -1;
}

class Printing : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so without the tools every test of this
  // fixture is skipped, including those that read no PDF.
  void SetUp() override {
    if (!HavePeer("pdfinfo") || !HavePeer("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
  }
  // Each test has its own folder, so counting the entries shows whether a job left anything
  // besides its result.
  TempDir dir;
};

TEST_F(Printing, ThreePagesToAPdfFile) {
  const std::string pdf = dir.file("gallery.pdf");
  // The answers have to be scripted before the run, because RunFilePrint returns only when the job
  // is over.
  ScriptedUser user;
  user.PrintToFile(pdf);
  std::vector<std::string> pageTexts;
  CDialog* progress = nullptr;
  user.OnDialog(AFX_IDD_PRINTDLG, [&](CDialog& d) {
    // The address is used while the job runs. After the run the pointer is only compared with
    // null, to show that the dialog did appear.
    progress = &d;
    EXPECT_EQ(d.GetTemplate().caption, "Printing");
  });
  ThreePages view;
  view.onPage = [&](UINT) {
    if (progress != nullptr) pageTexts.push_back(progress->GetDlgItemText(kPrintingPageId));
  };
  RunFilePrint(view);
  EXPECT_EQ(view.printed, (std::vector<UINT>{1, 2, 3}));
  EXPECT_EQ(view.begun, 1);
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(view.dpi, 300);
  EXPECT_EQ(view.technology, DT_RASPRINTER);
  ASSERT_EQ(user.printDialogs().size(), 1u);
  // The first and last page offered in the print dialog, which come from SetMaxPage.
  EXPECT_EQ(user.printDialogs()[0], (std::pair<UINT, UINT>{1, 3}));
  ASSERT_NE(progress, nullptr);
  // The page text is set before each page is drawn.
  EXPECT_EQ(pageTexts, (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no partial file is left";

  const QSizeF paper = AppPrinter().pageLayout().fullRect(QPageLayout::Point).size();
  // A point is 1/72 inch, so paper 595 points wide gives 595 * 300 / 72, which rounds to 2479
  // device pixels.
  EXPECT_EQ(view.drawRect.right, qRound(paper.width() * 300 / 72.0));
  const std::string info = PeerOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  char size[64];
  std::snprintf(size, sizeof size, "Page size:       %g x %g pts", paper.width(), paper.height());
  // Only 22 characters are compared: 17 for the label with its spaces and five for the start of
  // the width, so a difference in how the height is rounded does not matter.
  EXPECT_NE(info.find(std::string(size).substr(0, 22)), std::string::npos) << info;

  // Rendering at 300 dpi, the job's own resolution, makes a pixel of the picture a device pixel of
  // the page. Only page 2 is rendered, and -singlefile keeps the page number out of the file name.
  PeerOutput("pdftoppm -r 300 -f 2 -l 2 -gray -singlefile '" + pdf + "' '" + dir.file("page") + "'");
  QImage page(QString::fromStdString(dir.file("page.pgm")));
  ASSERT_FALSE(page.isNull());
  // Row 350 crosses the rectangle, which spans 200 to 500. One pixel of tolerance allows for the
  // way through the PDF.
  EXPECT_NEAR(FirstDark(page, 350), 200, 1);
  EXPECT_EQ(qGray(page.pixel(350, 190)), 255) << "above the rectangle";
  EXPECT_LT(qGray(page.pixel(350, 205)), 128);
  EXPECT_EQ(qGray(page.pixel(350, 510)), 255) << "below it";
}

TEST_F(Printing, CancelAfterThePageLeavesTheOldFileAndNoPartialOne) {
  // The target already exists, so the test can see whether a cancelled job touches it.
  const std::string pdf = dir.write("gallery.pdf", "old");
  ScriptedUser user;
  user.PrintToFile(pdf);
  CDialog* progress = nullptr;
  user.OnDialog(AFX_IDD_PRINTDLG, [&](CDialog& d) { progress = &d; });
  ThreePages view;
  view.onPage = [&](UINT page) {
    // The click comes while page 1 is being printed, so that page is finished and page 2 is never
    // started.
    if (page == 1 && progress != nullptr) ClickButton(*progress, IDCANCEL);
  };
  RunFilePrint(view);
  EXPECT_EQ(view.printed, (std::vector<UINT>{1}));
  // OnEndPrinting must also be called when the job is cancelled, as a printable may free its
  // resources there.
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(ReadFileBytes(pdf), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Printing, EscapeWhilePrintingStopsAfterThePage) {
  const std::string pdf = dir.file("esc.pdf");
  ScriptedUser user;
  user.PrintToFile(pdf);
  user.OnDialog(AFX_IDD_PRINTDLG, [](CDialog&) {});
  // The loop between pages 1 and 2 finds ESC waiting.
  user.KeyAtPump(1, VK_ESCAPE);
  ThreePages view;
  RunFilePrint(view);
  EXPECT_EQ(view.printed, (std::vector<UINT>{1}));
  // There was no file of this name before, so after the cancel the folder must be empty.
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST_F(Printing, ChosenPagesAndACancelledDialog) {
  const std::string pdf = dir.file("two.pdf");
  ScriptedUser user;
  // Two answers for two runs: the first prints pages 2 to 3, the second cancels the print dialog.
  user.PrintToFile(pdf, 2, 3).CancelPrintDialog();
  ThreePages view;
  RunFilePrint(view);
  EXPECT_EQ(view.printed, (std::vector<UINT>{2, 3}));
  EXPECT_NE(PeerOutput("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
  ThreePages again;
  RunFilePrint(again);
  EXPECT_TRUE(again.printed.empty());
  // A cancelled print dialog ends the job before OnBeginPrinting.
  EXPECT_EQ(again.begun, 0);
}

TEST_F(Printing, CopiesThePrinterCannotMakeArePrintedPageByPage) {
  const std::string pdf = dir.file("copies.pdf");
  ScriptedUser user;
  user.PrintToFile(pdf, 1, 2);
  user.OnDialog(AFX_IDD_PRINTDLG, [](CDialog&) {});
  // AppPrinter is shared by the tests, so the count is set back to 1 right after the run, before
  // any check.
  AppPrinter().setCopyCount(2);
  ThreePages view;
  RunFilePrint(view);
  const bool own = AppPrinter().supportsMultipleCopies();
  AppPrinter().setCopyCount(1);
  EXPECT_EQ(view.printed, (std::vector<UINT>{1, 2})) << "each page is drawn once";
  // If the printer cannot make copies, the job writes them itself: 2 pages times 2 copies is 4.
  // Otherwise the file holds the 2 pages once.
  EXPECT_NE(PeerOutput("pdfinfo '" + pdf + "'").find(own ? "Pages:           2" : "Pages:           4"), std::string::npos);
}

TEST_F(Printing, AJobThatCannotStartSaysSo) {
  ScriptedUser user;
  // The folder does not exist, so the output file cannot be created and the job fails at its
  // start.
  user.PrintToFile(dir.file("missing/folder/x.pdf"));
  user.ExpectBox("Failed to start print job.");
  ThreePages view;
  RunFilePrint(view);
  EXPECT_TRUE(view.printed.empty());
}

TEST_F(Printing, PreviewRendersTheSamePages) {
  ScriptedUser user;
  std::vector<QImage> pages;
  // The pages are rendered inside the callback, while the job exists, and the images are kept for
  // the checks after the run.
  user.OnPrintPreview([&](PrintPreviewJob& job) { pages = job.RenderPages(); });
  ThreePages view;
  RunFilePrintPreview(view);
  EXPECT_TRUE(user.printDialogs().empty()) << "a preview asks nothing";
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(view.preview, (std::vector<BOOL>{TRUE, TRUE, TRUE}));
  // The index is one less than the page number, so pages[1] is page 2 with its edge at 200. The
  // match is exact here because no PDF lies in between.
  EXPECT_EQ(FirstDark(pages[1], 350), 200);
  EXPECT_EQ(FirstDark(pages[2], 350), 300);
}

TEST_F(Printing, PageSetupSetsThePrintersOrientationForTheRun) {
  // Saved and restored because the orientation stays in the shared printer for the following
  // tests.
  const QPageLayout::Orientation before = AppPrinter().pageLayout().orientation();
  ScriptedUser user;
  user.OnPageSetup([](QPrinter& p) { p.setPageOrientation(QPageLayout::Landscape); });
  RunFilePrintSetup(nullptr);
  EXPECT_EQ(AppPrinter().pageLayout().orientation(), QPageLayout::Landscape);
  AppPrinter().setPageOrientation(before);
}

// A view whose drawing is printed: OnPrint's default draws with OnDraw, after OnPrepareDC with the
// page's information.
class PrintedView : public CView {
 public:
  // Connects the two print commands to their handlers, so that OnCmdMsg alone can start a job or a
  // preview.
  PrintedView() {
    MapCommand(ID_FILE_PRINT, &PrintedView::OnFilePrint);
    MapCommand(ID_FILE_PRINT_PREVIEW, &PrintedView::OnFilePrintPreview);
  }
  std::vector<std::pair<UINT, BOOL>> prepared;  // page, preview
  int draws = 0;
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    info->SetMaxPage(2);
    return DoPreparePrinting(info);
  }
  void OnPrepareDC(CDC* dc, CPrintInfo* info) override {
    // Drawing on the screen passes no print information, so null has to be let through without a
    // record.
    if (info != nullptr) prepared.emplace_back(info->m_nCurPage, info->m_bPreview);
    CView::OnPrepareDC(dc, info);
  }
  void OnDraw(CDC* dc) override {
    ++draws;
    CBrush black(RGB(0, 0, 0));
    const RECT r{50, 60, 70, 80};
    dc->FillRect(&r, &black);
  }
};

TEST_F(Printing, AViewPrintsAndPreviewsItsDrawingThroughItsCommands) {
  const std::string pdf = dir.file("view.pdf");
  ScriptedUser user;
  user.PrintToFile(pdf);
  user.OnDialog(AFX_IDD_PRINTDLG, [](CDialog&) {});
  std::vector<QImage> pages;
  user.OnPrintPreview([&](PrintPreviewJob& job) { pages = job.RenderPages(); });
  PrintedView view;
  // The command goes straight to the view; no window is created for it.
  ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr, nullptr));
  // Checked before the preview, which draws the same two pages again.
  EXPECT_EQ(view.draws, 2);
  EXPECT_NE(PeerOutput("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
  ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(view.prepared, (std::vector<std::pair<UINT, BOOL>>{{1, FALSE}, {2, FALSE}, {1, TRUE}, {2, TRUE}}));
  ASSERT_EQ(pages.size(), 2u);
  // Row 70 lies inside the rectangle, whose left edge is at 50.
  EXPECT_EQ(FirstDark(pages[0], 70), 50);
}

}  // namespace
