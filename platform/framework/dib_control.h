// A packed bitmap shown in a dialog's control: drawn stretched over the control's client area.
#pragma once

#include <vector>

#include "platform/win/win_types.h"

class CDialog;

// Draws the packed DIB (header, colours, bits) into the dialog's control of the id; nothing
// without the control or the picture.
void DrawDibIntoControl(CDialog& dialog, int id, const std::vector<BYTE>& picture);
