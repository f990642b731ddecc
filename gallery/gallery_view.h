// The window of a gallery document: its clips as cells of a grid (a thumbnail with its name, its
// note or its details) or as a list of text rows, at three thumbnail sizes, scrolled by whole
// rows. The cells are laid out for the client size at every update, resize and paint; the
// thumbnails are read from the gallery file at every paint. Input: selecting clips, moving them
// within the gallery, copying them to another gallery window, an in-cell preview of moving
// pictures, playing a clip, adding files dropped from the file manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/flic_reader.h"
#include "model/gallery_drag.h"
#include "platform/framework/scroll_view.h"
#include "platform/gdi/draw_dib.h"

class CTestDoc;
class CFullPlay;
struct GalleryEntry;
struct ImageSequenceHeader;
struct ClipDescriptionTexts;

// The player window a double click opens (the player's INITPLAYPANE unless a test records it).
using GalleryPlayFunction = int (*)(const std::string& path, LONG* start, LONG* length, const RECT& rect, int fps,
                                    const ImageSequenceHeader* sequence);
GalleryPlayFunction& GalleryPlayHook();

enum GalleryViewMode : std::int16_t {
  kGalleryDetailText = 0,
  kGalleryThumbnailOnly = 1,
  kGalleryThumbnailAndNote = 2,
  kGalleryThumbnailAndDetail = 3,
};

constexpr UINT kGalleryPreviewTimer = 3;
constexpr UINT kGalleryPreviewPeriodMs = 50;
constexpr int kGalleryDetailRowWidth = 850;
constexpr int kGalleryDetailRowHeight = 20;

class CGalleryView : public CScrollView, public GalleryDragSource {
 public:
  static constexpr const char* kRuntimeClassName = "CGalleryView";
  static const CRuntimeClass* RuntimeClass();

  CGalleryView();
  ~CGalleryView() override;

  CTestDoc* GetGalleryDocument() const;
  // The gallery node of the document (nullptr when it has none).
  GalleryEntry* GalleryNode() const;

  // Layout: columns, rows that fit, total rows, spacings and the clip count for a client size;
  // nothing without a root.
  void LayoutGalleryCells(GalleryEntry* root, int clientWidth, int clientHeight);
  // Size index, edge and mode preset from the gallery, then the layout and the scroll sizes.
  void ApplyPresets();
  void RelayoutGalleryView(CTestDoc* doc, int clientWidth, int clientHeight);
  // The list index of the clip whose cell body holds the document point, or -1.
  int HitTestGalleryCell(int px, int py) const;
  int IsClipSelected(int index) const;
  void InvertSelectionMarks();
  void ScrollToRow(int row, CPoint scrollPosition);
  // Height of one row: the cell, its strips and its spacing above and below.
  int RowHeight() const;
  // Cell origin of a list index in document coordinates.
  CPoint CellOrigin(int index) const;
  // The area a selected clip inverts, in document coordinates (empty when none).
  RECT MarkArea(int index, int clientWidth) const;

  void OnDraw(CDC* dc) override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  void OnInitialUpdate() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;

  // Input (gallery_view_input.cpp).
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnTimer(UINT id) override;
  void OnDropFiles(HDROP drop) override;
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
  void OnNcLButtonUp(UINT hitTest, POINT point) override;
  void OnSetFocus(CWnd* oldWindow) override;
  void OnKillFocus(CWnd* newWindow) override;
  // The Delete key removes the selected clips of a writable gallery.
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void StopCellPreview();
  // The picture area of the previewed clip in window coordinates: 1 while a preview runs, else 0.
  int GetPreviewCellRect(RECT* rect) const;
  // Where the preview of the clip at a list index draws, in window coordinates (the thumbnail's
  // place in its picture area); empty for a thumbnail of size 0.
  RECT PreviewDrawRect(int index) const;

  // Printing as contact sheets (gallery_print.cpp).
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

  // What a timeline window reads of a drag.
  bool IsDragArmed() const override { return dragArmed != 0; }
  void DisarmDrag() override { dragArmed = 0; }
  GalleryEntry* DraggedClip() const override;
  UINT CopyCursorId() const override { return 125; }

  // State (widths as stored by the gallery's other parts).
  HCURSOR noDropCursor = nullptr;
  HCURSOR moveCursor = nullptr;
  HCURSOR copyCursor = nullptr;
  std::int16_t dragArmed = 0;
  std::int16_t warned = 0;
  std::int16_t collectOptions[2] = {0, 0};
  std::int16_t displayMode = kGalleryThumbnailOnly;
  std::int16_t selectedCount = 0;
  std::int16_t columns = 1;
  std::int16_t rowsThatFit = 0;
  std::int16_t clipCount = 0;
  std::int16_t totalRows = 0;
  std::int16_t hSpacing = 0;
  std::int16_t vSpacing = 0;
  std::int16_t anchor = -1;
  std::int16_t sizeIndex = 1;
  std::int16_t popupIndex = -1;
  GalleryEntry* pressedClip = nullptr;
  std::int16_t collectFilter = 1;
  std::int16_t marginX = 5;
  std::int16_t marginY = 5;
  std::int16_t cellWidth = 75;
  std::int16_t cellHeight = 75;
  std::int16_t strip1 = 20;
  std::int16_t strip2 = 0;
  std::int16_t thumbWidth = 75;
  std::int16_t thumbHeight = 75;
  COLORREF slideBackground = RGB(128, 128, 255);
  std::int16_t slideInterval = 2;
  std::int16_t slideTransition = 0;
  std::int16_t slideAllClips = 1;
  std::int16_t slideReplay = 1;
  std::int16_t previewRunning = 0;
  FlicReader previewReader{};
  GalleryEntry* previewClip = nullptr;
  std::int16_t previewFrame = 0;
  void* previewGetter = nullptr;
  HDRAWDIB previewDrawDib = nullptr;
  LONG previewStart = 0;  // first frame of the previewed stream
  LONG previewEnd = 0;    // start + length
  // The full-screen window of the slide show (slide_show.cpp), made hidden with the view.
  std::shared_ptr<CFullPlay> fullPlay;
  // Printing state of the current print job (gallery_print.cpp).
  std::int16_t pageWidth = 0;
  std::int16_t pageHeight = 0;
  std::int16_t pageColumns = 0;
  std::int16_t pageRows = 0;
  std::int16_t printCellWidth = 400;
  std::int16_t printCellHeight = 400;
  std::int16_t printHGap = 160;
  std::int16_t printVGap = 320;
  std::int16_t currentPage = 0;
  LONG documentWidth = 0;
  LONG documentHeight = 0;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;

 // Commands (gallery_view_commands.cpp).
  void SetDisplayMode(std::int16_t mode);
  // 0 large (100), 1 medium (75), 2 small (50); the gallery keeps the size.
  void SetThumbnailSize(std::int16_t index);
  void SortClips(void (*sort)(GalleryEntry** first, int count));
  bool IsWritable() const;
  // The anchor clip's description and title through the Edit Clip Information dialog, written
  // into the gallery file before the clip node takes them.
  void EditClip();
  // The gallery's texts and thumbnail size through the Edit Gallery Information dialog.
  void EditGallery();
  // Adds files through the Collect dialog (also the frame's caption button).
  void Collect();

 private:
  void MapGalleryCommands();
  void MapPrintCommands();      // gallery_print.cpp
  void MapSlideShowCommand();   // slide_show.cpp
  void SetScrollSizesForLayout();
  void CheckPreviewCell();
  void PaintCell(CDC* dc, GalleryEntry* clip, int index, HDRAWDIB drawDib, const TEXTMETRIC& tm, int clientWidth);
  int PreviewTick();
  bool HasPreviewOpen() const { return previewRunning != 0; }
  // The clip at a list index (nullptr past the end).
  GalleryEntry* ClipAt(int index) const;
  int IndexOf(const GalleryEntry* clip) const;
  void CopyFromGallery(CGalleryView* source);
  void PlayClip(GalleryEntry* clip);
};

// The texts of a clip: the row of Detail Text (x + 10, 100, 200, 270, 360 and 580), the block
// beside the picture in Thumbnail and Detail (columns dropped as the area narrows) and the note
// under the name in Thumbnail and Note.
void DrawDetailRow(CDC* dc, int x, int y, const std::string& name, const ClipDescriptionTexts& texts);
void DrawDetailBlock(CDC* dc, const RECT& area, const TEXTMETRIC& tm, const std::string& name,
                     const ClipDescriptionTexts& texts);
void DrawNoteText(CDC* dc, const RECT& strip, const TEXTMETRIC& tm, const std::string& text);
// The size a thumbnail is drawn at in a picture area: enlarged or reduced to fit 10 pixels less
// than the area each way, keeping its proportions; 0 x 0 for a thumbnail of size 0.
void DrawnThumbnailSize(int thumbWidth, int thumbHeight, int cellWidth, int cellHeight, int* dw, int* dh);
// Breaks a text into the lines of a strip `width` pixels wide, at blanks; a word wider than the
// strip is a line of its own.
std::vector<std::string> NoteLines(CDC* dc, const std::string& text, int width);
