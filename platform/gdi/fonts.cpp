/*
 * Turns a LOGFONT and a device height into a Qt font with its metrics, and measures and decodes
 * text for it. ResolveFont maps the face name to a family, finds the pixel size and caches the
 * result in the FontData, one entry per height. Without a QGuiApplication, font metrics can't be
 * had from Qt, so sizes and text widths are estimated instead.
 */
#include "platform/gdi/fonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// A null pointer gives an empty string, which MapFontFace treats as no face name. The unsigned
// char cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
std::string Lower(const char* s) {
  std::string out;
  for (; s != nullptr && *s != '\0'; ++s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
  return out;
}

QFont MakeFont(const LOGFONT& lf, const QString& family, int pixelSize) {
  QFont f(family);
  f.setPixelSize(std::max(pixelSize, 1));
  const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  f.setKerning(false);
  // Crisp pixels, as on the screens this program was drawn for: text colours stay exact.
  f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

}  // namespace

QString MapFontFace(const char* face, BYTE pitchAndFamily) {
  const std::string f = Lower(face);
  if (f == "arial" || f == "helvetica" || f == "ms sans serif" || f == "system" || f == "small fonts" ||
      f == "tahoma" || f == "ms shell dlg" || f == "liberation sans") {
    return QStringLiteral("Liberation Sans");
  }
  if (f == "times new roman" || f == "times" || f == "ms serif" || f == "tms rmn" || f == "liberation serif") {
    return QStringLiteral("Liberation Serif");
  }
  if (f == "courier new" || f == "courier" || f == "fixedsys" || f == "terminal" || f == "liberation mono") {
    return QStringLiteral("Liberation Mono");
  }
  if (f.empty()) {
    // With no name to go by, the pitch (low two bits) and the family (high four bits) choose the
    // face.
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) {
      return QStringLiteral("Liberation Mono");
    }
    if ((pitchAndFamily & 0xF0) == FF_ROMAN) return QStringLiteral("Liberation Serif");
    return QStringLiteral("Liberation Sans");
  }
  return QString::fromLatin1(face);
}

bool FontsAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

int TextAdvance(const ResolvedFont& font, const QString& text) {
  if (!FontsAvailable()) return font.aveCharWidth * static_cast<int>(text.size());
  return QFontMetrics(font.font).horizontalAdvance(text);
}

// A positive height asks for a cell (ascent plus descent), a negative one for a character size in
// pixels, and 0 for a cell of 16. The lock covers the whole computation, so no other caller sees a
// half-filled slot. The returned reference points into an object held by the font's cache.
const ResolvedFont& ResolveFont(FontData& font, int deviceHeight) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = font.resolved[deviceHeight];
  if (slot) return *slot;
  slot = std::make_shared<ResolvedFont>();
  ResolvedFont& r = *slot;
  const LOGFONT& lf = font.logFont;
  const QString family = MapFontFace(lf.lfFaceName, lf.lfPitchAndFamily);
  int cell = deviceHeight > 0 ? deviceHeight : 0;
  int pixelSize = deviceHeight < 0 ? -deviceHeight : 0;
  if (deviceHeight == 0) cell = 16;
  if (!FontsAvailable()) {
    // Estimated metrics of a sans-serif face, so that layout code still gets sizes.
    const int h = cell > 0 ? cell : (pixelSize * 9 + 4) / 8;
    // For a cell of 16 this gives ascent 13, descent 3 and internal leading 2.
    r.ascent = (h * 4 + 2) / 5;
    r.descent = h - r.ascent;
    r.internalLeading = h - (cell > 0 ? (h * 8 + 4) / 9 : pixelSize);
    r.aveCharWidth = std::max(1, h / 2);
    r.maxCharWidth = h;
    return r;
  }
  if (cell > 0) {
    // The largest character size whose cell (ascent + descent) fits the height asked for.
    QFontMetrics big(MakeFont(lf, family, 100));
    // First guess by proportion from the size-100 metrics: if those add up to 115, a cell of 16
    // gives 14. Hinted metrics don't scale evenly, so the loop then moves one pixel at a time, at
    // most eight times, until this size fits and the next doesn't.
    pixelSize = std::max(1, static_cast<int>(cell * 100.0 / std::max(1, big.ascent() + big.descent()) + 0.5));
    for (int i = 0; i < 8; ++i) {
      QFontMetrics fm(MakeFont(lf, family, pixelSize));
      const int h = fm.ascent() + fm.descent();
      if (h > cell && pixelSize > 1) {
        --pixelSize;
      } else {
        QFontMetrics up(MakeFont(lf, family, pixelSize + 1));
        if (up.ascent() + up.descent() <= cell) {
          ++pixelSize;
        } else {
          break;
        }
      }
    }
  }
  r.font = MakeFont(lf, family, pixelSize);
  QFontMetrics fm(r.font);
  r.ascent = fm.ascent();
  r.descent = fm.descent();
  // Whatever the chosen size leaves over goes to the descent, so the cell has the requested
  // height: 12 + 3 for a cell of 16 becomes 12 + 4.
  if (cell > 0 && r.ascent + r.descent < cell) r.descent += cell - (r.ascent + r.descent);
  r.internalLeading = std::max(0, r.ascent + r.descent - pixelSize);
  r.externalLeading = std::max(0, fm.leading());
  r.aveCharWidth = fm.horizontalAdvance(QLatin1Char('x'));
  r.maxCharWidth = fm.maxWidth();
  return r;
}

QString TextToQString(const char* text, int count) {
  if (text == nullptr || count <= 0) return QString();
  const QByteArray bytes(text, count);
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString s = utf8.decode(bytes);
  // `count` is in bytes. One invalid UTF-8 sequence makes the whole text Latin-1, where every byte
  // is a character, so the two encodings are never mixed.
  if (utf8.hasError()) return QString::fromLatin1(bytes);
  return s;
}
