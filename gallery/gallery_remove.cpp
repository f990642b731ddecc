/*
 * Takes clips out of a gallery file by moving records from its end into the freed slots and
 * writing a new index behind them. PlanMoves pairs the slots; RemoveGalleryClips uses that plan to
 * tell the journal which bytes will change, and CompactGalleryFile works out the plan again to
 * carry it out. The slot offsets in the nodes must match the places of the records, so they change
 * only after the records have moved and change back after a rollback. Delete and Split both remove
 * through RemoveFromView, Split only after the new gallery has been opened.
 */
#include "gallery/gallery_remove.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "gallery/confirm_all_dlg.h"
#include "gallery/gallery_document.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_journal.h"
#include "gallery/gallery_list.h"
#include "gallery/gallery_open.h"
#include "gallery/gallery_view.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "output/progress_dialog.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/file_dialog.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

namespace {

constexpr UINT kNoClipSelectedString = 61225;
constexpr UINT kSplittingGalleryString = 61432;
constexpr UINT kTooManyGalleriesString = 61437;
constexpr int kMaxGalleryWindows = 10;

struct SlotMove {
  std::uint32_t from, to;  // slot-1 offsets
};

// Pairs the lowest freed slots with the highest occupied ones while the freed slot lies below.
std::vector<SlotMove> PlanMoves(std::vector<std::uint32_t> freed, std::vector<std::uint32_t> live) {
  std::vector<SlotMove> moves;
  std::sort(freed.begin(), freed.end());
  std::sort(live.begin(), live.end(), std::greater<>());
  for (std::size_t i = 0; i < freed.size() && i < live.size(); ++i) {
    // Once the lowest hole left lies above the highest record left, the rest is dense. With slots
    // 1 and 4 of 5 freed, record 5 goes into 1; then 4 is compared with 3 and the pairing stops,
    // leaving 1 to 3 in use.
    if (freed[i] >= live[i]) break;
    moves.push_back({live[i], freed[i]});
  }
  return moves;
}

// Reads the occupied slots from the list, so the removed clips must already be out of it. The plan
// then equals the one RemoveGalleryClips made for its journal ranges, which must cover each write.
std::vector<SlotMove> PlanCompaction(const GalleryEntry* gallery, const std::uint32_t* freedOffsets, int freedCount) {
  if (gallery->clipCount <= 0 || freedCount <= 0) return {};
  std::vector<std::uint32_t> live;
  for (const GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) live.push_back(clip->slot1Offset);
  if (live.size() > static_cast<std::size_t>(gallery->clipCount)) live.resize(static_cast<std::size_t>(gallery->clipCount));
  return PlanMoves(std::vector<std::uint32_t>(freedOffsets, freedOffsets + freedCount), live);
}

bool MoveRecord(CFile* file, std::vector<std::uint8_t>& block, const SlotMove& m) {
  // A move names slot-1 offsets; subtracting the offset of slot 1 within a record gives the start
  // of the whole record.
  const long long from = m.from - kGallerySlot1Offset, to = m.to - kGallerySlot1Offset;
  return file->Seek(from, CFile::begin) == from && file->Read(block.data(), kGalleryRecordBytes) == kGalleryRecordBytes &&
         file->Seek(to, CFile::begin) == to && file->Write(block.data(), kGalleryRecordBytes);
}

// Called with the offsets swapped it undoes a move. Sources are occupied slots and targets freed
// ones, so no move's target is another's source and the order of the calls does not matter.
void SetSlots(GalleryEntry* gallery, std::uint32_t oldSlot1, std::uint32_t newSlot1) {
  for (GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) {
    if (clip->slot1Offset == oldSlot1) {
      clip->slot1Offset = newSlot1;
      clip->slot2Offset = newSlot1 + kGallerySlotBytes;
    }
  }
}

void RepaintWithoutSelection(CGalleryView* view) {
  view->OnUpdate(nullptr, 0, nullptr);
  view->selectedCount = 0;
  // DeleteSelectedClips takes an anchor of -1 to mean that no clip is selected.
  view->anchor = -1;
  if (view->IsCreated()) {
    view->Invalidate(TRUE);
    view->UpdateWindow();
  }
}

// The removal of the clips from the view's gallery; a failure keeps the gallery read-only.
void RemoveFromView(CGalleryView* view, const std::vector<GalleryEntry*>& clips) {
  CTestDoc* doc = view->GetGalleryDocument();
  // After a result of 1 or -1 the nodes in clips have been freed, so the callers must not use
  // those pointers again.
  const int removed = RemoveGalleryClips(doc->galleryRoot, doc->galleryFile, clips);
  if (removed == 1) return;
  // The file was played back while the clips are gone from the list: it stays as it is.
  if (removed < 0) doc->galleryWritable = 0;
  // A result of 0 also ends here, but with list and file unchanged and the gallery still writable.
  ShowGalleryError(kGalleryErrorSave);
}

// The temporary gallery of a split: header, the records copied byte for byte, the index.
bool WriteSplitFile(CFile* source, CFile* target, const std::string& targetPath,
                    const std::vector<GalleryEntry*>& clips, CProgressDlg* progress) {
  GalleryEntry* root = nullptr;
  bool ok = MakeEmptyGalleryTree(targetPath, &root) != 0;
  GalleryEntry* gallery = ok ? FirstChild(root) : nullptr;
  ok = ok && target->Seek(0, CFile::begin) == 0 && WriteGalleryHeader(gallery, target) == 1;
  std::vector<std::uint8_t> block(kGalleryRecordBytes);
  // Records are packed one after another from the end of the header, whatever slots they had in
  // the source.
  std::uint32_t running = kGalleryHeaderBytes;
  GalleryEntry* last = gallery;
  int copied = 0;
  for (GalleryEntry* clip : clips) {
    if (!ok) break;
    GalleryEntry* node = nullptr;
    const long long from = clip->slot1Offset - kGallerySlot1Offset;
    ok = NewGalleryEntry(last, nullptr, &node) != 0 && source->Seek(from, CFile::begin) == from &&
         source->Read(block.data(), kGalleryRecordBytes) == kGalleryRecordBytes &&
         target->Seek(running, CFile::begin) == running && target->Write(block.data(), kGalleryRecordBytes);
    // No node means there is nothing to fill in. A failed read or write still leaves a node, which
    // is linked and counted, but ok is false by then, so the loop ends on the next round and no
    // index is written.
    if (node == nullptr) break;
    node->kind = kGalleryClip;
    node->marker = 'C';
    // The offsets describe the record's place in the new file, not the one it was copied from.
    node->slot1Offset = running + kGallerySlot1Offset;
    node->slot2Offset = running + kGallerySlot2Offset;
    last = node;
    running += kGalleryRecordBytes;
    ++gallery->clipCount;
    ++copied;
    if (progress != nullptr) {
      std::string path;
      GetEntryPath(clip, &path);
      progress->SetDlgItemText(kProgressMessageControl, path);
      // The share is of clips copied so far: the first of three shows 33, the last 100.
      progress->SetProgress(static_cast<SHORT>(copied * 100 / static_cast<int>(clips.size())));
    }
  }
  // The flush is part of success, because the caller renames the file over the target when this
  // returns true.
  ok = ok && WriteGalleryIndex(gallery, target) == 1 && target->Flush();
  FreeGalleryTree(&root);
  return ok;
}

// The target of a split: refused when it is an open gallery or not a plain file.
bool SplitTargetAcceptable(const std::string& path) {
  struct stat st {};
  if (IsOpenGalleryFile(path)) return false;
  // A path that cannot be examined, such as one that does not exist yet, is accepted; an existing
  // one must be a regular file, so a folder or device is refused.
  return ::stat(ResolvePath(path).c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

}  // namespace

int CompactGalleryFile(GalleryEntry* gallery, CFile* file, std::uint32_t* freed, int freedCount) {
  const std::vector<SlotMove> moves = PlanCompaction(gallery, freed, freedCount);
  // When the removed clips held the last slots there is no hole to fill, and the new index simply
  // starts earlier.
  if (moves.empty()) return 1;
  std::vector<std::uint8_t> block(kGalleryRecordBytes);
  for (const SlotMove& m : moves) {
    if (!MoveRecord(file, block, m)) return 0;
  }
  // The nodes follow only once every record stands in its new place.
  for (const SlotMove& m : moves) SetSlots(gallery, m.from, m.to);
  return 1;
}

int RemoveGalleryClips(GalleryEntry* root, CFile* file, const std::vector<GalleryEntry*>& clips) {
  GalleryEntry* gallery = root != nullptr ? FirstChild(root) : nullptr;
  if (gallery == nullptr || file == nullptr) return 0;
  std::vector<std::uint32_t> freed, live;
  // The offsets are collected now because the nodes are freed before the compaction needs them.
  for (GalleryEntry* clip : clips) freed.push_back(clip->slot1Offset);
  for (const GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) {
    if (std::find(clips.begin(), clips.end(), clip) == clips.end()) live.push_back(clip->slot1Offset);
  }
  // The plan is made ahead of the change because the journal has to know the byte ranges before
  // the first write.
  const std::vector<SlotMove> moves = PlanMoves(freed, live);
  // One change of the file: the header, the slots written into, and all from the new index on.
  std::vector<GalleryByteRange> ranges{{0, kGalleryHeaderBytes}};
  for (const SlotMove& m : moves) ranges.push_back({m.to - kGallerySlot1Offset, kGalleryRecordBytes});
  // The new index starts right behind the remaining records, so with 5 clips less 2 this range
  // begins after the third record. It runs to the end of the file and so also covers the old
  // records and index that the new index may overwrite.
  ranges.push_back({kGalleryHeaderBytes + std::uint64_t{kGalleryRecordBytes} * live.size(), kGalleryRangeToEnd});
  GalleryTransaction change(file);
  // Without the journal nothing is removed at all.
  if (!change.Begin(ranges)) return 0;
  // From here on a failure can only return -1, since the nodes cannot be brought back.
  for (GalleryEntry* clip : clips) RemoveGalleryEntry(root, clip);
  bool ok = CompactGalleryFile(gallery, file, freed.data(), static_cast<int>(freed.size())) == 1;
  ok = ok && WriteGalleryIndex(gallery, file) == 1;
  if (ok && change.Commit()) return 1;
  // A failed commit is played back too. If the compaction failed, no node had moved yet, and the
  // loop below finds no clip at a target offset and changes nothing.
  change.Rollback();
  // The records are back in their old slots: so are the nodes that had moved.
  for (const SlotMove& m : moves) SetSlots(gallery, m.to, m.from);
  return -1;
}

void DeleteSelectedClips(CGalleryView* view) {
  CTestDoc* doc = view->GetGalleryDocument();
  GalleryEntry* gallery = view->GalleryNode();
  if (doc == nullptr || gallery == nullptr) return;
  if (view->anchor == -1) {
    AfxMessageBox(LoadStringText(kNoClipSelectedString), MB_OK);
    return;
  }
  // Clips are only collected while the questions run; nothing is removed before the last answer.
  std::vector<GalleryEntry*> marked;
  bool all = false;
  for (GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) {
    if (clip->selected != 1) continue;
    if (all) {
      marked.push_back(clip);
      continue;
    }
    CConfirmAllDlg question(view);
    question.mode = CConfirmAllDlg::kDeleteQuestion;
    question.itemCount = static_cast<WORD>(view->selectedCount);
    GetEntryFileName(clip, &question.name);
    question.DoModal();
    switch (question.result) {
      case CConfirmAllDlg::kYesToAll:
        all = true;
        [[fallthrough]];
      case CConfirmAllDlg::kYes:
        marked.push_back(clip);
        break;
      case CConfirmAllDlg::kNo:
        break;
      default:
        // Any other answer ends the command and also drops the clips already answered with Yes.
        return;
    }
  }
  if (marked.empty()) return;
  view->BeginWaitCursor();
  RemoveFromView(view, marked);
  view->EndWaitCursor();
  RepaintWithoutSelection(view);
}

bool TooManyGalleryWindows() {
  const CDocTemplate* galleries = App().galleryTemplate;
  // Without a gallery template no window is counted and the limit does not apply.
  return galleries != nullptr && static_cast<int>(galleries->GetDocuments().size()) >= kMaxGalleryWindows;
}

void SplitGallery(CGalleryView* view) {
  CTestDoc* doc = view->GetGalleryDocument();
  GalleryEntry* gallery = view->GalleryNode();
  // A read-only gallery is refused at the start because the split ends by removing clips from it.
  if (doc == nullptr || gallery == nullptr || doc->galleryWritable == 0) return;
  std::vector<GalleryEntry*> selected;
  for (GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) {
    if (clip->selected == 1) selected.push_back(clip);
  }
  if (selected.empty()) return;
  // Checked before the file is asked for, since the new gallery needs a window of its own.
  if (TooManyGalleryWindows()) {
    AfxMessageBox(LoadStringText(kTooManyGalleriesString), MB_OK);
    return;
  }
  CFileDialog ask(FALSE, "gy", "*.gy", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.gy|*.gy|*.GY|*.GY||", view);
  ask.m_title = "Save As Gallery File";
  if (ask.DoModal() != IDOK) return;
  const std::string target = ResolvePath(ask.GetPathName());

  // The new gallery is made whole in a temporary file beside the target and only then takes its
  // name: a failed split leaves an existing file there as it was.
  CFile temp;
  // A refused target gives an empty path just like a failed creation, so both end in the same
  // message.
  const std::string tempPath = SplitTargetAcceptable(target) ? CreateGalleryTempFile(PathFolder(target), &temp) : "";
  if (tempPath.empty()) {
    AfxMessageBox(LoadStringText(kUnableToOutputFileStringId), MB_OK);
    return;
  }
  CProgressDlg* progress = nullptr;
  if (selected.size() > 1) {
    progress = new CProgressDlg(nullptr);
    progress->SetCaption(LoadStringText(kSplittingGalleryString));
    // The copying ignores what SetProgress answers and cannot be stopped, so the line offering to
    // cancel is hidden.
    if (CWnd* escLine = progress->GetDlgItem(kProgressCancelControl)) escLine->ShowWindow(SW_HIDE);
  }
  view->BeginWaitCursor();
  bool ok = WriteSplitFile(doc->galleryFile, &temp, target, selected, progress);
  // The temporary file is closed before it is renamed or deleted.
  temp.Close();
  ok = ok && CFile::Rename(tempPath, target);
  if (!ok) DeleteFilePath(tempPath);

  // If no window comes up, the new file stays on disk and this gallery keeps its clips.
  CTestDoc* opened = ok ? OpenGalleryWindow(target) : nullptr;
  if (opened != nullptr && opened->galleryRoot != nullptr && FirstChild(opened->galleryRoot) != nullptr) {
    // The new gallery's clips start without the extra texts their records keep.
    for (GalleryEntry* clip = FirstChild(opened->galleryRoot)->next; clip != nullptr; clip = clip->next) {
      SetEntryExtraText(clip, "");
    }
  }
  if (progress != nullptr) {
    progress->DestroyWindow();
    delete progress;
  }
  // The clips leave this gallery only once the new one holds them and shows them.
  if (opened != nullptr) RemoveFromView(view, selected);
  view->EndWaitCursor();
  if (!ok) AfxMessageBox(LoadStringText(kUnableToOutputFileStringId), MB_OK);
  if (opened != nullptr) RepaintWithoutSelection(view);
}
