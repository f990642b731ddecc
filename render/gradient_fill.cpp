/*
 * Paints gradients as a series of one-colour strokes and draws waveforms with GDI. GradientFill
 * selects the caller's bitmap into its own memory DC, picks the shapes by style and asks
 * GradientStep for the colour of each step. Pens and brushes are local objects, so the code puts
 * the previous one back before the local one is destroyed. Fill works on rectangles that leave out
 * their right and bottom edge, while Run takes both ends as included.
 */
#include "render/gradient_fill.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/gdi/gdi_objects.h"
#include "render/waveform_peaks.h"

namespace {

// round(num / den) with halves away from zero, in integers (den > 0).
long RoundDiv(long num, long den) { return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)); }

// A horizontal or vertical run of pixels (both ends included) in one colour.
void Run(CDC& dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  CPen pen(PS_SOLID, 1, colour);
  CPen* old = dc.SelectObject(&pen);
  if (y0 == y1) {
    dc.MoveTo(std::min(x0, x1), y0);
    dc.LineTo(std::max(x0, x1) + 1, y0);  // LineTo leaves out its last pixel
  } else {
    // The extra 1 again makes up for the pixel LineTo leaves out. A run of a single pixel has
    // equal y values and takes the branch above.
    dc.MoveTo(x0, std::min(y0, y1));
    dc.LineTo(x0, std::max(y0, y1) + 1);
  }
  dc.SelectObject(old);
}

// FillRect leaves out the right column and bottom row, so strips from top + i to top + i + 1 meet
// without gap or overlap.
void Fill(CDC& dc, int left, int top, int right, int bottom, COLORREF colour) {
  CBrush brush(colour);
  RECT r{left, top, right, bottom};
  dc.FillRect(&r, &brush);
}

}  // namespace

COLORREF GradientStep(COLORREF a, COLORREF b, long i, long n) {
  // Also keeps the division by n - 1 below from dividing by zero.
  if (n <= 1) return a;
  long channels[3];
  for (int c = 0; c < 3; ++c) {
    const long ca = static_cast<long>((a >> (8 * c)) & 0xFF);
    const long cb = static_cast<long>((b >> (8 * c)) & 0xFF);
    // From 0 to 255 with i = 1 and n = 3 the change is 127.5, rounded to 128. From 255 to 0 it is
    // -128, giving 127. The clamp matters only when i lies outside 0 to n - 1.
    channels[c] = std::clamp(ca + RoundDiv((cb - ca) * i, n - 1), 0L, 255L);
  }
  return static_cast<COLORREF>(channels[0] | (channels[1] << 8) | (channels[2] << 16));
}

void GradientFill(CDC* dc, CBitmap* bitmap, COLORREF a, COLORREF b, int left, int top, int right, int bottom,
                  int style) {
  const int w = right - left;
  const int h = bottom - top;
  if (w <= 0 || h <= 0 || bitmap == nullptr) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(dc)) return;
  // GDI lets a bitmap be selected into one DC at a time, so the caller must not have it selected
  // elsewhere during this call.
  CBitmap* oldBitmap = mem.SelectObject(bitmap);
  switch (style) {
    case 0:
      Fill(mem, left, top, right, bottom, b);
      break;
    case 1:
      for (int i = 0; i < h; ++i) Fill(mem, left, top + i, right, top + i + 1, GradientStep(a, b, i, h));
      break;
    case 2:
      for (int i = 0; i < h; ++i) {
        // Counts the distance from the nearer edge. Height 5 has 3 steps, used as 0, 1, 2, 1, 0;
        // height 4 has 2, used as 0, 1, 1, 0.
        Fill(mem, left, top + i, right, top + i + 1, GradientStep(a, b, std::min(i, h - 1 - i), (h + 1) / 2));
      }
      break;
    case 3: {
      // Height 10 gives first = 3 and second = 6: rows 0 to 2 are a, rows 3 to 5 step from a to b,
      // and rows 6 to 9 are b.
      const int first = h / 3, second = 2 * h / 3;
      for (int i = 0; i < h; ++i) {
        const COLORREF c = i < first ? a : i >= second ? b : GradientStep(a, b, i - first, second - first);
        Fill(mem, left, top + i, right, top + i + 1, c);
      }
      break;
    }
    case 4:
      // The lines x + y = k from the top-left corner.
      for (int k = 0; k <= w + h - 2; ++k) {
        // x0 and x1 limit the diagonal to the columns where y = k - x stays within 0 to h - 1.
        const int x0 = std::max(0, k - (h - 1));
        const int x1 = std::min(k, w - 1);
        CPen pen(PS_SOLID, 1, GradientStep(a, b, k, w + h - 1));
        CPen* old = mem.SelectObject(&pen);
        mem.MoveTo(left + x0, top + (k - x0));
        // The end point lies one pixel further up the diagonal, because LineTo does not draw it.
        mem.LineTo(left + x1 + 1, top + (k - x1) - 1);
        mem.SelectObject(old);
      }
      break;
    case 5:
    case 6:
    case 7:
    case 8: {
      // Step k is the pixels whose larger distance from the corner is k.
      const bool fromRight = style == 6 || style == 8;
      const bool fromBottom = style == 7 || style == 8;
      const int n = std::max(w, h);
      for (int k = 0; k < n; ++k) {
        const COLORREF c = GradientStep(a, b, k, n);
        const int px = fromRight ? right - 1 - k : left + k;
        const int py = fromBottom ? bottom - 1 - k : top + k;
        const int cornerX = fromRight ? right - 1 : left;
        const int cornerY = fromBottom ? bottom - 1 : top;
        // Step k is a row and a column meeting at one pixel. In a 4 x 2 rectangle, steps 2 and 3
        // have no row left and draw just their column, cut off at the far edge.
        if (k < h) Run(mem, cornerX, py, fromRight ? std::max(px, left) : std::min(px, right - 1), py, c);
        if (k < w) Run(mem, px, cornerY, px, fromBottom ? std::max(py, top) : std::min(py, bottom - 1), c);
      }
      break;
    }
    case 9:
      for (int i = 0; i < w; ++i) Fill(mem, left + i, top, left + i + 1, bottom, GradientStep(a, b, i, w));
      break;
    case 10:
      for (int i = 0; i < w; ++i) {
        Fill(mem, left + i, top, left + i + 1, bottom, GradientStep(a, b, std::min(i, w - 1 - i), (w + 1) / 2));
      }
      break;
    default: {
      Fill(mem, left, top, right, bottom, 0x00FFFFFF);
      // At least one ellipse is drawn, even when a side is a single pixel.
      const int n = std::max(1, std::min(w, h) / 2);
      const int cx2 = left + right;  // twice the centre
      const int cy2 = top + bottom;
      // The largest ellipse comes first and smaller ones cover its middle; the opposite order
      // would leave only the outermost colour b.
      for (int k = n - 1; k >= 0; --k) {
        const COLORREF c = GradientStep(a, b, k, n);
        CPen pen(PS_SOLID, 1, c);
        CBrush brush(c);
        CPen* oldPen = mem.SelectObject(&pen);
        CBrush* oldBrush = mem.SelectObject(&brush);
        // Full width and height of ellipse k, in proportion to the rectangle. For a 10 x 10
        // rectangle at 0, n is 5 and k = 0 gives 2, so the ellipse runs from 4 to 6.
        const long hw = static_cast<long>(w) * (k + 1) / n;
        const long hh = static_cast<long>(h) * (k + 1) / n;
        mem.Ellipse(static_cast<int>((cx2 - hw) / 2), static_cast<int>((cy2 - hh) / 2),
                    static_cast<int>((cx2 + hw + 1) / 2), static_cast<int>((cy2 + hh + 1) / 2));
        mem.SelectObject(oldBrush);
        mem.SelectObject(oldPen);
      }
      break;
    }
  }
  // Releases the bitmap before the DC goes, so the caller can select it again.
  mem.SelectObject(oldBitmap);
  mem.DeleteDC();
}

void DrawWaveform(CDC* dc, int count, int x, int y, const WORD* peaks, int width, int height) {
  CBrush background(kWaveBackground);
  CBrush* oldBrush = dc->SelectObject(&background);
  dc->Rectangle(x, y, x + width, y + height);
  dc->SelectObject(oldBrush);
  const int mid = height / 2;
  {
    CPen blue(PS_SOLID, 1, kWavePeakColour);
    CPen* old = dc->SelectObject(&blue);
    // One column per peak; peaks beyond the width are not drawn.
    for (int i = 0; i < count && i < width; ++i) {
      const int t = PeakHalfHeight(height, peaks[i]);
      dc->MoveTo(x + i, y + mid - t);
      // The extra 1 includes the lowest pixel, so a half height of 0 still shows one pixel.
      dc->LineTo(x + i, y + mid + t + 1);
    }
    dc->SelectObject(old);
  }
  // Drawn last so that the bars do not cover the middle line.
  CPen red(PS_SOLID, 1, kWaveMiddleColour);
  CPen* old = dc->SelectObject(&red);
  dc->MoveTo(x, y + mid);
  dc->LineTo(x + width, y + mid);
  dc->SelectObject(old);
}
