// The gallery window's commands with their enabling rules: the display modes, the thumbnail
// sizes, the sorts, the texts of a clip and of the gallery, deleting and splitting off clips and
// the conversion into a timeline.
#include "gallery/collect_dlg.h"
#include "gallery/gallery_add.h"
#include "gallery/gallery_caption.h"
#include "gallery/gallery_convert.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_frame.h"
#include "gallery/gallery_remove.h"
#include "platform/win/paths.h"
#include "gallery/gallery_info_dlgs.h"
#include "gallery/gallery_open.h"
#include "model/text_block.h"
#include "platform/win/message_box.h"
#include "platform/win/string_table.h"
#include "gallery/gallery_sort.h"
#include "gallery/gallery_view.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"

namespace {

constexpr UINT kCmdDetailText = 32801;
constexpr UINT kCmdThumbnailOnly = 32800;
constexpr UINT kCmdThumbnailNote = 32808;
constexpr UINT kCmdThumbnailDetail = 32809;
constexpr UINT kCmdSortByName = 32814;
constexpr UINT kCmdSortByType = 32815;
constexpr UINT kCmdSortBySize = 32816;
constexpr UINT kCmdSortByDate = 32817;
constexpr UINT kCmdLarger = 32923;
constexpr UINT kCmdSmaller = 32924;
constexpr UINT kCmdLarge = 32929;
constexpr UINT kCmdMedium = 32930;
constexpr UINT kCmdSmall = 32931;
constexpr UINT kCmdGalleryToTimeline = 32909;
constexpr UINT kCmdClipInformation = 32802;
constexpr UINT kCmdEditClip = 32783;
constexpr UINT kCmdGalleryInformation = 32803;
constexpr UINT kCmdDeleteClip = 32789;
constexpr UINT kCmdEditGallery = 32907;
constexpr UINT kCmdSplitGallery = 33081;
constexpr UINT kCmdCollect = 33038;
constexpr UINT kDeleteKey = 46;
constexpr UINT kGalleryDescriptionFailedString = 61262;
constexpr UINT kGalleryTitleFailedString = 61263;

// Edge, size index and the class the gallery keeps, by size index.
struct SizeStep {
  // Both values must agree with ApplyPresets, which turns the class back into an edge and an index
  // at the next update. Index 0, for example, stores class 2, which is read back as 100 pixels and
  // index 0.
  std::int16_t edge, sizeClass;
};
constexpr SizeStep kSizes[3] = {{100, 2}, {75, 0}, {50, 1}};

}  // namespace

// Connects each menu command with its action and, for most, a rule that enables or checks it. The
// handlers capture `this` and read the view's state when they run, not when they are mapped, so
// the constructor can call this before a document is attached.
void CGalleryView::MapGalleryCommands() {
  const std::pair<UINT, std::int16_t> modes[] = {{kCmdDetailText, kGalleryDetailText},
                                                 {kCmdThumbnailOnly, kGalleryThumbnailOnly},
                                                 {kCmdThumbnailNote, kGalleryThumbnailAndNote},
                                                 {kCmdThumbnailDetail, kGalleryThumbnailAndDetail}};
  for (const auto& [id, mode] : modes) {
    // The mode is copied into the handler, because the loop variable is gone by the time the
    // command arrives.
    MapCommand(id, [this, m = mode] { SetDisplayMode(m); });
    MapUpdateCommandUI(id, [this, m = mode](CCmdUI* ui) {
      ui->Enable(displayMode != m);
      ui->SetCheck(displayMode == m ? 1 : 0);
    });
  }
  const std::pair<UINT, std::int16_t> sizes[] = {{kCmdLarge, 0}, {kCmdMedium, 1}, {kCmdSmall, 2}};
  for (const auto& [id, index] : sizes) {
    MapCommand(id, [this, i = index] { SetThumbnailSize(i); });
    MapUpdateCommandUI(id, [this, i = index](CCmdUI* ui) {
      // Detail Text has rows of fixed size, so no thumbnail size can be chosen there, though the
      // check still shows the current one.
      ui->Enable(displayMode != kGalleryDetailText && sizeIndex != i);
      ui->SetCheck(sizeIndex == i ? 1 : 0);
    });
  }
  // A larger picture has a lower index: from 75 pixels (1) this goes to 100 (0). The range is
  // tested here too, so the command does nothing at the end of the scale even if it arrives while
  // disabled.
  MapCommand(kCmdLarger, [this] {
    if (sizeIndex > 0) SetThumbnailSize(static_cast<std::int16_t>(sizeIndex - 1));
  });
  MapUpdateCommandUI(kCmdLarger, [this](CCmdUI* ui) { ui->Enable(sizeIndex > 0); });
  MapCommand(kCmdSmaller, [this] {
    if (sizeIndex < 2) SetThumbnailSize(static_cast<std::int16_t>(sizeIndex + 1));
  });
  MapUpdateCommandUI(kCmdSmaller, [this](CCmdUI* ui) { ui->Enable(sizeIndex < 2); });

  const std::pair<UINT, void (*)(GalleryEntry**, int)> sorts[] = {{kCmdSortByName, &SortClipsByName},
                                                                   {kCmdSortByType, &SortClipsByType},
                                                                   {kCmdSortBySize, &SortClipsBySize},
                                                                   {kCmdSortByDate, &SortClipsByDate}};
  for (const auto& [id, sort] : sorts) {
    MapCommand(id, [this, s = sort] { SortClips(s); });
    MapUpdateCommandUI(id, [this](CCmdUI* ui) { ui->Enable(IsWritable()); });
  }
  MapCommand(kCmdEditClip, [this] { EditClip(); });
  // The dialog edits the anchor clip alone, so exactly one clip must be selected; with several, it
  // would be unclear which one is meant.
  MapUpdateCommandUI(kCmdEditClip, [this](CCmdUI* ui) { ui->Enable(anchor != -1 && IsWritable() && selectedCount == 1); });
  MapCommand(kCmdClipInformation, [this] {
    GalleryEntry* clip = DraggedClip();
    // The anchor is an index into the list, so it may name no clip at all.
    if (clip == nullptr) return;
    CClipInfoDlg dialog(this);
    BuildClipDescription(clip, &dialog.texts);
    dialog.DoModal();
  });
  // Unlike editing, this only reads, so a write-protected gallery allows it too.
  MapUpdateCommandUI(kCmdClipInformation, [this](CCmdUI* ui) { ui->Enable(anchor != -1 && selectedCount == 1); });
  MapCommand(kCmdGalleryInformation, [this] {
    CGalleryInfoDlg dialog(this);
    dialog.gallery = GalleryNode();
    dialog.sizeIndex = sizeIndex;
    dialog.DoModal();
  });
  MapCommand(kCmdDeleteClip, [this] { DeleteSelectedClips(this); });
  MapUpdateCommandUI(kCmdDeleteClip, [this](CCmdUI* ui) { ui->Enable(anchor != -1 && IsWritable()); });
  MapCommand(kCmdCollect, [this] { Collect(); });
  MapUpdateCommandUI(kCmdCollect, [this](CCmdUI* ui) { ui->Enable(IsWritable()); });
  MapCommand(kCmdEditGallery, [this] { EditGallery(); });
  MapUpdateCommandUI(kCmdEditGallery, [this](CCmdUI* ui) { ui->Enable(IsWritable()); });
  MapCommand(kCmdSplitGallery, [this] { SplitGallery(this); });
  // Looks at the marks in the clip nodes themselves and stops at the first selected clip. Neither
  // the anchor nor `selectedCount` plays a part here.
  MapUpdateCommandUI(kCmdSplitGallery, [this](CCmdUI* ui) {
    bool anySelected = false;
    if (const GalleryEntry* gallery = GalleryNode()) {
      for (const GalleryEntry* clip = gallery->next; clip != nullptr && !anySelected; clip = clip->next) {
        anySelected = clip->selected == 1;
      }
    }
    ui->Enable(anySelected && IsWritable());
  });
  MapCommand(kCmdGalleryToTimeline, [this] {
    CTestDoc* doc = GetGalleryDocument();
    if (doc == nullptr) return;
    BeginWaitCursor();
    TimelineEvent* list = nullptr;
    ConvertGalleryToTimeline(doc, doc->galleryRoot, &list);
    EndWaitCursor();
  });
}

// False without a document. The sorting, editing, collecting and Delete key paths test this
// themselves as well, because a disabled menu item does not guard calls that come another way.
bool CGalleryView::IsWritable() const {
  const CTestDoc* doc = GetGalleryDocument();
  return doc != nullptr && doc->galleryWritable != 0;
}

void CGalleryView::SetDisplayMode(std::int16_t mode) {
  // Text rows have no picture area for a preview to draw in, so it ends before the cells change.
  if (mode == kGalleryDetailText) StopCellPreview();
  displayMode = mode;
  // The mode must already be set, since the presets depend on it, and the layout in turn needs the
  // presets.
  ApplyPresets();
  RECT client{0, 0, 0, 0};
  if (IsCreated()) GetClientRect(&client);
  RelayoutGalleryView(GetGalleryDocument(), client.right, client.bottom);
  if (IsCreated()) Invalidate(TRUE);
}

// Indexes outside 0 to 2 are ignored. The class has to be in the gallery node before OnUpdate,
// because ApplyPresets takes the size from there and would otherwise bring the old one back. In
// Detail Text the cell measures set here are replaced at once by the fixed row size.
void CGalleryView::SetThumbnailSize(std::int16_t index) {
  if (index < 0 || index > 2) return;
  const SizeStep step = kSizes[index];
  thumbWidth = thumbHeight = step.edge;
  cellWidth = cellHeight = step.edge;
  sizeIndex = index;
  if (GalleryEntry* gallery = GalleryNode()) gallery->thumbnailSizeClass = step.sizeClass;
  OnUpdate(nullptr, 0, nullptr);
  if (IsCreated()) {
    Invalidate(TRUE);
    UpdateWindow();
  }
}

void CGalleryView::SortClips(void (*sort)(GalleryEntry** first, int count)) {
  GalleryEntry* gallery = GalleryNode();
  if (gallery == nullptr || !IsWritable()) return;
  BeginWaitCursor();
  // The chain handed to the sort starts after the gallery node, which is not a clip and is not
  // counted in `clipCount`.
  GalleryEntry* first = NextEntry(gallery);
  sort(&first, gallery->clipCount);
  EndWaitCursor();
  OnUpdate(nullptr, 0, nullptr);
  if (CWnd* frame = GetParentFrame()) frame->Invalidate(TRUE);
}

void CGalleryView::EditClip() {
  GalleryEntry* clip = DraggedClip();
  CTestDoc* doc = GetGalleryDocument();
  // The texts lie in the file at fixed distances before `slot1Offset`, the description 207 bytes
  // and the title 127 bytes ahead of it. With an offset of 1000 they start at 793 and 873, so the
  // 80 bytes of the description end where the title begins. An offset below 207 would give a
  // negative position.
  if (clip == nullptr || doc == nullptr || !IsWritable() || clip->slot1Offset < 207) return;
  CEditClipInfoDlg dialog(this);
  GetEntryFileName(clip, &dialog.label);
  dialog.description = TextBlockString(clip->description);
  dialog.title = TextBlockString(clip->title);
  if (dialog.DoModal() == IDOK) {
    // Both texts are one change of the file: when either write fails, neither stays.
    const int written = PatchGalleryTexts(doc->galleryFile, {{clip->slot1Offset - 207, dialog.description, 80},
                                                             {clip->slot1Offset - 127, dialog.title, 40}});
    // Anything but 1 is a failure, and -2 selects a message of its own. Returning here leaves the
    // clip node untouched, so memory and file keep the same texts.
    if (written != 1) {
      AfxMessageBox(LoadStringText(written == -2 ? 61224 : 61223), MB_OK);
      return;
    }
    SetEntryDescription(clip, dialog.description.c_str());
    SetEntryTitle(clip, dialog.title.c_str());
  }
  // Reached after Cancel as well.
  Invalidate(FALSE);
  UpdateWindow();
}

// The key goes on to the base class in every case, also after a deletion.
void CGalleryView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == kDeleteKey && IsWritable()) DeleteSelectedClips(this);
  CScrollView::OnKeyDown(key, repeat, flags);
}

void CGalleryView::EditGallery() {
  CTestDoc* doc = GetGalleryDocument();
  GalleryEntry* gallery = GalleryNode();
  if (doc == nullptr || gallery == nullptr || !IsWritable()) return;
  CEditGalleryInfoDlg dialog(this);
  GetEntryPath(gallery, &dialog.fileName);
  dialog.fileName = std::string(Utf8Prefix(dialog.fileName, 120));
  dialog.description = TextBlockString(gallery->description);
  dialog.title = TextBlockString(gallery->title);
  dialog.sizeIndex = sizeIndex;
  // Cancel leaves the size, the texts and the window title as they were.
  if (dialog.DoModal() != IDOK) return;
  // The size stays even when a text cannot be written.
  SetThumbnailSize(dialog.sizeIndex);
  // The gallery's own texts stand at fixed places in the file header, unlike a clip's, which are
  // found from its offset. Here -2 stands for the title, and other failures are reported as the
  // description's.
  const int written = PatchGalleryTexts(doc->galleryFile, {{kGalleryHeaderDescription, dialog.description, 80},
                                                           {kGalleryHeaderTitle, dialog.title, 40}});
  if (written != 1) {
    AfxMessageBox(LoadStringText(written == -2 ? kGalleryTitleFailedString : kGalleryDescriptionFailedString), MB_OK);
    return;
  }
  SetEntryDescription(gallery, dialog.description.c_str());
  SetEntryTitle(gallery, dialog.title.c_str());

  // The window title: the file's name upper-cased (an untitled gallery keeps its name), then the
  // gallery's title.
  std::string name;
  if (doc->noFileYet == 0) GetEntryFileName(gallery, &name);
  // Without a file name, the current title is cut at its first blank. "NAME  --  Old" thus yields
  // "NAME", and the new gallery title replaces the old one instead of being added after it. A
  // title without a blank is taken whole.
  name = name.empty() ? doc->GetTitle().substr(0, doc->GetTitle().find(' ')) : ToUpperAscii(name);
  std::string title = name;
  if (!dialog.title.empty()) title += "  --  " + std::string(Utf8Prefix(dialog.title, 40));
  doc->SetTitle(title);
  // The document title is set in any case; only a gallery frame also gets the caption text, and
  // its direct OnNcPaint call draws the caption without waiting for the next paint.
  if (auto* frame = dynamic_cast<CGalFrame*>(GetParentFrame())) {
    frame->SetWindowText(GalleryCaption(title));
    frame->OnNcPaint();
  }
}

void CGalleryView::Collect() {
  CTestDoc* doc = GetGalleryDocument();
  if (doc == nullptr || !IsWritable()) return;
  CCollectFileDlg dialog(this, this);
  // The dialog opens with the filter and image option of the last successful collect.
  dialog.m_nFilterIndex = collectFilter;
  dialog.fileType = static_cast<WORD>(collectFilter);
  dialog.imageSwitch = static_cast<WORD>(collectOptions[0]);
  dialog.DoModal();
  // The count of success is `filesAdded`, not the dialog's result. If nothing was added, the
  // remembered options and the scroll position stay as they are.
  if (dialog.filesAdded != 1) return;
  collectFilter = static_cast<std::int16_t>(dialog.fileType);
  collectOptions[0] = static_cast<std::int16_t>(dialog.imageSwitch);
  // The new clips must be laid out before the scroll range is read, or `high` would still be the
  // end of the shorter list.
  OnUpdate(nullptr, 0, nullptr);
  if (IsCreated()) {
    int low = 0, high = 0;
    GetScrollRange(SB_VERT, &low, &high);
    ScrollToPosition(POINT{0, high});
  }
  MarkUntitledGalleryModified(doc);
  if (IsCreated()) {
    Invalidate(TRUE);
    UpdateWindow();
  }
}
