/*
 * Builds the templates of four dialogs in code and carries texts between the dialogs' public
 * members and their controls. The caller sets the members before the dialog runs, and OnInitDialog
 * copies them into the controls. The two editing dialogs copy the texts back, cut to their limits,
 * in OnOK, so after a cancel the text members still hold what the caller put there. Control ids
 * are the only tie between a template and its handlers, so a change to an id has to be made in
 * both places.
 */
#include "gallery/gallery_info_dlgs.h"

#include <algorithm>
#include <cstring>

#include "model/gallery_entry.h"
#include "model/text_block.h"
#include "platform/framework/dialog_template.h"
#include "platform/win/global_memory.h"
#include "platform/win/string_table.h"

namespace {

// Every dialog constructor calls this, but the static's initializer runs only on the first call,
// so all four templates are registered once, whichever dialog is made first.
void RegisterInfoTemplates() {
  static const bool registered = [] {
    // Set on the texts filled in at run time, so that an ampersand in a path or title, as in A&B,
    // is shown and not taken as the mark of an access key.
    const UINT np = kControlNoPrefix;
    DialogTemplate clip;
    clip.id = kClipInfoTemplate;
    clip.caption = "Clip Information";
    clip.cx = 250;
    clip.cy = 196;
    // Each entry gives id, kind, text, x, y, width, height and flags. Entries with id -1 are fixed
    // and are not addressed later. The texts of 202 and 204 are only defaults, replaced by
    // CClipInfoDlg::OnInitDialog.
    clip.controls = {
        {-1, ControlKind::GroupBox, "File:", 6, 4, 238, 46, 0},
        {-1, ControlKind::Text, "Name:", 12, 15, 30, 8, 0},
        {152, ControlKind::Text, "", 44, 15, 194, 8, np},
        {-1, ControlKind::Text, "Size:", 12, 26, 30, 8, 0},
        {154, ControlKind::Text, "", 44, 26, 194, 8, np},
        {-1, ControlKind::Text, "Date:", 12, 37, 30, 8, 0},
        {159, ControlKind::Text, "", 44, 37, 194, 8, np},
        {-1, ControlKind::GroupBox, "Attributes:", 6, 54, 238, 62, 0},
        {-1, ControlKind::Text, "Title:", 12, 65, 40, 8, 0},
        {207, ControlKind::Text, "", 54, 65, 184, 8, np},
        {-1, ControlKind::Text, "Data Type:", 12, 76, 40, 8, 0},
        {148, ControlKind::Text, "", 54, 76, 90, 8, np},
        {151, ControlKind::Text, "", 148, 76, 90, 8, np},
        {202, ControlKind::Text, "Width:", 12, 87, 40, 8, np},
        {149, ControlKind::Text, "", 54, 87, 184, 8, np},
        {204, ControlKind::Text, "Width:", 12, 98, 40, 8, np},
        {150, ControlKind::Text, "", 54, 98, 184, 8, np},
        {-1, ControlKind::GroupBox, "Description:", 6, 120, 238, 50, 0},
        {155, ControlKind::Text, "", 12, 131, 226, 34, np},
        {IDOK, ControlKind::DefPushButton, "OK", 100, 176, 50, 14, 0},
    };
    RegisterDialogTemplate(clip);
    DialogTemplate gallery;
    gallery.id = kGalleryInfoTemplate;
    gallery.caption = "Gallery Information";
    gallery.cx = 250;
    gallery.cy = 196;
    // Ids 152, 154, 155 and 159 appear in the clip template too. That is allowed because an id has
    // to be unique only within its own dialog.
    gallery.controls = {
        {-1, ControlKind::GroupBox, "File:", 6, 4, 238, 46, 0},
        {-1, ControlKind::Text, "Name:", 12, 15, 40, 8, 0},
        {152, ControlKind::Text, "", 54, 15, 184, 8, np},
        {-1, ControlKind::Text, "Save Date:", 12, 26, 40, 8, 0},
        {159, ControlKind::Text, "", 54, 26, 184, 8, np},
        {-1, ControlKind::Text, "Size:", 12, 37, 40, 8, 0},
        {154, ControlKind::Text, "", 54, 37, 184, 8, np},
        {-1, ControlKind::GroupBox, "Attributes:", 6, 54, 238, 46, 0},
        {-1, ControlKind::Text, "Title:", 12, 65, 70, 8, 0},
        {156, ControlKind::Text, "", 84, 65, 154, 8, np},
        {-1, ControlKind::Text, "Number of Entries:", 12, 76, 70, 8, 0},
        {157, ControlKind::Text, "", 84, 76, 154, 8, np},
        {-1, ControlKind::Text, "Thumbnail Size:", 12, 87, 70, 8, 0},
        {158, ControlKind::Text, "", 84, 87, 154, 8, np},
        {-1, ControlKind::GroupBox, "Description:", 6, 104, 238, 66, 0},
        {155, ControlKind::Text, "", 12, 115, 226, 50, np},
        {IDOK, ControlKind::DefPushButton, "OK", 100, 176, 50, 14, 0},
    };
    RegisterDialogTemplate(gallery);
    DialogTemplate edit;
    edit.id = kEditClipInfoTemplate;
    edit.caption = "Edit Clip Information";
    edit.cx = 220;
    edit.cy = 130;
    // Here 207 is an edit control whose text OnOK reads back; in the clip information template the
    // same id is a plain text.
    edit.controls = {
        {209, ControlKind::Text, "", 8, 6, 204, 8, np},
        {-1, ControlKind::Text, "Title:", 8, 18, 60, 8, 0},
        {207, ControlKind::MultiLineEdit, "", 8, 28, 204, 20, 0},
        {-1, ControlKind::Text, "Description:", 8, 52, 60, 8, 0},
        {125, ControlKind::MultiLineEdit, "", 8, 62, 204, 40, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 54, 108, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 116, 108, 50, 14, 0},
    };
    RegisterDialogTemplate(edit);
    DialogTemplate editGallery;
    editGallery.id = kEditGalleryInfoTemplate;
    editGallery.caption = "Edit Gallery Information";
    editGallery.cx = 230;
    editGallery.cy = 150;
    // The radio buttons 162 to 164 must stay consecutive and in the order large, medium, small,
    // because the size index is the id less 162. The group flag on the first one opens the set in
    // which one button excludes the others.
    editGallery.controls = {
        {-1, ControlKind::Text, "File Name:", 8, 6, 40, 8, 0},
        {194, ControlKind::Text, "", 50, 6, 172, 8, np},
        {-1, ControlKind::Text, "Title:", 8, 18, 60, 8, 0},
        {210, ControlKind::MultiLineEdit, "", 8, 28, 140, 20, 0},
        {-1, ControlKind::GroupBox, "Thumbnail Size", 156, 18, 66, 52, 0},
        {162, ControlKind::AutoRadioButton, "Large", 162, 28, 54, 12, kControlGroup},
        {163, ControlKind::AutoRadioButton, "Medium", 162, 40, 54, 12, 0},
        {164, ControlKind::AutoRadioButton, "Small", 162, 52, 54, 12, 0},
        {-1, ControlKind::Text, "Description:", 8, 52, 60, 8, 0},
        {182, ControlKind::MultiLineEdit, "", 8, 62, 140, 56, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 60, 128, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 120, 128, 50, 14, 0},
    };
    RegisterDialogTemplate(editGallery);
    return true;
  }();
  (void)registered;
}

}  // namespace

// The comma expression registers the templates before the base class receives the id; a call in
// the constructor's body would come after that.
CClipInfoDlg::CClipInfoDlg(CWnd* parent) : CDialog((RegisterInfoTemplates(), kClipInfoTemplate), parent) {}

BOOL CClipInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The labels in 202 and 204 come from the caller as well, so one template can describe clips
  // with different properties. An empty label blanks the template's "Width:".
  const std::pair<int, const std::string*> fields[] = {
      {152, &texts.path},       {154, &texts.size},       {159, &texts.date},        {207, &texts.title},
      {148, &texts.typeName},   {151, &texts.soundLength}, {202, &texts.firstLabel}, {149, &texts.firstLine},
      {204, &texts.secondLabel}, {150, &texts.secondLine}, {155, &texts.description},
  };
  for (const auto& [id, text] : fields) SetDlgItemText(id, *text);
  return TRUE;
}

CGalleryInfoDlg::CGalleryInfoDlg(CWnd* parent) : CDialog((RegisterInfoTemplates(), kGalleryInfoTemplate), parent) {}

BOOL CGalleryInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without a gallery node the dialog still opens, with its value fields left empty.
  if (gallery == nullptr) return TRUE;
  SetDlgItemText(157, std::to_string(gallery->clipCount));
  // Strings 61281 to 61283 belong to the indexes 0 to 2. The clamp keeps a stray index inside
  // them: 7 shows 61283, and -1 shows 61281.
  SetDlgItemText(158, LoadStringText(61281 + std::clamp<int>(sizeIndex, 0, 2)));
  std::string path;
  GetEntryPath(gallery, &path);
  SetDlgItemText(152, path);
  // A gallery without file information leaves the date and size fields blank.
  if (gallery->fileInfo != nullptr) {
    SetDlgItemText(159, ClipFileImageDate(*gallery->fileInfo));
    SetDlgItemText(154, ClipFileImageSize(*gallery->fileInfo) + " " + LoadStringText(61227));
  }
  SetDlgItemText(155, std::string(Utf8Prefix(TextBlockString(gallery->description), 80)));
  SetDlgItemText(156, std::string(Utf8Prefix(TextBlockString(gallery->title), 40)));
  return TRUE;
}

CEditClipInfoDlg::CEditClipInfoDlg(CWnd* parent) : CDialog((RegisterInfoTemplates(), kEditClipInfoTemplate), parent) {}

BOOL CEditClipInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(125, description);
  SetDlgItemText(209, label);
  SetDlgItemText(207, title);
  return TRUE;
}

// Reads the controls before the base class ends the dialog. The limits of 80 and 40 are applied
// here, so the members never take over longer texts from the controls. The label is for display
// and is not read back.
void CEditClipInfoDlg::OnOK() {
  description = std::string(Utf8Prefix(GetDlgItemText(125), 80));
  title = std::string(Utf8Prefix(GetDlgItemText(207), 40));
  CDialog::OnOK();
}

CEditGalleryInfoDlg::CEditGalleryInfoDlg(CWnd* parent)
    : CDialog((RegisterInfoTemplates(), kEditGalleryInfoTemplate), parent) {
  // Each handler captures its own copy of index; a reference would dangle once the loop is over. A
  // click writes sizeIndex directly, and the value stays in the member however the dialog is
  // closed.
  for (std::int16_t index = 0; index < 3; ++index) {
    MapCommand(162 + index, BN_CLICKED, [this, index] { sizeIndex = index; });
  }
}

BOOL CEditGalleryInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Checks one button of the three and clears the others; index 2 gives id 164. The clamp keeps
  // the id inside the range of the group.
  CheckRadioButton(162, 164, 162 + std::clamp<int>(sizeIndex, 0, 2));
  SetDlgItemText(182, description);
  SetDlgItemText(194, fileName);
  SetDlgItemText(210, title);
  return TRUE;
}

// Only the two texts are fetched here. The click handlers have already stored the size, and the
// file name cannot be edited.
void CEditGalleryInfoDlg::OnOK() {
  description = std::string(Utf8Prefix(GetDlgItemText(182), 80));
  title = std::string(Utf8Prefix(GetDlgItemText(210), 40));
  CDialog::OnOK();
}
