/*
 * Draws one line with the default pen and checks its end point stays unpainted.
 */
#include <gtest/gtest.h>
#include "platform/gdi/dc.h"
TEST(Smoke, Builds) {
  QImage img(10, 10, QImage::Format_RGB32);
  img.fill(0xFFFFFFFF);
  CDC dc(&img);
  dc.MoveTo(0, 0);
  dc.LineTo(5, 0);
  EXPECT_EQ(dc.GetPixel(4, 0), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(5, 0), RGB(255, 255, 255));
}
