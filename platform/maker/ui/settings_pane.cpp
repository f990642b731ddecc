/*
 * Edits one settings record in a four-page dialog whose controls all sit in a single template,
 * with page switches done by hiding and showing them. Tables drive the work: kLayout places the
 * controls, and kNumbers and kSwitches tie fields of the record to control ids, so the same rows
 * serve loading and saving. OnInitDialog copies the record into the controls, and OnOK checks the
 * typed fields, writes the record and closes. Values the dialog does not offer are kept as list
 * entries of their own. RunSettingsPane shows the dialog for a caller's record and reports an OK
 * through the call's result.
 */
#include "platform/maker/ui/settings_pane.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/framework/file_dialog.h"
#include "platform/vfw/vcm.h"
#include "platform/win/message_box.h"

namespace {

using Record = ToolPaneSettingsRecord;

constexpr int kAlways = -1;  // a control of every page
// A label's id is this base plus its row in kLayout, so the range from here up to the table's
// length must stay clear of the other control ids.
constexpr int kFirstLabelId = 8200;

// One control of the dialog and the page it belongs to.
struct Placed {
  int id;
  ControlKind kind;
  const char* text;
  short x, y, cx, cy;
  // One of the page numbers below, or kAlways for controls that ShowPage leaves alone.
  int page;
};

// Page numbers follow the order of the page buttons, because PageOfButton gets them by subtracting
// the first button's id. Page 0 is the one the template shows at first.
constexpr int kV = 0, kA = 1, kS = 2, kF = 3;

// Labels carry id 0 here and get their own ids when the template is made, so that a page can
// hide them.
constexpr Placed kLayout[] = {
    {kSettingsPageVideo, ControlKind::RadioButton, "Video", 8, 4, 50, 12, kAlways},
    {kSettingsPageAudio, ControlKind::RadioButton, "Audio", 62, 4, 50, 12, kAlways},
    {kSettingsPageStills, ControlKind::RadioButton, "Stills && Sequences", 116, 4, 84, 12, kAlways},
    {kSettingsPageAnimation, ControlKind::RadioButton, "Animation", 204, 4, 56, 12, kAlways},
    {0, ControlKind::HorizontalLine, "", 4, 18, 262, 2, kAlways},

    {0, ControlKind::Text, "Description:", 8, 26, 70, 10, kV},
    {kSettingsDescription, ControlKind::Edit, "", 82, 24, 180, 12, kV},
    {0, ControlKind::Text, "Frames per second:", 8, 42, 70, 10, kV},
    {kSettingsFps, ControlKind::Edit, "", 82, 40, 36, 12, kV},
    {0, ControlKind::Text, "Frame size:", 128, 42, 44, 10, kV},
    {kSettingsWidth, ControlKind::Edit, "", 174, 40, 36, 12, kV},
    {0, ControlKind::CenteredText, "x", 212, 42, 8, 10, kV},
    {kSettingsHeight, ControlKind::Edit, "", 222, 40, 36, 12, kV},
    {0, ControlKind::Text, "Compressor:", 8, 58, 70, 10, kV},
    {kSettingsCompressor, ControlKind::DropDownList, "", 82, 56, 180, 80, kV},
    {0, ControlKind::Text, "Colours:", 8, 74, 70, 10, kV},
    {kSettingsColours, ControlKind::DropDownList, "", 82, 72, 180, 80, kV},
    {0, ControlKind::Text, "Palette file:", 8, 90, 70, 10, kV},
    {kSettingsPaletteFile, ControlKind::Edit, "", 82, 88, 130, 12, kV},
    {kSettingsPaletteBrowse, ControlKind::PushButton, "&Browse...", 216, 87, 46, 14, kV},
    {0, ControlKind::Text, "Quality (0-100):", 8, 106, 70, 10, kV},
    {kSettingsQuality, ControlKind::Edit, "", 82, 104, 36, 12, kV},
    {0, ControlKind::Text, "Data rate (KB/s):", 128, 106, 70, 10, kV},
    {kSettingsDataRate, ControlKind::Edit, "", 222, 104, 36, 12, kV},
    {0, ControlKind::Text, "Key frame every:", 8, 122, 70, 10, kV},
    {kSettingsKeyFrame, ControlKind::Edit, "", 82, 120, 36, 12, kV},
    {0, ControlKind::Text, "Interleave every:", 128, 122, 70, 10, kV},
    {kSettingsInterleave, ControlKind::Edit, "", 222, 120, 36, 12, kV},
    {kSettingsRecompress, ControlKind::AutoCheckBox, "Recompress", 8, 138, 84, 12, kV},
    {kSettingsNoEffect, ControlKind::AutoCheckBox, "No effect", 94, 138, 84, 12, kV},
    {kSettingsStdAntialias, ControlKind::AutoCheckBox, "Standard antialias", 180, 138, 84, 12, kV},
    {kSettingsDoubleAntialias, ControlKind::AutoCheckBox, "Double antialias", 8, 152, 84, 12, kV},
    {kSettingsHighRes, ControlKind::AutoCheckBox, "High resolution", 94, 152, 84, 12, kV},
    {kSettingsCd, ControlKind::AutoCheckBox, "CD", 180, 152, 84, 12, kV},
    {kSettingsBlockSwitch, ControlKind::AutoCheckBox, "", 8, 166, 180, 12, kV},

    {kSettingsIncludeAudio, ControlKind::AutoCheckBox, "Include audio", 8, 26, 120, 12, kA},
    {0, ControlKind::Text, "Bits per sample:", 8, 44, 70, 10, kA},
    {kSettingsAudioBits, ControlKind::DropDownList, "", 82, 42, 80, 60, kA},
    {0, ControlKind::Text, "Sample rate:", 8, 60, 70, 10, kA},
    {kSettingsSampleRate, ControlKind::DropDownList, "", 82, 58, 80, 60, kA},
    {0, ControlKind::Text, "Channels:", 8, 76, 70, 10, kA},
    {kSettingsChannels, ControlKind::DropDownList, "", 82, 74, 80, 60, kA},

    {0, ControlKind::Text, "Image size:", 8, 26, 70, 10, kS},
    {kSettingsImageWidth, ControlKind::Edit, "", 82, 24, 36, 12, kS},
    {0, ControlKind::CenteredText, "x", 120, 26, 8, 10, kS},
    {kSettingsImageHeight, ControlKind::Edit, "", 130, 24, 36, 12, kS},
    {0, ControlKind::Text, "File type:", 8, 42, 70, 10, kS},
    {kSettingsImageType, ControlKind::DropDownList, "", 82, 40, 80, 80, kS},
    {0, ControlKind::Text, "Colours:", 8, 58, 70, 10, kS},
    {kSettingsImageBits, ControlKind::DropDownList, "", 82, 56, 80, 60, kS},
    {0, ControlKind::Text, "JPEG quality (1-100):", 8, 74, 74, 10, kS},
    {kSettingsJpegQuality, ControlKind::Edit, "", 82, 72, 36, 12, kS},
    {kSettingsImageCompression, ControlKind::AutoCheckBox, "Compressed (BMP and TIF)", 8, 88, 150, 12, kS},
    {0, ControlKind::Text, "Fields:", 8, 106, 70, 10, kS},
    {kSettingsFieldSequence, ControlKind::DropDownList, "", 82, 104, 180, 80, kS},

    {0, ControlKind::Text, "Animation size:", 8, 26, 70, 10, kF},
    {kSettingsAnimationWidth, ControlKind::Edit, "", 82, 24, 36, 12, kF},
    {0, ControlKind::CenteredText, "x", 120, 26, 8, 10, kF},
    {kSettingsAnimationHeight, ControlKind::Edit, "", 130, 24, 36, 12, kF},

    {IDOK, ControlKind::DefPushButton, "OK", 150, 184, 54, 14, kAlways},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 210, 184, 54, 14, kAlways},
};

// The id a layout row has in the template.
int IdOf(std::size_t row) {
  // The line in row 4 has id 0 and so becomes 8204. Template and ShowPage both go through here,
  // which keeps the ids they use the same.
  return kLayout[row].id != 0 ? kLayout[row].id : kFirstLabelId + static_cast<int>(row);
}

const DialogTemplate& Template() {
  // Built at the first call and kept for the rest of the program, so later dialogs share the one
  // template.
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = kSettingsPaneTemplate;
    d.caption = "Settings";
    d.cx = 270;
    d.cy = 204;
    for (std::size_t i = 0; i < std::size(kLayout); ++i) {
      const Placed& p = kLayout[i];
      // The group starts at the first page button, which makes the four buttons one set of radio
      // buttons.
      UINT flags = p.id == kSettingsPageVideo ? kControlGroup : 0u;
      // Pages after the first start hidden; kAlways is negative and so passes this test as
      // visible.
      if (p.page > 0) flags |= kControlHidden;
      d.controls.push_back({IdOf(i), p.kind, p.text, p.x, p.y, p.cx, p.cy, flags});
    }
    return d;
  }();
  return t;
}

// A whole-number field and its range.
struct NumberField {
  int id;
  // A pointer to the field within the record, which lets one loop load or save fields of different
  // names.
  std::uint16_t Record::*member;
  int low, high;
  int page;
};
// The order matters twice: OnOK reports the first bad field in this order, and it keeps the parsed
// values in an array with the same indexes.
constexpr NumberField kNumbers[] = {
    {kSettingsWidth, &Record::width, 16, 4096, kV},
    {kSettingsHeight, &Record::height, 16, 4096, kV},
    {kSettingsQuality, &Record::quality, 0, 100, kV},
    {kSettingsKeyFrame, &Record::keyFrame, 1, 999, kV},
    {kSettingsInterleave, &Record::interleave, 1, 999, kV},
    {kSettingsImageWidth, &Record::imageWidth, 16, 4096, kS},
    {kSettingsImageHeight, &Record::imageHeight, 16, 4096, kS},
    {kSettingsJpegQuality, &Record::jpegQuality, 1, 100, kS},
    {kSettingsAnimationWidth, &Record::animationWidth, 16, 4096, kF},
    {kSettingsAnimationHeight, &Record::animationHeight, 16, 4096, kF},
};
// The rate is stored as a signed 16-bit number in which negative means no limit, so this is the
// highest value that fits.
constexpr int kDataRateHighest = 32767;

// A switch: checked keeps a nonzero stored value, a newly checked one is 1.
struct SwitchField {
  int id;
  std::uint16_t Record::*member;
};
// The block switch is absent because the field it stands for depends on the record's block value;
// OnInitDialog and OnOK treat it by hand.
constexpr SwitchField kSwitches[] = {
    {kSettingsRecompress, &Record::recompress},     {kSettingsNoEffect, &Record::noEffect},
    {kSettingsStdAntialias, &Record::standardAntialias}, {kSettingsDoubleAntialias, &Record::doubleAntialias},
    {kSettingsHighRes, &Record::highRes},           {kSettingsCd, &Record::cd},
    {kSettingsImageCompression, &Record::imageCompression}, {kSettingsIncludeAudio, &Record::includeAudio},
};

// A list entry: the value that goes into the record and the text shown for it.
struct Choice {
  DWORD value;
  std::string text;
};

std::string FourCCText(DWORD code) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    // The lowest byte is the first character: 0x44434241 reads as ABCD. Bytes outside printable
    // ASCII become question marks, so the list text stays readable.
    const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

std::vector<Choice> CompressorChoices() {
  // Code 0 stands for no compressor and is listed ahead of the installed ones.
  std::vector<Choice> out{{0, "Full Frames (Uncompressed)"}};
  for (const CompressorEntry& e : ListCompressors()) {
    // An entry without a description is shown by its name, so that the row is not blank.
    out.push_back({e.fccHandler, e.description.empty() ? e.name : e.description});
  }
  return out;
}

// The values from 80 to 84 are codes that share the bitsPerPixel field with real depths.
// BrowsePalette looks for 84 by number, so the two must change together.
const std::vector<Choice> kColourChoices = {
    {24, "24-bit colour"}, {16, "16-bit colour"}, {80, "8-bit, fixed palette 1"}, {81, "8-bit, fixed palette 2"},
    {82, "8-bit, fixed palette 3"}, {83, "8-bit, optimised palette"}, {84, "8-bit, palette file"}};
const std::vector<Choice> kAudioBitsChoices = {{8, "8 bits"}, {16, "16 bits"}};
const std::vector<Choice> kRateChoices = {{11025, "11025 Hz"}, {22050, "22050 Hz"}, {44100, "44100 Hz"}};
const std::vector<Choice> kChannelChoices = {{1, "Mono"}, {2, "Stereo"}};
const std::vector<Choice> kImageTypeChoices = {{0, "BMP"}, {1, "GIF"}, {2, "PCX"}, {3, "TGA"},
                                               {4, "TIF"}, {5, "JPG"}, {6, "PCT"}};
const std::vector<Choice> kImageBitsChoices = {{8, "8-bit colour"}, {24, "24-bit colour"}};
const std::vector<Choice> kFieldChoices = {{0, "Whole frames"},
                                           {1, "Two fields per file, order A"},
                                           {2, "Two fields per file, order B"},
                                           {3, "One field per file, order A"},
                                           {4, "One field per file, order B"}};

// Fills a list with its choices and selects the stored value; a value that is none of them is
// listed as itself, so that an unchanged dialog gives it back.
void FillChoices(CComboBox* list, const std::vector<Choice>& choices, DWORD current, const std::string& ownText) {
  if (list == nullptr) return;
  list->ResetContent();
  int selected = -1;
  for (const Choice& c : choices) {
    const int i = list->AddString(c.text);
    // The value travels with the item, so ChosenValue can return it without knowing the order of
    // the list.
    list->SetItemData(i, c.value);
    // If two choices carry the same value, the later one ends up selected.
    if (c.value == current) selected = i;
  }
  if (selected < 0) {
    // A sample rate of 8000, for example, is not among the choices and gets its own row, which OK
    // then stores again as 8000.
    selected = list->AddString(ownText);
    list->SetItemData(selected, current);
  }
  list->SetCurSel(selected);
}

// Shows an unlisted value as its decimal number; the compressor list uses the longer form to show
// a four-character code.
void FillChoices(CComboBox* list, const std::vector<Choice>& choices, DWORD current) {
  FillChoices(list, choices, current, std::to_string(current));
}

DWORD ChosenValue(const CComboBox* list, DWORD otherwise) {
  // With no list or no selection the caller's value comes back, which in OnOK is the one already
  // stored.
  if (list == nullptr || list->GetCurSel() < 0) return otherwise;
  return list->GetItemData(list->GetCurSel());
}

// The text up to its zero, within the field.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  // The search stops at the field's size, so a field filled to its last byte without a zero is
  // still read within its bounds.
  return std::string(field, strnlen(field, N));
}

// Zero-fills the field and copies the text, never cutting a character of several bytes.
template <std::size_t N>
void SetFieldText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  // One byte is kept for the closing zero. The cut then moves back while it would fall on a UTF-8
  // continuation byte: with N = 4 and two letters followed by a two-byte character, n goes from 3
  // to 2 and the whole character is dropped.
  std::size_t n = std::min(text.size(), N - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
}

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  // Text made up of spaces and tabs counts as empty, which the data rate field takes as no limit.
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool ParseInt(const std::string& text, int low, int high, int* value) {
  const std::string t = Trimmed(text);
  int v = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must use up the whole text, so 12x is refused, as are an empty field and a leading
  // plus sign, which from_chars does not accept. On failure *value is left unchanged.
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || v < low || v > high) return false;
  *value = v;
  return true;
}

bool ParseFps(const std::string& text, float* value) {
  const std::string t = Trimmed(text);
  double v = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The range test is written as a negation so that nan, which from_chars can parse, is refused
  // too: its comparisons are false. Fractions such as 29.97 pass.
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || !(v >= 1.0 && v <= 60.0)) return false;
  *value = static_cast<float>(v);
  return true;
}

std::string FpsText(float fps) {
  char text[32];
  // The %g format drops trailing zeros, so 25 appears as 25 and not 25.000000, and it shows at
  // most six significant digits.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(fps));
  return text;
}

int PageOfButton(int id) { return id - kSettingsPageVideo; }

}  // namespace

CSettingsPaneDlg::CSettingsPaneDlg(ToolPaneSettingsRecord& record, CWnd* parent)
    : CDialog(Template(), parent), record_(record) {
  // The page buttons must have consecutive ids starting at kSettingsPageVideo. Each handler
  // captures its own copy of id, since the loop variable is gone by the time a button is clicked.
  for (int id = kSettingsPageVideo; id < kSettingsPageVideo + kSettingsPages; ++id) {
    MapCommand(id, BN_CLICKED, [this, id] { ShowPage(PageOfButton(id)); });
  }
  MapCommand(kSettingsPaletteBrowse, BN_CLICKED, [this] { BrowsePalette(); });
}

void CSettingsPaneDlg::ShowPage(int page) {
  // The page may come from the record's dialogWord, which can hold any 16-bit number; one out of
  // range opens the first page.
  if (page < 0 || page >= kSettingsPages) page = 0;
  page_ = page;
  CheckRadioButton(kSettingsPageVideo, kSettingsPageAnimation, kSettingsPageVideo + page);
  for (std::size_t i = 0; i < std::size(kLayout); ++i) {
    if (kLayout[i].page == kAlways) continue;
    // Labels are found by their generated ids, so they come and go together with the fields they
    // describe.
    if (CWnd* control = GetDlgItem(IdOf(i))) control->ShowWindow(kLayout[i].page == page ? SW_SHOW : SW_HIDE);
  }
}

BOOL CSettingsPaneDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const Record& r = record_;
  // The limit leaves room for the closing zero; SetFieldText still enforces the byte size when
  // saving.
  if (CEdit* e = GetEdit(kSettingsDescription)) e->LimitText(static_cast<int>(sizeof r.description) - 1);
  SetDlgItemText(kSettingsDescription, FieldText(r.description));
  SetDlgItemText(kSettingsFps, FpsText(r.framesPerSec));
  for (const NumberField& f : kNumbers) SetDlgItemInt(f.id, r.*f.member, FALSE);
  // An empty field stands for no limit, so a stored -1 is never shown as a number.
  SetDlgItemText(kSettingsDataRate, r.dataRate < 0 ? std::string() : std::to_string(r.dataRate));
  SetDlgItemText(kSettingsPaletteFile, FieldText(r.paletteFile));
  for (const SwitchField& s : kSwitches) CheckDlgButton(s.id, r.*s.member != 0 ? 1 : 0);
  // Block 1 gives the last check box on the video page another text and another storage place: a
  // bit of audioBits, where other blocks use audioCompression.
  const bool movie = r.block == 1;
  SetDlgItemText(kSettingsBlockSwitch, movie ? "Copy unchanged video clips" : "Use trailing-effects compile");
  CheckDlgButton(kSettingsBlockSwitch,
                 (movie ? (r.audioBits & kSettingsTemporalBit) != 0 : r.audioCompression != 0) ? 1 : 0);

  FillChoices(GetComboBox(kSettingsCompressor), CompressorChoices(), r.compressor, FourCCText(r.compressor));
  FillChoices(GetComboBox(kSettingsColours), kColourChoices, r.bitsPerPixel);
  // Only the low byte is the sample size. The bits above it are masked off, or a flag there would
  // make 16 look like an unlisted value.
  FillChoices(GetComboBox(kSettingsAudioBits), kAudioBitsChoices, r.audioBits & 0xFF);
  FillChoices(GetComboBox(kSettingsSampleRate), kRateChoices, r.sampleRate);
  FillChoices(GetComboBox(kSettingsChannels), kChannelChoices, r.channels);
  FillChoices(GetComboBox(kSettingsImageType), kImageTypeChoices, r.imageFileType);
  FillChoices(GetComboBox(kSettingsImageBits), kImageBitsChoices, r.imageBits);
  FillChoices(GetComboBox(kSettingsFieldSequence), kFieldChoices, r.fieldSequence);
  // Returns to the page that was open at the last OK.
  ShowPage(r.dialogWord);
  return TRUE;
}

void CSettingsPaneDlg::BrowsePalette() {
  CFileDialog dlg(TRUE, "pal", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                  "Palette Files (*.pal)|*.pal|All Files (*.*)|*.*||", this);
  // A cancelled file choice leaves both the path and the colour choice as they were.
  if (dlg.DoModal() != IDOK) return;
  SetDlgItemText(kSettingsPaletteFile, dlg.GetPathName());
  // A palette file is only used with its own colour choice.
  if (CComboBox* list = GetComboBox(kSettingsColours)) {
    for (int i = 0; i < list->GetCount(); ++i) {
      // The entry is matched by its stored value, so its place in the list does not matter.
      if (list->GetItemData(i) == 84) list->SetCurSel(i);
    }
  }
}

void CSettingsPaneDlg::OnOK() {
  // Every field is checked before anything is written; a bad one shows its page and keeps the
  // dialog open.
  const auto refuse = [this](int page, int id, const std::string& text) {
    AfxMessageBox(text.c_str(), MB_OK);
    // The page comes first because a control that is still hidden cannot take the focus.
    ShowPage(page);
    if (CWnd* field = GetDlgItem(id)) field->SetFocus();
  };
  float fps = 0;
  if (!ParseFps(GetDlgItemText(kSettingsFps), &fps)) {
    return refuse(kV, kSettingsFps, "Please enter a number between 1 and 60.");
  }
  // Parsed values wait here until all checks have passed, so a bad field later in the table leaves
  // the record unchanged.
  int numbers[std::size(kNumbers)] = {};
  for (std::size_t i = 0; i < std::size(kNumbers); ++i) {
    const NumberField& f = kNumbers[i];
    if (!ParseInt(GetDlgItemText(f.id), f.low, f.high, &numbers[i])) {
      char text[96];
      std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", f.low, f.high);
      return refuse(f.page, f.id, text);
    }
  }
  // Stays -1, the stored form of no limit, when the field is empty. A typed -1 is refused, as the
  // range starts at 0.
  int dataRate = -1;
  const std::string rateText = Trimmed(GetDlgItemText(kSettingsDataRate));
  if (!rateText.empty() && !ParseInt(rateText, 0, kDataRateHighest, &dataRate)) {
    return refuse(kV, kSettingsDataRate, "Please enter an integer between 0 and 32767, or nothing for no limit.");
  }
  const std::string palette = GetDlgItemText(kSettingsPaletteFile);
  // A path as long as the field would leave no space for the closing zero. It is refused, not
  // shortened like the description, because a cut path would name a different file.
  if (palette.size() >= sizeof record_.paletteFile) {
    return refuse(kV, kSettingsPaletteFile, "The palette file's path is too long.");
  }

  Record& r = record_;
  SetFieldText(r.description, GetDlgItemText(kSettingsDescription));
  r.framesPerSec = fps;
  for (std::size_t i = 0; i < std::size(kNumbers); ++i) r.*kNumbers[i].member = static_cast<std::uint16_t>(numbers[i]);
  // The value lies between -1 and 32767 here, so the narrowing loses nothing.
  r.dataRate = static_cast<std::int16_t>(dataRate);
  SetFieldText(r.paletteFile, palette);
  for (const SwitchField& s : kSwitches) {
    const bool on = IsDlgButtonChecked(s.id) != 0;
    // A stored 5 stays 5 while the box is checked; clearing the box stores 0, and checking an
    // empty one stores 1.
    if (!on) r.*s.member = 0;
    else if (r.*s.member == 0) r.*s.member = 1;
  }
  r.compressor = ChosenValue(GetComboBox(kSettingsCompressor), r.compressor);
  r.bitsPerPixel = static_cast<std::uint16_t>(ChosenValue(GetComboBox(kSettingsColours), r.bitsPerPixel));
  const bool blockSwitch = IsDlgButtonChecked(kSettingsBlockSwitch) != 0;
  // Taken before audioBits is rewritten below, because the fallback is the old low byte.
  const auto bits = static_cast<std::uint16_t>(ChosenValue(GetComboBox(kSettingsAudioBits), r.audioBits & 0xFF));
  if (r.block == 1) {
    // The upper bits are built afresh from the check box, so for block 1 no other upper bit
    // survives.
    r.audioBits = static_cast<std::uint16_t>(bits | (blockSwitch ? kSettingsTemporalBit : 0));
  } else {
    // For other blocks the upper byte is carried over: 0x0310 with 8 bits chosen becomes 0x0308.
    // The check box goes to audioCompression by the same rule as the switches above.
    r.audioBits = static_cast<std::uint16_t>(bits | (r.audioBits & 0xFF00));
    if (!blockSwitch) r.audioCompression = 0;
    else if (r.audioCompression == 0) r.audioCompression = 1;
  }
  r.sampleRate = ChosenValue(GetComboBox(kSettingsSampleRate), r.sampleRate);
  r.channels = static_cast<std::uint16_t>(ChosenValue(GetComboBox(kSettingsChannels), r.channels));
  r.imageFileType = static_cast<std::uint16_t>(ChosenValue(GetComboBox(kSettingsImageType), r.imageFileType));
  r.imageBits = static_cast<std::uint16_t>(ChosenValue(GetComboBox(kSettingsImageBits), r.imageBits));
  r.fieldSequence = static_cast<std::uint16_t>(ChosenValue(GetComboBox(kSettingsFieldSequence), r.fieldSequence));
  // Saved with the rest on OK, so cancelling also leaves the remembered page alone.
  r.dialogWord = static_cast<std::uint16_t>(page_);
  EndDialog(IDOK);
}

void RunSettingsPane(const ToolPaneCall& call) {
  if (call.record == nullptr) return;
  CSettingsPaneDlg dlg(*call.record);
  // The result is written on OK alone. After a cancel, or with no record, it keeps what the caller
  // put there, so it should be set beforehand.
  if (dlg.DoModal() == IDOK && call.result != nullptr) *call.result = 1;
}
