// The timeline view's settings commands (Movie Settings, Preview Settings) and the commands that
// open a tool on the selected clip (Make Cut-out Mask), plus the track label of the transition
// dialogs.
#pragma once

#include <cstddef>

#include "platform/maker/ui/tool_pane.h"
#include "platform/win/win_types.h"

class CTLEView;
class CTestDoc;
struct OutputSettings;
struct TimelineEvent;

constexpr UINT ID_MOVIE_SETTINGS = 32860;
constexpr UINT ID_PREVIEW_SETTINGS = 32868;
constexpr UINT ID_MAKE_CUTOUT_MASK = 33027;
constexpr UINT ID_VIDEO_EFFECTS = 32928;  // Ctrl+Alt+X

// The settings record for a block (0 preview, 1 make-movie); `temporal` goes in the top bit of
// the audio bits word of the make-movie block.
ToolPaneSettingsRecord FillSettingsRecord(const OutputSettings& settings, WORD block, WORD temporal);
// Copies a confirmed record back into the block.
void ReadSettingsRecord(const ToolPaneSettingsRecord& record, OutputSettings& settings);

// "FX" for the transition track, else the track letter and the track's place among the tracks
// of its kind ("V4", "A1", "V10"); within `size` bytes.
void FormatTrackLabel(char* buffer, std::size_t size, const TimelineEvent* event);

void MapSettingsCommands(CTLEView* view);
bool SettingsCommandEnabled(UINT id, const CTestDoc& doc);
void RunSettingsCommand(UINT id, CTLEView& view);
