// Painting of the gallery window's cells: thumbnails by kind with their dots, the name, note and
// detail texts of each mode, and the selection marks.
#include <algorithm>
#include <cstring>

#include "gallery/clip_description.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_view.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "platform/gdi/frame_3d.h"
#include "platform/win/global_memory.h"

namespace {

constexpr COLORREF kVideoDot = RGB(255, 0, 0);
constexpr COLORREF kSequenceDot = RGB(255, 255, 0);
constexpr COLORREF kWaveDot = RGB(0, 255, 0);
constexpr COLORREF kImageDot = RGB(0, 0, 255);

// PaintCell builds one Cell on the stack for each cell it paints with a picture and passes it by
// const reference to the thumbnail helpers. The pointers are borrowed, so no helper frees them,
// and a zero dw or dh means the entry has no thumbnail size to draw.
struct Cell {
  CDC* dc;
  int x, y, w, h;  // origin and picture area size
  int dw, dh;      // drawn thumbnail size
  HDRAWDIB drawDib;
  const GalleryEntry* clip;
  // May be null; DrawSlotPicture then returns 0 and PaintCell falls back to DrawMissingThumbnail.
  CFile* file;
};

// Runs after the picture and its frames so that the dots stay on top. It relies on the null pen
// selected by PaintCell, which leaves the circles without an outline.
void DrawKindDots(const Cell& c, COLORREF colour) {
  CBrush dot(colour);
  CGdiObject* old = c.dc->SelectObject(static_cast<CGdiObject*>(&dot));
  c.dc->Ellipse(c.x + 2, c.y + 2, c.x + 7, c.y + 7);
  if (c.clip->notAccessible != 0) {
    CBrush black(RGB(0, 0, 0));
    c.dc->SelectObject(static_cast<CGdiObject*>(&black));
    c.dc->Ellipse(c.x + c.w - 7, c.y + 2, c.x + c.w - 2, c.y + 7);
  }
  c.dc->SelectObject(old);
}

// The sunken frame around the drawn picture.
void DrawPictureFrames(const Cell& c) {
  // Halving the sum and the difference keeps the frame exactly dw wide even when the margins are
  // unequal: with w 100 and dw 81 it runs from offset 9 to offset 90.
  const int left = c.x + (c.w - c.dw) / 2, top = c.y + (c.h - c.dh) / 2;
  Draw3DFrame(c.dc, RECT{left, top, c.x + (c.w + c.dw) / 2, c.y + (c.h + c.dh) / 2}, 1);
}

// The top left corner comes from dw and dh, not from width and height, so a caller asking for a
// larger picture extends it to the right and downwards only. The height is passed as an absolute
// value because a top-down DIB has a negative biHeight.
void DrawDibAt(const Cell& c, const BITMAPINFOHEADER* header, const void* bits, int width, int height) {
  const int left = c.x + (c.w - c.dw) / 2, top = c.y + (c.h - c.dh) / 2;
  DrawDibBegin(c.drawDib, c.dc, width, height, header, header->biWidth, std::abs(header->biHeight), DDF_HALFTONE);
  // A source size of -1 by -1 takes the whole picture, and DDF_SAME_DRAW reuses the parameters of
  // the DrawDibBegin call just before.
  DrawDibDraw(c.drawDib, c.dc, left, top, width, height, header, bits, 0, 0, -1, -1, DDF_SAME_DRAW);
  DrawDibEnd(c.drawDib);
}

// A picture from image slot 1; extra is 1 for stills and moving clips (one pixel more each way).
int DrawSlotPicture(const Cell& c, int extra, COLORREF dotColour) {
  // Each exit with 0 comes before anything is drawn, so the caller can paint the missing-thumbnail
  // cell from scratch. An entry without a size costs no file read.
  if (c.dw == 0 || c.dh == 0) return 0;
  HGLOBAL block = 0;
  // On success the block belongs to this function, which has to free it on both paths below.
  if (c.file == nullptr || ReadGalleryThumbnail(c.file, c.clip, &block) == 0) return 0;
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
  if (header == nullptr) {
    GlobalFree(block);
    return 0;
  }
  Draw3DFrame(c.dc, RECT{c.x, c.y, c.x + c.w - 1, c.y + c.h - 1}, 0);
  // The pixels are taken to start right behind the 40-byte header, so the block must hold no
  // colour table. With dw 80 and extra 1 the picture is 81 wide from the same left edge.
  DrawDibAt(c, header, reinterpret_cast<const BYTE*>(header) + 40, c.dw + extra, c.dh + extra);
  GlobalUnlock(block);
  GlobalFree(block);
  DrawPictureFrames(c);
  DrawKindDots(c, dotColour);
  return 1;
}

// Only the path through DrawSlotPicture can return 0. The placeholder path returns 1 even when no
// bitmap could be loaded, which leaves an empty framed cell instead of the missing-thumbnail
// picture.
int DrawVideoThumbnail(const Cell& c) {
  const bool sequence = IsImageSequenceMediaType(c.clip->mediaType);
  const COLORREF dot = sequence ? kSequenceDot : kVideoDot;
  const AppState& app = App();
  if (app.pictureIconMarker == 1) return DrawSlotPicture(c, 1, dot);
  Draw3DFrame(c.dc, RECT{c.x, c.y, c.x + c.w - 1, c.y + c.h - 1}, 0);
  // The same index picks from placeholderDibs and from kBitmaps, so both must keep one order:
  // media type 101 gives slot 0 and resource 303, a sequence gives slot 2 and resource 306.
  const int slot = sequence ? 2 : (c.clip->mediaType == 101 ? 0 : 1);
  const int left = c.x + (c.w - c.dw) / 2, top = c.y + (c.h - c.dh) / 2;
  // All three are required, not just the one in use, so the cells never mix placeholder DIBs with
  // resource bitmaps in one state of the array.
  if (app.placeholderDibs[0] != nullptr && app.placeholderDibs[1] != nullptr && app.placeholderDibs[2] != nullptr) {
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(app.placeholderDibs[slot]);
    DrawDibAt(c, header, app.placeholderDibs[slot] + 40, c.dw, c.dh);
  } else {
    static constexpr UINT kBitmaps[3] = {303, 304, 306};
    CBitmap bitmap;
    if (bitmap.LoadBitmap(kBitmaps[slot])) {
      CDC memory;
      memory.CreateCompatibleDC(c.dc);
      CGdiObject* old = memory.SelectObject(static_cast<CGdiObject*>(&bitmap));
      const SIZE size = bitmap.GetSize();
      c.dc->StretchBlt(left, top, c.dw, c.dh, &memory, 0, 0, size.cx, size.cy, SRCCOPY);
      // The bitmap leaves the memory DC before both are destroyed, since GDI does not delete a
      // bitmap that is still selected.
      memory.SelectObject(old);
    }
  }
  DrawPictureFrames(c);
  DrawKindDots(c, dot);
  return 1;
}

// Uses a fixed margin of 10 instead of dw and dh, because those may be zero here. No kind dot is
// drawn.
void DrawMissingThumbnail(const Cell& c) {
  Draw3DFrame(c.dc, RECT{c.x, c.y, c.x + c.w - 1, c.y + c.h - 1}, 0);
  CBitmap bitmap;
  if (bitmap.LoadBitmap(103)) {
    CDC memory;
    memory.CreateCompatibleDC(c.dc);
    CGdiObject* old = memory.SelectObject(static_cast<CGdiObject*>(&bitmap));
    const SIZE size = bitmap.GetSize();
    c.dc->StretchBlt(c.x + 10, c.y + 10, c.w - 20, c.h - 20, &memory, 0, 0, size.cx, size.cy, SRCCOPY);
    memory.SelectObject(old);
  }
  Draw3DFrame(c.dc, RECT{c.x + 10, c.y + 10, c.x + c.w - 10, c.y + c.h - 10}, 1);
}

// A light-grey area without outline under a raised frame one pixel inside its right and bottom.
void FillTextArea(CDC* dc, const RECT& r) {
  // Fills with the brush and null pen selected by PaintCell. With a null pen GDI leaves out the
  // last column and row, which is why the frame below is pulled in by one.
  dc->Rectangle(&r);
  Draw3DFrame(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, 0);
}

}  // namespace

// Selects its own brush, pen and alignment and restores all three, so PaintCell can call it
// without preparing the DC.
void DrawDetailRow(CDC* dc, int x, int y, const std::string& name, const ClipDescriptionTexts& t) {
  const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  CGdiObject* oldBrush = dc->SelectStockObject(LTGRAY_BRUSH);
  CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
  const RECT row{x, y, x + kGalleryDetailRowWidth, y + kGalleryDetailRowHeight};
  dc->Rectangle(&row);
  Draw3DFrame(dc, row, 0);
  // With TA_BOTTOM the y coordinate is the lower edge of the text, so every column hangs on the
  // bottom of the row.
  const int base = row.bottom;
  dc->TextOut(x + 10, base, name);
  dc->TextOut(x + 100, base, t.size);
  dc->TextOut(x + 200, base, t.date);
  dc->TextOut(x + 270, base, t.typeName);
  dc->TextOut(x + 360, base, t.firstLine);
  dc->TextOut(x + 580, base, t.path);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
  dc->SetTextAlign(oldAlign);
}

// Lays the texts out on a grid measured in average character widths and line heights, so the block
// follows the selected font. tm must therefore describe the font that is selected in dc.
void DrawDetailBlock(CDC* dc, const RECT& area, const TEXTMETRIC& tm, const std::string& name,
                     const ClipDescriptionTexts& t) {
  const int a = tm.tmAveCharWidth;
  const int l = tm.tmHeight + tm.tmExternalLeading;
  const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
  const RECT clip{area.left, area.top, area.right - a, area.bottom};
  const int width = area.right - area.left;
  const int left = area.left;
  // A column is dropped when the area is not wider than its start plus one character. With an
  // average width of 7, column 3 starts at 385 and appears only when the area is wider than 392;
  // column 0 has no such limit.
  auto put = [&](int column, int line, const std::string& text) {
    static constexpr int kColumn[4] = {1, 20, 40, 55};
    static constexpr int kNeeds[4] = {0, 21, 41, 56};
    if (column > 0 && width <= kNeeds[column] * a) return;
    if (text.empty()) return;
    dc->ExtTextOut(left + kColumn[column] * a, area.top + line * l, ETO_CLIPPED, &clip, text);
  };
  put(0, 0, name);
  put(1, 0, t.size);
  put(2, 0, t.date);
  put(3, 0, t.path);
  // Column 1 stays empty on this line, so a long title has room up to the sound length in column
  // 2.
  put(0, 1, t.title);
  put(2, 1, t.soundLength);
  put(0, 2, t.firstLabel);
  put(1, 2, t.firstLine);
  put(0, 3, t.secondLabel);
  put(1, 3, t.secondLine);
  put(0, 4, t.description);
  dc->SetTextAlign(oldAlign);
}

// Sets the alignment back to the fixed value chosen in OnDraw instead of a saved one. PaintCell
// draws the name after the note and depends on that bottom alignment.
void DrawNoteText(CDC* dc, const RECT& strip, const TEXTMETRIC& tm, const std::string& text) {
  if (text.empty()) return;
  dc->SetTextAlign(TA_CENTER | TA_TOP);
  const int cx = (strip.left + strip.right) / 2;
  int y = strip.top;
  for (const std::string& line : NoteLines(dc, text, strip.right - strip.left)) {
    dc->ExtTextOut(cx, y, ETO_CLIPPED, &strip, line);
    y += tm.tmHeight;
  }
  dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
}

// Fits the thumbnail into the cell less 10 each way, keeping its proportions; w and h must be
// above 10. A 200 by 100 thumbnail in a 110 by 110 cell gives f = 2 and 100 by 50; a 50 by 25 one
// gives f = 0.5 and is enlarged to the same size.
void DrawnThumbnailSize(int tw, int th, int w, int h, int* dw, int* dh) {
  *dw = *dh = 0;
  if (tw == 0 || th == 0) return;
  const float f = std::max(static_cast<float>(tw) / static_cast<float>(w - 10), static_cast<float>(th) / static_cast<float>(h - 10));
  *dw = static_cast<int>(static_cast<float>(tw) / f);
  *dh = static_cast<int>(static_cast<float>(th) / f);
}

std::vector<std::string> NoteLines(CDC* dc, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  // The test includes the end position so that a trailing space yields one last empty word. After
  // the final word, at is size + 1 and the loop ends; empty text gives no lines.
  while (at <= text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    const std::string candidate = line.empty() ? word : line + " " + word;
    // A word wider than the strip gets a line of its own, because an empty line accepts any word.
    // It is not split.
    if (!line.empty() && dc->GetTextExtent(candidate).cx > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Painting also updates the entry: notAccessible is refreshed here, used at once by DrawKindDots
// and read later by the mouse handlers and PlayClip.
void CGalleryView::PaintCell(CDC* dc, GalleryEntry* clip, int index, HDRAWDIB drawDib, const TEXTMETRIC& tm,
                             int clientWidth) {
  ClipDescriptionTexts texts;
  std::string path;
  GetEntryPath(clip, &path);
  clip->notAccessible = RefreshNotAccessible(clip, path);
  BuildClipDescription(clip, &texts);
  std::string name;
  GetEntryFileName(clip, &name);
  const CPoint o = CellOrigin(index);
  const int x = o.x, y = o.y;
  if (displayMode == kGalleryDetailText) {
    DrawDetailRow(dc, x, y, name, texts);
  } else {
    CGdiObject* oldBrush = dc->SelectStockObject(LTGRAY_BRUSH);
    CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
    // The initialisers follow the member order of Cell. The two zeros are dw and dh, which the
    // next call fills in.
    Cell c{dc, x, y, cellWidth, cellHeight, 0, 0, drawDib, clip, GetGalleryDocument()->galleryFile};
    DrawnThumbnailSize(clip->thumbnailWidth, clip->thumbnailHeight, cellWidth, cellHeight, &c.dw, &c.dh);
    int painted = 0;
    if (IsVideoMediaType(clip->mediaType) || IsImageSequenceMediaType(clip->mediaType)) {
      painted = DrawVideoThumbnail(c);
    } else if (IsWaveMediaType(clip->mediaType)) {
      painted = DrawSlotPicture(c, 0, kWaveDot);
    } else {
      painted = DrawSlotPicture(c, 1, kImageDot);
    }
    if (painted == 0) DrawMissingThumbnail(c);
    RECT textArea = MarkArea(index, clientWidth);
    if (textArea.right > textArea.left && textArea.bottom > textArea.top) FillTextArea(dc, textArea);
    if (displayMode == kGalleryThumbnailAndNote) {
      const RECT note{x, y + cellHeight + strip1, x + cellWidth, y + cellHeight + strip1 + strip2};
      dc->Rectangle(&note);
      Draw3DFrame(dc, note, 0);
      DrawNoteText(dc, note, tm, texts.description);
    }
    if (displayMode == kGalleryThumbnailAndDetail) {
      DrawDetailBlock(dc, textArea, tm, name, texts);
    } else {
      const RECT strip{x, y + cellHeight, x + cellWidth, y + cellHeight + strip1};
      dc->ExtTextOut(x + cellWidth / 2, strip.bottom, ETO_CLIPPED, &strip, name);
    }
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
  }
  // Inverting comes last so that it acts on the finished text. A second inversion of the same area
  // would remove the mark again.
  if (clip->selected == 1) {
    const RECT mark = MarkArea(index, clientWidth);
    if (mark.right > mark.left) dc->InvertRect(&mark);
  }
}

void CGalleryView::OnDraw(CDC* dc) {
  LOGFONT lf{};
  // A positive lfHeight is the height of the character cell, not of the letters alone.
  lf.lfHeight = sizeIndex == 2 && displayMode != kGalleryDetailText ? 10 : 14;
  std::strncpy(lf.lfFaceName, "Arial", sizeof(lf.lfFaceName) - 1);
  CFont font;
  font.CreateFontIndirect(&lf);
  CGdiObject* oldFont = dc->SelectObject(static_cast<CGdiObject*>(&font));
  // PaintCell and its helpers count on this alignment and the transparent background for the texts
  // under the picture.
  dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
  dc->SetBkMode(TRANSPARENT);
  CTestDoc* doc = GetGalleryDocument();
  GalleryEntry* gallery = GalleryNode();
  if (gallery == nullptr) {
    dc->SelectObject(oldFont);
    return;
  }
  RECT client;
  GetClientRect(&client);
  // Comes before the scroll position, cell sizes and row counts are read below, so the loop works
  // with the current layout.
  LayoutGalleryCells(doc->galleryRoot, client.right, client.bottom);
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  HDRAWDIB drawDib = DrawDibOpen();
  const int top = GetScrollPosition().y;
  // The visible band in scrolled coordinates: scrolled to 200 in a window 300 high it is 200 to
  // 500. A cell 120 high at y 90 ends at 210 and is painted, one at y 70 ends at 190 and is
  // skipped.
  const int bottom = top + client.bottom;
  const int body = cellHeight + strip1 + strip2;
  GalleryEntry* clip = NextEntry(gallery);
  for (int r = 0; r < totalRows && clip != nullptr; ++r) {
    for (int c = 0; c < columns && clip != nullptr; ++c) {
      const int index = columns * r + c;
      if (index >= clipCount) break;
      const int y = CellOrigin(index).y;
      // A cell is painted when it overlaps the visible band (a cell taller than the window too).
      if (totalRows == 1 || (y <= bottom && y + body >= top)) PaintCell(dc, clip, index, drawDib, tm, client.right);
      // Advances for skipped cells too, which keeps the list position in step with index.
      clip = NextEntry(clip);
    }
  }
  DrawDibClose(drawDib);
  dc->SelectObject(oldFont);
}
