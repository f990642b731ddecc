/*
 * Joins the gallery file functions to the document. The install functions fill the hook tables,
 * and the file operations then find the gallery node as the first child of galleryRoot, pass it on
 * and turn the outcome into a message or a change of galleryWritable. That flag is shared state:
 * opening may clear it, and the index write obeys it and may clear it too.
 */
#include "gallery/gallery_document.h"

#include "gallery/gallery_caption.h"
#include "gallery/gallery_convert.h"
#include "gallery/gallery_frame.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_journal.h"
#include "gallery/gallery_open.h"
#include "gallery/gallery_view.h"
#include "platform/framework/doc_template.h"
#include "model/app_state.h"
#include "model/document_shell.h"
#include "model/event_store.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/string_table.h"

void InstallGalleryDocumentHooks() {
  GalleryFileHooks& hooks = GalleryFiles();
  hooks.writeGalleryHeader = &WriteDocumentGalleryHeader;
  hooks.openGalleryFile = &OpenDocumentGalleryFile;
  hooks.copyGalleryRecords = &CopyDocumentGalleryRecords;
  hooks.writeGalleryIndex = &WriteDocumentGalleryIndex;
  hooks.updateGalleryCaption = &UpdateDocumentGalleryCaption;
  hooks.isOpenGalleryFile = &IsOpenGalleryFile;
  ReleaseGalleryImage = [](std::int16_t image) { ImgFree(image); };
}

CTestDoc* OpenGalleryWindow(const std::string& path) {
  CDocTemplate* galleries = App().galleryTemplate;
  // The cast turns both a failed open and a document of another class into nullptr.
  auto* doc = galleries != nullptr ? dynamic_cast<CTestDoc*>(galleries->OpenDocumentFile(path.c_str())) : nullptr;
  if (doc == nullptr) return nullptr;
  doc->SetModifiedFlag(FALSE);
  for (CView* view : doc->GetViews()) {
    if (auto* galleryView = dynamic_cast<CGalleryView*>(view)) App().currentGalleryView = galleryView;
  }
  return doc;
}

// The lambdas look up the timeline template when they are called, so it may be set after this
// runs.
void InstallGalleryConvertWindows() {
  GalleryConvertWindows& windows = ConvertWindows();
  windows.closeTimelineWindow = [] {
    CDocTemplate* timelines = App().timelineTemplate;
    if (timelines == nullptr) return;
    // A copy of the list, because closing a frame can take its document out of the template during
    // the loop.
    const std::vector<CDocument*> docs = timelines->GetDocuments();
    for (CDocument* doc : docs) {
      // SendMessage returns after the close has been handled, so the conversion can test
      // timelineOpen straight afterwards.
      if (CFrameWnd* frame = FrameOfDocument(doc)) frame->SendMessage(WM_CLOSE);
    }
  };
  windows.createTimelineDocument = []() -> CTestDoc* {
    CDocTemplate* timelines = App().timelineTemplate;
    return timelines != nullptr ? dynamic_cast<CTestDoc*>(timelines->CreateNewDocument()) : nullptr;
  };
  windows.discardTimelineDocument = [](CTestDoc* doc) {
    // Removed before the delete, or the template would keep a pointer to a dead document.
    if (CDocTemplate* timelines = doc->GetDocTemplate()) timelines->RemoveDocument(doc);
    FreeEventList(&doc->eventList);
    delete doc;
  };
  windows.openTimelineFrame = [](CTestDoc* doc) {
    CDocTemplate* timelines = doc->GetDocTemplate();
    if (timelines == nullptr) return;
    if (CFrameWnd* frame = timelines->CreateNewFrame(doc, nullptr)) timelines->InitialUpdateFrame(frame, doc, TRUE);
  };
}

int WriteDocumentGalleryHeader(CTestDoc* doc, CFile* file) {
  if (doc->galleryRoot == nullptr || FirstChild(doc->galleryRoot) == nullptr) return 0;
  return WriteGalleryHeader(FirstChild(doc->galleryRoot), file);
}

int OpenDocumentGalleryFile(CTestDoc* doc, CFile* file) {
  const std::string& path = file->GetFilePath();
  // Playback can change the file, so it comes before the first read of its contents.
  if (RecoverGalleryJournal(path, file) == kJournalFailed) {
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  GalleryEntry* root = nullptr;
  bool stopped = false;
  const int result = OpenGalleryFile(doc->galleryPath.empty() ? path : doc->galleryPath, &root, file, &stopped);
  if (result == 0) return 0;
  // The old tree is freed only once the new one is complete; a failed open leaves the document's
  // tree as it was.
  FreeGalleryTree(&doc->galleryRoot);
  doc->galleryRoot = root;
  // Every change needs the journal beside the file.
  if (!GalleryPlaceWritable(path)) doc->galleryWritable = 0;
  // A stopped load holds part of the clips, and writing an index from it would drop the rest.
  // Returning 1 even for an older file keeps the caller from converting that partial list.
  if (stopped) {
    doc->galleryWritable = 0;
    AfxMessageBox(LoadStringText(kGalleryPartialLoadStringId), MB_OK | MB_ICONINFORMATION);
    return 1;
  }
  // An older file that cannot be written is read as it is and never written.
  if (result == 2 && doc->galleryWritable == 0) return 1;
  return result;
}

int CopyDocumentGalleryRecords(CTestDoc* doc, CFile* from, CFile* to) {
  if (doc->galleryRoot == nullptr || FirstChild(doc->galleryRoot) == nullptr) return 0;
  return CopyGalleryRecords(FirstChild(doc->galleryRoot), from, to);
}

int WriteDocumentGalleryIndex(CTestDoc* doc, CFile* file) {
  // Reported as success, so a read-only gallery does not stop the caller.
  if (doc->galleryWritable == 0) return 1;
  if (doc->galleryRoot == nullptr || FirstChild(doc->galleryRoot) == nullptr) return 0;
  // A result of 0 shows the message but leaves the gallery writable; a negative one also makes it
  // read-only.
  const int result = WriteGalleryIndexSafely(FirstChild(doc->galleryRoot), file);
  if (result == 1) return 1;
  // The file stays as it was; the list may no longer agree with it.
  if (result < 0) doc->galleryWritable = 0;
  ShowGalleryError(kGalleryErrorSave);
  return 0;
}

void UpdateDocumentGalleryCaption(CTestDoc* doc) {
  const GalleryEntry* gallery = doc->galleryRoot != nullptr ? FirstChild(doc->galleryRoot) : nullptr;
  const std::string title = gallery != nullptr ? TextBlockString(gallery->title) : std::string();
  // A document without a path name of its own is titled from galleryPath.
  doc->SetTitle(GalleryDocumentTitle(doc->GetPathName().empty() ? doc->galleryPath : doc->GetPathName(),
                                     doc->noFileYet == 0, App().untitledGalleryCounter, title));
  // The frame's caption follows, with its Collect button drawn again over it.
  for (CView* view : doc->GetViews()) {
    // Views whose parent frame is of another class are passed over.
    if (auto* frame = dynamic_cast<CGalFrame*>(view->GetParentFrame())) {
      frame->SetWindowText(GalleryCaption(doc->GetTitle()));
      frame->OnNcPaint();
    }
  }
}
