// Font resolution: a font description becomes a Qt font of the asked pixel height, with the
// customary Windows faces mapped to the metric-compatible faces installed here.
#pragma once

#include <QFont>
#include <QString>

#include "platform/gdi/gdi_objects.h"

struct ResolvedFont {
  QFont font;
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int height() const { return ascent + descent; }
};

// The face that stands for a requested one ("Arial" -> "Liberation Sans", ...).
QString MapFontFace(const char* face, BYTE pitchAndFamily);
// `deviceHeight` is the description's height after mapping to device units (same sign rules:
// positive is the cell height, negative the character height, 0 the default).
const ResolvedFont& ResolveFont(FontData& font, int deviceHeight);
// Whether glyphs can be had: a Qt GUI application exists. Without one, fonts have estimated
// metrics and text is measured by them but not drawn.
bool FontsAvailable();
// The advance width of a line of text in the font.
int TextAdvance(const ResolvedFont& font, const QString& text);
// Converts program text (UTF-8, or Latin-1 where it is not valid UTF-8) to a QString.
QString TextToQString(const char* text, int count);
