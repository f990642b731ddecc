// The texts of the gallery window's modes, and painting after scrolls.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "gallery/clip_description.h"
#include "gallery/gallery_view.h"
#include "platform/gdi/dc.h"
#include "tests/gallery/gallery_view_fixture.h"

namespace {

// The position goes into the high word and the scroll code into the low word. The mask keeps 16
// bits, so a position above 65535 would lose its upper part.
WPARAM ScrollParam(UINT code, int pos) { return static_cast<WPARAM>((static_cast<DWORD>(pos & 0xFFFF) << 16) | code); }

// A light-grey picture with the screen font of the gallery selected.
struct Canvas {
  // The image is declared ahead of the device context because members are initialised in
  // declaration order and dc takes the image's address.
  QImage image{900, 120, QImage::Format_RGB32};
  CDC dc{&image};
  CFont font;
  TEXTMETRIC tm{};
  Canvas() {
    image.fill(qRgb(192, 192, 192));
    LOGFONT lf{};
    lf.lfHeight = 14;
    std::strcpy(lf.lfFaceName, "Arial");
    font.CreateFontIndirect(&lf);
    dc.SelectObject(static_cast<CGdiObject*>(&font));
    dc.SetBkMode(TRANSPARENT);
    // The metrics are read after the font is selected, so tm measures the text that the tests draw
    // and not a default font.
    dc.GetTextMetrics(&tm);
  }
  // Dark pixels in the columns [x0, x1) and rows [y0, y1).
  int Dark(int x0, int x1, int y0, int y1) const {
    // The background has a grey value of 192 and so stays out of the count. The bounds are clamped
    // to the image, and a range that lies outside it or is empty gives 0.
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
      for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) n += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    return n;
  }
};

TEST(GalleryNoteText, LinesBreakAtBlanks) {
  Canvas c;
  const int width = 75;
  EXPECT_TRUE(NoteLines(&c.dc, "", width).empty());
  EXPECT_EQ(NoteLines(&c.dc, "Two words", width), (std::vector<std::string>{"Two words"}));
  EXPECT_EQ(NoteLines(&c.dc, "a Extraordinarily b", width),
            (std::vector<std::string>{"a", "Extraordinarily", "b"}))
      << "a word wider than the strip is a line of its own";
  const auto lines = NoteLines(&c.dc, "one two three four five six seven", width);
  ASSERT_GT(lines.size(), 1u);
  for (const std::string& line : lines) {
    // Lines without a blank are left out of the width check, since a single word may be wider than
    // the strip.
    if (line.find(' ') != std::string::npos) {
      EXPECT_LE(c.dc.GetTextExtent(line).cx, width) << line;
    }
  }

  // Drawn: centred lines from the strip's top, the long word clipped to the strip.
  const RECT strip{100, 10, 175, 60};
  DrawNoteText(&c.dc, strip, c.tm, "a Extraordinarily b");
  // The strip is 75 pixels wide, from 100 to 175, like the width above. The two counts cover the
  // columns left and right of it over the full height of the canvas.
  EXPECT_EQ(c.Dark(0, 100, 0, 120) + c.Dark(175, 900, 0, 120), 0) << "clipped to the strip";
  EXPECT_GT(c.Dark(100, 175, 10 + c.tm.tmHeight, 10 + 2 * c.tm.tmHeight), 0) << "the second line";
  Canvas empty;
  DrawNoteText(&empty.dc, strip, empty.tm, "");
  EXPECT_EQ(empty.Dark(0, 900, 0, 120), 0);
}

TEST(GalleryDetailText, BlockColumnsDropAsTheAreaNarrows) {
  ClipDescriptionTexts t;
  t.size = "W";
  t.date = "W";
  t.path = "W";
  struct Case {
    int widthInChars;
    bool column2, column3, column4;
  };
  // The widths sit on the edges of the rule. The second column starts at character 20 and appears
  // at 22 but not at 21; the fourth starts at 55 and appears at 57 but not at 56. Each therefore
  // needs two characters of room.
  const Case cases[] = {{57, true, true, true}, {56, true, true, false}, {41, true, false, false},
                        {21, false, false, false}, {22, true, false, false}};
  for (const Case& k : cases) {
    // Each width gets a fresh canvas, so text drawn for a wider area can't be counted for a
    // narrower one.
    Canvas c;
    const int a = c.tm.tmAveCharWidth;
    const RECT area{10, 10, 10 + k.widthInChars * a, 100};
    DrawDetailBlock(&c.dc, area, c.tm, "W", t);
    const int l = c.tm.tmHeight + c.tm.tmExternalLeading;
    // The probe starts at the column's first pixel and is one average character plus two pixels
    // wide and one text line high.
    auto at = [&](int chars) { return c.Dark(10 + chars * a, 10 + chars * a + a + 2, 10, 10 + l) > 0; };
    EXPECT_TRUE(at(1)) << k.widthInChars;
    EXPECT_EQ(at(20), k.column2) << k.widthInChars;
    EXPECT_EQ(at(40), k.column3) << k.widthInChars;
    EXPECT_EQ(at(55), k.column4) << k.widthInChars;
  }
}

TEST(GalleryDetailText, RowColumnsStartWhereTheyShould) {
  Canvas c;
  ClipDescriptionTexts t;
  t.size = t.date = t.typeName = t.firstLine = t.path = "I";
  DrawDetailRow(&c.dc, 5, 30, "I", t);
  // These are offsets from the row's left edge at 5. Every text is a thin "I", so its ink must
  // fall in the first four pixels of the column and leave the eight before it empty.
  for (int column : {10, 100, 200, 270, 360, 580}) {
    EXPECT_GT(c.Dark(5 + column, 5 + column + 4, 30, 50), 0) << column;
    EXPECT_EQ(c.Dark(5 + column - 8, 5 + column, 32, 48), 0) << "nothing just left of " << column;
  }
  EXPECT_EQ(c.image.pixel(5, 40), qRgb(255, 255, 255)) << "raised frame";
  EXPECT_EQ(c.image.pixel(855, 40), qRgb(128, 128, 128));
}

class GalleryViewScroll : public galview::ViewTest {};

TEST_F(GalleryViewScroll, WholeRowsAndATallCellSeenFromItsMiddle) {
  std::vector<galview::ClipSpec> clips;
  for (int i = 0; i < 12; ++i) clips.emplace_back("c" + std::to_string(i) + ".bmp", 201, RGB(20 * i, 200, 40));
  galview::Window& w = Open(MakeGallery("g.gy", clips, 2), RECT{0, 0, 420, 120});
  CGalleryView* v = w.view;
  RECT client;
  v->GetClientRect(&client);
  const int body = v->cellHeight + v->strip1 + v->strip2;
  ASSERT_LT(client.bottom, body) << "a window shorter than one cell";
  const int ch = v->RowHeight();
  ASSERT_GT(v->totalRows, 2);

  // Thumb positions snap to whole rows, and exactly half a row still rounds down. With a row of
  // 100 pixels, 151 would give 200 and 150 would give 100.
  v->SendMessage(WM_VSCROLL, ScrollParam(SB_THUMBPOSITION, ch + ch / 2 + 1));
  EXPECT_EQ(v->GetScrollPosition().y, 2 * ch) << "past half a row: the next row's top";
  v->SendMessage(WM_VSCROLL, ScrollParam(SB_THUMBPOSITION, ch + ch / 2));
  EXPECT_EQ(v->GetScrollPosition().y, ch);
  v->ScrollToRow(2, v->GetScrollPosition());
  EXPECT_EQ(v->GetScrollPosition().y, 2 * ch);

  // Into the middle of row 1: both edges of its cells lie outside the window.
  const int y = v->CellOrigin(v->columns).y;
  // This puts the middle of the cell at the middle of the window. As the window is shorter than
  // the cell, neither its top nor its bottom edge can be seen, yet the cell must still be painted.
  v->ScrollToPosition(POINT{0, y + v->cellHeight / 2 - client.bottom / 2});
  const QImage& image = Paint(v);
  const CPoint o = v->CellOrigin(v->columns);
  // Cell origins are in scrolled coordinates, so the scroll position is subtracted to get the row
  // in the window's image.
  const int inWindow = o.y + v->cellHeight / 2 - v->GetScrollPosition().y;
  ASSERT_GT(inWindow, 0);
  ASSERT_LT(inWindow, client.bottom);
  EXPECT_EQ(image.pixel(o.x + v->cellWidth / 2, inWindow), galview::Rgb(clips[v->columns].colour));
}

}  // namespace
