// The dialogs behind the tool dialog call: the output settings dialog (code 8000) and the
// options of the cut-out mask effect (code 1600), whose dialog lives with the other effects'.
#pragma once

#include "platform/maker/ui/tool_pane.h"

// Installs them as the tool dialog handler (at start-up).
void InstallToolPaneDialogs();
// Both codes; other codes leave the result word 0.
void RunToolPaneDialog(const ToolPaneCall& call);
// Code 1600: the options of the clip's first cut-out record, or of a new one that joins the list
// only when confirmed (before a trailing-effect record at the end, else last). The result word is
// the confirmation.
void RunCutOutMaskOptions(const ToolPaneCall& call);
