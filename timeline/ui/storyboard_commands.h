// The timeline's storyboard: Story Board Settings (which times become pictures and how their
// times count) and Convert To Story Board, which renders the timeline at each of those times at
// the preview size, writes the pictures as BMP files beside the chosen gallery file and makes
// them the clips of that new gallery, opened in its own window.
#pragma once

#include <string>

#include "platform/framework/dialog.h"

class CTLEView;
class CTestDoc;

constexpr UINT ID_STORYBOARD_SETTINGS = 32985;
constexpr UINT ID_CONVERT_TO_STORYBOARD = 32964;
constexpr UINT kStoryOptionsTemplate = 209;

// The Storyboard Options dialog on the capture and time options of a timeline document.
class CStoryOptDlg : public CDialog {
 public:
  explicit CStoryOptDlg(CTestDoc* doc, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CTestDoc* doc_;
};

// The picture of number n for the gallery path: its folder, the first four characters of its
// name without the extension (whole characters), the counter and n in at least three digits.
std::string StoryboardPicturePath(const std::string& galleryPath, unsigned counter, int n);

void MapStoryboardCommands(CTLEView* view);
void RunStoryboardSettings(CTLEView& view);
void ConvertToStoryboard(CTLEView& view);
