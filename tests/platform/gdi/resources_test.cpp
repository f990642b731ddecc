/*
 * Checks that images asked for by number or by name load as bitmaps, cursors and icons of the
 * expected size, and that a source installed by the caller is asked before the built-in images.
 * The tests call the load functions directly and compare sizes, hot spots or drawn pixels. The
 * installed source is shared state outside the test, so the test that replaces it keeps the old
 * one and puts it back before its last checks.
 */
#include <gtest/gtest.h>

#include "platform/gdi/resources.h"
#include "tests/platform/gdi/pixels.h"

namespace {

TEST(Resources, BitmapsOfTheTimelineHaveTheirSizes) {
  struct Case {
    UINT id;
    int w, h;
  };
  const Case cases[] = {{163, 5, 9},   {159, 5, 9},   {160, 5, 9},  {139, 5, 9},  {140, 5, 9},  {164, 9, 9},
                        {217, 65, 330}, {220, 65, 171}, {223, 65, 102}, {226, 65, 66}, {218, 65, 110}, {221, 65, 57},
                        {224, 65, 34}, {227, 65, 22}, {215, 65, 220}, {219, 65, 114}, {222, 65, 68}, {225, 65, 44},
                        {303, 60, 45}, {304, 60, 45}, {305, 60, 45}, {306, 60, 45}, {103, 80, 80},  {167, 8, 8},
                        {165, 5, 9},   {158, 5, 9},   {166, 9, 9},  {314, 16, 16}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    CBitmap bm;
    ASSERT_TRUE(bm.LoadBitmap(k.id));
    EXPECT_EQ(bm.GetSize(), CSize(k.w, k.h));
  }
  for (const char* name : {"leftscale1", "leftscale2", "leftscale3", "rightscale1", "rightscale2", "rightscale3"}) {
    CBitmap bm;
    ASSERT_TRUE(bm.LoadBitmap(name)) << name;
    EXPECT_EQ(bm.GetSize(), CSize(13, 11)) << name;
  }
  CBitmap none;
  // A number with no image and a name holding a path both fail, although 163 itself loads above.
  EXPECT_FALSE(none.LoadBitmap(9999u));
  EXPECT_FALSE(none.LoadBitmap("../bitmaps/163"));
}

TEST(Resources, CursorsHaveHotSpotsInsideAndIconsDrawWithTransparency) {
  for (UINT id : {114u, 118u, 125u, 168u, 170u, 181u, 182u, 236u, 241u, 251u, 252u, 286u, 287u, 290u, 315u, 316u,
                  324u}) {
    SCOPED_TRACE(id);
    HCURSOR cur = LoadCursor(id);
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->image.size(), QSize(32, 32));
    // The rectangle covers 0 to 31 both ways, so a hot spot at 32 would already lie outside.
    EXPECT_TRUE(QRect(0, 0, 32, 32).contains(QPoint(cur->hotspot.x, cur->hotspot.y)));
    // Zero marks a cursor that came from an image; a standard cursor carries its own number here,
    // as the arrow below does.
    EXPECT_EQ(cur->standardId, 0u);
    EXPECT_EQ(LoadCursor(id), cur);  // loaded once
  }
  EXPECT_EQ(LoadCursor(170)->hotspot, (POINT{15, 15}));
  HCURSOR arrow = LoadStandardCursor(IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->standardId, IDC_ARROW);
  EXPECT_EQ(LoadCursor(4242), nullptr);

  HICON lock = LoadIcon(323);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->image.size(), QSize(16, 16));
  const COLORREF bg = RGB(10, 20, 30);
  Canvas c(20, 20, bg);
  ASSERT_TRUE(c.dc.DrawIcon(2, 2, lock));
  EXPECT_EQ(c.At(2, 2), bg);  // the icon's transparent corner
  bool painted = false;
  // The 16 x 16 icon drawn at (2, 2) covers pixels 2 to 17.
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 18; ++x) painted |= c.At(x, y) != bg;
  EXPECT_TRUE(painted);
  EXPECT_EQ(c.At(19, 19), bg);
}

TEST(Resources, AnInstalledSourceComesFirstUntilRemoved) {
  // 340 has no bitmap of its own and 163 has one of 5 x 9, so the pair shows both adding an image
  // and replacing one.
  ResourceImageSource before = SetResourceImageSource([](ResourceType type, UINT id, const char*, ResourceImage* out) {
    if (type != ResourceType::Bitmap || (id != 340 && id != 163)) return false;
    out->image = QImage(22, 24, QImage::Format_RGB32);
    out->image.fill(0xFF00FF00u);
    return true;
  });
  CBitmap icon, mark;
  ASSERT_TRUE(icon.LoadBitmap(340u));
  EXPECT_EQ(icon.GetSize(), CSize(22, 24));
  ASSERT_TRUE(mark.LoadBitmap(163u));
  EXPECT_EQ(mark.GetSize(), CSize(22, 24));
  SetResourceImageSource(before);
  CBitmap again, own;
  EXPECT_FALSE(again.LoadBitmap(340u));
  ASSERT_TRUE(own.LoadBitmap(163u));
  EXPECT_EQ(own.GetSize(), CSize(5, 9));
}

}  // namespace
