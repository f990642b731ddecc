// The media control devices: "waveaudio" plays a WAV file, "avivideo" an AVI file (its pictures
// in a child window of the caller's, its sound beside them). Sound goes to the audio output;
// without one (or while a test asks for it) a silent output takes the samples at the pace of the
// platform clock, so a play ends after the sound's length as it would with a device.
//
// A play with MCI_NOTIFY posts MM_MCINOTIFY to the callback window when it ends: wParam
// MCI_NOTIFY_SUCCESSFUL when it reached its end, MCI_NOTIFY_ABORTED when the device was closed
// (or stopped) first; lParam is the device id. The devices are checked by a timer of the
// framework's clock, so they end only while the message loop runs.
#pragma once

#include <cstdint>

#include "platform/framework/window.h"

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

// Commands.
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_WINDOW = 0x0841;
constexpr UINT MCI_WHERE = 0x0843;

// Flags.
constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_ANIM_OPEN_WS = 0x00010000;
constexpr DWORD MCI_ANIM_OPEN_PARENT = 0x00020000;
constexpr DWORD MCI_ANIM_WINDOW_STATE = 0x00040000;
constexpr DWORD MCI_ANIM_WHERE_SOURCE = 0x00020000;
// Status items.
constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
constexpr DWORD MCI_STATUS_POSITION = 0x00000002;
constexpr DWORD MCI_ANIM_STATUS_HWND = 0x00004001;

// Results.
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;

// The notification.
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

struct MCI_GENERIC_PARMS {
  CWnd* dwCallback = nullptr;
};
struct MCI_OPEN_PARMS {
  CWnd* dwCallback = nullptr;
  MCIDEVICEID wDeviceID = 0;  // set by MCI_OPEN
  const char* lpstrDeviceType = nullptr;
  const char* lpstrElementName = nullptr;
  const char* lpstrAlias = nullptr;
};
// "avivideo": the window's style and its parent (MCI_ANIM_OPEN_WS, MCI_ANIM_OPEN_PARENT).
struct MCI_ANIM_OPEN_PARMS {
  CWnd* dwCallback = nullptr;
  MCIDEVICEID wDeviceID = 0;
  const char* lpstrDeviceType = nullptr;
  const char* lpstrElementName = nullptr;
  const char* lpstrAlias = nullptr;
  DWORD dwStyle = 0;
  CWnd* hWndParent = nullptr;
};
struct MCI_PLAY_PARMS {
  CWnd* dwCallback = nullptr;
  DWORD dwFrom = 0;
  DWORD dwTo = 0;
};
struct MCI_STATUS_PARMS {
  CWnd* dwCallback = nullptr;
  std::uintptr_t dwReturn = 0;  // MCI_ANIM_STATUS_HWND: the CWnd* of the picture window
  DWORD dwItem = 0;
  DWORD dwTrack = 0;
};
struct MCI_ANIM_WINDOW_PARMS {
  CWnd* dwCallback = nullptr;
  CWnd* hWnd = nullptr;
  UINT nCmdShow = 0;
  const char* lpstrText = nullptr;
};
struct MCI_ANIM_RECT_PARMS {
  CWnd* dwCallback = nullptr;
  RECT rc{0, 0, 0, 0};  // MCI_WHERE source: (0, 0, width, height)
};

// The command on a device (MCI_OPEN: device 0, the parameter block an MCI_OPEN_PARMS or
// MCI_ANIM_OPEN_PARMS). 0 on success, else an MCIERR_ code.
MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD flags, void* params);

namespace mcitest {
// Makes every device use the silent output (true), or the audio output when there is one.
void UseSilentOutput(bool on);
// Devices open now.
int OpenDevices();
}  // namespace mcitest
