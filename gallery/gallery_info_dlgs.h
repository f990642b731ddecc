// The information dialogs of a gallery clip and of a gallery (read-only views of their texts).
#pragma once

#include "gallery/clip_description.h"
#include "platform/framework/dialog.h"

struct GalleryEntry;

constexpr UINT kClipInfoTemplate = 136;
constexpr UINT kGalleryInfoTemplate = 137;
constexpr UINT kEditClipInfoTemplate = 118;
constexpr UINT kEditGalleryInfoTemplate = 183;

class CClipInfoDlg : public CDialog {
 public:
  explicit CClipInfoDlg(CWnd* parent = nullptr);
  ClipDescriptionTexts texts;  // filled by the caller

 protected:
  BOOL OnInitDialog() override;
};

class CGalleryInfoDlg : public CDialog {
 public:
  explicit CGalleryInfoDlg(CWnd* parent = nullptr);
  const GalleryEntry* gallery = nullptr;  // the gallery node shown
  std::int16_t sizeIndex = 1;             // 0 large, 1 medium, 2 small

 protected:
  BOOL OnInitDialog() override;
};

// Edits a clip's description (80 characters) and title (40); the label names the clip's file.
class CEditClipInfoDlg : public CDialog {
 public:
  explicit CEditClipInfoDlg(CWnd* parent = nullptr);
  std::string description, label, title;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// Edits the gallery's description (80 characters), title (40) and thumbnail size (0 large,
// 1 medium, 2 small: a radio button sets it at once); the file name is shown.
class CEditGalleryInfoDlg : public CDialog {
 public:
  explicit CEditGalleryInfoDlg(CWnd* parent = nullptr);
  std::int16_t sizeIndex = 1;
  std::string description, fileName, title;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};
