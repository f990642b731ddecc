/*
 * Turns image handles into screen bitmaps and paints bitmaps onto a device context in timed steps.
 * For each step the drawing loop asks for the rectangles uncovered so far, copies them from a
 * memory context, calls the step hook and waits for that step's deadline. The rectangles are
 * cumulative, so a step repaints what earlier ones showed, and the last covers the whole picture.
 * The hook is one process-wide function kept without a lock, so it should be installed before
 * drawing begins.
 */
#include "platform/imagelib/display/display.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/clocks.h"
#include "platform/win/global_memory.h"

namespace {

// A local static exists from its first use, so the hook can be set even while other globals are
// still being constructed.
DisplayEffectStepHook& StepHook() {
  static DisplayEffectStepHook hook;
  return hook;
}

RECT Rect(int left, int top, int right, int bottom) {
  RECT r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

// Rounds down and multiplies in 64 bits, so large sizes do not overflow. Part(100, 5, 16) is 31,
// and step == steps gives exactly the whole.
int Part(int whole, int step, int steps) {
  return static_cast<int>(static_cast<long long>(whole) * step / steps);
}

// Rounding up lets eight cells cover the picture: 100 pixels give cells of 13, the last cut to 9.
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// The grid of the block effects: kGrid x kGrid cells covering the picture.
constexpr int kGrid = 8;

// The order in which the random-blocks effect uncovers the cells: a fixed shuffle, so the effect
// looks random but draws the same way each time.
const std::vector<int>& BlockOrder() {
  static const std::vector<int> order = [] {
    std::vector<int> v(kGrid * kGrid);
    std::iota(v.begin(), v.end(), 0);
    std::uint32_t seed = 0x2545F491u;
    // Each place is swapped with one at or below it, so the list stays a permutation and no cell
    // is missed or repeated. The shift drops the low bits, which repeat quickly in a generator of
    // this kind.
    for (int i = static_cast<int>(v.size()) - 1; i > 0; --i) {
      seed = seed * 1664525u + 1013904223u;
      std::swap(v[static_cast<std::size_t>(i)], v[(seed >> 8) % static_cast<std::uint32_t>(i + 1)]);
    }
    return v;
  }();
  return order;
}

// The parts of a w x h picture uncovered after `step` of `steps` (all of it at the last step).
std::vector<RECT> Uncovered(int effect, int w, int h, int step, int steps) {
  std::vector<RECT> out;
  // Returning the whole picture here means the rounding in the cases below cannot leave a gap at
  // the end.
  if (step >= steps) {
    out.push_back(Rect(0, 0, w, h));
    return out;
  }
  switch (effect) {
    case kEffectWipeFromTop:
      out.push_back(Rect(0, 0, w, Part(h, step, steps)));
      break;
    case kEffectWipeFromBottom:
      out.push_back(Rect(0, h - Part(h, step, steps), w, h));
      break;
    case kEffectWipeFromLeft:
      out.push_back(Rect(0, 0, Part(w, step, steps), h));
      break;
    case kEffectWipeFromRight:
      out.push_back(Rect(w - Part(w, step, steps), 0, w, h));
      break;
    case kEffectHorizontalBlinds: {
      // For a height of 100 the bands are 13 rows high, starting at 0, 13 and so on to 91. At step
      // 8 of 16 each shows its first 6 rows.
      const int band = CeilDiv(h, kGrid);
      for (int top = 0; top < h; top += band) {
        out.push_back(Rect(0, top, w, std::min(h, top + Part(band, step, steps))));
      }
      break;
    }
    case kEffectVerticalBlinds: {
      const int band = CeilDiv(w, kGrid);
      for (int left = 0; left < w; left += band) {
        out.push_back(Rect(left, 0, std::min(w, left + Part(band, step, steps)), h));
      }
      break;
    }
    case kEffectFromCentre: {
      const int iw = Part(w, step, steps), ih = Part(h, step, steps);
      const int left = (w - iw) / 2, top = (h - ih) / 2;
      out.push_back(Rect(left, top, left + iw, top + ih));
      break;
    }
    case kEffectFromEdges: {
      // Everything outside a centred rectangle that shrinks to nothing.
      const int iw = Part(w, steps - step, steps), ih = Part(h, steps - step, steps);
      // Four strips that do not overlap: full width above and below, then left and right between
      // them. With a width of 100 at step 4 of 16 the hidden part is 75 wide and starts at 12.
      const int left = (w - iw) / 2, top = (h - ih) / 2;
      out.push_back(Rect(0, 0, w, top));
      out.push_back(Rect(0, top + ih, w, h));
      out.push_back(Rect(0, top, left, top + ih));
      out.push_back(Rect(left + iw, top, w, top + ih));
      break;
    }
    case kEffectRandomBlocks: {
      const int cw = CeilDiv(w, kGrid), ch = CeilDiv(h, kGrid);
      const std::vector<int>& order = BlockOrder();
      // With 64 cells and 16 steps, each step adds four cells.
      const int count = Part(static_cast<int>(order.size()), step, steps);
      for (int i = 0; i < count; ++i) {
        // Cell numbers run row by row: 19 is column 3 of row 2.
        const int cx = order[static_cast<std::size_t>(i)] % kGrid, cy = order[static_cast<std::size_t>(i)] / kGrid;
        // In a picture narrower than the grid some cells begin past the edge. Their right side
        // then lies left of their left side, and the drawing loop skips them.
        out.push_back(Rect(cx * cw, cy * ch, std::min(w, (cx + 1) * cw), std::min(h, (cy + 1) * ch)));
      }
      break;
    }
    case kEffectCheckerboard: {
      // The first half of the steps fills the squares of one colour from their left edges, the
      // second half those of the other.
      const int cw = CeilDiv(w, kGrid), ch = CeilDiv(h, kGrid);
      const int half = steps / 2;
      for (int cy = 0; cy * ch < h; ++cy) {
        for (int cx = 0; cx * cw < w; ++cx) {
          const bool first = ((cx + cy) & 1) == 0;
          const int done = first ? std::min(step, half) : std::max(0, step - half);
          // For cells 13 wide at step 12 of 16, half is 8: the first colour is complete at 13 and
          // the second shows 4 of 8 parts, which is 6.
          const int width = Part(cw, done, half);
          out.push_back(Rect(cx * cw, cy * ch, std::min(w, cx * cw + width), std::min(h, (cy + 1) * ch)));
        }
      }
      break;
    }
    default:
      out.push_back(Rect(0, 0, w, h));
      break;
  }
  return out;
}

// The time is counted from the start of the effect, so slow drawing shortens the waits instead of
// adding to them. The unsigned subtraction stays right when the tick count wraps.
void WaitUntil(DWORD start, DWORD elapsed) {
  if (clocktest::ManualClockOn()) return;
  while (GetTickCount() - start < elapsed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

void SetDisplayEffectStepHook(DisplayEffectStepHook hook) { StepHook() = std::move(hook); }

HBITMAP ImgScreenBitmap(IMGHANDLE image, CDC* dc) {
  LONG width = 0, height = 0;
  WORD bits = 0;
  // The block belongs to this function, which frees it below even when no bitmap could be made.
  const HGLOBAL block = ImgGetDib(image, &width, &height, &bits);
  if (block == 0) return 0;
  HBITMAP bitmap = 0;
  if (const auto* packed = static_cast<const std::uint8_t*>(GlobalLock(block))) {
    BITMAPINFOHEADER header;
    // The header is checked before its fields are used to find where the pixels begin.
    if (ReadDibHeader(packed, &header) && DibHeaderValid(header)) {
      const auto* info = reinterpret_cast<const BITMAPINFO*>(packed);
      bitmap = CreateDIBitmap(dc != nullptr ? dc->GetSafeHdc() : nullptr, &header, CBM_INIT,
                              packed + DibHeaderBytes(header), info, DIB_RGB_COLORS);
    }
    GlobalUnlock(block);
  }
  GlobalFree(block);
  return bitmap;
}

int ImgDrawEffect(HBITMAP bitmap, CDC* dc, int x, int y, int effect) {
  if (dc == nullptr || GetObjectType(bitmap) != OBJ_BITMAP) return kImgBadArgument;
  BITMAP bm;
  if (GetObject(bitmap, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return kImgBadArgument;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return kImgBadArgument;
  CBitmap* old = memory.SelectObject(CBitmap::FromHandle(bitmap));
  if (old == nullptr) return kImgBadArgument;

  const int w = bm.bmWidth, h = bm.bmHeight;
  // An unknown effect number gets a single step, for which Uncovered returns the whole picture.
  const bool stepped = effect >= kEffectWipeFromTop && effect <= kEffectCheckerboard;
  const int steps = stepped ? kDisplayEffectSteps : 1;
  const DWORD start = GetTickCount();
  for (int step = 1; step <= steps; ++step) {
    for (const RECT& r : Uncovered(effect, w, h, step, steps)) {
      if (r.right > r.left && r.bottom > r.top) {
        dc->BitBlt(x + r.left, y + r.top, r.right - r.left, r.bottom - r.top, &memory, r.left, r.top, SRCCOPY);
      }
    }
    // Called once all rectangles of the step are drawn and before the wait, so the step can be
    // seen while time passes.
    if (StepHook()) StepHook()(dc, stepped ? step : kDisplayEffectSteps);
    // Step 4 is held until 125 ms after the start. Nothing waits after the last step.
    if (step < steps) WaitUntil(start, kDisplayEffectMs * static_cast<DWORD>(step) / static_cast<DWORD>(steps));
  }
  // The bitmap is taken out of the memory context before that goes away, leaving the caller free
  // to delete it.
  memory.SelectObject(old);
  return kImgOk;
}
