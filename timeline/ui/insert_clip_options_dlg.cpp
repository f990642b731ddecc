/*
 * Asks how room is to be made for a clip and hands the answer back as a placing code through a
 * drawing hook. The hook sets the flags on the dialog before DoModal, since OnInitDialog reads
 * them to disable options. The kWays table ties a button to its code, picture and explanation, and
 * the template, the click handlers, the painting and OnOK all draw on it. A click changes just the
 * picture and the explanation; the code is read from the checked button on OK.
 */
#include "timeline/ui/insert_clip_options_dlg.h"

#include "platform/framework/dialog_template.h"
#include "platform/framework/help.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/frame_3d.h"
#include "platform/win/string_table.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr int kPictureFrame = 420;
constexpr int kExplanation = 426;
constexpr int kHelpButton = 3;
constexpr UINT kHelpContext = 2113;

struct Way {
  int id;
  const char* text;
  WORD code;
  char letter;  // 0: a hidden way
  UINT bitmap;
  UINT explanation;
};
// A doubled && appears as one ampersand in a button's text, where a single one would mark a
// shortcut key.
constexpr Way kWays[] = {
    {419, "Insert Time Gap", 9, 'a', 328, 131},
    {417, "Shift Following Clip", 8, 'b', 329, 132},
    {416, "Shift Earlier Clip", 7, 'c', 330, 133},
    {162, "Trim In Point", 0, 'd', 331, 134},
    {163, "Trim Out Point", 1, 'e', 332, 135},
    {164, "Trim In && Out Point", 2, 'f', 335, 136},
    {414, "Trim Earlier && Following Clip", 5, 'g', 333, 137},
    {415, "Change Speed To Fit", 6, 'h', 334, 138},
    {412, "Trim Earlier Clip", 3, 0, 0, 0},
    {413, "Trim Following Clip", 4, 0, 0, 0},
};
// The order OK reads the buttons in.
constexpr int kOkOrder[] = {162, 163, 164, 412, 413, 414, 415, 416, 417, 419};

// The ids in kOkOrder all occur in kWays, which lets OnOK use the result without a null test. Keep
// the two lists in step.
const Way* WayOf(int id) {
  for (const Way& w : kWays) {
    if (w.id == id) return &w;
  }
  return nullptr;
}
// Letter 0 would match the first hidden way, so callers pass the letter of a visible one.
const Way* WayOfLetter(char letter) {
  for (const Way& w : kWays) {
    if (w.letter == letter) return &w;
  }
  return nullptr;
}

void RegisterInsertClipOptionsTemplate() {
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kInsertClipOptionsTemplate;
    t.caption = "Insert Clip Options";
    t.cx = 209;
    t.cy = 175;
    t.controls.push_back({-1, ControlKind::GroupBox, "Option:", 4, 4, 112, 146, 0});
    short y = 16;
    bool first = true;
    for (const Way& w : kWays) {
      const UINT flags = (first ? kControlGroup : 0) | (w.letter == 0 ? kControlHidden : 0);
      // Hidden buttons sit at the top and do not advance y, so the eight visible ones run from 16
      // to 128 in steps of 16 without gaps.
      t.controls.push_back({w.id, ControlKind::AutoRadioButton, w.text, 10, w.letter == 0 ? short(16) : y, 104, 12, flags});
      if (w.letter != 0) y = static_cast<short>(y + 16);
      first = false;
    }
    // The frame is hidden because it just marks a place: OnPaint draws the picture at its top left
    // corner.
    t.controls.push_back({kPictureFrame, ControlKind::BlackFrame, "", 122, 8, 82, 60, kControlHidden});
    t.controls.push_back({kExplanation, ControlKind::MultiLineEdit, "", 122, 72, 82, 78, kControlReadOnly});
    t.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 10, 156, 56, 14, 0});
    t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 76, 156, 56, 14, 0});
    t.controls.push_back({kHelpButton, ControlKind::PushButton, "Help...", 142, 156, 56, 14, 0});
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

}  // namespace

CInsertClipOptDlg::CInsertClipOptDlg(CWnd* parent)
    : CDialog((RegisterInsertClipOptionsTemplate(), kInsertClipOptionsTemplate), parent) {
  for (const Way& w : kWays) {
    if (w.letter != 0) MapCommand(w.id, BN_CLICKED, [this, letter = w.letter] { SelectLetter(letter); });
  }
  MapCommand(kHelpButton, BN_CLICKED, [this] { ::WinHelp(this, "qnwin.hlp>secwin", HELP_CONTEXT, kHelpContext); });
}

BOOL CInsertClipOptDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (pasteFlag != 0) SetWindowText("Paste Clip Option");
  auto disable = [this](std::initializer_list<int> ids) {
    for (int id : ids) {
      if (CWnd* c = GetDlgItem(id)) c->EnableWindow(FALSE);
    }
  };
  // Pasting in mode 2 or 3 leaves Insert Time Gap, Shift Following Clip and Trim Out Point as the
  // visible choices; the three allowed flags are not consulted then.
  if (pasteFlag != 0 && (pasteMode == 2 || pasteMode == 3)) {
    disable({416, 162, 164, 412, 414, 415});
  } else {
    if (trimAllowed == 0) disable({162, 163, 164, 415});
    if (speedAllowed == 0) disable({415});
    if (shiftEarlierAllowed == 0) disable({416});
  }
  // Insert Time Gap is in none of the disabled sets, so the preset choice can be taken in every
  // case.
  result = 9;
  CheckRadioButton(419, 419, 419);
  SelectLetter('a');
  return TRUE;
}

void CInsertClipOptDlg::SelectLetter(char letter) {
  pictureLetter = letter;
  // The explanation changes with the letter, never inside the paint.
  if (const Way* w = WayOfLetter(letter)) SetDlgItemText(kExplanation, LoadStringText(w->explanation));
  if (CWnd* frame = GetDlgItem(kPictureFrame)) {
    RECT f;
    frame->GetWindowRect(&f);
    ScreenToClient(&f);
    RECT client;
    GetClientRect(&client);
    // The repainted area reaches to the client's bottom right corner, because pictures are drawn
    // at their own size and may extend past the frame.
    RECT area{f.left, f.top, client.right, client.bottom};
    InvalidateRect(&area, TRUE);
  }
}

// The base class paints first and the picture is then drawn through a separate window DC, which
// puts it on top of what the base class painted.
void CInsertClipOptDlg::OnPaint() {
  CDialog::OnPaint();
  const Way* w = WayOfLetter(pictureLetter);
  CWnd* frame = GetDlgItem(kPictureFrame);
  if (w == nullptr || frame == nullptr) return;
  CBitmap picture;
  if (!picture.LoadBitmap(w->bitmap)) return;  // a picture of ours that is missing shows nothing
  RECT f;
  frame->GetWindowRect(&f);
  ScreenToClient(&f);
  CDC* dc = GetDC();
  if (dc == nullptr) return;
  CDC memory;
  if (memory.CreateCompatibleDC(dc)) {
    const SIZE size = picture.GetSize();
    CBitmap* old = memory.SelectObject(&picture);
    dc->BitBlt(f.left, f.top, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
    // The old bitmap goes back before picture is destroyed, since GDI does not delete a bitmap
    // that is still selected into a DC.
    memory.SelectObject(old);
    Draw3DFrame(dc, RECT{f.left - 1, f.top - 1, f.left + size.cx, f.top + size.cy}, 1);
  }
  ReleaseDC(dc);
}

void CInsertClipOptDlg::OnOK() {
  // The first checked button decides; if none is checked, result keeps the 9 set at the start.
  for (int id : kOkOrder) {
    if (IsDlgButtonChecked(id) != 0) {
      result = WayOf(id)->code;
      break;
    }
  }
  EndDialog(IDOK);
}

void InstallInsertClipOptionsHook() {
  DrawHooks().chooseInsertOption = [](CTLEView* view, WORD paste, WORD pasteMode, WORD trim, WORD speed,
                                      WORD shiftEarlier) -> int {
    CInsertClipOptDlg dlg(view);
    dlg.pasteFlag = paste;
    dlg.pasteMode = pasteMode;
    dlg.trimAllowed = trim;
    dlg.speedAllowed = speed;
    dlg.shiftEarlierAllowed = shiftEarlier;
    // Anything but OK gives -1, which lies outside the placing codes 0 to 9.
    return dlg.DoModal() == IDOK ? dlg.result : -1;
  };
}
