// The Preferences dialog: the timeline document's editing preferences, its time base, and the
// make-movie settings' switch that applies the AVI field defaults on OK. A new time base re-times
// every clip of the timeline.
#pragma once

#include <cstdint>

#include "platform/framework/dialog.h"

class CTLEView;

constexpr UINT kPreferencesTemplate = 197;
constexpr UINT ID_PREFERENCES = 32882;
constexpr int kPrefSnapToEdge = 268;
constexpr int kPrefSnapToIndex = 400;
constexpr int kPrefSaveBeforeMovie = 289;
constexpr int kPrefWarnTransitions = 378;
constexpr int kPrefShowMiniatures = 421;
constexpr int kPrefFieldDefaults = 423;
constexpr int kPrefTimeBase = 240;
constexpr int kPrefHelp = 3;
constexpr int kPrefFieldSettings = 424;
constexpr UINT kPreferencesHelpContext = 2400;

class CPreferencesDlg : public CDialog {
 public:
  explicit CPreferencesDlg(CWnd* parent = nullptr);

  std::int16_t snapToClipEdge = 0;
  std::int16_t snapToIndex = 0;
  std::int16_t saveBeforeMovie = 0;
  std::int16_t warnTransitionDelete = 0;
  std::int16_t showMiniatures = 0;
  std::int16_t useFieldDefaults = 0;
  std::int16_t timeBase = 30;
  // How many clips OK's field defaults changed.
  int fieldModesChanged = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void Toggle(int id, std::int16_t& member, bool checkedWhenNonzero);
};

// Sets the field mode of every AVI clip on a video track of the current timeline from the
// "AVI Field Info" entries of the settings file; the number of clips whose mode changed.
int ApplyAviFieldDefaults();

// The Preference command on the view: the dialog, then its values back into the document and
// the make-movie settings; a new time base re-times every clip in one edit (Undo is off after
// it). The document is marked modified when anything it stores changed.
void RunPreferences(CTLEView* view);
// The application's handler of the Preference command: on the current timeline view.
void OnPreferenceCommand();
