// The command tests' view: a document in a view of its own, clips of files the test makes (with
// headers, so that a repaint keeps them), the selection and the update pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"

class CommandViewTest : public TimelineViewTest {
 protected:
  // Replaces doc and view by a new document with one track per letter in a 900 x 400 view.
  void OpenDocument(std::string_view tracks, LONG duration = 60000);
  // A clip on the track playing its source from 0 at 100 %: of a new file with a WAV header on an
  // audio track and an AVI one elsewhere, or of `path` (no header: the caller loads it). Its
  // stored rectangle is computed.
  TimelineEvent* Clip(int track, std::int32_t start, std::int32_t end, const std::string& path = {});
  void SelectOnly(TimelineEvent* clip);  // nullptr: nothing selected
  void AddToSelection(TimelineEvent* clip);
  // The command's state after the update pass.
  bool Enabled(UINT id);
  void Send(UINT id);

  TempDir dir;
  int files = 0;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};
