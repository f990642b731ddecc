// The framework's own command, window and string ids.
#pragma once

#include "platform/win/win_types.h"

// File menu.
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_CLOSE = 57602;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_FILE_PAGE_SETUP = 57605;
constexpr UINT ID_FILE_PRINT_SETUP = 57606;
constexpr UINT ID_FILE_PRINT = 57607;
constexpr UINT ID_FILE_PRINT_PREVIEW = 57608;

// Window menu of an MDI frame.
constexpr UINT ID_WINDOW_NEW = 57648;
constexpr UINT ID_WINDOW_ARRANGE = 57649;
constexpr UINT ID_WINDOW_CASCADE = 57650;
constexpr UINT ID_WINDOW_TILE_HORZ = 57651;
constexpr UINT ID_WINDOW_TILE_VERT = 57652;

// Application.
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;

// A separator in a bar's list of ids.
constexpr UINT ID_SEPARATOR = 0;

// Child window ids of a frame: the toolbar, the status bar and the first view pane.
constexpr UINT AFX_IDW_TOOLBAR = 59392;
constexpr UINT AFX_IDW_STATUS_BAR = 59393;
constexpr UINT AFX_IDW_PANE_FIRST = 59648;
constexpr UINT AFX_IDW_PANE_LAST = 59903;

// The idle prompt of the message bar ("Ready").
constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;

// The command ids of the window list of an MDI frame's Window menu: the first child is this id.
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
