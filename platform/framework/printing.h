// Printing. A job draws each page with our drawing layer into a white picture at 300 dots per
// inch (the printable area; a PDF file's whole page) and gives it to the application's printer as
// one picture. The print, preview and page set-up dialogs go through a service like the file
// dialogs (Qt's dialogs in the program, a script in tests).
//
// A job: the printable object's OnPreparePrinting (usually DoPreparePrinting: the print dialog),
// OnBeginPrinting, then per page m_nCurPage, OnPrepareDC, m_rectDraw and OnPrint, then
// OnEndPrinting. The pages are those chosen within the range as OnBeginPrinting leaves it (a job
// with no page in it makes no file); m_rectDraw is the page's area in the logical units
// OnPrepareDC set up. The "Printing" dialog shows meanwhile; its Cancel (or ESC) stops after the page
// being drawn and leaves no partial file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "platform/framework/core/command_ids.h"
#include "platform/framework/window.h"

class QPrinter;

// The "Printing" dialog (the commands ID_FILE_PRINT_SETUP, ID_FILE_PRINT and
// ID_FILE_PRINT_PREVIEW are in core/command_ids.h).
constexpr UINT AFX_IDD_PRINTDLG = 30722;
constexpr int kPrintingDocNameId = 30723;
constexpr int kPrintingPageId = 30724;

class CPrintInfo {
 public:
  void SetMinPage(UINT page) { minPage_ = page; }
  void SetMaxPage(UINT page) { maxPage_ = page; }
  UINT GetMinPage() const { return minPage_; }
  UINT GetMaxPage() const { return maxPage_; }
  // The pages the user chose (the whole range until then).
  UINT GetFromPage() const { return fromPage_ != 0 ? fromPage_ : minPage_; }
  UINT GetToPage() const { return toPage_ != 0 ? toPage_ : maxPage_; }
  void SetFromToPage(UINT from, UINT to) {
    fromPage_ = from;
    toPage_ = to;
  }

  UINT m_nCurPage = 1;
  RECT m_rectDraw{0, 0, 0, 0};
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  void* m_lpUserData = nullptr;

 private:
  UINT minPage_ = 1;
  UINT maxPage_ = 0xFFFF;
  UINT fromPage_ = 0;
  UINT toPage_ = 0;
};

// What a job prints (views derive from it).
class CPrintable {
 public:
  virtual ~CPrintable() = default;
  // The default shows the print dialog.
  virtual BOOL OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
  virtual void OnBeginPrinting(CDC* /*dc*/, CPrintInfo* /*info*/) {}
  virtual void OnPrepareDC(CDC* /*dc*/, CPrintInfo* /*info*/) {}
  virtual void OnPrint(CDC* dc, CPrintInfo* info) = 0;
  virtual void OnEndPrinting(CDC* /*dc*/, CPrintInfo* /*info*/) {}
  // The title the "Printing" dialog shows, and the window the dialogs belong to.
  virtual std::string GetPrintTitle() const { return std::string(); }
  virtual CWnd* GetPrintOwner() const { return nullptr; }
  // The print dialog over the application's printer: FALSE when it was cancelled.
  BOOL DoPreparePrinting(CPrintInfo* info);
};

// The print job (the print command), the preview and the page set-up.
void RunFilePrint(CPrintable& printable);
void RunFilePrintPreview(CPrintable& printable);
void RunFilePrintSetup(CWnd* owner);

// The application's printer, made at first use: 300 dots per inch; its paper and orientation are
// what the page set-up chose for the run.
QPrinter& AppPrinter();

// A preview: the service shows the pages; RenderPages draws them (m_bPreview set) as the job
// would print them.
class PrintPreviewJob {
 public:
  PrintPreviewJob(CPrintable& printable, CPrintInfo& info) : printable_(printable), info_(info) {}
  std::vector<QImage> RenderPages();
  // Draws the pages into a printer (Qt's preview widget gives its own).
  void PaintTo(QPrinter& printer);
  CWnd* GetOwner() const { return printable_.GetPrintOwner(); }

 private:
  CPrintable& printable_;
  CPrintInfo& info_;
};

class PrintDialogService {
 public:
  virtual ~PrintDialogService() = default;
  // The print dialog: true to print. The printer holds the choice (a printer or a PDF file,
  // copies); the pages chosen go to info (SetFromToPage), within its range.
  virtual bool RunPrintDialog(QPrinter& printer, CPrintInfo& info, CWnd* owner) = 0;
  virtual void RunPrintPreview(PrintPreviewJob& job) = 0;
  // The page set-up dialog: paper and orientation of the printer.
  virtual void RunPageSetup(QPrinter& printer, CWnd* owner) = 0;
};
// Installs a service (nullptr: the default, which cancels and says so on stderr); returns the one
// it replaces.
PrintDialogService* SetPrintDialogService(PrintDialogService* service);
// Installs Qt's print, preview and page set-up dialogs (once).
void InstallQtPrintDialogService();
