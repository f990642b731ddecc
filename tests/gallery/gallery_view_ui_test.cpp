// The gallery window's layout, scrolling, hit test and painting.
#include <gtest/gtest.h>

#include <QImage>

#include "gallery/gallery_view.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "platform/gdi/dc.h"
#include "tests/gallery/gallery_view_fixture.h"

namespace {

using galview::ClipSpec;
using galview::Rgb;

// A gallery tree of `count` clips without a file, for the layout alone.
struct Tree {
  GalleryEntry* root = nullptr;
  Tree(int count, std::int16_t sizeClass) {
    NewGalleryEntry(nullptr, nullptr, &root);
    root->kind = kGalleryRoot;
    GalleryEntry* gallery = nullptr;
    NewGalleryEntry(nullptr, root, &gallery);
    gallery->kind = kGalleryNode;
    // The count alone is set and no clip entries are linked behind the node, so code that walks
    // the clips has nothing to find here. The field has 16 bits, which limits count to 32767.
    gallery->clipCount = static_cast<std::int16_t>(count);
    gallery->thumbnailSizeClass = sizeClass;
  }
  // The tree owns its entries. A document that borrows root has to let go of it before the tree is
  // destroyed.
  ~Tree() { FreeGalleryTree(&root); }
};

TEST(GalleryLayout, ColumnsRowsSpacingsAndScrollSizes) {
  struct Case {
    const char* what;
    int width, height;
    std::int16_t mode, sizeClass;
    int clips;
    // hs, fit and vs are compared with hSpacing, rowsThatFit and vSpacing. The sizes total, page
    // and line are vertical scroll sizes in pixels.
    int columns, hs, fit, rows, vs;
    long total, page, line;
  };
  // In the first row, four cells of 75 leave 100 of the 400 pixels, and an eighth of that, 12,
  // goes on each side of a cell. Two rows of 95 leave 110 of 300, so 27 goes above and below each.
  // A row step is then 95 + 54 = 149, the total 3 * 149 = 447 and the page 2 * 149 = 298. If no
  // row fits, the page is still one row, as in the case of 170.
  const Case cases[] = {
      {"grid", 400, 300, 1, 0, 10, 4, 12, 2, 3, 27, 447, 298, 149},
      {"narrower than a cell", 60, 300, 1, 0, 3, 1, 0, 2, 3, 27, 447, 298, 149},
      {"detail text, centred", 1000, 300, 0, 0, 5, 1, 75, 15, 5, 0, 100, 300, 20},
      {"detail text, narrow", 500, 300, 0, 0, 5, 1, 0, 15, 5, 0, 100, 300, 20},
      {"thumbnail and detail", 400, 300, 3, 1, 4, 1, 5, 4, 4, 12, 296, 296, 74},
      {"shorter than a cell", 400, 50, 2, 2, 7, 3, 16, 0, 3, 5, 510, 170, 170},
      {"one row fits", 400, 200, 1, 0, 5, 4, 12, 1, 2, 52, 398, 199, 199},
  };
  for (const Case& c : cases) {
    Tree tree(c.clips, c.sizeClass);
    CTestDoc doc;
    doc.galleryRoot = tree.root;
    CGalleryView view;
    AttachViewToDocument(&view, &doc);
    view.displayMode = c.mode;
    view.ApplyPresets();
    view.RelayoutGalleryView(&doc, c.width, c.height);
    EXPECT_EQ(view.columns, c.columns) << c.what;
    EXPECT_EQ(view.hSpacing, c.hs) << c.what;
    EXPECT_EQ(view.rowsThatFit, c.fit) << c.what;
    EXPECT_EQ(view.totalRows, c.rows) << c.what;
    EXPECT_EQ(view.vSpacing, c.vs) << c.what;
    EXPECT_EQ(view.GetTotalSize().cy, c.total) << c.what;
    // The total width is one cell with its two margins, however many columns the layout has.
    EXPECT_EQ(view.GetTotalSize().cx, 2 * view.marginX + view.cellWidth) << c.what;
    EXPECT_EQ(view.GetPageSize().cy, c.page) << c.what;
    EXPECT_EQ(view.GetLineSize().cy, c.line) << c.what;
    // The entries belong to tree, so the document drops its pointer first, and the view is
    // detached while doc still exists.
    doc.galleryRoot = nullptr;
    AttachViewToDocument(&view, nullptr);
  }
}

TEST(GalleryLayout, ScrollTotalOfTheLargestListNeedsMoreThanSixteenBits) {
  // 4095 detail lines of 20 pixels make 81900, which is above the 65535 that an unsigned 16-bit
  // value can hold.
  Tree tree(4095, 0);
  CTestDoc doc;
  doc.galleryRoot = tree.root;
  CGalleryView view;
  AttachViewToDocument(&view, &doc);
  view.displayMode = kGalleryDetailText;
  view.ApplyPresets();
  view.RelayoutGalleryView(&doc, 900, 600);
  EXPECT_EQ(view.GetTotalSize().cy, 81900);
  doc.galleryRoot = nullptr;
  AttachViewToDocument(&view, nullptr);
}

TEST(GalleryLayout, WithoutAGalleryTheTotalIsOneCell) {
  CTestDoc doc;
  CGalleryView view;
  AttachViewToDocument(&view, &doc);
  view.ApplyPresets();
  view.RelayoutGalleryView(&doc, 400, 300);
  EXPECT_EQ(view.GetTotalSize(), CSize(85, 105));
  // The total keeps room for one cell, but there is no clip in it, so a point inside that cell
  // hits nothing.
  EXPECT_EQ(view.HitTestGalleryCell(20, 20), -1);
  AttachViewToDocument(&view, nullptr);
}

TEST(GalleryHitTest, BoundaryPixelsOfEachMode) {
  struct Case {
    std::int16_t mode;
    // An index of -1 means that the point hits no clip.
    int x, y, index;
  };
  // Grid of 400 x 300 with ten clips: spacings 12 and 27, steps 99 and 149. Thumbnail and
  // detail of 400 x 300 with four small clips: spacing 12, step 74, x not tested.
  const Case cases[] = {
      {1, 12, 28, -1}, {1, 13, 28, 0},   {1, 86, 28, 0},    {1, 87, 28, -1},  {1, 50, 27, -1},
      {1, 50, 121, 0}, {1, 50, 122, -1}, {1, 112, 28, 1},   {1, 13, 177, 4},  {1, 112, 326, 9},
      {1, 211, 326, -1}, {1, 410, 28, -1},
      {3, 1000, 13, 0}, {3, 0, 13, 0},   {3, 10, 12, -1},   {3, 10, 86, -1}, {3, 10, 87, 1},   {3, 10, 309, -1},
      {0, 5, 1, 0},     {0, 5, 0, -1},   {0, 849, 21, 1},
  };
  // The first grid cell lies strictly between 12 and 87 across and between 27 and 122 down, so 13
  // and 86 hit while 12 and 87 miss. One step further, 13 + 99 = 112 is clip 1 and 28 + 149 = 177
  // is clip 4. The point at 211, 326 falls on the place of an eleventh clip, and the one at 410 on
  // a fifth column, and both give -1. In mode 3, 309 is the start of a fifth row for four clips.
  for (const Case& c : cases) {
    const int clips = c.mode == 1 ? 10 : 4;
    Tree tree(clips, c.mode == 3 ? 1 : 0);
    CTestDoc doc;
    doc.galleryRoot = tree.root;
    CGalleryView view;
    AttachViewToDocument(&view, &doc);
    view.displayMode = c.mode;
    view.ApplyPresets();
    // The layout is called directly, without the document. The detail text gets a width of 850,
    // which is exactly its cell, so no spacing shifts the points at x 5 and 849.
    view.LayoutGalleryCells(tree.root, c.mode == 0 ? 850 : 400, 300);
    EXPECT_EQ(view.HitTestGalleryCell(c.x, c.y), c.index) << "mode " << c.mode << " at " << c.x << ", " << c.y;
    doc.galleryRoot = nullptr;
    AttachViewToDocument(&view, nullptr);
  }
}

class GalleryViewPaint : public galview::ViewTest {};

TEST_F(GalleryViewPaint, ThumbnailsFramesDotsAndNames) {
  App().pictureIconMarker = 1;
  // The list covers the cases that paint differently: four clip types, a file that is not there,
  // and a thumbnail of size 0.
  const std::vector<ClipSpec> clips = {
      {"still.bmp", 201, RGB(200, 40, 40)},
      {"song.wav", 301, RGB(40, 200, 40)},
      {"movie.avi", 101, RGB(40, 40, 200)},
      {"gone.bmp", 201, RGB(90, 90, 10), false},
      {"empty.bmp", 201, RGB(1, 2, 3), true, 0, 0},
      {"seq0001.bmp", 501, RGB(10, 90, 90)},
  };
  galview::Window& w = Open(MakeGallery("g.gy", clips));
  CGalleryView* v = w.view;
  const QImage& image = Paint(v);
  ASSERT_GT(v->columns, 1);
  const int cw = v->cellWidth, ch = v->cellHeight;
  struct Expect {
    int index;
    COLORREF dot;
  };
  // The dot follows the clip type: 201 is blue, 301 green, 101 red and 501 yellow. A missing file
  // still has its dot. Clip 4 is left out because its cell has neither picture nor dot and is
  // checked further down.
  for (const Expect e : {Expect{0, RGB(0, 0, 255)}, {1, RGB(0, 255, 0)}, {2, RGB(255, 0, 0)}, {3, RGB(0, 0, 255)},
                         {5, RGB(255, 255, 0)}}) {
    const CPoint o = v->CellOrigin(e.index);
    // A raised frame is white on the left and grey on the right. A sunken frame swaps the two,
    // which is how the checks below tell them apart.
    EXPECT_EQ(image.pixel(o.x, o.y + ch / 2), qRgb(255, 255, 255)) << "raised frame, left " << e.index;
    EXPECT_EQ(image.pixel(o.x + cw - 1, o.y + ch / 2), qRgb(128, 128, 128)) << "raised frame, right " << e.index;
    EXPECT_EQ(image.pixel(o.x + cw / 2, o.y + ch / 2), Rgb(clips[e.index].colour)) << "picture " << e.index;
    EXPECT_EQ(image.pixel(o.x + 4, o.y + 4), Rgb(e.dot)) << "kind dot " << e.index;
    // The drawn picture (65 x 48, centred) has a sunken frame: grey on its left edge.
    EXPECT_EQ(image.pixel(o.x + (cw - 65) / 2, o.y + ch / 2), qRgb(128, 128, 128)) << "sunken frame " << e.index;
  }
  const CPoint gone = v->CellOrigin(3);
  EXPECT_EQ(image.pixel(gone.x + cw - 5, gone.y + 4), qRgb(0, 0, 0)) << "a missing file's black dot";
  const CPoint present = v->CellOrigin(0);
  // The pixel where the black dot would be is compared with one four rows below it, so the check
  // doesn't depend on the cell's own colour.
  EXPECT_EQ(image.pixel(present.x + cw - 5, present.y + 4), image.pixel(present.x + cw - 5, present.y + 8))
      << "no black dot on a present file";

  // Size 0: the missing-picture box (bitmap 103 inside a sunken frame 10 pixels in).
  const CPoint empty = v->CellOrigin(4);
  EXPECT_EQ(image.pixel(empty.x + 10, empty.y + ch / 2), qRgb(128, 128, 128));
  EXPECT_EQ(image.pixel(empty.x + cw - 10, empty.y + ch / 2), qRgb(255, 255, 255));
  EXPECT_NE(image.pixel(empty.x + 4, empty.y + 4), Rgb(RGB(0, 0, 255))) << "no kind dot";

  // The name strip: grey with dark text pixels.
  const CPoint o = v->CellOrigin(0);
  int dark = 0;
  for (int y = o.y + ch; y < o.y + ch + v->strip1; ++y)
    for (int x = o.x; x < o.x + cw; ++x) dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
  EXPECT_GT(dark, 10) << "the name is written";
  EXPECT_EQ(image.pixel(o.x + 2, o.y + ch + 10), qRgb(192, 192, 192));
  // The first child is the gallery node itself, so four steps along next lead to clip 3, the one
  // without a file.
  EXPECT_EQ(w.gallery.root->firstChild->next->next->next->next->notAccessible != 0, true)
      << "the paint refreshed the missing file's flag";
}

TEST_F(GalleryViewPaint, PlaceholdersWithoutThePictureMarker) {
  App().pictureIconMarker = 0;
  galview::Window& w = Open(MakeGallery("g.gy", {{"movie.avi", 101, RGB(40, 40, 200)}}));
  const QImage& image = Paint(w.view);
  const CPoint o = w.view->CellOrigin(0);
  const QRgb centre = image.pixel(o.x + w.view->cellWidth / 2, o.y + w.view->cellHeight / 2);
  EXPECT_NE(centre, Rgb(RGB(40, 40, 200))) << "the stored picture is not shown";
  // Any of these four colours is accepted, so the check doesn't depend on which part of the bitmap
  // lies at the cell's centre.
  const QRgb palette[] = {qRgb(0x20, 0x20, 0x20), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0x46, 0x6E, 0xBE)};
  EXPECT_NE(std::find(std::begin(palette), std::end(palette), centre), std::end(palette)) << "bitmap 303";
  EXPECT_EQ(image.pixel(o.x + 4, o.y + 4), qRgb(255, 0, 0));
}

TEST_F(GalleryViewPaint, SelectionMarksInvertTheNameStrips) {
  galview::Window& w = Open(MakeGallery("g.gy", {{"a.bmp"}, {"b.bmp"}, {"c.bmp"}}));
  CGalleryView* v = w.view;
  // Paint returns a reference, so the pixels are copied to keep the state before any mark is
  // drawn.
  const QImage before = Paint(v).copy();
  GalleryEntry* second = w.gallery.root->firstChild->next->next;
  second->selected = 1;
  v->InvertSelectionMarks();
  const QImage once = v->BackingImage()->copy();
  const CPoint o = v->CellOrigin(1);
  const QRect strip(o.x, o.y + v->cellHeight, v->cellWidth, v->strip1);
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      // The exclusive or flips the three colour bytes and leaves the top byte alone: 0xFFC0C0C0
      // becomes 0xFF3F3F3F. Doing it again gives the first value back, which is why a second call
      // must restore the image.
      const QRgb expected = strip.contains(x, y) ? (before.pixel(x, y) ^ 0x00FFFFFFu) : before.pixel(x, y);
      ASSERT_EQ(once.pixel(x, y), expected) << x << ", " << y;
    }
  }
  v->InvertSelectionMarks();
  EXPECT_EQ(*v->BackingImage(), before) << "twice restores every pixel";
  // The marks were just taken off, but the entry is still selected, so a full paint has to put
  // them back by itself.
  EXPECT_EQ(Paint(v), once) << "a paint marks the selected clip the same way";
}

}  // namespace
