// Programs without a Qt application (the plain test programs) still lay text out: fonts get
// estimated metrics and text is measured, but no glyph is drawn and nothing crashes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/gdi/pixels.h"

namespace {

TEST(TextWithoutApplication, MeasuresWithEstimatedMetricsAndDrawsNoGlyphs) {
  ASSERT_FALSE(FontsAvailable());
  Canvas c(60, 20);
  CFont f;
  LOGFONT lf;
  lf.lfHeight = 14;
  std::strcpy(lf.lfFaceName, "Arial");
  f.CreateFontIndirect(&lf);
  c.dc.SelectObject(&f);
  TEXTMETRIC tm;
  ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, 14);
  EXPECT_EQ(c.dc.GetTextExtent("abcd"), CSize(4 * tm.tmAveCharWidth, 14));
  c.dc.SetBkMode(TRANSPARENT);
  c.dc.TextOut(2, 2, "abcd");
  CRect r(0, 0, 60, 20);
  EXPECT_EQ(c.dc.DrawText("abcd", &r, DT_SINGLELINE | DT_CENTER), 14);
  EXPECT_EQ(c.Art().find('#'), std::string::npos);
  // An opaque background is still filled where the text would go.
  c.dc.SetBkMode(OPAQUE);
  c.dc.SetBkColor(RGB(0, 0, 0));
  c.dc.TextOut(0, 0, "a");
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
}

}  // namespace
