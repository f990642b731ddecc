// Find Clip: a list of the timeline's clips, sortable by start, duration, track or name, from
// which one is picked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"

constexpr UINT kFindClipTemplate = 279;

struct TimelineEvent;

struct FindClipEntry {
  std::int32_t start = 0;
  std::int32_t duration = 0;
  std::int8_t track = 0;
  char startText[16] = {};
  char durationText[16] = {};
  char trackText[8] = {};
  char name[16] = {};
};

// The entries of a list's clips in time order, at the frame rate.
std::vector<FindClipEntry> MakeFindClipEntries(const TimelineEvent* list, int fps);
// Sorts by key (0 start, 1 duration, 2 track, 3 the name's first byte) by swapping entries.
void SortFindClipEntries(std::vector<FindClipEntry>& entries, int key, bool ascending);
// The list line of an entry.
std::string FindClipLine(const FindClipEntry& entry);
// At most 15 bytes of a name, never ending inside a UTF-8 character.
std::string ShortClipName(const std::string& name);

class CFindClipDlg : public CDialog {
 public:
  explicit CFindClipDlg(CWnd* parent = nullptr);

  WORD ascending = 1;
  WORD sortKey = 0;
  std::vector<FindClipEntry> entries;
  TimelineEvent* foundClip = nullptr;
  TimelineEvent* eventList = nullptr;  // the timeline searched; the current one when null

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void SetKey(WORD key);
  void Refill();
  TimelineEvent* List() const;
};
