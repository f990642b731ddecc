// What the timeline's drawing code needs from the folders above it (the main frame's tip
// window, ...). The application fills the hooks at start-up; an empty hook does nothing.
#pragma once

#include <string>

#include "platform/gdi/gdi_defs.h"

class CTLEView;

struct TimelineDrawHooks {
  // The main frame toolbar's tip window: whether it shows, its screen rectangle, hiding it.
  bool (*tipWindowVisible)() = nullptr;
  RECT (*tipWindowScreenRect)() = nullptr;
  void (*hideTipWindow)() = nullptr;
  // How room is made for a clip that does not fit (the placing code), or -1 for Cancel; filled
  // by the interaction library with the Insert Clip Options question.
  int (*chooseInsertOption)(CTLEView* view, WORD paste, WORD pasteMode, WORD trimAllowed, WORD speedAllowed,
                            WORD shiftEarlierAllowed) = nullptr;
  // Shows the text at the screen point in the mode (0: text; a media type: a miniature of the
  // preview frame above it); returns the corrected point.
  POINT (*showTipWindow)(POINT screenPoint, const char* text, WORD mode) = nullptr;
  // Repaints the tip window: invalidates it, or paints what is invalid at once.
  void (*invalidateTipWindow)() = nullptr;
  void (*updateTipWindow)() = nullptr;
  // The tip window's text font (0: none).
  HFONT (*tipWindowFont)() = nullptr;
  // Turns the main window's free-memory display on (the status bar shows it in its second pane).
  void (*showFreeMemory)() = nullptr;
};

TimelineDrawHooks& DrawHooks();

// Takes transient feedback off the view: the tip window, the nudge target and stepping mode,
// the time tip, the edit-line hover and the single-frame preview (closed whatever it holds).
void EndTransientFeedback(CTLEView* view);
// Invalidates (with erasing) the part of the view under the tip window and updates at once.
void InvalidateTipWindowArea(CTLEView* view);

// Messages that arise while painting are shown after the update step, each text once per
// document.
void ReportAfterPaint(CTLEView* view, const std::string& text);
// Shows what ReportAfterPaint queued for the view (the view's posted message runs it).
void ShowReportsAfterPaint(CTLEView* view);
// Drops what the view queued and did not show yet (the view goes).
void ForgetPendingReports(CTLEView* view);
// Shows the text the first time it arises for the document (shared with the reports above);
// after that it is only written to the trace log.
void ShowOncePerDocument(const void* doc, const std::string& text);
// Forgets what was shown for the document (its last view goes).
void ForgetPaintReports(const void* doc);
// The message the view posts to itself to show its queued reports.
constexpr UINT kShowPaintReportsMessage = 0x0400 + 0x2A0;
