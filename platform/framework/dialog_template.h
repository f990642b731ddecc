// Dialog templates: a dialog's controls as a table (id, kind, text, position and size in dialog
// units, hidden or disabled). Each dialog of the program is one such table, registered by its id:
//
//   DialogTemplate t;
//   t.id = 129;
//   t.cx = 185;
//   t.cy = 62;
//   t.controls = {
//       {398, ControlKind::BlackFrame, "", 10, 10, 164, 10, 0},
//       {251, ControlKind::CenteredText, "", 9, 31, 165, 8, 0},
//       {252, ControlKind::CenteredText, "Press Esc to Cancel", 9, 47, 165, 8, 0},
//   };
//   RegisterDialogTemplate(t);
//
// and a dialog class built with CDialog(129, parent) finds it when it is run or created.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win_types.h"

enum class ControlKind {
  Text,            // left-aligned static text
  CenteredText,    // centred static text
  RightText,       // right-aligned static text
  BlackFrame,      // static frame (a black rectangle outline)
  GrayFrame,
  WhiteFrame,
  BlackRect,       // filled static rectangles
  GrayRect,
  Icon,            // a static picture
  GroupBox,
  PushButton,
  DefPushButton,   // the button Enter presses
  CheckBox,        // checked by the code on BN_CLICKED
  AutoCheckBox,    // checks itself
  RadioButton,
  AutoRadioButton, // checks itself and clears the others of its group
  Edit,
  MultiLineEdit,
  PasswordEdit,
  ListBox,
  SortedListBox,
  ComboBox,        // drop-down with an edit field
  DropDownList,    // drop-down without edit field
  SimpleCombo,
  ScrollBar,
  Custom,          // a plain child window of ours (draws through its backing image)
  SpinButton,      // two arrows; presses send the control events "SPINUP" and "SPINDOWN"
  HorizontalLine,  // an etched rule
};

// Control flags.
constexpr UINT kControlHidden = 0x0001;
constexpr UINT kControlDisabled = 0x0002;
constexpr UINT kControlGroup = 0x0004;     // starts a group (radio buttons)
constexpr UINT kControlReadOnly = 0x0008;  // edits
constexpr UINT kControlNoPrefix = 0x0010;  // statics: '&' is shown as it is
constexpr UINT kControlOwnerDraw = 0x0020;    // list boxes: the program draws the items (DrawItem)
constexpr UINT kControlExtendedSel = 0x0040;  // list boxes: several entries can be selected

struct ControlTemplate {
  int id = -1;
  ControlKind kind = ControlKind::Text;
  std::string text;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  UINT flags = 0;
};

struct DialogTemplate {
  UINT id = 0;
  std::string caption;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units; the client area's size
  std::string fontFace = "MS Sans Serif";
  int pointSize = 8;
  bool visible = true;  // a modeless dialog shows when it is created
  // The frame: a caption (title bar), and on it the system menu with its close box; closing a
  // dialog through the close box is Cancel. Without a system menu there is no way to close it.
  bool hasCaption = true;
  bool hasSystemMenu = true;
  // Where the dialog's code draws at fixed pixel positions: the client area is at least this big.
  int minClientWidth = 0;
  int minClientHeight = 0;
  std::vector<ControlTemplate> controls;
};

// Registers a template under its id (a later one with the same id replaces it).
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
// nullptr when no template has the id.
const DialogTemplate* FindDialogTemplate(UINT id);

// The base units of a dialog font: average letter width and the height, in pixels. The faces of
// the old system ("MS Sans Serif", "Helv") are the sans face of the installed fonts.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};
DialogBaseUnits BaseUnitsOf(const std::string& fontFace, int pointSize);
// Dialog units to pixels: x * base.x / 4 and y * base.y / 8.
RECT DialogUnitsToPixels(const DialogBaseUnits& base, int x, int y, int cx, int cy);
