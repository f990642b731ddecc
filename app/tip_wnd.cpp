/*
 * Shows a small topmost pop-up holding either a line of text or a preview picture with the text
 * below it. ShowTip stores the text, works out the rectangle and forces a repaint; OnPaint then
 * draws from the stored text. Both read mode, so it must be set before ShowTip is called. The
 * picture itself is not kept: each paint fetches it again from the document of the current
 * timeline view.
 */
#include "app/tip_wnd.h"

#include <algorithm>
#include <cstring>

#include "imaging/flic_reader.h"
#include "model/app_state.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw_dib.h"
#include "platform/gdi/resources.h"
#include "platform/imagelib/imagelib.h"
#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"
#include "timeline/draw/sequence_frames.h"
#include "timeline/draw/tle_view.h"

namespace {

// Window class styles: keep what lies under the pop-up; redraw on a width change.
constexpr UINT kClassHorizontalRedraw = 0x0002;
constexpr UINT kClassSaveBits = 0x0800;

// Every other mode gets the square picture layout, even one DrawTipPicture has no branch for; the
// tip then shows its text under an empty field.
bool TextMode(WORD mode) { return mode == 0 || mode == 1; }

// A packed bitmap in a block of its own, freed with the holder.
struct OwnedDib {
  HGLOBAL block = 0;
  const BITMAPINFOHEADER* header = nullptr;
  OwnedDib() = default;
  OwnedDib(const OwnedDib&) = delete;
  OwnedDib& operator=(const OwnedDib&) = delete;
  ~OwnedDib() {
    if (block == 0) return;
    GlobalUnlock(block);
    GlobalFree(block);
  }
  // Takes over the block and keeps it locked until the destructor, so header stays valid as long
  // as the holder. The holder must still be empty, since an earlier block is not released here.
  void Take(HGLOBAL b) {
    block = b;
    header = b != 0 ? static_cast<const BITMAPINFOHEADER*>(GlobalLock(b)) : nullptr;
  }
};

// The FLI/FLC reader's frame (its lines run from the top) as a bottom-up bitmap.
HGLOBAL FlicFrameDib(const FlicReader* reader) {
  const BITMAPINFOHEADER* info = FlicInfo(reader);
  // A height of zero or less is refused because it is cast to an unsigned row count below.
  if (info == nullptr || info->biHeight <= 0) return 0;
  const DWORD stride = FlicStride(reader);
  // The head is the 40-byte header plus 256 colours of 4 bytes, so the pixels start at offset
  // 1064.
  const std::size_t head = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
  const std::size_t rows = static_cast<std::size_t>(info->biHeight);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, head + rows * stride);
  if (block == 0) return 0;
  auto* out = static_cast<BYTE*>(GlobalLock(block));
  std::memcpy(out, info, sizeof(BITMAPINFOHEADER));
  std::memcpy(out + sizeof(BITMAPINFOHEADER), FlicColors(reader), 256 * sizeof(RGBQUAD));
  const BYTE* in = FlicRows(reader);
  // With 200 rows, source row 0 lands in row 199 and source row 199 in row 0. The copied header
  // keeps its positive height, which marks a bitmap as bottom-up.
  for (std::size_t y = 0; y < rows; ++y) std::memcpy(out + head + (rows - 1 - y) * stride, in + y * stride, stride);
  GlobalUnlock(block);
  return block;
}

// The current timeline's preview frame, stretched over the rectangle; nothing without a
// preview that draws.
void DrawTipPicture(CDC& dc, const RECT& r, WORD mode) {
  CTLEView* view = App().currentTimelineView;
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr || doc->drawDib == nullptr || doc->previewFrame < 0) return;
  OwnedDib owned;
  const BITMAPINFOHEADER* header = nullptr;
  if (mode == 101) {
    if (doc->frameGetter == nullptr) return;
    // This frame belongs to the frame getter, so it is not put into owned, which would free it.
    header = static_cast<const BITMAPINFOHEADER*>(
        AVIStreamGetFrame(static_cast<PGETFRAME>(doc->frameGetter), doc->previewFrame));
  } else if (mode == 102 || mode == 103) {
    if (doc->flicReader.file == HFILE_ERROR) return;
    // The seek must come first: FlicFrameDib copies whatever frame the reader holds at that
    // moment.
    SeekFlicFrame(&doc->flicReader, doc->previewFrame);
    owned.Take(FlicFrameDib(&doc->flicReader));
    header = owned.header;
  } else if (mode == 501) {
    if (doc->selection == nullptr || doc->selection->clip == nullptr) return;
    owned.Take(LoadSequenceFrameDib(doc->selection->clip, doc->previewFrame));
    header = owned.header;
  } else if (mode >= 200 && mode <= 299) {
    if (doc->previewImage < 0) return;
    owned.Take(ImgGetDib(doc->previewImage, nullptr, nullptr, nullptr));
    header = owned.header;
  }
  if (header == nullptr) return;
  // The header may point into the block held by owned, which is freed on return, after the drawing
  // is done.
  DrawDibDraw(static_cast<HDRAWDIB>(doc->drawDib), dc.GetSafeHdc(), r.left, r.top, r.right - r.left,
              r.bottom - r.top, header, nullptr, 0, 0, -1, -1, DDF_HALFTONE);
}

}  // namespace

// The text font is a stock object and is never deleted; the picture font is created here and
// belongs to this object.
CTipWnd::CTipWnd()
    : textFont_(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT))),
      pictureFont_(::CreateFont(8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "MS Serif")) {}

CTipWnd::~CTipWnd() {
  // The window goes before the font, so no paint can use a deleted font.
  if (IsCreated()) DestroyWindow();
  if (pictureFont_ != 0) DeleteObject(pictureFont_);
}

// The window starts with an empty rectangle and without the visible style; ShowTip gives it its
// place and shows it.
BOOL CTipWnd::Create() {
  const char* cls = AfxRegisterWndClass(kClassSaveBits | kClassHorizontalRedraw, LoadCursor(IDC_ARROW));
  const RECT r{0, 0, 0, 0};
  return CreateEx(0, cls, text_, WS_POPUP | WS_BORDER, r, nullptr);
}

// A null text gives an empty string, and the result always ends in a zero byte. If the cut falls
// on the last byte of a three-byte character such as E2 82 AC, n moves back to E2 and the whole
// character is dropped.
void CopyTipText(char (&buffer)[kTipTextSize], const char* text) {
  std::size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > kTipTextSize - 1) {
    n = kTipTextSize - 1;
    // Back off to the first byte of a character that the cut would split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  if (n > 0) std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// A text of 100 by 13 gives a window of 105 by 18. At point (500, 300) on a screen 1024 wide it
// starts at x = 500 - 52 = 448, y = 299. At x = 1000 it would end at 1053, so it is moved left to
// 919.
RECT PlaceTipWindow(POINT point, SIZE textSize, WORD mode, int screenWidth) {
  int x, y, width, height;
  if (TextMode(mode)) {
    width = textSize.cx + 5;
    height = textSize.cy + 5;
    x = std::max(0, static_cast<int>(point.x) - width / 2);
    y = point.y - 1;
  } else {
    width = height = kTipPictureSize;
    x = point.x;
    y = point.y;
  }
  if (x + width > screenWidth) x = screenWidth - width;
  return RECT{x, y, x + width, y + height};
}

// The point is both input and output: the caller gets back the top left corner actually used,
// after centring and the shift at the screen edge.
void CTipWnd::ShowTip(POINT* point, const char* text) {
  CopyTipText(text_, text);
  SIZE size{0, 0};
  if (TextMode(mode)) {
    CClientDC dc(this);
    // The extent depends on the selected font, so this has to be the font OnPaint writes with.
    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(textFont_));
    const CSize extent = dc.GetTextExtent(text_);
    dc.SelectObject(old);
    size = SIZE{extent.cx, extent.cy};
  }
  const RECT r = PlaceTipWindow(*point, size, mode, GetSystemMetrics(SM_CXSCREEN));
  point->x = r.left;
  point->y = r.top;
  SetWindowText(text_);
  SetWindowPos(&wndTopMost, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // A new text may need the same rectangle as the last one, and then the move alone would not
  // cause a repaint. UpdateWindow paints at once instead of waiting for the message queue.
  Invalidate();
  UpdateWindow();
}

void CTipWnd::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  HBRUSH brush = CreateSolidBrush(kTipWindowColor);
  dc.SetBkMode(TRANSPARENT);
  // The border is ours: one black pixel round the window; the client lies inside it.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  dc.FrameRect(&client, black);
  RECT inside{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  if (TextMode(mode)) {
    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(textFont_));
    dc.FillRect(&inside, brush);
    dc.TextOut(inside.left + 1, inside.top + 1, text_);
    dc.SelectObject(old);
  } else {
    HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(pictureFont_));
    const int width = inside.right - inside.left;
    // The picture takes a 4:3 area at the top: an inside width of 80 gives a height of 60, and the
    // text gets what is left below.
    const int pictureHeight = width * 3 / 4;
    RECT below{inside.left, inside.top + pictureHeight, inside.right, inside.bottom};
    // The whole inside is filled first, because DrawTipPicture may return without drawing.
    dc.FillRect(&inside, brush);
    if (width > 3 && pictureHeight > 2) {
      DrawTipPicture(dc, RECT{inside.left, inside.top, inside.right, inside.top + pictureHeight}, mode);
    }
    // DT_VCENTER works only together with DT_SINGLELINE.
    dc.DrawText(text_, &below, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
  }
  // The brush was passed to FillRect and never selected into the context, so it can be deleted
  // here; the black one is a stock object and stays.
  DeleteObject(brush);
}
