// The gallery view's part of printing and print preview: the page grid and page count, the page
// origin, the header and the cells.
#include "gallery/gallery_print.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gallery/gallery_file.h"
#include "gallery/gallery_view.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "platform/framework/printing.h"
#include "platform/gdi/frame_3d.h"
#include "platform/win/clocks.h"
#include "platform/win/global_memory.h"
#include "platform/win/string_table.h"

namespace {

constexpr UINT kPageString = 61266;
constexpr UINT kDateString = 61267;
constexpr int kPrintFontHeight = 56;
// The longer side of a thumbnail is scaled to this, which leaves 25 units free at both ends in the
// 400-unit cell.
constexpr int kThumbnailBox = 350;
constexpr int kDescriptionChars = 80;

// One cell at (x, y): the grey square, its frame, the thumbnail, the texts. False when the
// gallery file could not be read (the page ends there).
bool DrawPrintedCell(CDC* dc, CFile* file, GalleryEntry* clip, int x, int y) {
  std::string name;
  GetEntryFileName(clip, &name);
  std::string description = TextBlockString(clip->description);
  if (description.size() > kDescriptionChars) description.resize(kDescriptionChars);
  const std::string time = PrintedTimeText(clip);

  CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
  CGdiObject* oldBrush = dc->SelectStockObject(LTGRAY_BRUSH);
  dc->Rectangle(x, y, x + kPrintCell, y + kPrintCell);
  dc->SelectObject(oldBrush);
  dc->SelectStockObject(BLACK_PEN);
  Draw3DFrame(dc, RECT{x, y, x + kPrintCell - 4, y + kPrintCell - 4}, 0);

  const int tw = clip->thumbnailWidth, th = clip->thumbnailHeight;
  // A clip without a thumbnail still gets its texts and counts as drawn; only a thumbnail that
  // cannot be read or locked returns false.
  if (tw > 0 && th > 0 && clip->thumbnailSize != 0) {
    HGLOBAL block = 0;
    const BITMAPINFOHEADER* header = nullptr;
    // The read fills block, so it has to come before the lock; a block that was read but could not
    // be locked is freed below.
    if (file == nullptr || ReadGalleryThumbnail(file, clip, &block) == 0 ||
        (header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block))) == nullptr) {
      if (block != 0) GlobalFree(block);
      dc->SelectObject(oldPen);
      return false;
    }
    // The larger ratio rules, so the picture keeps its proportions and fits the box: 700 x 350
    // gives f = 2 and is drawn 350 x 175 at x + 25, y + 112. Smaller pictures are enlarged the
    // same way.
    const float f = std::max(static_cast<float>(tw) / kThumbnailBox, static_cast<float>(th) / kThumbnailBox);
    const int dw = static_cast<int>(static_cast<float>(tw) / f);
    const int dh = static_cast<int>(static_cast<float>(th) / f);
    const int left = x + (kPrintCell - dw) / 2, top = y + (kPrintCell - dh) / 2;
    // The pixels are taken from right behind the biSize bytes of the header, so the bitmap must
    // have no colour table between them.
    dc->StretchDIBits(left, top, dw, dh, 0, 0, tw, th, reinterpret_cast<const BYTE*>(header) + header->biSize,
                      reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    Draw3DFrame(dc, RECT{left, top, left + dw - 4, top + dh - 4}, 1);
    GlobalUnlock(block);
    GlobalFree(block);
  }

  // The pen is a local object, so the old one has to be selected again before the function returns
  // and destroys it.
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  dc->SelectObject(static_cast<CGdiObject*>(&black));
  const UINT oldAlign = dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
  dc->TextOut(x + kPrintCell / 2, y + 468, name);
  for (const int ruled : {470, 530, 590, 650}) {
    dc->MoveTo(x, y + ruled);
    dc->LineTo(x + kPrintCell, y + ruled);
  }
  dc->TextOut(x + kPrintCell / 2, y - 2, time);
  if (!description.empty()) {
    // One line per ruled band; what falls below the last band is clipped away.
    const RECT clipRect{x, y + kPrintCell, x + kPrintCell, y + 650};
    // Lines end at 528, 588 and 648, 2 units above their rules; a fourth would end at 708 and, 56
    // units high, start below the clip rectangle.
    int lineBottom = y + 528;
    for (const std::string& line : NoteLines(dc, description, kPrintCell)) {
      dc->ExtTextOut(x + kPrintCell / 2, lineBottom, ETO_CLIPPED, &clipRect, line);
      lineBottom += 60;
    }
  }
  dc->SetTextAlign(oldAlign);
  dc->SelectObject(oldPen);
  return true;
}

}  // namespace

// A column counts together with the gap to its right: a width of 2400 gives 2240 / 560 = 4, while
// 2399 gives 3 although the fourth cell would end at 2240.
int PrintColumnsPerPage(int pageWidth) { return std::max(1, (pageWidth - kPrintLeft) / kPrintColumnPitch); }

int PrintRowsPerPage(int pageHeight) { return std::max(1, (pageHeight - kPrintTop) / kPrintRowPitch); }

int PrintPageCount(int clipCount, int columns, int rows) {
  const int perPage = columns * rows;
  if (clipCount <= 0 || perPage <= 0) return 0;
  // A partly filled last page counts as a page: 33 clips at 16 a page make 2 + 1 = 3.
  return clipCount / perPage + (clipCount % perPage != 0 ? 1 : 0);
}

std::string PrintedTimeText(const GalleryEntry* clip) {
  const TimeCode& t = clip->firstTime;
  if (t.hours < 0 || t.minutes < 0 || t.seconds < 0 || t.frames < 0) return std::string();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", t.hours, t.minutes, t.seconds, t.frames);
  return text;
}

// Walks the chain from the first clip on every call and draws the cells that fall into drawRect,
// so the rectangle picks the page. It relies on the page fields set in OnBeginPrinting.
void DrawPrintedGalleryPage(CGalleryView* view, const RECT& drawRect, CDC* dc) {
  dc->SetMapMode(MM_ANISOTROPIC);
  const int docHeight = static_cast<int>(std::max<LONG>(1, view->documentHeight));
  // Equal window and viewport extents keep one logical unit to one device unit; the lower bound of
  // 1 avoids a zero extent when there are no pages.
  dc->SetWindowExt(std::max<int>(1, view->pageWidth), docHeight);
  dc->SetViewportExt(std::max<int>(1, view->pageWidth), docHeight);
  LOGFONT lf{};
  lf.lfHeight = kPrintFontHeight;
  std::strncpy(lf.lfFaceName, "Arial", sizeof(lf.lfFaceName) - 1);
  CFont font;
  font.CreateFontIndirect(&lf);
  CGdiObject* oldFont = dc->SelectObject(static_cast<CGdiObject*>(&font));
  dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
  dc->SetBkMode(TRANSPARENT);
  GalleryEntry* gallery = view->GalleryNode();
  CTestDoc* doc = view->GetGalleryDocument();
  if (gallery != nullptr) {
    const int columns = std::max<int>(1, view->pageColumns), rows = std::max<int>(1, view->pageRows);
    const int count = view->clipCount;
    CFile* file = doc != nullptr ? doc->galleryFile : nullptr;
    GalleryEntry* clip = NextEntry(gallery);
    bool readable = true;
    // The upper bound takes in a partly filled last row; with 8 clips in 4 columns it also allows
    // a row 2, which the count test ends at once.
    for (int r = 0; r <= count / columns && clip != nullptr && readable; ++r) {
      for (int c = 0; c < columns && clip != nullptr; ++c) {
        if (columns * r + c >= count) break;
        const int x = kPrintColumnPitch * c + kPrintLeft;
        // The pages lie below each other in one tall document: with 4 rows and a page height of
        // 3300, r = 5 is the second row of page 2, at 3300 + 720 + 260 = 4280.
        const int y = (r / rows) * view->pageHeight + kPrintRowPitch * (r % rows) + kPrintTop;
        if (y > drawRect.top && y < drawRect.bottom && !DrawPrintedCell(dc, file, clip, x, y)) {
          readable = false;
          break;
        }
        clip = NextEntry(clip);
      }
    }
  }
  // The local font must leave the DC before it is destroyed.
  dc->SelectObject(oldFont);
}

void CGalleryView::MapPrintCommands() {
  MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
  MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

BOOL CGalleryView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

void CGalleryView::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
  printCellWidth = printCellHeight = kPrintCell;
  printHGap = 160;
  printVGap = 320;
  pageWidth = static_cast<std::int16_t>(dc->GetDeviceCaps(HORZRES));
  pageHeight = static_cast<std::int16_t>(dc->GetDeviceCaps(VERTRES));
  pageColumns = static_cast<std::int16_t>(PrintColumnsPerPage(pageWidth));
  pageRows = static_cast<std::int16_t>(PrintRowsPerPage(pageHeight));
  const int pages = GalleryNode() != nullptr ? PrintPageCount(clipCount, pageColumns, pageRows) : 0;
  info->SetMinPage(1);
  info->SetMaxPage(static_cast<UINT>(pages));
  documentWidth = pageWidth;
  documentHeight = static_cast<LONG>(pageHeight) * pages;
}

void CGalleryView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  CScrollView::OnPrepareDC(dc, info);
  // Without print info the origin set by CScrollView stays.
  if (dc == nullptr || info == nullptr) return;
  currentPage = static_cast<std::int16_t>(info->m_nCurPage);
  // Shifts the current page's part of the tall document to the top of the paper: page 3 at a
  // height of 3300 gets the origin -6600.
  dc->SetViewportOrg(0, (1 - static_cast<int>(info->m_nCurPage)) * pageHeight);
}

void CGalleryView::OnPrint(CDC* dc, CPrintInfo* info) {
  const int page = static_cast<int>(info->m_nCurPage);
  const int y0 = (page - 1) * pageHeight;
  const LocalDateTime now = GetLocalDateTime();
  dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
  dc->SetBkMode(TRANSPARENT);
  char text[128];
  std::snprintf(text, sizeof text, "- %s %d - ", LoadStringText(kPageString).c_str(), page);
  dc->TextOut(2200, y0 + 60, text);
  dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  std::snprintf(text, sizeof text, "%s %d/%d/%d, %d:%d", LoadStringText(kDateString).c_str(), now.month, now.day,
                now.year, now.hour, now.minute);
  dc->TextOut(20, y0 + 60, text);
  dc->MoveTo(20, y0 + 80);
  dc->LineTo(pageWidth - 20, y0 + 80);
  DrawPrintedGalleryPage(this, info->m_rectDraw, dc);
}

void CGalleryView::OnEndPrinting(CDC* /*dc*/, CPrintInfo* /*info*/) {}
