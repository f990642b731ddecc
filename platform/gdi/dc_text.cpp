// Text output of the device context: QPainter draws the glyphs (without smoothing, so colours
// stay exact); placement, background and clipping follow the Windows text calls.
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/raster.h"

namespace {

// Joins the surface's clip rectangles into one region, each cut to `limit` when there is one. Both
// are in image pixels, the coordinates the painter works in.
QRegion ClipRegion(const raster::Surface& s, const QRect* limit) {
  QRegion r;
  for (const QRect& c : s.clip()) r += limit ? c.intersected(*limit) : c;
  return r;
}

// Removes the '&' marks of mnemonic prefixes ("&&" stands for one '&').
QString StripPrefixes(const QString& in) {
  QString out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == QLatin1Char('&')) {
      // The bounds test comes first because a lone '&' may end the text; it is then dropped. "Save
      // && E&xit" becomes "Save & Exit".
      if (i + 1 < in.size() && in[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += in[i];
  }
  return out;
}

}  // namespace

// Measuring and drawing both hand this height to ResolveFont, so a width computed for a line
// belongs to the same font that DrawTextLine paints with.
int CDC::DeviceFontHeight() const {
  if (!state_.fontData) return 0;
  const int h = state_.fontData->logFont.lfHeight;
  return ScaleY(h);
}

// Paints glyphs only: callers fill the background first. The position is in image pixels and names
// the baseline, not the top of the line, while `dx` holds logical lengths.
void CDC::DrawTextLine(const QString& text, int imageX, int imageBaseline, const QRect* clipImage, const int* dx) const {
  const raster::Surface& s = Surface();
  if (s.empty() || text.isEmpty() || !state_.fontData || !FontsAvailable()) return;
  const ResolvedFont& rf = ResolveFont(*state_.fontData, DeviceFontHeight());
  QPainter p(s.image());
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The painter covers the whole image, so without this region text would run past the surface's
  // clip.
  p.setClipRegion(ClipRegion(s, clipImage));
  p.setFont(rf.font);
  p.setPen(QColor::fromRgb(ColorToPixel(state_.textColor)));
  if (dx == nullptr) {
    p.drawText(QPoint(imageX, imageBaseline), text);
    return;
  }
  int x = imageX;
  // `dx` is indexed by the characters of the converted string, not by the bytes of the input, and
  // needs an entry for each of them.
  for (qsizetype i = 0; i < text.size(); ++i) {
    p.drawText(QPoint(x, imageBaseline), QString(text[i]));
    // Every advance is scaled by itself, just as ExtTextOut sums its width, so rounding cannot
    // make the glyphs and the background box differ in length.
    x += ScaleX(dx[i]);
  }
}

BOOL CDC::TextOut(int x, int y, const char* text, int count) {
  // A negative count becomes 0 here; cast directly to UINT it would turn into a huge length.
  return ExtTextOut(x, y, 0, nullptr, text, static_cast<UINT>(std::max(count, 0)), nullptr);
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* r, const char* text, UINT count, const int* dx) {
  if (!state_.fontData) return FALSE;
  const raster::Surface& s = Surface();
  QRect rectImage;
  if (r != nullptr) rectImage = ImageRect(r->left, r->top, r->right, r->bottom);
  raster::Fill bk;
  bk.color = ColorToPixel(state_.bkColor);
  // Done before the test for empty text, so a call with no characters still fills the rectangle.
  if ((options & ETO_OPAQUE) && r != nullptr) s.PatRect(rectImage, 0xF0, bk);
  const QString qs = TextToQString(text, static_cast<int>(count));
  if (qs.isEmpty()) return TRUE;
  const ResolvedFont& rf = ResolveFont(*state_.fontData, DeviceFontHeight());
  int width = 0;
  if (dx != nullptr) {
    for (qsizetype i = 0; i < qs.size(); ++i) width += ScaleX(dx[i]);
  } else {
    width = TextAdvance(rf, qs);
  }
  const bool updateCp = (state_.textAlign & TA_UPDATECP) != 0;
  // With TA_UPDATECP the x and y arguments are ignored and the text starts from the current
  // position.
  CPoint ref = updateCp ? ToImage(state_.currentPos.x, state_.currentPos.y) : ToImage(x, y);
  int left = ref.x;
  // The alignment is compared as a whole field, not bit by bit: TA_CENTER (6) contains the bit of
  // TA_RIGHT (2). The vertical field below has the same overlap between TA_BASELINE (24) and
  // TA_BOTTOM (8).
  const UINT h = state_.textAlign & 6u;
  if (h == TA_CENTER) {
    left = ref.x - width / 2;
  } else if (h == TA_RIGHT) {
    left = ref.x - width;
  }
  // By default the reference point is the top of the text. With ascent 12, descent 3 and ref.y
  // 100, the baseline is 112; TA_BOTTOM gives 97 and TA_BASELINE 100.
  int baseline = ref.y + rf.ascent;
  const UINT v = state_.textAlign & 24u;
  if (v == TA_BASELINE) {
    baseline = ref.y;
  } else if (v == TA_BOTTOM) {
    baseline = ref.y - rf.descent;
  }
  const QRect* clip = (options & ETO_CLIPPED) && r != nullptr ? &rectImage : nullptr;
  if (state_.bkMode == OPAQUE) {
    QRect box(left, baseline - rf.ascent, width, rf.ascent + rf.descent);
    if (clip != nullptr) box = box.intersected(*clip);
    s.PatRect(box, 0xF0, bk);
  }
  DrawTextLine(qs, left, baseline, clip, dx);
  if (updateCp) {
    // `width` is in device pixels but the current position is logical, so it is converted first.
    // Centred text leaves the position where it was.
    SIZE adv{width, 0};
    DPtoLP(&adv);
    if (h == TA_LEFT) state_.currentPos.x += adv.cx;
    if (h == TA_RIGHT) state_.currentPos.x -= adv.cx;
  }
  return TRUE;
}

CSize CDC::GetTextExtent(const char* text, int count) const {
  if (!state_.fontData) return CSize(0, 0);
  const ResolvedFont& rf = ResolveFont(*state_.fontData, DeviceFontHeight());
  const QString qs = TextToQString(text, count);
  // Empty text has no width but still reports the font's height.
  SIZE size{qs.isEmpty() ? 0 : TextAdvance(rf, qs), rf.height()};
  DPtoLP(&size);
  return CSize(size);
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (tm == nullptr || !state_.fontData) return FALSE;
  const ResolvedFont& rf = ResolveFont(*state_.fontData, DeviceFontHeight());
  const LOGFONT& lf = state_.fontData->logFont;
  *tm = TEXTMETRIC{};
  SIZE a{rf.aveCharWidth, rf.ascent}, d{rf.maxCharWidth, rf.descent}, l{0, rf.internalLeading}, e{0, rf.externalLeading};
  DPtoLP(&a);
  DPtoLP(&d);
  DPtoLP(&l);
  DPtoLP(&e);
  tm->tmAscent = a.cy;
  tm->tmDescent = d.cy;
  // Summed after conversion, so the height equals the reported ascent plus descent whatever the
  // rounding.
  tm->tmHeight = a.cy + d.cy;
  tm->tmInternalLeading = l.cy;
  tm->tmExternalLeading = e.cy;
  tm->tmAveCharWidth = a.cx;
  tm->tmMaxCharWidth = d.cx;
  tm->tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmPitchAndFamily = lf.lfPitchAndFamily;
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

int CDC::GetTextFace(int count, char* face) const {
  if (!state_.fontData || face == nullptr || count <= 0) return 0;
  std::strncpy(face, state_.fontData->logFont.lfFaceName, static_cast<std::size_t>(count - 1));
  // strncpy writes no terminator when the name fills the space, so it is set here. A count of 1
  // yields an empty string and the result 0.
  face[count - 1] = '\0';
  return static_cast<int>(std::strlen(face));
}

// Splits the text into lines and measures them in device pixels, then either writes the size back
// to `r` (DT_CALCRECT) or paints line by line.
int CDC::DrawText(const char* text, int count, RECT* r, UINT format) {
  if (r == nullptr || !state_.fontData) return 0;
  if (count < 0) count = text ? static_cast<int>(std::strlen(text)) : 0;
  QString qs = TextToQString(text, count);
  // Stripped before any measuring, so that the removed marks add nothing to widths or line breaks.
  if (!(format & DT_NOPREFIX)) qs = StripPrefixes(qs);
  const ResolvedFont& rf = ResolveFont(*state_.fontData, DeviceFontHeight());
  if (format & DT_EXPANDTABS) qs.replace(QLatin1Char('\t'), QString(8, QLatin1Char(' ')));

  QRect box = ImageRect(r->left, r->top, r->right, r->bottom);
  const int lineHeight = rf.height() + ((format & DT_EXTERNALLEADING) ? rf.externalLeading : 0);
  QStringList lines;
  if (format & DT_SINGLELINE) {
    QString one = qs;
    one.remove(QLatin1Char('\r'));
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines << one;
  } else {
    QString t = qs;
    t.remove(QLatin1Char('\r'));
    // Empty text splits into one empty line, so it still counts as one line high.
    for (const QString& para : t.split(QLatin1Char('\n'))) {
      if (!(format & DT_WORDBREAK)) {
        lines << para;
        continue;
      }
      // Break at spaces so that each line fits the rectangle's width; a word longer than the
      // width stands on a line of its own.
      const QStringList words = para.split(QLatin1Char(' '));
      QString line;
      for (const QString& w : words) {
        const QString candidate = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
        // With a width of 50 and two words of 30 each, the first is taken as it is, the pair is
        // too wide, so the first is stored and the second starts the next line. The isEmpty test
        // keeps an overlong first word from storing an empty line before it.
        if (!line.isEmpty() && TextAdvance(rf, candidate) > box.width()) {
          lines << line;
          line = w;
        } else {
          line = candidate;
        }
      }
      lines << line;
    }
  }
  int maxWidth = 0;
  for (const QString& l : lines) maxWidth = std::max(maxWidth, TextAdvance(rf, l));
  const int total = lineHeight * static_cast<int>(lines.size());
  SIZE logical{maxWidth, total};
  DPtoLP(&logical);
  // Returns before anything is painted; the rectangle's left and top stay as given.
  if (format & DT_CALCRECT) {
    // Word-broken text keeps the rectangle's width unless a word is wider.
    SIZE boxWidth{box.width(), 0};
    DPtoLP(&boxWidth);
    r->right = r->left + ((format & DT_WORDBREAK) ? std::max(logical.cx, boxWidth.cx) : logical.cx);
    r->bottom = r->top + logical.cy;
    return logical.cy;
  }
  int y = box.top();
  // Vertical alignment applies to single-line text only; other text starts at the top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      y = box.top() + (box.height() - lineHeight) / 2;
    } else if (format & DT_BOTTOM) {
      // QRect::bottom() is the last row inside, hence the + 1: top 10, height 20 and a line of 15
      // give 29 + 1 - 15 = 15.
      y = box.bottom() + 1 - lineHeight;
    }
  }
  // DT_NOCLIP lifts only the limit of the rectangle; the surface's own clip still holds.
  const QRect* clip = (format & DT_NOCLIP) ? nullptr : &box;
  const raster::Surface& s = Surface();
  raster::Fill bk;
  bk.color = ColorToPixel(state_.bkColor);
  for (const QString& l : lines) {
    const int w = TextAdvance(rf, l);
    int x = box.left();
    if (format & DT_CENTER) {
      // Each line is placed by its own width; one wider than the box sticks out on both sides
      // until clipped.
      x = box.left() + (box.width() - w) / 2;
    } else if (format & DT_RIGHT) {
      x = box.left() + box.width() - w;
    }
    if (state_.bkMode == OPAQUE && !l.isEmpty()) {
      // Uses the font height, not `lineHeight`, so external leading between lines keeps what was
      // there before.
      QRect back(x, y, w, rf.height());
      if (clip != nullptr) back = back.intersected(*clip);
      s.PatRect(back, 0xF0, bk);
    }
    DrawTextLine(l, x, y + rf.ascent, clip, nullptr);
    y += lineHeight;
  }
  return logical.cy;
}
