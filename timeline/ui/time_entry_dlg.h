// The timeline's time entry dialogs: Go To (also "Move Clip To") and Change In/Out Time. Times
// are typed as hours, minutes, seconds and frames, two characters each, with a spin button per
// field, and converted to milliseconds at the timeline's frame rate.
#pragma once

#include <cstdint>

#include "platform/framework/dialog.h"

constexpr UINT kGoToTemplate = 277;
constexpr UINT kInOutTimeTemplate = 282;

// One row of time fields. Units by index: 0 frames, 1 seconds, 2 minutes, 3 hours.
struct TimeRow {
  std::int16_t units[4] = {};
};

// ((h x 60 + m) x 60 + s) x 1000 + frames x 1000 / rate, the frame part truncated; a rate of 0
// counts no frames.
std::int32_t TimeRowMs(const TimeRow& row, int rate);
// Spin down on a unit with borrow; nothing when the unit and every larger one read zero.
void SpinTimeRowDown(TimeRow& row, int unit, int rate);
// Spin up on a unit with carry; nothing when the row's time is already at or above the limit.
void SpinTimeRowUp(TimeRow& row, int unit, int rate, std::int32_t limit);

class CGoToDlg : public CDialog {
 public:
  explicit CGoToDlg(CWnd* parent = nullptr);

  WORD frames = 0;
  WORD hours = 0;
  WORD minutes = 0;
  WORD seconds = 0;
  LONG upperLimit = 0;
  LONG time = 0;
  WORD frameRate = 30;
  WORD moveFlag = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  TimeRow Row() const;
  void SetRow(const TimeRow& row);
  void ReadFields();
  void ShowFields();
  void Spin(int unit, bool up);
};

class CInOutTimeDlg : public CDialog {
 public:
  explicit CInOutTimeDlg(CWnd* parent = nullptr);

  WORD inFrames = 0;
  WORD inHours = 0;
  WORD inMinutes = 0;
  WORD inSeconds = 0;
  WORD outHours = 0;
  WORD outMinutes = 0;
  WORD outSeconds = 0;
  WORD outFrames = 0;
  WORD frameRate = 30;
  WORD lengthHours = 0;
  WORD lengthMinutes = 0;
  WORD lengthSeconds = 0;
  WORD lengthFrames = 0;
  LONG length = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  TimeRow InRow() const;
  TimeRow OutRow() const;
  void SetInRow(const TimeRow& row);
  void SetOutRow(const TimeRow& row);
  void ReadFields();
  void ShowFields();
  void Spin(bool outRow, int unit, bool up);
};
