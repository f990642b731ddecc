// The Collect dialog: the file-open dialog with a "File Selected" list that the user fills with Add,
// Add All and Delete, and whose files OK adds to the gallery. With "Enable Image" on, a still
// whose name ends in digits is taken as the first file of a numbered sequence: the following
// numbers of the same picture size and depth are counted, and the Image Sequence Options dialog
// confirms the number of files, the field handling and the frame rate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/controls.h"
#include "platform/framework/file_dialog.h"
#include "platform/maker/media_headers.h"

class CGalleryView;

constexpr UINT kCollectDialogTemplate = 103;
constexpr UINT kImageSequenceOptionsTemplate = 293;
constexpr int kCollectImageSwitch = 366;
constexpr int kCollectAviSwitch = 367;
constexpr int kCollectList = 298;
constexpr int kCollectAdd = 299;
constexpr int kCollectAddAll = 300;
constexpr int kCollectDelete = 107;

// The filter of the Collect dialog.
extern const char kCollectFilter[];

// A detected image sequence: its header and its first file.
struct CImageSeqItem {
  std::uint16_t alignment = 0;  // puts the header's bitmap information on a 4-byte boundary
  ImageSequenceHeader header;
  std::string path;
};

// A field-handling choice for an AVI file (no control makes one: the code passed is always 0).
struct CAviFieldItem {
  std::int16_t fieldCode = 0;
  std::string path;
};

class CCollectFileDlg;

// The "File Selected" list: one text line per path, with a square of the file's kind.
class CCollectListBox : public CListBox {
 public:
  CCollectFileDlg* owner = nullptr;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  void MeasureItem(LPMEASUREITEMSTRUCT item) override;
};

// The kind colour of a listed path (0: none drawn): blue still, yellow first file of a sequence,
// red movie or animation, green sound.
COLORREF CollectKindColour(const std::string& path, bool sequenceFirst);

class CCollectFileDlg : public CFileDialog {
 public:
  CCollectFileDlg(CGalleryView* target, CWnd* parent = nullptr);

  // Whether the path is listed (1) or left out (0: part of a collected sequence, or a sequence
  // the user cancelled).
  int CheckSequence(const std::string& path, int addAll);
  // The file list's selected files into the list (Add), or all of its files (Add All).
  void AddFiles(const std::vector<std::string>& paths, int addAll);
  const CImageSeqItem* FindSequence(const std::string& firstPath) const;
  // OK adds the listed files also when no file of the folder is named.
  bool TakesOkWithoutName() const override { return true; }

  CCollectListBox selectionList;
  WORD filesAdded = 0;
  WORD fileType = 1;  // the filter index + 1
  WORD imageSwitch = 0;
  WORD useDefault = 0;
  WORD defaultFieldMode = 0;
  WORD defaultFrameRate = 15;
  std::vector<std::unique_ptr<CImageSeqItem>> sequences;
  std::vector<CAviFieldItem> aviItems;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnSelectionChanged() override;

 private:
  void OnAdd();
  void OnAddAll();
  void OnDelete();
  void AddListedFilesToGallery();
  std::vector<std::string> ListedPaths() const;
  CGalleryView* target_;
};

// The Image Sequence Options dialog for one detected sequence.
class CImageSeqOptDlg : public CDialog {
 public:
  CImageSeqOptDlg(CImageSeqItem* item, CWnd* parent = nullptr);
  WORD aviMode = 0;
  CImageSeqItem* item;
  WORD useDefault = 0;
  WORD files = 0;      // the number of files (the detected count when the dialog opens)
  WORD frameRate = 0;
  WORD detected = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void ReadFields();
  void Spin(int field, bool up);
};
