/*
 * Builds and runs two dialogs that take times as rows of four fields, each with a spin button.
 * Tables of TimeField tie the controls to the units of a TimeRow, and the helpers read, check,
 * show and step a whole row through those tables. Typing copies the readable fields into the
 * dialog's members; a spin reads the fields, steps the row with carry or borrow and shows it
 * again. OnOK must check the ranges before it reads, since reading passes over a bad field
 * silently, and only then compares the times in milliseconds.
 */
#include "timeline/ui/time_entry_dlg.h"

#include <cstdio>

#include "model/time_code.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/special_controls.h"
#include "platform/win/message_box.h"

namespace {

constexpr const char* kTimeOutOfRange = "Time is Out of Range";
constexpr const char* kInBelowZero = "In Time must be greater than 0";
constexpr const char* kOutOutOfRange = "Out Time is Out of Range";
constexpr const char* kOutNotAfterIn = "Out Time must be greater than PlayIn";
constexpr int kScreenX = 100;
constexpr int kScreenY = 150;

// One time field: its edit, its spin button, the unit it holds and its range.
struct TimeField {
  // edit and spin are control ids, unit is the index into TimeRow::units, and low and high are
  // both allowed values.
  int edit;
  int spin;
  int unit;
  int low;
  int high;
};

// Left to right: hours, minutes, seconds, frames.
constexpr TimeField kGoToFields[] = {{311, 396, 3, 0, 10}, {312, 395, 2, 0, 59}, {313, 394, 1, 0, 59},
                                     {310, 393, 0, 0, 29}};
// The frame fields here take up to 59 whatever the frame rate is. Frames past the rate simply
// count as more time: 45 frames at rate 30 are 1500 ms.
constexpr TimeField kInFields[] = {{187, 396, 3, 0, 10}, {188, 395, 2, 0, 59}, {189, 394, 1, 0, 59},
                                   {190, 393, 0, 0, 59}};
constexpr TimeField kOutFields[] = {{337, 400, 3, 0, 10}, {183, 399, 2, 0, 59}, {185, 398, 1, 0, 59},
                                    {186, 397, 0, 0, 59}};

// Hours have no wrap and so no entry; both spin functions stop at index 3 before they would look
// it up.
constexpr int kWrap[3] = {0, 60, 60};  // index 0 is the frame rate

// Each field takes 32 units of width: 18 for the edit, 8 for the spin button against its right
// side and 6 of gap.
void AddRow(DialogTemplate& t, const TimeField (&fields)[4], short x, short y) {
  for (const TimeField& f : fields) {
    t.controls.push_back({f.edit, ControlKind::Edit, "", x, y, 18, 12, 0});
    t.controls.push_back({f.spin, ControlKind::SpinButton, "", static_cast<short>(x + 18), y, 8, 12, 0});
    x = static_cast<short>(x + 32);
  }
}

void RegisterTemplates() {
  // The static initializer runs once, so the templates are registered a single time however many
  // dialogs are constructed.
  static const bool registered = [] {
    DialogTemplate go;
    go.id = kGoToTemplate;
    go.caption = "Go To";
    go.cx = 180;
    go.cy = 64;
    go.controls.push_back({-1, ControlKind::Text, "Time to go to:", 8, 8, 80, 10, 0});
    AddRow(go, kGoToFields, 8, 22);
    go.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 30, 44, 50, 14, 0});
    go.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 96, 44, 50, 14, 0});
    RegisterDialogTemplate(go);

    DialogTemplate io;
    io.id = kInOutTimeTemplate;
    io.caption = "Change In/Out Time";
    io.cx = 190;
    io.cy = 80;
    io.controls.push_back({-1, ControlKind::Text, "Play In:", 8, 10, 40, 10, 0});
    AddRow(io, kInFields, 50, 8);
    io.controls.push_back({-1, ControlKind::Text, "Play Out:", 8, 30, 40, 10, 0});
    AddRow(io, kOutFields, 50, 28);
    io.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 36, 56, 50, 14, 0});
    io.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 102, 56, 50, 14, 0});
    RegisterDialogTemplate(io);
    return true;
  }();
  (void)registered;
}

// Reads a field: a value in range, or nothing (empty, not a number, out of range).
bool ReadField(const CDialog& dialog, const TimeField& f, std::int16_t* value) {
  BOOL ok = FALSE;
  const int v = static_cast<int>(dialog.GetDlgItemInt(f.edit, &ok, TRUE));
  if (ok == FALSE || v < f.low || v > f.high) return false;
  *value = static_cast<std::int16_t>(v);
  return true;
}

// A field that can't be read leaves its unit as the caller passed it in, so a half-typed or
// emptied edit keeps the last good value.
void ReadRow(const CDialog& dialog, const TimeField (&fields)[4], TimeRow& row) {
  for (const TimeField& f : fields) ReadField(dialog, f, &row.units[f.unit]);
}

// The range check at OK: the first field out of range gets the message and the focus.
bool CheckRow(CDialog& dialog, const TimeField (&fields)[4]) {
  for (const TimeField& f : fields) {
    // The value found is dropped; OnOK gets it again through ReadFields.
    int v = 0;
    if (!CheckDlgItemIntRange(dialog, f.edit, f.low, f.high, &v)) return false;
  }
  return true;
}

void ShowRow(CDialog& dialog, const TimeField (&fields)[4], const TimeRow& row) {
  for (const TimeField& f : fields) {
    // An int16_t prints as at most six characters, as in -32768, so eight bytes hold any unit.
    char text[8];
    std::snprintf(text, sizeof text, "%02d", row.units[f.unit]);
    dialog.SetDlgItemText(f.edit, text);
  }
}

void InitRow(CDialog& dialog, const TimeField (&fields)[4]) {
  for (const TimeField& f : fields) {
    if (auto* edit = dynamic_cast<CEdit*>(dialog.GetDlgItem(f.edit))) edit->LimitText(2);
  }
}

void MoveToScreenPlace(CDialog& dialog) {
  RECT r;
  dialog.GetWindowRect(&r);
  dialog.MoveWindow(kScreenX, kScreenY, r.right - r.left, r.bottom - r.top);
}

void FocusField(CDialog& dialog, int id) {
  if (CWnd* edit = dialog.GetDlgItem(id)) edit->SetFocus();
}

// Takes the largest unit first but stores the smallest first, as the indexes of TimeRow require.
TimeRow MakeRow(WORD h, WORD m, WORD s, WORD f) {
  TimeRow row;
  row.units[0] = static_cast<std::int16_t>(f);
  row.units[1] = static_cast<std::int16_t>(s);
  row.units[2] = static_cast<std::int16_t>(m);
  row.units[3] = static_cast<std::int16_t>(h);
  return row;
}

}  // namespace

// 0:01:02:15 at rate 30 gives 62000 + 500 = 62500 ms. One frame at that rate is 33 ms, so times
// built from frames can sit slightly below the exact value.
std::int32_t TimeRowMs(const TimeRow& row, int rate) {
  const std::int32_t whole = ((row.units[3] * 60 + row.units[2]) * 60 + row.units[1]) * 1000;
  return whole + (rate > 0 ? row.units[0] * 1000 / rate : 0);
}

void SpinTimeRowDown(TimeRow& row, int unit, int rate) {
  bool zero = true;
  // Some unit from here up must be above zero, or the borrow would run through to the hours and
  // leave them negative.
  for (int i = unit; i < 4; ++i) zero = zero && row.units[i] == 0;
  if (zero) return;
  // Borrows from the next larger unit until one stays at 0 or above. A frame down from 1:00:00:00
  // at rate 30 gives 0:59:59:29; units smaller than the one spun keep their values.
  for (int i = unit;; ++i) {
    --row.units[i];
    if (row.units[i] >= 0 || i == 3) break;
    row.units[i] = static_cast<std::int16_t>((i == 0 ? rate : kWrap[i]) - 1);
  }
}

void SpinTimeRowUp(TimeRow& row, int unit, int rate, std::int32_t limit) {
  // The limit is tested before the step, so a step on a large unit can land past it: an hour added
  // to 0:00:04:00 with a limit of 5000 ms. OnOK still has to test the time entered.
  if (TimeRowMs(row, rate) >= limit) return;
  ++row.units[unit];
  // A full unit goes back to 0 and adds one to the next: 0:00:59:29 at rate 30 becomes 0:01:00:00.
  // Hours just keep counting.
  for (int i = unit; i < 3 && row.units[i] >= (i == 0 ? rate : kWrap[i]); ++i) {
    row.units[i] = 0;
    ++row.units[i + 1];
  }
}

// The comma expression registers the templates before the base class is given the template id. The
// spin handlers copy the unit, as the loop variable is gone when they run.
CGoToDlg::CGoToDlg(CWnd* parent) : CDialog((RegisterTemplates(), kGoToTemplate), parent) {
  for (const TimeField& f : kGoToFields) {
    MapCommand(f.edit, EN_CHANGE, [this] { ReadFields(); });
    MapVbxEvent(f.spin, AfxRegisterVBXEvent("SPINUP"), [this, unit = f.unit] { Spin(unit, true); });
    MapVbxEvent(f.spin, AfxRegisterVBXEvent("SPINDOWN"), [this, unit = f.unit] { Spin(unit, false); });
  }
}

TimeRow CGoToDlg::Row() const { return MakeRow(hours, minutes, seconds, frames); }

void CGoToDlg::SetRow(const TimeRow& row) {
  frames = static_cast<WORD>(row.units[0]);
  seconds = static_cast<WORD>(row.units[1]);
  minutes = static_cast<WORD>(row.units[2]);
  hours = static_cast<WORD>(row.units[3]);
}

void CGoToDlg::ReadFields() {
  TimeRow row = Row();
  ReadRow(*this, kGoToFields, row);
  SetRow(row);
}

// Setting an edit's text can raise EN_CHANGE, which runs ReadFields while later edits still show
// old text. The row is therefore copied first and put back at the end, which also keeps a unit
// that is outside its field's range.
void CGoToDlg::ShowFields() {
  const TimeRow row = Row();
  ShowRow(*this, kGoToFields, row);
  SetRow(row);
}

void CGoToDlg::Spin(int unit, bool up) {
  // Picks up what has been typed, so the step starts from the values on screen.
  ReadFields();
  TimeRow row = Row();
  if (up) {
    SpinTimeRowUp(row, unit, frameRate, upperLimit);
  } else {
    SpinTimeRowDown(row, unit, frameRate);
  }
  SetRow(row);
  ShowFields();
}

// The caller sets time, frameRate and upperLimit beforehand; the unit members are overwritten here
// from time.
BOOL CGoToDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (moveFlag != 0) SetWindowText("Move Clip To");
  InitRow(*this, kGoToFields);
  TimeCode tc;
  MsToHmsf(time, static_cast<std::int16_t>(frameRate), tc);
  SetRow(MakeRow(static_cast<WORD>(tc.hours), static_cast<WORD>(tc.minutes), static_cast<WORD>(tc.seconds),
                 static_cast<WORD>(tc.frames)));
  ShowFields();
  MoveToScreenPlace(*this);
  FocusField(*this, 310);
  // FALSE tells the dialog manager that the focus is already set, so it doesn't move it to the
  // first control.
  return FALSE;
}

void CGoToDlg::OnOK() {
  if (!CheckRow(*this, kGoToFields)) return;
  ReadFields();
  const std::int32_t entered = TimeRowMs(Row(), frameRate);
  // A time equal to upperLimit is accepted. On refusal the dialog stays open and time keeps its
  // old value.
  if (entered > upperLimit || entered < 0) {
    AfxMessageBox(kTimeOutOfRange, MB_OK);
    return;
  }
  time = entered;
  EndDialog(IDOK);
}

CInOutTimeDlg::CInOutTimeDlg(CWnd* parent) : CDialog((RegisterTemplates(), kInOutTimeTemplate), parent) {
  for (const TimeField& f : kInFields) {
    MapCommand(f.edit, EN_CHANGE, [this] { ReadFields(); });
    MapVbxEvent(f.spin, AfxRegisterVBXEvent("SPINUP"), [this, unit = f.unit] { Spin(false, unit, true); });
    MapVbxEvent(f.spin, AfxRegisterVBXEvent("SPINDOWN"), [this, unit = f.unit] { Spin(false, unit, false); });
  }
  for (const TimeField& f : kOutFields) {
    MapCommand(f.edit, EN_CHANGE, [this] { ReadFields(); });
    MapVbxEvent(f.spin, AfxRegisterVBXEvent("SPINUP"), [this, unit = f.unit] { Spin(true, unit, true); });
    MapVbxEvent(f.spin, AfxRegisterVBXEvent("SPINDOWN"), [this, unit = f.unit] { Spin(true, unit, false); });
  }
}

TimeRow CInOutTimeDlg::InRow() const { return MakeRow(inHours, inMinutes, inSeconds, inFrames); }
TimeRow CInOutTimeDlg::OutRow() const { return MakeRow(outHours, outMinutes, outSeconds, outFrames); }

void CInOutTimeDlg::SetInRow(const TimeRow& row) {
  inFrames = static_cast<WORD>(row.units[0]);
  inSeconds = static_cast<WORD>(row.units[1]);
  inMinutes = static_cast<WORD>(row.units[2]);
  inHours = static_cast<WORD>(row.units[3]);
}

void CInOutTimeDlg::SetOutRow(const TimeRow& row) {
  outFrames = static_cast<WORD>(row.units[0]);
  outSeconds = static_cast<WORD>(row.units[1]);
  outMinutes = static_cast<WORD>(row.units[2]);
  outHours = static_cast<WORD>(row.units[3]);
}

// A change in either row reads both, so the two rows of members stay in step with the edits.
void CInOutTimeDlg::ReadFields() {
  TimeRow in = InRow();
  TimeRow out = OutRow();
  ReadRow(*this, kInFields, in);
  ReadRow(*this, kOutFields, out);
  SetInRow(in);
  SetOutRow(out);
}

void CInOutTimeDlg::ShowFields() {
  // Both rows are copied before any edit is written, because writing an In field can make
  // ReadFields reload the Out members too.
  const TimeRow in = InRow();
  const TimeRow out = OutRow();
  ShowRow(*this, kInFields, in);
  ShowRow(*this, kOutFields, out);
  SetInRow(in);
  SetOutRow(out);
}

void CInOutTimeDlg::Spin(bool outRow, int unit, bool up) {
  ReadFields();
  TimeRow row = outRow ? OutRow() : InRow();
  if (up) {
    SpinTimeRowUp(row, unit, frameRate, length);
  } else {
    SpinTimeRowDown(row, unit, frameRate);
  }
  if (outRow) {
    SetOutRow(row);
  } else {
    SetInRow(row);
  }
  ShowFields();
}

// Nothing is converted from milliseconds here: the caller fills the in, out and length units
// before the dialog opens.
BOOL CInOutTimeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  InitRow(*this, kInFields);
  InitRow(*this, kOutFields);
  ShowFields();
  MoveToScreenPlace(*this);
  FocusField(*this, 190);
  return FALSE;
}

void CInOutTimeDlg::OnOK() {
  if (!CheckRow(*this, kInFields) || !CheckRow(*this, kOutFields)) return;
  ReadFields();
  const std::int32_t in = TimeRowMs(InRow(), frameRate);
  const std::int32_t out = TimeRowMs(OutRow(), frameRate);
  // The length is rebuilt from its units so that its frame part is truncated just like that of the
  // out time; an out time with the same units then compares equal and passes.
  const std::int32_t whole = TimeRowMs(MakeRow(lengthHours, lengthMinutes, lengthSeconds, lengthFrames), frameRate);
  // The first failing test picks the one message shown. Accepted times are left in the unit
  // members, and no millisecond member is written.
  const char* refusal = nullptr;
  if (in < 0) {
    refusal = kInBelowZero;
  } else if (out > whole) {
    refusal = kOutOutOfRange;
  } else if (out <= in) {
    refusal = kOutNotAfterIn;
  }
  if (refusal != nullptr) {
    AfxMessageBox(refusal, MB_OK);
    return;
  }
  EndDialog(IDOK);
}
