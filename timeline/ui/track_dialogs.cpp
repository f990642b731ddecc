/*
 * Builds the templates of the track dialogs in code and runs the dialogs on them. The first
 * constructor to run registers all the templates, before its base class is given an id. In the Add
 * Track(s) dialog the count member and the edit field follow each other: typing goes through
 * ReadCount, a spin arrow through ReadCount and then ShowCount. The two options dialogs share one
 * class that works from a table of choices, so button ids, modes and texts come from the same
 * rows.
 */
#include "timeline/ui/track_dialogs.h"

#include <string>

#include "platform/framework/controls.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/special_controls.h"
#include "platform/win/message_box.h"

namespace {

constexpr int kTypeList = 140;
constexpr int kCountField = 221;
constexpr int kCountSpin = 390;
constexpr const char* kTooManyTracks = "Total Tracks Can NOT more than 100";

using Choice = TrackOptionChoice;
constexpr Choice kVideoChoices[] = {{194, 0, "Video Only"}, {195, 1, "No Waveform"}, {196, 2, "Mono"}, {197, 3, "Stereo"}};
constexpr Choice kAudioChoices[] = {{214, 1, "No Waveform"}, {215, 2, "Mono"}, {216, 3, "Stereo"}};

// The heights grow by 14 for each choice: four choices give a dialog 96 high with a group box of
// 76, three give 82 and 62. A null label leaves out its row, and the buttons then start 12 higher.
template <std::size_t N>
void RegisterOptions(UINT id, const char* caption, const char* group, const char* label, const Choice (&choices)[N]) {
  DialogTemplate t;
  t.id = id;
  t.caption = caption;
  t.cx = 150;
  t.cy = static_cast<short>(40 + 14 * N);
  t.controls.push_back({-1, ControlKind::GroupBox, group, 4, 4, 84, static_cast<short>(20 + 14 * N), 0});
  short y = 16;
  if (label != nullptr) {
    t.controls.push_back({-1, ControlKind::Text, label, 10, y, 70, 10, 0});
    y = static_cast<short>(y + 12);
  }
  bool first = true;
  for (const Choice& c : choices) {
    t.controls.push_back({c.id, ControlKind::RadioButton, c.text, 14, y, 70, 12, first ? kControlGroup : 0u});
    y = static_cast<short>(y + 14);
    first = false;
  }
  t.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 94, 8, 50, 14, 0});
  t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 94, 26, 50, 14, 0});
  RegisterDialogTemplate(t);
}

void RegisterTemplates() {
  // A local static is initialised once, so later dialogs do not register the templates again.
  static const bool registered = [] {
    DialogTemplate add;
    add.id = kAddTrackTemplate;
    add.caption = "Add  Track(s)";
    add.cx = 170;
    add.cy = 70;
    add.controls.push_back({-1, ControlKind::Text, "Track Type:", 8, 10, 60, 10, 0});
    add.controls.push_back({kTypeList, ControlKind::DropDownList, "", 72, 8, 60, 40, 0});
    add.controls.push_back({-1, ControlKind::Text, "Number of Tracks:", 8, 28, 62, 10, 0});
    add.controls.push_back({kCountField, ControlKind::Edit, "", 72, 26, 30, 12, 0});
    add.controls.push_back({kCountSpin, ControlKind::SpinButton, "", 102, 26, 8, 12, 0});
    add.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 24, 48, 50, 14, 0});
    add.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 90, 48, 50, 14, 0});
    RegisterDialogTemplate(add);
    RegisterOptions(kVideoTrackOptionsTemplate, "Video Track Options", "View", "Show Audio:", kVideoChoices);
    RegisterOptions(kAudioTrackOptionsTemplate, "Audio Track Options", "Show Audio", nullptr, kAudioChoices);
    return true;
  }();
  (void)registered;
}

// The count field when it reads a number of 1 to 100.
bool ReadCountField(const CDialog& dialog, WORD* count) {
  BOOL ok = FALSE;
  // Read as signed, so a typed minus gives a negative number that the range test turns down.
  const int v = static_cast<int>(dialog.GetDlgItemInt(kCountField, &ok, TRUE));
  if (ok == FALSE || v < 1 || v > kMostTracks) return false;
  *count = static_cast<WORD>(v);
  return true;
}

}  // namespace

// The comma expression registers the templates before the id reaches CDialog, which is constructed
// ahead of the body.
CAddTrackDlg::CAddTrackDlg(CWnd* parent) : CDialog((RegisterTemplates(), kAddTrackTemplate), parent) {
  MapCommand(kCountField, EN_CHANGE, [this] { ReadCount(); });
  MapVbxEvent(kCountSpin, AfxRegisterVBXEvent("SPINDOWN"), [this] {
    // The field is read first, so the step starts from a number just typed. Text that is not a
    // valid count leaves the last good one in place.
    ReadCount();
    if (count > 1) --count;
    ShowCount();
  });
  MapVbxEvent(kCountSpin, AfxRegisterVBXEvent("SPINUP"), [this] {
    ReadCount();
    ++count;
    ShowCount();
  });
}

void CAddTrackDlg::ReadCount() { ReadCountField(*this, &count); }

void CAddTrackDlg::ShowCount() {
  // Setting the field can fire EN_CHANGE and so run ReadCount in the middle of this call. The copy
  // makes sure count ends as the number shown.
  const WORD shown = count;
  SetDlgItemInt(kCountField, shown, FALSE);
  count = shown;
}

BOOL CAddTrackDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(kTypeList))) {
    // OnOK reads the choice by position, so video must stay first and audio second.
    list->AddString("Video");
    list->AddString("Audio");
    list->SetCurSel(0);
  }
  ShowCount();
  return TRUE;
}

void CAddTrackDlg::OnOK() {
  int value = 0;
  if (!CheckDlgItemIntRange(*this, kCountField, 1, kMostTracks, &value)) return;
  count = static_cast<WORD>(value);
  const auto* list = dynamic_cast<CComboBox*>(GetDlgItem(kTypeList));
  const int selected = list != nullptr ? list->GetCurSel() : 0;
  EndDialog(IDOK);
  // The dialog has already ended with IDOK here, so a count of 0 is what tells the caller to add
  // nothing. With 95 tracks, 5 more are accepted and 6 are not.
  if (existingTracks + count > kMostTracks) {
    AfxMessageBox(kTooManyTracks, MB_OK);
    count = 0;
  }
  type = static_cast<WORD>(selected == 1 ? 1 : 0);
}

// The table is kept by pointer and must outlive the dialog.
CTrackOptionsDlg::CTrackOptionsDlg(UINT templateId, const TrackOptionChoice* choices, int choiceCount, CWnd* parent)
    : CDialog((RegisterTemplates(), templateId), parent), choices_(choices), choiceCount_(choiceCount) {
  for (int i = 0; i < choiceCount_; ++i) {
    const int id = choices_[i].id;
    MapCommand(id, BN_CLICKED, [this, id] {
      // The clicked button is checked and the rest are cleared by hand, which leaves exactly one
      // checked.
      for (int j = 0; j < choiceCount_; ++j) CheckDlgButton(choices_[j].id, choices_[j].id == id ? 1 : 0);
    });
  }
}

BOOL CTrackOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The caller sets mode before the dialog opens. A mode without a row, such as 0 in the audio
  // table, checks no button, and OnOK then leaves it unchanged.
  for (int i = 0; i < choiceCount_; ++i) CheckDlgButton(choices_[i].id, choices_[i].mode == mode ? 1 : 0);
  return TRUE;
}

void CTrackOptionsDlg::OnOK() {
  for (int i = 0; i < choiceCount_; ++i) {
    if (IsDlgButtonChecked(choices_[i].id) != 0) {
      mode = choices_[i].mode;
      break;
    }
  }
  EndDialog(IDOK);
}

// The number passed here and in the constructor below is the length of the table and must change
// with it.
CVideoTrackOptDlg::CVideoTrackOptDlg(CWnd* parent)
    : CTrackOptionsDlg(kVideoTrackOptionsTemplate, kVideoChoices, 4, parent) {}

CAudioTrackOptDlg::CAudioTrackOptDlg(CWnd* parent)
    : CTrackOptionsDlg(kAudioTrackOptionsTemplate, kAudioChoices, 3, parent) {}
