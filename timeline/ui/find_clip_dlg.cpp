/*
 * Takes a snapshot of an event list's clips as plain entries, shows them as sorted text lines and
 * turns the chosen line back into a clip. Opening the dialog builds the entries; a change of sort
 * key or direction then reorders that same vector and refills the list box, so line i of the box
 * is entries[i]. OnOK depends on this match. An entry holds no event pointer, so OnOK searches the
 * list again by start time and track number and leaves the result in foundClip for the caller.
 */
#include "timeline/ui/find_clip_dlg.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog_template.h"
#include "platform/win/message_box.h"

namespace {

constexpr int kList = 319;
constexpr int kReverse = 348;
constexpr const char* kNotFound = "wrong in find clip";

struct SortButton {
  int id;
  WORD key;
  const char* text;
};
constexpr SortButton kSortButtons[] = {{316, 0, "Start Time"}, {317, 1, "Duration"}, {318, 2, "Track"}, {310, 3, "Clip Name"}};

// The static local runs the lambda once, on the first call, so opening further dialogs does not
// register the template again.
void RegisterTemplate() {
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kFindClipTemplate;
    t.caption = "Find Clip";
    t.cx = 280;
    t.cy = 150;
    t.controls.push_back({-1, ControlKind::Text, "Start Time:", 8, 6, 50, 10, 0});
    t.controls.push_back({-1, ControlKind::Text, "Duration:", 60, 6, 50, 10, 0});
    t.controls.push_back({-1, ControlKind::Text, "Track:", 112, 6, 40, 10, 0});
    t.controls.push_back({-1, ControlKind::Text, "Clip Name:", 150, 6, 50, 10, 0});
    t.controls.push_back({kList, ControlKind::ListBox, "", 8, 18, 200, 100, 0});
    t.controls.push_back({-1, ControlKind::GroupBox, "Sort By", 214, 14, 60, 66, 0});
    short y = 26;
    bool first = true;
    for (const SortButton& b : kSortButtons) {
      t.controls.push_back({b.id, ControlKind::AutoRadioButton, b.text, 218, y, 54, 12, first ? kControlGroup : 0u});
      y = static_cast<short>(y + 13);
      first = false;
    }
    t.controls.push_back({kReverse, ControlKind::AutoCheckBox, "Reverse Sorting", 8, 122, 80, 12, 0});
    t.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 140, 128, 50, 14, 0});
    t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 200, 128, 50, 14, 0});
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

// Names compare by their first byte alone, unsigned, so bytes from 0x80 up sort after ASCII. An
// empty name gives 0 because the array is zero-filled, and an unknown key falls back to the start
// time.
std::int32_t KeyOf(const FindClipEntry& e, int key) {
  switch (key) {
    case 1:
      return e.duration;
    case 2:
      return e.track;
    case 3:
      return static_cast<unsigned char>(e.name[0]);
    default:
      return e.start;
  }
}

// ShortClipName returns at most 15 bytes, so after the memset at least one zero remains as
// terminator.
void CopyName(char (&target)[16], const std::string& name) {
  const std::string shortName = ShortClipName(name);
  std::memset(target, 0, sizeof target);
  std::memcpy(target, shortName.data(), shortName.size());
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ShortClipName(const std::string& name) {
  std::size_t n = std::min<std::size_t>(name.size(), 15);
  // Back off continuation bytes so the cut falls on a character boundary.
  if (n < name.size()) {
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  // If bytes 14 and 15 of a longer name form one two-byte character, n starts at 15, byte 15 is a
  // continuation byte, and the cut moves back to 14.
  return name.substr(0, n);
}

std::vector<FindClipEntry> MakeFindClipEntries(const TimelineEvent* list, int fps) {
  std::vector<FindClipEntry> entries;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    FindClipEntry entry;
    entry.start = e->time;
    const TimelineEvent* end = ClipEndOf(e);
    // A clip start without a matching end still gets a line, with duration 0.
    entry.duration = end != nullptr ? end->time - e->time : 0;
    entry.track = e->trackNumber;
    MsToTimeCodeText(entry.start, static_cast<std::int16_t>(fps), entry.startText);
    MsToTimeCodeText(entry.duration, static_cast<std::int16_t>(fps), entry.durationText);
    if (e->trackType == kTrackTransition) {
      std::snprintf(entry.trackText, sizeof entry.trackText, "FX");
    } else {
      // The remainder keeps the index to two digits so that the text fits trackText: index 7 gives
      // 07, index 104 gives 04.
      std::snprintf(entry.trackText, sizeof entry.trackText, "%c%02d", e->trackType, TrackIndexInType(e) % 100);
    }
    CopyName(entry.name, e->movieRange != nullptr ? std::string(e->movieRange->name) : FileNameOf(e->fileInfo.path));
    entries.push_back(entry);
  }
  return entries;
}

// An exchange sort in which best follows the key now held in entries[i]. Ascending 3, 1, 2 becomes
// 1, 3, 2 and then 1, 2, 3. Entries with equal keys may change their relative order. Writing i + 1
// < size() keeps an empty vector from underflowing.
void SortFindClipEntries(std::vector<FindClipEntry>& entries, int key, bool ascending) {
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    std::int32_t best = KeyOf(entries[i], key);
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      const std::int32_t k = KeyOf(entries[j], key);
      if (ascending ? k < best : k > best) {
        std::swap(entries[i], entries[j]);
        best = k;
      }
    }
  }
}

std::string FindClipLine(const FindClipEntry& e) {
  char line[96];
  std::snprintf(line, sizeof line, "%s%16s%13s%19s", e.startText, e.durationText, e.trackText, e.name);
  return line;
}

// The comma expression registers the template before the base constructor receives its id.
CFindClipDlg::CFindClipDlg(CWnd* parent) : CDialog((RegisterTemplate(), kFindClipTemplate), parent) {
  for (const SortButton& b : kSortButtons) MapCommand(b.id, BN_CLICKED, [this, key = b.key] { SetKey(key); });
  MapCommand(kReverse, BN_CLICKED, [this] {
    ascending = ascending != 0 ? 0 : 1;
    Refill();
  });
  MapCommand(kList, LBN_DBLCLK, [this] { OnOK(); });
}

TimelineEvent* CFindClipDlg::List() const {
  if (eventList != nullptr) return eventList;
  CTestDoc* doc = CurrentTimelineDoc();
  return doc != nullptr ? doc->eventList : nullptr;
}

BOOL CFindClipDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const TimelineEvent* list = List();
  // The first event's viewStatus serves as the frame rate of the time codes; without a positive
  // value 30 is used.
  const int fps = list != nullptr && list->viewStatus > 0 ? list->viewStatus : 30;
  entries = MakeFindClipEntries(list, fps);
  if (!entries.empty()) {
    Refill();
    CheckDlgButton(316, 1);
  }
  return TRUE;
}

void CFindClipDlg::SetKey(WORD key) {
  sortKey = key;
  Refill();
}

// Emptying the list box also drops its selection, so a line picked before a change of sorting must
// be picked again.
void CFindClipDlg::Refill() {
  SortFindClipEntries(entries, sortKey, ascending != 0);
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kList));
  if (list == nullptr) return;
  list->ResetContent();
  for (const FindClipEntry& e : entries) list->AddString(FindClipLine(e));
}

void CFindClipDlg::OnOK() {
  const auto* list = dynamic_cast<CListBox*>(GetDlgItem(kList));
  const int line = list != nullptr ? list->GetCurSel() : -1;
  // Without a chosen line there is nothing to take: the dialog stays open.
  if (line < 0 || line >= static_cast<int>(entries.size())) return;
  const FindClipEntry chosen = entries[static_cast<std::size_t>(line)];
  foundClip = nullptr;
  for (TimelineEvent* e = List(); e != nullptr; e = e->timeNext) {
    // Start time and track number together identify the clip; the first match in time order wins.
    if (e->kind == kEventClipStart && e->time == chosen.start && e->trackNumber == chosen.track) {
      foundClip = e;
      break;
    }
  }
  // The dialog ends with IDOK even when no clip matched, so the caller must test foundClip as well
  // as the return value.
  if (foundClip == nullptr) AfxMessageBox(kNotFound, MB_OK);
  entries.clear();
  EndDialog(IDOK);
}
