/*
 * Runs print jobs, previews and the page set-up for a CPrintable, over one shared printer and a
 * replaceable dialog service. Job and preview both draw through runPages, which redraws one
 * picture for each page and hands it to a callback that sends it to a printer or keeps it. The
 * page choice travels in CPrintInfo: the dialog writes it, OnBeginPrinting may narrow it, and the
 * loop reads it after that. A PDF job swaps the printer's file name while it runs and then puts it
 * back.
 */
#include "platform/framework/printing.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "platform/framework/cursors.h"
#include "platform/framework/dialog.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/dc.h"
#include "platform/win/message_box.h"

namespace {

constexpr int kPrintDpi = 300;

// Returns the slot by reference so that the installers can assign to it; null means the fallback
// in service().
PrintDialogService*& current() {
  static PrintDialogService* s = nullptr;
  return s;
}

// The false result makes DoPreparePrinting return FALSE, so a job ends before it touches the
// printer or a file.
class DefaultPrintDialogs : public PrintDialogService {
 public:
  bool RunPrintDialog(QPrinter&, CPrintInfo&, CWnd*) override {
    std::fprintf(stderr, "[print dialog] cancelled (no print dialog service)\n");
    return false;
  }
  void RunPrintPreview(PrintPreviewJob&) override {
    std::fprintf(stderr, "[print preview] closed (no print dialog service)\n");
  }
  void RunPageSetup(QPrinter&, CWnd*) override {
    std::fprintf(stderr, "[page set-up] cancelled (no print dialog service)\n");
  }
};

PrintDialogService& service() {
  static DefaultPrintDialogs fallback;
  return current() != nullptr ? *current() : fallback;
}

QWidget* ownerWidget(CWnd* owner) {
  return owner != nullptr && owner->IsCreated() ? owner->GetWidget()->window() : nullptr;
}

bool isPdf(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

// The page picture's size: a PDF file's whole page, a printer's printable area.
QSize pagePixels(QPrinter& printer) {
  // The full-page flag is set before the layout is read, because in full-page mode Qt's paint
  // rectangle covers the margins too. A Letter PDF page, 8.5 by 11 inches, gives 2550 x 3300
  // pixels.
  printer.setFullPage(isPdf(printer));
  const QPageLayout layout = printer.pageLayout();
  const QRect r = isPdf(printer) ? layout.fullRectPixels(kPrintDpi) : layout.paintRectPixels(kPrintDpi);
  return r.size();
}

// The page loop: `starting` hears of each page before it is drawn; then the page is drawn into a
// white picture and handed to `page`, which returns false to stop after it. OnBeginPrinting and
// OnEndPrinting run around it.
void runPages(CPrintable& printable, CPrintInfo& info, QSize size, const std::function<bool(const QImage&)>& page,
              const std::function<void(UINT)>& starting = nullptr) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::white);
  CDC dc(&picture, DeviceKind::Printer);
  dc.SetPrinterResolution(kPrintDpi, kPrintDpi);
  printable.OnBeginPrinting(&dc, &info);
  // OnBeginPrinting may set the page range only now (a document that counts its pages for the
  // printer's page size): the pages chosen are kept within it, and an empty range prints nothing.
  const UINT from = std::max(info.GetFromPage(), info.GetMinPage());
  // With pages 2 to 9 chosen and a maximum of 5 set in OnBeginPrinting, pages 2 to 5 are printed.
  const UINT to = std::min(info.GetToPage(), info.GetMaxPage());
  const int clean = dc.SaveDC();
  // A printable that can't tell its length clears m_bContinuePrinting to end the job; cleared in
  // OnPrint, it still lets the current page go out.
  for (UINT n = from; n <= to && info.m_bContinuePrinting; ++n) {
    info.m_nCurPage = n;
    // Each page starts from the drawing state OnBeginPrinting left, so mappings don't add up.
    // Restoring level 1 also pops it, and the SaveDC after it pushes level 1 again, which keeps
    // `clean` valid for the next page.
    dc.RestoreDC(clean);
    dc.SaveDC();
    printable.OnPrepareDC(&dc, &info);
    if (!info.m_bContinuePrinting) break;
    if (starting) starting(n);
    picture.fill(Qt::white);
    SetRect(&info.m_rectDraw, 0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    // The page's area in the logical units OnPrepareDC set up.
    dc.DPtoLP(&info.m_rectDraw);
    printable.OnPrint(&dc, &info);
    if (!page(picture)) break;
    if (n == 0xFFFF) break;
  }
  // Reached on every way out of the loop, also for an empty range, so it can release what
  // OnBeginPrinting made.
  printable.OnEndPrinting(&dc, &info);
}

// The "Printing" dialog: Cancel (and ESC) ask the job to stop.
class PrintingDialog : public CDialog {
 public:
  explicit PrintingDialog(CWnd* owner) : CDialog(AFX_IDD_PRINTDLG, owner) {}
  bool cancelled = false;

 protected:
  // Only sets the flag and leaves the window up; RunFilePrint reads the flag between pages and
  // destroys the window itself.
  void OnCancel() override { cancelled = true; }
};

void registerPrintingDialog() {
  if (FindDialogTemplate(AFX_IDD_PRINTDLG) != nullptr) return;
  DialogTemplate t;
  t.id = AFX_IDD_PRINTDLG;
  t.caption = "Printing";
  t.x = 40;
  t.y = 40;
  t.cx = 140;
  t.cy = 64;
  t.hasSystemMenu = false;
  t.controls = {{kPrintingDocNameId, ControlKind::CenteredText, "", 4, 6, 132, 8, kControlNoPrefix},
                {kPrintingPageId, ControlKind::CenteredText, "", 4, 20, 132, 8, 0},
                {IDCANCEL, ControlKind::DefPushButton, "Cancel", 45, 40, 50, 14, 0}};
  RegisterDialogTemplate(t);
}

// A file beside the target that becomes it only when the job is complete.
std::string partialFileFor(const std::string& target) {
  // The same directory keeps the later rename within one file system, and the process id keeps two
  // programs apart: /tmp/out.pdf in process 42 gives /tmp/.out.pdf.42.part.
  const QFileInfo info(QString::fromStdString(target));
  return (info.absolutePath() + "/." + info.fileName() + "." + QString::number(::getpid()) + ".part").toStdString();
}

class QtPrintDialogs : public PrintDialogService {
 public:
  bool RunPrintDialog(QPrinter& printer, CPrintInfo& info, CWnd* owner) override {
    QPrintDialog dialog(&printer, ownerWidget(owner));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(static_cast<int>(info.GetMinPage()), static_cast<int>(info.GetMaxPage()));
    ArrowOverWait arrow;
    int result = 0;
    {
      const DispatchDuringQtModal dispatch;
      result = dialog.exec();
    }
    if (result != QDialog::Accepted) return false;
    // Qt reports page 0 when no range was set, which counts as the whole range here.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
      info.SetFromToPage(static_cast<UINT>(printer.fromPage()), static_cast<UINT>(printer.toPage()));
    } else {
      // This fixes the range known now as the choice: a lower maximum set later cuts it, but a
      // higher one adds no pages.
      info.SetFromToPage(info.GetMinPage(), info.GetMaxPage());
    }
    return true;
  }

  void RunPrintPreview(PrintPreviewJob& job) override {
    QPrintPreviewDialog dialog(&AppPrinter(), ownerWidget(job.GetOwner()));
    // Qt may ask for the pages again while the dialog is open, so PaintTo must be repeatable. The
    // captured job outlives the modal loop.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&job](QPrinter* p) { job.PaintTo(*p); });
    ArrowOverWait arrow;
    const DispatchDuringQtModal dispatch;
    dialog.exec();
  }

  void RunPageSetup(QPrinter& printer, CWnd* owner) override {
    QPageSetupDialog dialog(&printer, ownerWidget(owner));
    ArrowOverWait arrow;
    const DispatchDuringQtModal dispatch;
    dialog.exec();
  }
};

}  // namespace

QPrinter& AppPrinter() {
  // Never deleted, so no printer destructor runs at static destruction, when the application
  // object may be gone.
  static QPrinter* printer = [] {
    auto* p = new QPrinter(QPrinter::HighResolution);
    p->setResolution(kPrintDpi);
    return p;
  }();
  return *printer;
}

BOOL CPrintable::DoPreparePrinting(CPrintInfo* info) {
  if (info == nullptr) return FALSE;
  // A preview prints on the application's printer as it is.
  if (info->m_bPreview) return TRUE;
  return service().RunPrintDialog(AppPrinter(), *info, GetPrintOwner()) ? TRUE : FALSE;
}

void RunFilePrint(CPrintable& printable) {
  registerPrintingDialog();
  CPrintInfo info;
  if (!printable.OnPreparePrinting(&info)) return;
  if (info.GetFromPage() > info.GetToPage()) return;
  QPrinter& printer = AppPrinter();
  const bool pdf = isPdf(printer);
  // The target must be read before the printer gets the partial name; it's needed again to restore
  // the name and to rename the file.
  const std::string target = printer.outputFileName().toStdString();
  const std::string partial = pdf ? partialFileFor(target) : std::string();
  if (pdf) printer.setOutputFileName(QString::fromStdString(partial));
  const QSize size = pagePixels(printer);
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (pdf) printer.setOutputFileName(QString::fromStdString(target));
    AfxMessageBox("Failed to start print job.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  PrintingDialog progress(printable.GetPrintOwner());
  progress.Create();
  progress.SetDlgItemText(kPrintingDocNameId, printable.GetPrintTitle());
  bool first = true;
  bool cancelled = false;
  // Copies the printer cannot make itself are printed here, each page as often as asked.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  runPages(printable, info, size, [&](const QImage& page) {
    for (int copy = 0; copy < copies; ++copy) {
      // A new page comes before each picture but the first, so no blank sheet trails. Three pages
      // in two copies make six pictures in the order 1 1 2 2 3 3, with five page breaks.
      if (!first) printer.newPage();
      first = false;
      painter.drawImage(QRect(QPoint(0, 0), page.size()), page);
    }
    // The user's Cancel (or ESC) is heard between pages.
    if (PumpUntilEscape() || progress.cancelled) cancelled = true;
    // The pump goes first in the test above because it dispatches the click that sets
    // progress.cancelled.
    return !cancelled;
  }, [&](UINT n) {
    char text[32];
    std::snprintf(text, sizeof text, "Page %u", n);
    progress.SetDlgItemText(kPrintingPageId, text);
  });
  // A job without a page gives no file and sends nothing to the printer.
  if (first) cancelled = true;
  // Only a real printer's job is aborted; a cancelled PDF is ended normally and its partial file
  // removed below.
  if (cancelled && !pdf) printer.abort();
  // Ending the painter finishes the PDF, so it has to come before the rename.
  painter.end();
  progress.DestroyWindow();
  if (pdf) {
    printer.setOutputFileName(QString::fromStdString(target));
    if (cancelled) {
      QFile::remove(QString::fromStdString(partial));
    } else {
      // QFile::rename doesn't overwrite, so an existing target has to go first.
      QFile::remove(QString::fromStdString(target));
      if (!QFile::rename(QString::fromStdString(partial), QString::fromStdString(target))) {
        QFile::remove(QString::fromStdString(partial));
        AfxMessageBox("Failed to start print job.", MB_OK | MB_ICONEXCLAMATION);
      }
    }
  }
}

std::vector<QImage> PrintPreviewJob::RenderPages() {
  std::vector<QImage> pages;
  // Each run works on its own copy: otherwise a cleared m_bContinuePrinting would leave the next
  // run without pages.
  CPrintInfo info = info_;
  info.m_bPreview = TRUE;
  runPages(printable_, info, pagePixels(AppPrinter()), [&](const QImage& page) {
    // The picture is reused for the next page, so its pixels are copied.
    pages.push_back(page.copy());
    return true;
  });
  return pages;
}

void PrintPreviewJob::PaintTo(QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return;
  CPrintInfo info = info_;
  info.m_bPreview = TRUE;
  const QRect target = printer.pageLayout().paintRectPixels(printer.resolution());
  bool first = true;
  runPages(printable_, info, pagePixels(AppPrinter()), [&](const QImage& page) {
    if (!first) printer.newPage();
    first = false;
    // Scales the page, laid out for the application's printer, to the given printer's printable
    // area.
    painter.drawImage(QRect(QPoint(0, 0), target.size()), page);
    return true;
  });
}

void RunFilePrintPreview(CPrintable& printable) {
  CPrintInfo info;
  // Set before OnPreparePrinting so that DoPreparePrinting skips the print dialog.
  info.m_bPreview = TRUE;
  if (!printable.OnPreparePrinting(&info)) return;
  // The job refers to the local info and the printable, so a service must not keep it after
  // RunPrintPreview returns.
  PrintPreviewJob job(printable, info);
  service().RunPrintPreview(job);
}

void RunFilePrintSetup(CWnd* owner) { service().RunPageSetup(AppPrinter(), owner); }

// The service isn't owned: the caller keeps it alive while it is installed, and can put the
// returned one back.
PrintDialogService* SetPrintDialogService(PrintDialogService* s) {
  PrintDialogService* previous = current();
  current() = s;
  return previous;
}

void InstallQtPrintDialogService() {
  // Repeated calls install the same object, in place of whatever service was set before.
  static QtPrintDialogs s;
  current() = &s;
}
