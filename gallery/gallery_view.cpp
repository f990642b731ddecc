/*
 * Arranges a gallery's clips in rows and columns and translates between list indexes, document
 * points and window areas. An update runs from OnUpdate through ApplyPresets, which sets the cell
 * measures, to RelayoutGalleryView, which derives columns and spacings from them and then the
 * scroll sizes. CellOrigin, MarkArea and HitTestGalleryCell read those stored results, so they are
 * right only after a layout for the current mode and client size. Clips are counted from 0,
 * starting at the entry after the gallery node.
 */
#include "gallery/gallery_view.h"
#include "gallery/slide_show.h"

#include <algorithm>
#include <cstring>

#include "gallery/gallery_caption.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/text_block.h"
#include "model/test_doc.h"
#include "platform/gdi/resources.h"
#include "platform/win/global_memory.h"

const CRuntimeClass* CGalleryView::RuntimeClass() { return RuntimeClassOf<CGalleryView>(kRuntimeClassName); }

namespace {

// Sets the current view and the drag source together, so that both name the same window.
void MakeCurrent(CGalleryView* view) {
  App().currentGalleryView = view;
  SetCurrentGalleryDragSource(view);
}

}  // namespace

CGalleryView::CGalleryView() {
  noDropCursor = LoadCursor(170);
  moveCursor = LoadCursor(114);
  copyCursor = LoadCursor(125);
  dragArmed = 0;
  MapGalleryCommands();
  MapPrintCommands();
  MapSlideShowCommand();
}

CGalleryView::~CGalleryView() {
  // Each pointer is cleared only if it names this view, so closing a background gallery leaves the
  // current one in place. The drag source is tested separately because it can be set on its own.
  if (App().currentGalleryView == this) MakeCurrent(nullptr);
  if (CurrentGalleryDragSource() == this) SetCurrentGalleryDragSource(nullptr);
  StopCellPreview();
}

int CGalleryView::OnCreate(CREATESTRUCT* cs) {
  if (CScrollView::OnCreate(cs) == -1) return -1;
  MakeCurrent(this);
  thumbWidth = thumbHeight = 75;
  cellWidth = cellHeight = 75;
  sizeIndex = 1;
  marginX = marginY = 5;
  strip1 = 20;
  strip2 = 0;
  anchor = -1;
  popupIndex = -1;
  displayMode = kGalleryThumbnailOnly;
  selectedCount = 0;
  collectFilter = 1;
  collectOptions[0] = collectOptions[1] = 0;
  slideBackground = RGB(128, 128, 255);
  slideInterval = 2;
  slideTransition = 0;
  slideAllClips = 1;
  slideReplay = 1;
  previewRunning = 0;
  previewClip = nullptr;
  CreateSlideShowWindow(this);
  return 0;
}

void CGalleryView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  OnUpdate(nullptr, 0, nullptr);
  DragAcceptFiles(TRUE);
  GalleryEntry* gallery = GalleryNode();
  if (gallery == nullptr) return;
  // The selection is kept in the clip nodes, not in the view, so marks left there would disagree
  // with the new view's `selectedCount` of 0.
  for (GalleryEntry* clip = NextEntry(gallery); clip != nullptr; clip = NextEntry(clip)) clip->selected = 0;
  CTestDoc* doc = GetGalleryDocument();
  std::string name;
  GetEntryFileName(gallery, &name);
  doc->SetTitle(GalleryDocumentTitle(name, !name.empty(), App().untitledGalleryCounter, TextBlockString(gallery->title)));
}

CTestDoc* CGalleryView::GetGalleryDocument() const { return dynamic_cast<CTestDoc*>(GetDocument()); }

GalleryEntry* CGalleryView::GalleryNode() const {
  CTestDoc* doc = GetGalleryDocument();
  if (doc == nullptr || doc->galleryRoot == nullptr) return nullptr;
  return FirstChild(doc->galleryRoot);
}

// Walks the list from the front, so the cost grows with the index. A negative index, such as an
// anchor of -1, and one past the end both give nullptr.
GalleryEntry* CGalleryView::ClipAt(int index) const {
  GalleryEntry* gallery = GalleryNode();
  if (gallery == nullptr || index < 0) return nullptr;
  GalleryEntry* clip = NextEntry(gallery);
  for (int i = 0; clip != nullptr && i < index; ++i) clip = NextEntry(clip);
  return clip;
}

// Compares addresses only and never reads through `wanted`.
int CGalleryView::IndexOf(const GalleryEntry* wanted) const {
  GalleryEntry* gallery = GalleryNode();
  if (gallery == nullptr || wanted == nullptr) return -1;
  int i = 0;
  for (GalleryEntry* clip = NextEntry(gallery); clip != nullptr; clip = NextEntry(clip), ++i)
    if (clip == wanted) return i;
  return -1;
}

GalleryEntry* CGalleryView::DraggedClip() const { return ClipAt(anchor); }

// Spreads the space left over evenly on both sides of each cell. With 75-pixel cells, margins of 5
// and W = 400, a step of 85 gives 4 columns and a spacing of (400 - 300) / 8 = 12. At least one
// column remains however narrow the window is, which also keeps the divisions below defined.
void CGalleryView::LayoutGalleryCells(GalleryEntry* root, int W, int H) {
  if (root == nullptr) return;
  GalleryEntry* gallery = FirstChild(root);
  clipCount = gallery != nullptr ? gallery->clipCount : 0;
  const int stepX = 2 * marginX + cellWidth;
  int cols = W > 0 ? W / stepX : 0;
  if (cols < 1 || displayMode == kGalleryDetailText || displayMode == kGalleryThumbnailAndDetail) cols = 1;
  columns = static_cast<std::int16_t>(cols);
  hSpacing = static_cast<std::int16_t>(std::max(0, (W - cellWidth * cols) / (2 * cols)));
  // The detail text needs the width beside the picture, so the cell is not centred in this mode.
  if (displayMode == kGalleryThumbnailAndDetail) hSpacing = 5;
  // Rounds up for a last row that is only partly filled: 10 clips in 4 columns take 3 rows.
  totalRows = static_cast<std::int16_t>(clipCount / cols + (clipCount % cols != 0 ? 1 : 0));
  const int body = cellHeight + strip1 + strip2;
  const int restY = H - marginY;
  const int fit = restY > 0 ? restY / (2 * marginY + body) : 0;
  rowsThatFit = static_cast<std::int16_t>(fit);
  // With H = 300 and a body of 95, two rows fit and the spacing is (300 - 190) / 4 = 27, making a
  // row 149 high. When no whole row fits, the margin serves as the spacing.
  int vs = fit >= 1 ? (H - body * fit) / (2 * fit) : marginY;
  if (vs < 0 || displayMode == kGalleryDetailText) vs = 0;
  vSpacing = static_cast<std::int16_t>(vs);
}

int CGalleryView::RowHeight() const { return 2 * vSpacing + cellHeight + strip1 + strip2; }

void CGalleryView::SetScrollSizesForLayout() {
  CTestDoc* doc = GetGalleryDocument();
  const int body = cellHeight + strip1 + strip2;
  if (doc == nullptr || doc->galleryRoot == nullptr || FirstChild(doc->galleryRoot) == nullptr) {
    SetScrollSizes(MM_TEXT, SIZE{2 * marginX + cellWidth, 2 * marginY + body});
    return;
  }
  const long ch = RowHeight();
  // The width is that of one cell, not of all columns, because the columns already adapt to the
  // client width.
  const SIZE total{2 * marginX + cellWidth, static_cast<LONG>(ch * totalRows)};
  // A page is at least one row, even when the window is too low to show a whole one.
  const SIZE page{0, static_cast<LONG>(rowsThatFit > 1 ? ch * rowsThatFit : ch)};
  const SIZE line{0, static_cast<LONG>(ch)};
  SetScrollSizes(MM_TEXT, total, page, line);
}

// Sets only the cell measures; spacings and columns stay old until a layout follows. Gallery class
// 1 means 50 pixels, 2 means 100 and anything else 75. The mode's changes come last because they
// override the values set from the edge.
void CGalleryView::ApplyPresets() {
  GalleryEntry* gallery = GalleryNode();
  const int sizeClass = gallery != nullptr ? gallery->thumbnailSizeClass : 0;
  int edge = 75;
  sizeIndex = 1;
  if (sizeClass == 1) {
    sizeIndex = 2;
    edge = 50;
  } else if (sizeClass == 2) {
    sizeIndex = 0;
    edge = 100;
  }
  thumbWidth = thumbHeight = static_cast<std::int16_t>(edge);
  marginX = marginY = 5;
  cellWidth = cellHeight = static_cast<std::int16_t>(edge);
  strip1 = 20;
  strip2 = 0;
  switch (displayMode) {
    case kGalleryDetailText:
      marginX = marginY = 0;
      cellWidth = kGalleryDetailRowWidth;
      cellHeight = kGalleryDetailRowHeight;
      strip1 = 0;
      break;
    case kGalleryThumbnailAndNote: strip2 = 40; break;
    case kGalleryThumbnailAndDetail: strip1 = 0; break;
    default: break;
  }
}

void CGalleryView::RelayoutGalleryView(CTestDoc* doc, int clientWidth, int clientHeight) {
  if (doc != nullptr) LayoutGalleryCells(doc->galleryRoot, clientWidth, clientHeight);
  SetScrollSizesForLayout();
}

void CGalleryView::OnUpdate(CView* /*sender*/, LPARAM /*hint*/, CObject* /*hintObject*/) {
  ApplyPresets();
  RECT client{0, 0, 0, 0};
  if (IsCreated()) GetClientRect(&client);
  RelayoutGalleryView(GetGalleryDocument(), client.right, client.bottom);
  if (IsCreated()) Invalidate(TRUE);
}

// With 4 columns and spacings of 12 and 27, index 5 is column 1, row 1: x = 75 + 12 * 3 = 111, y =
// 27 * 3 + 95 = 176.
CPoint CGalleryView::CellOrigin(int index) const {
  const int cols = std::max<int>(1, columns);
  const int c = index % cols, r = index / cols;
  const int body = cellHeight + strip1 + strip2;
  return CPoint(cellWidth * c + hSpacing * (2 * c + 1), vSpacing * (2 * r + 1) + body * r);
}

// Only text is marked: the whole row in Detail Text, the block right of the picture in Thumbnail
// and Detail, otherwise the name strip.
RECT CGalleryView::MarkArea(int index, int clientWidth) const {
  const CPoint o = CellOrigin(index);
  switch (displayMode) {
    case kGalleryDetailText: return RECT{o.x, o.y, o.x + kGalleryDetailRowWidth, o.y + kGalleryDetailRowHeight};
    case kGalleryThumbnailAndDetail: {
      const LONG left = o.x + cellWidth + hSpacing;
      return RECT{left, o.y, std::max<LONG>(left, clientWidth - 5), o.y + cellHeight};
    }
    default: return RECT{o.x, o.y + cellHeight, o.x + cellWidth, o.y + cellHeight + strip1};
  }
}

int CGalleryView::HitTestGalleryCell(int px, int py) const {
  if (px < 0 || py < 0) return -1;
  int column = 0;
  if (displayMode != kGalleryThumbnailAndDetail) {
    const int stepX = 2 * hSpacing + cellWidth;
    const int rx = px % stepX;
    // The gaps and the border pixels count as misses: with a spacing of 12 and 75-pixel cells, x =
    // 111 misses and x = 112 hits column 1.
    if (!(hSpacing < rx && rx < hSpacing + cellWidth)) return -1;
    column = px / stepX;
    // Without this test, a point in the remainder at the right would count as a cell of the next
    // row.
    if (column >= columns) return -1;
  }
  const int body = cellHeight + strip1 + strip2;
  const int stepY = 2 * vSpacing + body;
  const int ry = py % stepY;
  if (!(vSpacing < ry && ry < vSpacing + body)) return -1;
  const long index = static_cast<long>(py / stepY) * columns + column;
  return index > clipCount - 1 ? -1 : static_cast<int>(index);
}

int CGalleryView::IsClipSelected(int index) const {
  const GalleryEntry* clip = ClipAt(index);
  return clip != nullptr && clip->selected == 1 ? 1 : 0;
}

// Inverting twice restores the pixels, so a second call with the same selection and scroll
// position removes the marks again.
void CGalleryView::InvertSelectionMarks() {
  GalleryEntry* gallery = GalleryNode();
  if (gallery == nullptr || !IsCreated()) return;
  RECT client;
  GetClientRect(&client);
  const CPoint scroll = GetScrollPosition();
  CDC* dc = GetDC();
  int i = 0;
  for (GalleryEntry* clip = NextEntry(gallery); clip != nullptr; clip = NextEntry(clip), ++i) {
    if (clip->selected != 1) continue;
    RECT r = MarkArea(i, client.right);
    r.left -= scroll.x, r.right -= scroll.x, r.top -= scroll.y, r.bottom -= scroll.y;
    dc->InvertRect(&r);
  }
  ReleaseDC(dc);
}

void CGalleryView::ScrollToRow(int row, CPoint scrollPosition) {
  ScrollToPosition(POINT{scrollPosition.x, static_cast<LONG>(row) * RowHeight()});
}

BOOL CGalleryView::OnEraseBkgnd(CDC* dc) {
  RECT box;
  dc->GetClipBox(&box);
  CBrush grey(RGB(192, 192, 192));
  dc->FillRect(&box, &grey);
  return TRUE;
}

void CGalleryView::CheckPreviewCell() {
  if (previewClip == nullptr || !IsCreated()) return;
  const int index = IndexOf(previewClip);
  if (index < 0) return;
  RECT client;
  GetClientRect(&client);
  const int top = CellOrigin(index).y - GetScrollPosition().y;
  const int body = cellHeight + strip1 + strip2;
  if (top + body <= 0 || top >= client.bottom) {
    RECT area;
    // The area has to be fetched before the preview stops, since it is reported only while one
    // runs.
    const bool had = GetPreviewCellRect(&area) != 0;
    StopCellPreview();
    if (had) InvalidateRect(&area, FALSE);
  }
}

void CGalleryView::OnSize(UINT type, int cx, int cy) {
  CScrollView::OnSize(type, cx, cy);
  RelayoutGalleryView(GetGalleryDocument(), cx, cy);
  const CPoint scroll = GetScrollPosition();
  // The row height may have changed, so the position is brought back to a row start: 200 with rows
  // of 149 becomes 149.
  ScrollToRow(scroll.y / RowHeight(), scroll);
  CheckPreviewCell();
}

void CGalleryView::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  // A dragged thumb snaps to the nearest row. With rows of 149, position 230 is row 1 with 81 left
  // over, more than 74, so it becomes row 2 at 298.
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    const int ch = RowHeight();
    const int position = static_cast<SHORT>(pos);
    int row = position / ch;
    if (position % ch > ch / 2) ++row;
    pos = static_cast<UINT>(row * ch);
  }
  CScrollView::OnVScroll(code, pos, bar);
  CheckPreviewCell();
}
