// The timeline's hidden key that turns the main window's free-memory display on.
#pragma once

// Fills the timeline's hook: sets the main frame's free-memory switch (the idle hook then shows
// the free memory in status pane 1) and lays the status bar out for it.
void InstallFreeMemorySwitchHook();
