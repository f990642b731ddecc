/*
 * Puts an extra button into the caption of the gallery's child frame and paints the frame itself
 * while it is minimized. OnNcPaint works out the button's place and then draws it, and the same
 * stored place serves the hit test of a press. Press and release are joined by buttonPressed: the
 * press is kept from the base class, and the release that follows sends the Collect command to the
 * active view. While minimized, OnPaint shows a thumbnail or an icon, and a right click fills the
 * application's shared pop-up window and shows it.
 */
#include "gallery/gallery_frame.h"

#include <algorithm>
#include <cstring>

#include "gallery/gallery_file.h"
#include "gallery/gallery_tip_wnd.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/text_block.h"
#include "model/test_doc.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/draw_dib.h"
#include "platform/gdi/resources.h"
#include "platform/win/global_memory.h"
#include "platform/win/string_table.h"
#include "platform/gdi/dc.h"

const CRuntimeClass* CGalFrame::RuntimeClass() { return RuntimeClassOf<CGalFrame>(kRuntimeClassName); }

CGalFrame::CGalFrame() { buttonBitmap.LoadBitmap("COLLECT"); }

BOOL CGalFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style &= ~FWS_ADDTOTITLE;
  return CMDIChildWnd::PreCreateWindow(cs);
}

int CGalFrame::OnCreate(CREATESTRUCT* cs) {
  if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
  // Runs OnNcPaint once as part of creation, so buttonX and buttonY are set before a press is
  // tested against them.
  SendMessage(WM_NCPAINT, 0, 0);
  return 0;
}

void PlaceCaptionButton(CGalFrame* frame) {
  RECT window;
  frame->GetWindowRect(&window);
  POINT client{0, 0};
  frame->ClientToScreen(&client);
  // The left gap between window and client area is the plain border width. It also serves as the
  // top offset, because the gap at the top would include the caption.
  const int border = client.x - window.left;
  int y = border;
  const int cySize = GetSystemMetrics(SM_CYSIZE);
  // With a border of 4 and SM_CYSIZE 22, y becomes 4 + 3 = 7; at 18 or less it stays 4.
  if (cySize > 18) y += (cySize - 16) / 2;
  frame->buttonY = static_cast<std::int16_t>(y);
  frame->buttonX = static_cast<std::int16_t>(border + GetSystemMetrics(SM_CXSIZE) + 1);
}

void DrawCaptionButton(CGalFrame* frame) {
  if (frame->IsIconic() || frame->buttonBitmap.GetSafeHandle() == 0) return;
  CDC* dc = frame->GetWindowDC();
  if (dc == nullptr) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CGdiObject* old = memory.SelectObject(static_cast<CGdiObject*>(&frame->buttonBitmap));
  dc->BitBlt(frame->buttonX, frame->buttonY, kCaptionButtonSize, kCaptionButtonSize, &memory, 0, 0, SRCCOPY);
  // The old bitmap goes back before the memory DC is destroyed; a bitmap can be selected into only
  // one DC at a time, and the next paint selects it again.
  memory.SelectObject(old);
  frame->ReleaseDC(dc);
}

void CGalFrame::OnNcPaint() {
  CMDIChildWnd::OnNcPaint();
  PlaceCaptionButton(this);
  DrawCaptionButton(this);
}

void CGalFrame::OnNcLButtonDown(UINT hitTest, POINT point) {
  if (IsIconic()) {
    CMDIChildWnd::OnNcLButtonDown(hitTest, point);
    return;
  }
  RECT window;
  GetWindowRect(&window);
  // The point comes in screen coordinates, so the button's offsets are moved by the window's
  // corner.
  const RECT button{window.left + buttonX, window.top + buttonY, window.left + buttonX + kCaptionButtonSize,
                    window.top + buttonY + kCaptionButtonSize};
  // Cleared before the test, so a press elsewhere drops a mark whose release never reached this
  // frame.
  buttonPressed = 0;
  // Both edges included: a press there does not start a move of the frame.
  if (point.x >= button.left && point.x <= button.right && point.y >= button.top && point.y <= button.bottom) {
    buttonPressed = 1;
    return;
  }
  CMDIChildWnd::OnNcLButtonDown(hitTest, point);
}

void CGalFrame::OnNcLButtonUp(UINT hitTest, POINT point) {
  // The press alone decides; the release point is not looked at. The mark is cleared before the
  // command runs, so a release handled during the command finds it clear.
  if (buttonPressed != 0) {
    buttonPressed = 0;
    if (CView* view = GetActiveView()) view->SendMessage(WM_COMMAND, kGalleryCollectCommand);
    return;
  }
  CMDIChildWnd::OnNcLButtonUp(hitTest, point);
}

namespace {

}  // namespace

void CGalFrame::OnPaint() {
  // Made even when nothing is drawn: constructing it validates the update region, without which
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  if (!IsIconic()) return;
  auto* view = dynamic_cast<CGalleryView*>(GetActiveView());
  GalleryEntry* gallery = view != nullptr ? view->GalleryNode() : nullptr;
  if (gallery == nullptr) return;
  RECT client;
  GetClientRect(&client);
  const int w = client.right, h = client.bottom;
  GalleryEntry* first = NextEntry(gallery);
  if (first != nullptr && gallery->clipCount > 1) {
    HGLOBAL block = 0;
    if (ReadGalleryThumbnail(view->GetGalleryDocument()->galleryFile, first, &block) != 0) {
      if (const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block))) {
        HDRAWDIB dd = DrawDibOpen();
        // biHeight is negative for a top-down DIB, hence the absolute value.
        DrawDibBegin(dd, &dc, w, h, header, header->biWidth, std::abs(header->biHeight), DDF_HALFTONE);
        // The pixels are taken from right behind the 40-byte BITMAPINFOHEADER, so the thumbnail is
        // read as having no colour table.
        DrawDibDraw(dd, &dc, 0, 0, w, h, header, reinterpret_cast<const BYTE*>(header) + 40, 0, 0, -1, -1, 0);
        DrawDibEnd(dd);
        DrawDibClose(dd);
        GlobalUnlock(block);
      }
      GlobalFree(block);
    }
    return;
  }
  CBrush workspace(GetSysColor(COLOR_APPWORKSPACE));
  CGdiObject* oldBrush = dc.SelectObject(static_cast<CGdiObject*>(&workspace));
  CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
  // Without a pen, Rectangle fills one pixel less each way; for a 32 x 32 client area, 33 covers
  // pixels 0 to 31.
  dc.Rectangle(0, 0, w + 1, h + 1);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  dc.DrawIcon(0, 0, LoadIcon(3));
}

void CGalFrame::OnNcRButtonDown(UINT hitTest, POINT point) {
  auto* view = dynamic_cast<CGalleryView*>(GetActiveView());
  GalleryEntry* gallery = view != nullptr ? view->GalleryNode() : nullptr;
  auto* tip = dynamic_cast<CGalleryTipWnd*>(App().galleryPopup);
  CWnd* shadow = App().galleryPopupShadow;
  if (IsIconic() && gallery != nullptr && tip != nullptr && shadow != nullptr) {
    ClipDescriptionTexts& t = tip->texts;
    // The pop-up is shared, so texts of an earlier showing are wiped first; without file
    // information, size and date then stay empty.
    t = ClipDescriptionTexts{};
    GetEntryPath(gallery, &t.path);
    if (t.path.empty()) t.path = LoadStringText(61436);
    if (gallery->fileInfo != nullptr) {
      t.size = ClipFileImageSize(*gallery->fileInfo) + " " + LoadStringText(61227);
      t.date = std::string(Utf8Prefix(ClipFileImageDate(*gallery->fileInfo), 11));
    }
    t.typeName = LoadStringText(61433);
    t.firstLabel = LoadStringText(61434);
    t.firstLine = std::to_string(gallery->clipCount);
    t.secondLabel = LoadStringText(61435);
    t.secondLine = LoadStringText(61281 + std::clamp<int>(view->sizeIndex, 0, 2));
    t.title = std::string(Utf8Prefix(TextBlockString(gallery->title), 40));
    t.description = std::string(Utf8Prefix(TextBlockString(gallery->description), 80));
    tip->notAccessible = 0;
    ShowGalleryTip(tip, shadow, point);
  }
  CMDIChildWnd::OnNcRButtonDown(hitTest, point);
}
