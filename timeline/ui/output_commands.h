// The timeline view's output commands: the Make Movie outputs (AVI, WAV, image sequence,
// animation), the Preview outputs of the preview range, the two single-frame commands and Play.
// Each asks for its output, checks the name, marks the clips, runs the compile dialog and opens
// the result in the player window.
#pragma once

#include <functional>
#include <string>

#include "platform/imagelib/imagelib.h"
#include "platform/win/win_types.h"

class CTLEView;
class CTestDoc;
struct ImageSequenceHeader;

// Command ids.
constexpr UINT ID_PREVIEW_AVI = 32981;
constexpr UINT ID_PREVIEW_DISPLAY_ONLY = 33021;
constexpr UINT ID_PREVIEW_WAV = 33023;
constexpr UINT ID_PREVIEW_IMAGE_SEQUENCE = 33032;
constexpr UINT ID_PREVIEW_ANIMATION = 33033;
constexpr UINT ID_SINGLE_FRAME_DISPLAY = 32952;
constexpr UINT ID_MAKE_MOVIE_AVI = 33028;
constexpr UINT ID_MAKE_MOVIE_WAV = 33029;
constexpr UINT ID_MAKE_MOVIE_IMAGE_SEQUENCE = 33030;
constexpr UINT ID_MAKE_MOVIE_ANIMATION = 33031;
constexpr UINT ID_MAKE_SINGLE_FRAME = 33035;
constexpr UINT ID_PLAY_FILE = 32984;

// The player window the commands open (the player's INITPLAYPANE unless a test records it).
using OutputPlayFunction = int (*)(const std::string& path, LONG* start, LONG* length, const RECT& rect, int fps,
                                   const ImageSequenceHeader* sequence);
OutputPlayFunction& OutputPlayHook();

// The free-memory figure the single-frame commands compare their estimate with (GetFreeSpace
// unless a test sets one; empty restores it).
void SetSingleFrameFreeMemory(std::function<DWORD()> freeMemory);

// Renders the timeline at a time into a new image of the size (the list head's render rate 30
// while it renders); negative after its message (not enough memory for the estimate, no image).
IMGHANDLE RenderTimelineFrame(CTestDoc& doc, LONG time, int width, int height, std::int16_t preview,
                              std::int16_t doubleSize);

// Adds the twelve commands and their update handlers to the view's command map.
void MapOutputCommands(CTLEView* view);

// Whether the command may run for the document now (its update rule).
bool OutputCommandEnabled(UINT id, const CTestDoc& doc);
// Runs the command as its menu item does (nothing when its rule disables it).
void RunOutputCommand(UINT id, CTLEView& view);
