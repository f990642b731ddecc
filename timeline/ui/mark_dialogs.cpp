/*
 * Defines four modal dialogs for marks on a movie timeline: named ranges, a picker for those
 * ranges, snapshots and numbered indexes. Each constructor registers the shared templates and
 * hooks up any extra buttons, OnInitDialog copies the caller's fields into the controls, and OnOK
 * checks or collects the input before EndDialog. The dialogs differ in who applies the result: the
 * snapshot dialog edits the document's list itself, the range dialog writes only the note and
 * hands back the name or a delete flag, and the picker and index dialogs just leave their answer
 * in members. Callers must therefore set the input members before the dialog starts and read the
 * outcome afterwards.
 */
#include "timeline/ui/mark_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "model/app_state.h"
#include "model/clip_index.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/time_code.h"
#include "model/timeline_index.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/help.h"
#include "platform/framework/special_controls.h"
#include "timeline/draw/tle_view.h"

namespace {

// Intermediate Movie.
constexpr int kRangeName = 182;
constexpr int kRangeNote = 210;
constexpr int kRangeStartText = 296;
constexpr int kRangeEndText = 338;
constexpr int kRangeDelete = 222;
// Attach Intermediate Movie.
constexpr int kRangeList = 235;
// Edit Snapshot.
constexpr int kSnapshotNote = 182;
constexpr int kSnapshotTimeText = 339;
constexpr int kSnapshotDelete = 3;
// Clip Index.
constexpr int kIndexNumber = 1105;
constexpr int kIndexSpin = 418;
constexpr int kIndexTimeText = 1023;
constexpr int kIndexNotes = 1104;
// Shares its value with kRangeDelete. Handlers are mapped per dialog object, so an id has to be
// unique only within its own template.
constexpr int kIndexDelete = 222;
constexpr int kIndexHelp = 3;

// Bounds a note twice: LimitEdit applies it to the control, and FieldText cuts to it again when
// the note is stored.
constexpr std::size_t kNoteChars = 128;
constexpr std::size_t kNameChars = 128;
constexpr std::size_t kLongestName = 8;

constexpr const char* kBadNameLength = "Name can not be empty and can have at most 8 characters !";
constexpr const char* kBlankInName = "Space can Not be in the name";
constexpr const char* kNameUsed = "The name has already been used by other Intermediate Movie";
constexpr const char* kTimelineNumberUsed =
    "Select another number. Current number is already being used by another Index on timeline.";
constexpr const char* kClipNumberUsed =
    "Select another number. Current number is already being used by another Index on this clip.";

// Called through a comma expression in each constructor's initializer list, so the templates are
// registered before the CDialog base receives a template id. Moving the call into a constructor
// body would run it after the base was built.
void RegisterTemplates() {
  // The initializer of a function-local static runs once, so later dialogs pass straight through
  // without registering the templates again.
  static const bool registered = [] {
    DialogTemplate range;
    range.id = kIntermediateMovieTemplate;
    range.caption = "Intermediate Movie";
    range.cx = 200;
    range.cy = 118;
    range.controls = {
        {-1, ControlKind::Text, "Name:", 8, 8, 44, 10, 0},
        {kRangeName, ControlKind::Edit, "", 56, 6, 80, 12, 0},
        {-1, ControlKind::Text, "Note Field:", 8, 24, 44, 10, 0},
        {kRangeNote, ControlKind::MultiLineEdit, "", 56, 22, 136, 40, 0},
        {-1, ControlKind::Text, "Starting Time:", 8, 68, 50, 10, 0},
        {kRangeStartText, ControlKind::Text, "", 60, 68, 60, 10, 0},
        {-1, ControlKind::Text, "Ending Time:", 8, 80, 50, 10, 0},
        {kRangeEndText, ControlKind::Text, "", 60, 80, 60, 10, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 10, 98, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Ca&ncel", 75, 98, 50, 14, 0},
        {kRangeDelete, ControlKind::PushButton, "&Delete", 140, 98, 50, 14, 0},
    };
    RegisterDialogTemplate(range);

    DialogTemplate attach;
    attach.id = kAttachIntMovieTemplate;
    attach.caption = "Attach Intermediate Movie";
    attach.cx = 170;
    attach.cy = 110;
    attach.controls = {
        {-1, ControlKind::Text, "Available Intermediate Movie:", 8, 6, 110, 10, 0},
        {kRangeList, ControlKind::ListBox, "", 8, 18, 100, 84, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 114, 18, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 114, 36, 50, 14, 0},
    };
    RegisterDialogTemplate(attach);

    DialogTemplate snapshot;
    snapshot.id = kEditSnapshotTemplate;
    snapshot.caption = "Edit Snapshot";
    snapshot.cx = 200;
    snapshot.cy = 96;
    snapshot.controls = {
        {-1, ControlKind::Text, "Time:", 8, 8, 44, 10, 0},
        {kSnapshotTimeText, ControlKind::Text, "", 56, 8, 60, 10, 0},
        {-1, ControlKind::Text, "Note Field:", 8, 24, 44, 10, 0},
        {kSnapshotNote, ControlKind::MultiLineEdit, "", 56, 22, 136, 44, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 10, 76, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 75, 76, 50, 14, 0},
        {kSnapshotDelete, ControlKind::PushButton, "&Delete", 140, 76, 50, 14, 0},
    };
    RegisterDialogTemplate(snapshot);

    DialogTemplate index;
    index.id = kClipIndexTemplate;
    index.caption = "Clip Index";
    index.cx = 220;
    index.cy = 124;
    index.controls = {
        {-1, ControlKind::Text, "Clip Index Name:", 8, 8, 70, 10, 0},
        {kIndexNumber, ControlKind::Edit, "", 82, 6, 36, 12, 0},
        {kIndexSpin, ControlKind::SpinButton, "", 118, 6, 8, 12, 0},
        {-1, ControlKind::Text, "Time(HH:MM:SS:FF):", 8, 24, 70, 10, 0},
        {kIndexTimeText, ControlKind::Text, "", 82, 24, 60, 10, 0},
        {-1, ControlKind::Text, "Enter Notes:", 8, 40, 70, 10, 0},
        {kIndexNotes, ControlKind::MultiLineEdit, "", 8, 52, 150, 60, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 164, 6, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 164, 24, 50, 14, 0},
        {kIndexDelete, ControlKind::PushButton, "Delete", 164, 42, 50, 14, 0},
        {kIndexHelp, ControlKind::PushButton, "Help...", 164, 60, 50, 14, 0},
    };
    RegisterDialogTemplate(index);
    return true;
  }();
  (void)registered;
}

// Cuts the text to the given number of bytes whatever the control holds, so callers can rely on
// the bound even where LimitEdit found no edit control.
std::string FieldText(const CDialog& dialog, int id, std::size_t most) {
  std::string text = dialog.GetDlgItemText(id);
  if (text.size() > most) text.resize(most);
  return text;
}

void LimitEdit(CDialog& dialog, int id, std::size_t most) {
  if (CEdit* edit = dialog.GetEdit(id)) edit->LimitText(static_cast<int>(most));
}

std::string TimeCodeText(std::int32_t ms, WORD fps) {
  // The local buffer serves only during the conversion; the caller receives a std::string of its
  // own.
  char text[kTimeCodeTextBytes];
  return MsToTimeCodeText(ms, static_cast<std::int16_t>(fps), text);
}

void ShowNote(CDialog& dialog, int id, HGLOBAL note) {
  if (note != 0) dialog.SetDlgItemText(id, TextBlockString(note));
}

// The note typed into the field replaces the old one; an empty text leaves none.
void StoreNote(const CDialog& dialog, int id, HGLOBAL& note) {
  // The old block must go before the handle is overwritten, since the reference is the record's
  // own field and the old handle would be lost. Callers should reach this only once the input is
  // accepted, because the previous note can't be restored.
  FreeTextBlock(note);
  note = MakeTextBlock(FieldText(dialog, id, kNoteChars));
}

// Lets a caller name the document explicitly and otherwise falls back to the one behind the
// current timeline view. The result can still be null when neither exists, so each use tests it.
CTestDoc* DocumentOr(CTestDoc* given) { return given != nullptr ? given : CurrentTimelineDocument(); }

}  // namespace

CTestDoc* CurrentTimelineDocument() {
  CTLEView* view = App().currentTimelineView;
  return view != nullptr ? view->GetDocument() : nullptr;
}

// ---- Intermediate Movie ----

CIntermediateMovieDlg::CIntermediateMovieDlg(CWnd* parent)
    : CDialog((RegisterTemplates(), kIntermediateMovieTemplate), parent) {
  // Delete only raises the flag and closes; the range stays in its list for the caller to remove.
  // It also ends with IDOK and bypasses OnOK, so the caller has to look at deleteFlag before
  // treating IDOK as an accepted edit.
  MapCommand(kRangeDelete, BN_CLICKED, [this] {
    deleteFlag = 1;
    EndDialog(IDOK);
  });
}

BOOL CIntermediateMovieDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Ctl3dSubclassDlg(this, CTL3D_ALL);
  LimitEdit(*this, kRangeName, kNameChars);
  LimitEdit(*this, kRangeNote, kNoteChars);
  if (range != nullptr) {
    // The name is a fixed-size field that may be filled to its last byte with no terminator, so
    // strnlen bounds the read.
    SetDlgItemText(kRangeName, std::string(range->name, strnlen(range->name, sizeof range->name)));
    SetDlgItemText(kRangeStartText, TimeCodeText(range->start, frameRate));
    SetDlgItemText(kRangeEndText, TimeCodeText(range->end, frameRate));
    ShowNote(*this, kRangeNote, range->note);
  }
  return TRUE;
}

void CIntermediateMovieDlg::OnOK() {
  // Reads far more than the eight characters allowed, so that a long name is refused and not
  // silently shortened: "Storyboard" has ten characters and brings up the message instead of
  // becoming "Storyboa". Every refusal returns without EndDialog, leaving the dialog open with the
  // typed text.
  const std::string typed = FieldText(*this, kRangeName, kNameChars);
  if (typed.empty() || typed.size() > kLongestName) {
    AfxMessageBox(kBadNameLength, MB_OK);
    return;
  }
  if (typed.find(' ') != std::string::npos) {
    AfxMessageBox(kBlankInName, MB_OK);
    return;
  }
  if (CTestDoc* doc = DocumentOr(document)) {
    for (const IntermediateMovieRange* r = doc->movieRanges; r != nullptr; r = r->next) {
      // A range being edited may keep its own name. For a new range the pointer is null, matches
      // no record, and the whole list is compared.
      if (r == range) continue;
      // The comparison ignores case, so "intro" is refused when "INTRO" exists, and it never reads
      // past the fixed name field.
      if (strncasecmp(r->name, typed.c_str(), sizeof r->name) == 0) {
        AfxMessageBox(kNameUsed, MB_OK);
        return;
      }
    }
  }
  // Comes after all the checks, so a refused name leaves the old note untouched. The accepted name
  // goes only into the dialog's member; range->name isn't changed here.
  if (range != nullptr) StoreNote(*this, kRangeNote, range->note);
  name = typed;
  EndDialog(IDOK);
}

// ---- Attach Intermediate Movie ----

CAttachIntMovieDlg::CAttachIntMovieDlg(CWnd* parent) : CDialog((RegisterTemplates(), kAttachIntMovieTemplate), parent) {}

BOOL CAttachIntMovieDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Ctl3dSubclassDlg(this, CTL3D_ALL);
  CListBox* list = GetListBox(kRangeList);
  if (list == nullptr) return TRUE;
  for (const IntermediateMovieRange* r = ranges; r != nullptr; r = r->next) {
    // Unnamed ranges get no line, so a line number can't be used as a position in the range list.
    // With ranges "A", unnamed and "B", the box has two lines while the list has three records.
    if (r->name[0] != '\0') list->AddString(std::string(r->name, strnlen(r->name, sizeof r->name)));
  }
  list->SetCurSel(0);
  return TRUE;
}

void CAttachIntMovieDlg::OnOK() {
  const CListBox* list = GetListBox(kRangeList);
  // A negative line means there is no list box or no selection. The dialog still closes with IDOK
  // and leaves chosen as it was, so the caller must test chosen and not just the return code.
  const int line = list != nullptr ? list->GetCurSel() : -1;
  if (line >= 0) {
    const std::string text = list->GetText(line);
    for (IntermediateMovieRange* r = ranges; r != nullptr; r = r->next) {
      // Finds the record by its text, built the same way as when the box was filled, which makes
      // the lookup independent of line order. The first exact match wins.
      if (text == std::string(r->name, strnlen(r->name, sizeof r->name))) {
        chosen = r;
        break;
      }
    }
  }
  EndDialog(IDOK);
}

// ---- Edit Snapshot ----

CEditSnapshotDlg::CEditSnapshotDlg(CWnd* parent) : CDialog((RegisterTemplates(), kEditSnapshotTemplate), parent) {
  MapCommand(kSnapshotDelete, BN_CLICKED, [this] { OnDelete(); });
}

BOOL CEditSnapshotDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Ctl3dSubclassDlg(this, CTL3D_ALL);
  LimitEdit(*this, kSnapshotNote, kNoteChars);
  SetDlgItemText(kSnapshotTimeText, TimeCodeText(time, frameRate));
  if (snapshot != nullptr) ShowNote(*this, kSnapshotNote, snapshot->note);
  return TRUE;
}

void CEditSnapshotDlg::OnOK() {
  CTestDoc* doc = DocumentOr(document);
  // An existing snapshot has just its note replaced and keeps its place in the list. Without one,
  // a new record is made for the dialog's time and linked into the document.
  if (snapshot != nullptr) {
    StoreNote(*this, kSnapshotNote, snapshot->note);
  } else if (doc != nullptr) {
    SnapshotRecord* made = NewSnapshot(time);
    if (made != nullptr) {
      StoreNote(*this, kSnapshotNote, made->note);
      // After every snapshot of the same time or earlier.
      SnapshotRecord** link = &doc->snapshots;
      while (*link != nullptr && (*link)->time <= time) link = &(*link)->next;
      // Walking pointers to links means the head needs no special case. With times 100, 200, 200
      // and 300, a new 200 lands after the second 200. The new record must take over the rest of
      // the chain before the link is redirected to it, or the tail would be lost.
      made->next = *link;
      *link = made;
    }
  }
  if (doc != nullptr) doc->SetModifiedFlag(TRUE);
  EndDialog(IDOK);
}

void CEditSnapshotDlg::OnDelete() {
  CTestDoc* doc = DocumentOr(document);
  if (snapshot != nullptr && doc != nullptr) {
    // Searches for the link that points at the snapshot, so the record is freed only if it really
    // is in this document's list. A snapshot not yet created has nothing to remove, and the button
    // then just closes the dialog.
    for (SnapshotRecord** link = &doc->snapshots; *link != nullptr; link = &(*link)->next) {
      if (*link != snapshot) continue;
      *link = snapshot->next;
      // The document's current snapshot never names a freed record.
      if (doc->currentSnapshot == snapshot) doc->currentSnapshot = nullptr;
      // Freed only after it is unlinked, since its next pointer is needed for that. Clearing the
      // member afterwards keeps the caller from using the freed record, and the break stops the
      // loop from stepping on through it.
      FreeSnapshot(snapshot);
      snapshot = nullptr;
      doc->SetModifiedFlag(TRUE);
      break;
    }
  }
  EndDialog(IDOK);
}

// ---- Clip Index ----

CClipIndexDlg::CClipIndexDlg(CWnd* parent) : CDialog((RegisterTemplates(), kClipIndexTemplate), parent) {
  MapVbxEvent(kIndexSpin, AfxRegisterVBXEvent("SPINDOWN"), [this] { Step(-1); });
  MapVbxEvent(kIndexSpin, AfxRegisterVBXEvent("SPINUP"), [this] { Step(1); });
  // Reports the request through result and skips OnOK, so neither the number check nor the copying
  // of the notes takes place. Removing the entry is left to the caller.
  MapCommand(kIndexDelete, BN_CLICKED, [this] {
    result = 2;
    EndDialog(IDOK);
  });
  MapCommand(kIndexHelp, BN_CLICKED,
             [this] { ::WinHelp(this, "qnwin.hlp>secwin", HELP_CONTEXT, kClipIndexHelpContext); });
}

BOOL CClipIndexDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Ctl3dSubclassDlg(this, CTL3D_ALL);
  // One template serves both clip and timeline indexes; for the timeline the caption is replaced
  // and the Delete button hidden.
  if (timelineFlag != 0) {
    SetWindowText("Timeline Index");
    if (CWnd* del = GetDlgItem(kIndexDelete)) del->ShowWindow(SW_HIDE);
  }
  TimeCode tc;
  MsToHmsf(time, static_cast<std::int16_t>(frameRate), tc);
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", tc.hours, tc.minutes, tc.seconds, tc.frames);
  SetDlgItemText(kIndexTimeText, text);
  // Mode 0 is a new index: it starts at number 1 with empty notes, overriding whatever the caller
  // put in those members, and has nothing to delete. These defaults must be set before the fields
  // are filled below.
  if (mode == 0) {
    number = 1;
    notes.clear();
    if (CWnd* del = GetDlgItem(kIndexDelete)) del->EnableWindow(FALSE);
  }
  LimitEdit(*this, kIndexNotes, kNotesChars);
  SetDlgItemInt(kIndexNumber, number, FALSE);
  SetDlgItemText(kIndexNotes, notes);
  // Result starts out equal to mode and stays so through OK or Cancel; only the Delete button
  // changes it, to 2.
  result = mode;
  return TRUE;
}

// Steps from what is in the field, so a typed 5 goes up to 6, and falls back to the last number if
// the text can't be read. The value is clamped to 1..kMaxNumber: stepping down from 1 stays at 1,
// and the signed read lets a typed -4 come back as 1.
void CClipIndexDlg::Step(int delta) {
  BOOL ok = FALSE;
  const int typed = static_cast<int>(GetDlgItemInt(kIndexNumber, &ok, TRUE));
  int value = ok != FALSE ? typed : number;
  value += delta;
  if (value < 1) value = 1;
  if (value > kMaxNumber) value = kMaxNumber;
  number = static_cast<WORD>(value);
  SetDlgItemInt(kIndexNumber, number, FALSE);
}

// Checks the timeline's list or the clip's marks, depending on timelineFlag. When editing (mode
// not 0) the current entry is passed over, so it can keep its own number; a new index is compared
// with all of them.
bool CClipIndexDlg::NumberTaken(int value) const {
  const CTestDoc* doc = DocumentOr(document);
  if (timelineFlag != 0) {
    if (doc == nullptr) return false;
    for (const IndexEntry* e = doc->timelineIndex; e != nullptr; e = e->next) {
      if (mode != 0 && e == doc->currentIndexEntry) continue;
      // Numbers are stored as text, so they are compared by value: a stored "07" counts as 7.
      if (std::atoi(TextBlockString(e->number).c_str()) == value) return true;
    }
    return false;
  }
  for (const MarkRecord* m = clipMarks; m != nullptr; m = m->next) {
    if (mode != 0 && doc != nullptr && m == doc->currentMark) continue;
    if (std::atoi(TextBlockString(m->number).c_str()) == value) return true;
  }
  return false;
}

void CClipIndexDlg::OnOK() {
  int value = 0;
  // Both checks must pass before any member is written. A failure leaves the dialog open, and
  // number and notes are then taken over together.
  if (!CheckDlgItemIntRange(*this, kIndexNumber, 1, kMaxNumber, &value)) return;
  if (NumberTaken(value)) {
    AfxMessageBox(timelineFlag != 0 ? kTimelineNumberUsed : kClipNumberUsed, MB_OK);
    return;
  }
  number = static_cast<WORD>(value);
  notes = FieldText(*this, kIndexNotes, kNotesChars);
  EndDialog(IDOK);
}
