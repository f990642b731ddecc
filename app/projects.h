// The project of the main window: the gallery and timeline windows it holds, read from and
// written to the project file, and the question asked before the project goes.
#pragma once

#include <string>
#include <vector>

#include "app/project_file.h"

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
