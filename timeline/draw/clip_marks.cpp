/*
 * Paints marks over a clip body that is already drawn. Both functions first check whether there is
 * anything to mark and return without touching the device context if not. Otherwise they select
 * their own font, colours and modes, draw, and put the former ones back for the caller.
 */
#include "timeline/draw/clip_marks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/clip_index.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/global_memory.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/track_operations.h"

namespace {

constexpr COLORREF kMarkInk = RGB(255, 0, 0);
constexpr COLORREF kMarkFill = RGB(255, 255, 0);

std::string BlockText(HGLOBAL block) {
  if (block == 0) return {};
  const auto* text = static_cast<const char*>(GlobalLock(block));
  // The search for the terminator stops at the block's size, so text that fills the block without
  // one is not read past its end.
  std::string out = text != nullptr ? std::string(text, strnlen(text, GlobalSize(block))) : std::string();
  GlobalUnlock(block);
  return out;
}

}  // namespace

void DrawSyncMarks(CTLEView* view, int, int, int right, int bottom, TimelineEvent* clip, CDC* dc) {
  if (FindSyncedPartner(clip, view) == nullptr) return;
  CFont font;
  font.CreateFont(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  CFont* oldFont = font.GetSafeHandle() != 0 ? dc->SelectObject(&font) : nullptr;
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const UINT oldAlign = dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
  const COLORREF oldColour = dc->SetTextColor(kMarkInk);
  dc->TextOut(right - 2, bottom, "Sync");
  dc->SetTextColor(oldColour);
  dc->SetTextAlign(oldAlign);
  dc->SetBkMode(oldMode);
  if (oldFont != nullptr) dc->SelectObject(oldFont);
}

void DrawClipIndexMarks(CTLEView* view, TimelineEvent* clip, int left, int top, int right, int, CDC* dc) {
  CTestDoc* doc = view->GetDocument();
  int count = 0;
  MarkRecord* marks = doc->GetClipIndexMarks(clip->fileInfo.path, clip->time, clip->trackNumber, &count);
  if (marks == nullptr) return;
  const std::int64_t speed = clip->speed > 0 ? clip->speed : 100;
  CFont font;
  font.CreateFont(11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  CFont* oldFont = font.GetSafeHandle() != 0 ? dc->SelectObject(&font) : nullptr;
  CBrush yellow(kMarkFill);
  CBrush* oldBrush = dc->SelectObject(&yellow);
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* oldPen = dc->SelectObject(&black);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc->SetTextColor(kMarkInk);
  for (const MarkRecord* m = marks; m != nullptr; m = m->next) {
    if (m->time < clip->playIn || m->time > clip->playOut) continue;
    // Source time becomes timeline time: at time 1000, speed 200 and playIn 400, a mark at 600
    // gives 1000 + 300 - 200 = 1100. The products are 64-bit because a time above 21474836 times
    // 100 no longer fits in 32.
    const std::int64_t t = clip->time + static_cast<std::int64_t>(m->time) * 100 / speed -
                           static_cast<std::int64_t>(clip->playIn) * 100 / speed;
    LONG x = doc->TimeToX(static_cast<LONG>(std::clamp<std::int64_t>(t, INT32_MIN, INT32_MAX)));
    if (x < left || x >= right) continue;
    // The triangle reaches 4 pixels to each side, so with left 100 a mark at 101 is drawn at 104.
    x = std::min<LONG>(std::max<LONG>(x, left + 4), right - 4);
    const POINT triangle[3] = {{x - 4, top + 5}, {x, top + 1}, {x + 4, top + 5}};
    dc->Polygon(triangle, 3);
    const std::string number = BlockText(m->number);
    const LONG textLeft = std::max<LONG>(x - 8, left);
    RECT box{textLeft, top + 6, std::min<LONG>(textLeft + 16, right), top + 16};
    dc->DrawText(number.c_str(), static_cast<int>(number.size()), &box, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  }
  // The pen, brush and font are locals and must be deselected before their destructors run, since
  // GDI does not delete a selected pen or brush.
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
  if (oldFont != nullptr) dc->SelectObject(oldFont);
}
