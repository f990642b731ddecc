// The timeline's track dialogs: Add Track(s) (type and number of new tracks) and the Video and
// Audio Track Options (how a track's audio rows are shown).
#pragma once

#include "platform/framework/dialog.h"

constexpr UINT kAddTrackTemplate = 163;
constexpr UINT kVideoTrackOptionsTemplate = 167;
constexpr UINT kAudioTrackOptionsTemplate = 175;
constexpr int kMostTracks = 100;

class CAddTrackDlg : public CDialog {
 public:
  explicit CAddTrackDlg(CWnd* parent = nullptr);

  WORD type = 0;   // after OK: 0 video, 1 audio
  WORD count = 1;  // after OK: 0 when the timeline would pass 100 tracks
  WORD existingTracks = 0;  // the timeline's tracks now, set by the caller

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void ReadCount();
  void ShowCount();
};

// One radio button of a track options dialog and the audio-row mode it stands for.
struct TrackOptionChoice {
  int id;
  WORD mode;
  const char* text;
};

// Both track options dialogs: the audio-row mode in, the chosen one out after OK.
class CTrackOptionsDlg : public CDialog {
 public:
  WORD mode = 0;

 protected:
  CTrackOptionsDlg(UINT templateId, const TrackOptionChoice* choices, int choiceCount, CWnd* parent);
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  const TrackOptionChoice* choices_;
  int choiceCount_;
};

class CVideoTrackOptDlg : public CTrackOptionsDlg {
 public:
  explicit CVideoTrackOptDlg(CWnd* parent = nullptr);
};

class CAudioTrackOptDlg : public CTrackOptionsDlg {
 public:
  explicit CAudioTrackOptDlg(CWnd* parent = nullptr);
};
