/*
 * Scales quality for the settings dialog and takes the dialog's mark out of the sample size.
 */
#include "model/output_settings.h"

// Division drops the remainder: 6550 is shown as 65 and comes back as 6500.
WORD QualityForDialog(WORD quality) { return static_cast<WORD>(quality / 100); }

WORD QualityFromDialog(WORD dialogQuality) { return static_cast<WORD>(dialogQuality * 100); }

bool TakeTemporalMark(OutputSettings& block) {
  if ((block.ABitsPerSample & 0x8000) == 0) return false;
  block.ABitsPerSample &= 0x00FF;
  return true;
}
