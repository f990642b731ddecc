// Speed of the drawing layer: a whole 1280 x 720 client repaint made of what a timeline paint
// draws (white areas, rows and ruler lines, clip bodies, texts, header and waveform blits, the
// inverted current-time line), in frames per second, and the single primitives behind it.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/draw_dib.h"
#include "platform/gdi/resources.h"

namespace {

// Draws into QImage surfaces through the CDC layer and times a composed scene as well as single
// operations. Scene loads and prepares fonts, bitmaps and a waveform once; its Paint then issues
// the same sequence of calls for each frame, selecting objects into the DC and putting the old
// ones back. The scene and the text benchmark call EnsureApplication first because fonts need a Qt
// application object; the blit, DIB and line benchmarks work on images alone.
void EnsureApplication() {
  static QGuiApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "gdi_bench";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

struct Scene {
  QImage screen{1280, 720, QImage::Format_RGB32};
  CFont arial14, arial11;
  CBitmap headers[3], mark, thumb, waveform;
  // Declared after the bitmaps so that it is destroyed before waveform, which stays selected in
  // it.
  CDC wave;
  Scene() {
    screen.fill(0xFFFFFFFFu);
    LOGFONT lf;
    std::strcpy(lf.lfFaceName, "Arial");
    lf.lfHeight = 14;
    arial14.CreateFontIndirect(&lf);
    lf.lfHeight = 11;
    arial11.CreateFontIndirect(&lf);
    headers[0].LoadBitmap(220u);
    headers[1].LoadBitmap(221u);
    headers[2].LoadBitmap(219u);
    mark.LoadBitmap(163u);
    thumb.LoadBitmap(164u);
    // A cached waveform bitmap as wide as a clip's drawing window.
    wave.CreateCompatibleDC(nullptr);
    waveform.CreateCompatibleBitmap(&wave, 2400, 56);
    wave.SelectObject(&waveform);
    CBrush bg(RGB(201, 254, 238));
    CRect all(0, 0, 2400, 56);
    wave.FillRect(&all, &bg);
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* old = wave.SelectObject(&blue);
    for (int x = 0; x < 2400; ++x) {
      // Half heights run from 1 to 26, which keeps the bars between rows 2 and 54 of the 56; x = 1
      // gives 37 % 26 = 11, so a = 12 and a line from 16 to 40.
      const int a = 1 + (x * 37 % 26);
      wave.MoveTo(x, 28 - a);
      wave.LineTo(x, 28 + a);
    }
    // blue is a local, so it must leave the DC before it is destroyed.
    wave.SelectObject(old);
  }

  // Paints from back to front: bars and ruler, then eight tracks, then the inverted line and band,
  // which must come last because they combine with the pixels already there. The local brushes and
  // pens are swapped out before the method ends.
  void Paint(CDC& dc) {
    CFont* oldFont = dc.SelectObject(&arial14);
    dc.SetBkMode(TRANSPARENT);
    // Bars and ruler.
    dc.PatBlt(0, 0, 2070, 52, WHITENESS);
    CMemDCLike marks(dc, mark);
    for (int x = 80; x < 1280; x += 160) marks.Blit(x, 6, 5, 9);
    CBrush cyan(RGB(125, 255, 255)), yellow(RGB(255, 255, 0));
    CBrush* oldBrush = dc.SelectObject(&cyan);
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(200, 16, 700, 26);
    dc.SelectObject(&yellow);
    dc.Rectangle(100, 26, 1100, 36);
    dc.SelectStockObject(BLACK_PEN);
    dc.SetTextColor(RGB(255, 0, 0));
    dc.SetTextAlign(TA_BOTTOM | TA_CENTER);
    dc.TextOut(450, 27, "Intermediate 1");
    dc.TextOut(600, 37, "Movie");
    dc.SetTextColor(RGB(0, 0, 0));
    char code[32];
    for (int i = 0; i <= 30; ++i) {
      // Long ticks stand every 40 pixels from 70 to 1270, with three short ones after each; every
      // second long tick gets a time text, the last being 00:00:30:00.
      const int x = 70 + i * 40;
      dc.MoveTo(x, 36);
      dc.LineTo(x, 42);
      for (int j = 1; j < 4; ++j) {
        dc.MoveTo(x + j * 10, 36);
        dc.LineTo(x + j * 10, 39);
      }
      if (i % 2 == 0) {
        std::snprintf(code, sizeof code, "%02d:%02d:%02d:%02d", 0, i / 60, i % 60, 0);
        dc.TextOut(x, 53, code);
      }
    }
    // Tracks: rows, headers, clips with names and waveforms.
    CBrush video(RGB(254, 253, 221)), audio(RGB(201, 254, 238));
    CPen grey(PS_SOLID, 1, RGB(192, 192, 192));
    int y = 52;
    for (int t = 0; t < 8; ++t) {
      // Six tracks are 57 high and two are 114; with one more pixel for each, y ends at 52 + 570 +
      // 8 = 630, inside the 720 rows.
      const int h = t % 3 == 0 ? 57 : t % 3 == 1 ? 57 : 114;
      CMemDCLike header(dc, headers[t % 3]);
      header.Blit(6, y + 1, 65, h);
      dc.SelectStockObject(HOLLOW_BRUSH);
      dc.Rectangle(5, y, 71, y + h + 1);
      dc.SetTextAlign(TA_BOTTOM | TA_RIGHT);
      dc.TextOut(70, y + h / 2 + 8, t % 3 == 2 ? "A1" : "V1");
      CPen* oldPen = dc.SelectObject(&grey);
      // Runs from -1930 to 2070, past both edges of the surface, so clipping is part of the cost.
      dc.MoveTo(70 - 2000, y + h / 2);
      dc.LineTo(70 + 2000, y + h / 2);
      dc.SelectObject(oldPen);
      dc.MoveTo(70 - 2000, y + h);
      dc.LineTo(70 + 2000, y + h);
      dc.SetTextAlign(TA_BOTTOM | TA_LEFT);
      for (int c = 0; c < 4; ++c) {
        // Clips are 260 wide and start 300 apart, shifted by 7 per track; the last one of the last
        // track spans 1039 to 1299 and is cut at the right edge.
        const int left = 90 + c * 300 + t * 7, right = left + 260;
        dc.SelectObject(t % 3 == 2 ? &audio : &video);
        dc.Rectangle(left, y + 2, right, y + h - 2);
        if (t % 3 == 2) dc.BitBlt(left, y + 2, right - left, h - 5, &wave, 600, 0, SRCCOPY);
        CRect body(left, y + 2, right, y + h - 2);
        dc.SetTextColor(RGB(255, 0, 0));
        dc.ExtTextOut(left + 3, y + h - 2, ETO_CLIPPED, &body, "CLIP.AVI");
      }
      y += h + 1;
    }
    dc.SelectObject(oldBrush);
    // The current-time line and a band, inverted.
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* oldPen = dc.SelectObject(&red);
    // NOTXOR shows the red pen as red on white, and drawing the same line again would restore the
    // pixels beneath.
    const int oldRop = dc.SetROP2(R2_NOTXORPEN);
    dc.MoveTo(640, 35);
    dc.LineTo(640, 720);
    dc.SetROP2(oldRop);
    dc.SelectObject(oldPen);
    dc.PatBlt(300, 35, 120, 685, DSTINVERT);
    dc.SelectObject(oldFont);
  }

  // Copies a resource bitmap through a memory context, as the painters do.
  struct CMemDCLike {
    CDC mem;
    CDC& dst;
    CBitmap* old;
    CMemDCLike(CDC& d, CBitmap& bm) : dst(d) {
      mem.CreateCompatibleDC(&d);
      old = mem.SelectObject(&bm);
    }
    // Releases the bitmap so that a later track can select the same header into another memory DC.
    ~CMemDCLike() { mem.SelectObject(old); }
    void Blit(int x, int y, int w, int h) { dst.BitBlt(x, y, w, h, &mem, 0, 0, SRCCOPY); }
  };
};

void BM_TimelineRepaint1280x720(benchmark::State& state) {
  EnsureApplication();
  Scene scene;
  for (auto _ : state) {
    CDC dc(&scene.screen);
    scene.Paint(dc);
    benchmark::DoNotOptimize(scene.screen.constBits());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimelineRepaint1280x720)->Unit(benchmark::kMillisecond);

void BM_BitBltFullScreen(benchmark::State& state) {
  QImage a(1280, 720, QImage::Format_RGB32), b(1280, 720, QImage::Format_RGB32);
  a.fill(0xFF123456u);
  b.fill(0xFFFFFFFFu);
  CDC src(&a), dst(&b);
  const DWORD rop = static_cast<DWORD>(state.range(0));
  for (auto _ : state) {
    dst.BitBlt(0, 0, 1280, 720, &src, 0, 0, rop);
    benchmark::DoNotOptimize(b.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_BitBltFullScreen)->Arg(SRCCOPY)->Arg(SRCINVERT)->Arg(MERGECOPY)->Unit(benchmark::kMicrosecond);

void BM_DrawDib320x240To640x480(benchmark::State& state) {
  // Rows of 320 x 3 = 960 bytes are a multiple of four and need no padding.
  std::vector<BYTE> dib(40 + 320 * 240 * 3);
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = 320;
  h.biHeight = 240;
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::memcpy(dib.data(), &h, 40);
  for (std::size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<BYTE>(i * 7);
  QImage screen(640, 480, QImage::Format_RGB32);
  CDC dc(&screen);
  HDRAWDIB dd = DrawDibOpen();
  const UINT flags = state.range(0) ? DDF_HALFTONE : 0;
  for (auto _ : state) {
    // The -1 source sizes stand for the whole DIB, so each side is doubled.
    DrawDibDraw(dd, &dc, 0, 0, 640, 480, reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), nullptr, 0, 0, -1, -1,
                flags);
    benchmark::DoNotOptimize(screen.constBits());
  }
  DrawDibClose(dd);
}
BENCHMARK(BM_DrawDib320x240To640x480)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TextOut(benchmark::State& state) {
  EnsureApplication();
  QImage screen(400, 40, QImage::Format_RGB32);
  CDC dc(&screen);
  CFont f;
  LOGFONT lf;
  std::strcpy(lf.lfFaceName, "Arial");
  lf.lfHeight = 14;
  f.CreateFontIndirect(&lf);
  dc.SelectObject(&f);
  dc.SetBkMode(TRANSPARENT);
  for (auto _ : state) {
    dc.TextOut(5, 5, "00:01:02:03");
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_TextOut)->Unit(benchmark::kMicrosecond);

// A volume edit line of a clip far wider than the view (a long clip on the finest scale):
// one inverted segment of two million pixels, of which the view shows 1280.
void BM_LongInvertedLineSegment(benchmark::State& state) {
  QImage screen(1280, 720, QImage::Format_RGB32);
  screen.fill(0xFFFFFFFFu);
  CDC dc(&screen);
  dc.SetROP2(R2_NOT);
  for (auto _ : state) {
    // The slope is 40 rows in 2000000 columns, so the visible part lies at about row 320. R2_NOT
    // inverts, and each second pass restores the pixels.
    dc.MoveTo(-1000000, 300);
    dc.LineTo(1000000, 340);
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_LongInvertedLineSegment)->Unit(benchmark::kMicrosecond);

}  // namespace
