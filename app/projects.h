// The project of the main window: the gallery and timeline windows it holds, read from and
// written to the project file, and the question asked before the project goes.
#pragma once

#include <string>
#include <vector>

#include "app/project_file.h"
#include "platform/win/win_types.h"

class CMainFrame;
class CMDIChildWnd;
class CTestDoc;

// The paths of the last project file read or written, and their number.
struct RememberedProject {
  std::vector<std::string> paths;
  int count = 0;
};
RememberedProject& Remembered();

// The document windows of the main window in the order of its client window list (top first),
// each with its document.
struct DocumentWindow {
  CMDIChildWnd* frame = nullptr;
  CTestDoc* doc = nullptr;
};
std::vector<DocumentWindow> DocumentWindows(CMainFrame* frame);

// 1 when ten or more gallery windows are open.
int TooManyGalleries(CMainFrame* frame);
int IsProjectModified(CMainFrame* frame);
// Opens the windows a project file lists: 1 when it was read (documents that are missing are
// reported and skipped), 0 when it cannot be read (nothing opens, no message).
int LoadProjectFile(CMainFrame* frame, const std::string& path);
// Writes the project file (asking for a name when saveAs is set or the project is untitled): 1,
// or 0 when cancelled or refused (the project path kept).
int SaveProjectFile(CMainFrame* frame, bool saveAs);
// Closes the document windows one by one: 1 when all closed, 0 when one refused.
int CloseProjectWindows(CMainFrame* frame);

// Every document whose close-question flag is set becomes modified again.
void RestoreModifiedFlags(CMainFrame* frame);
// Saves every modified or untitled document, then the project file: 1, or 0.
int SaveAllDocuments(CMainFrame* frame, bool saveAs);
// The question before the project goes (mode 0), or its save (1) or save as (2): 0 cancelled or
// failed (the caller stops), 1 saved or nothing to save, 2 the user answered No.
int PromptSaveProject(CMainFrame* frame, int mode);

// The project commands of the main window.
constexpr UINT ID_NEW_PROJECT = 32993;
constexpr UINT ID_LOAD_PROJECT = 32951;
constexpr UINT ID_SAVE_PROJECT = 33078;
constexpr UINT ID_SAVE_PROJECT_AS = 33079;
constexpr UINT ID_CLOSE_PROJECT = 32990;
constexpr UINT ID_NEW_GALLERY = 33071;
constexpr UINT ID_NEW_TIMELINE = 33067;
constexpr UINT ID_OPEN_GALLERY = 33069;
constexpr UINT ID_OPEN_TIMELINE = 33068;
void OnNewProject(CMainFrame* frame);
void OnLoadProject(CMainFrame* frame);
void OnCloseProject(CMainFrame* frame);
void OnOpenRecentProject(CMainFrame* frame, int k);  // k = 1 to 4
void OnNewGallery(CMainFrame* frame);
void OnNewTimeline(CMainFrame* frame);
void OnOpenGallery(CMainFrame* frame);
void OnOpenTimeline(CMainFrame* frame);
// Maps the commands and their enabling into the main window and fills its project question.
void InstallProjectCommands(CMainFrame* frame);
