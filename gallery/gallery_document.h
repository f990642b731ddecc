// The gallery operations of the document's new, open, save and close steps (the hooks of
// model/document_shell.h), filled at start-up.
#pragma once

#include <string>

class CFile;
class CTestDoc;

// Opens the gallery file in a new window of the gallery template: the document (unmodified), its
// view the application's current gallery view; nullptr when it could not be opened.
CTestDoc* OpenGalleryWindow(const std::string& path);

// Fills the windows of the gallery-to-timeline conversion (ConvertWindows) with the application's
// timeline template and its frames.
void InstallGalleryConvertWindows();

// Fills GalleryFiles() with the functions below.
void InstallGalleryDocumentHooks();

// A fresh header into the new gallery file of the document: 1, or 0.
int WriteDocumentGalleryHeader(CTestDoc* doc, CFile* file);
// The document's tree from its open file, after a journal left by a crash is played back: 1, 2
// for an older file that the opener converts, or 0 (the message shown). A stopped load, and an
// older file that cannot be written, open read-only (galleryWritable 0) and are never converted.
int OpenDocumentGalleryFile(CTestDoc* doc, CFile* file);
int CopyDocumentGalleryRecords(CTestDoc* doc, CFile* from, CFile* to);
// The index write of a writable gallery (a read-only one is left as it is): 1, or 0 (106 shown;
// the file played back and the gallery made read-only).
int WriteDocumentGalleryIndex(CTestDoc* doc, CFile* file);
// The document's title from its gallery file's name (or the untitled name) and the gallery's title.
void UpdateDocumentGalleryCaption(CTestDoc* doc);
