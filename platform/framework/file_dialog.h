// The common file dialogs: one service like the message boxes (a non-native Qt file dialog in the
// program, a script in tests). A dialog opens in the program's current directory (platform/win
// paths.h) and, when the user confirms, makes the confirmed folder the current directory. The
// default extension is added to a name without one; a save dialog asks before it replaces a file.
// A dialog with its own template (OFN_ENABLETEMPLATE) carries that template's controls, reached
// by id as in any dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/dialog.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;

// The controls every file dialog template has (the Qt dialog stands in for them).
constexpr int kFileNameEditId = 1152;
constexpr int kFileListId = 1120;
constexpr int kFolderListId = 1121;
constexpr int kFileTypeComboId = 1136;
constexpr int kDriveComboId = 1137;
constexpr int kReadOnlyCheckId = 1040;
constexpr int kHelpButtonId = 1038;
bool IsStandardFileDialogControl(int id);

struct FileFilter {
  std::string text;
  std::string pattern;
  bool operator==(const FileFilter&) const = default;
};
// "text|pattern|text|pattern||": the pairs, each part without surrounding blanks; the list ends
// at the empty text of "||" (or at the end).
std::vector<FileFilter> ParseFileFilter(const std::string& filter);
// The name with "." + ext added when its file name has no extension (ext without its dot; an
// empty or wildcard ext adds nothing).
std::string AddDefaultExtension(const std::string& name, const std::string& ext);
// The filter an initial name such as "*.avi" chooses (its pattern, exactly, then without regard to
// case); -1 when none does.
int FilterIndexForName(const std::vector<FileFilter>& filters, const std::string& name);
// Whether a name is a pattern rather than a file's name.
bool IsWildcardName(const std::string& name);

class CFileDialog : public CDialog {
 public:
  CFileDialog(BOOL openFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              CWnd* parent = nullptr);

  // IDOK when a path was confirmed, else IDCANCEL.
  int DoModal() override;

  std::string GetPathName() const { return path_; }
  std::string GetFileName() const;   // name and extension
  std::string GetFileExt() const;    // the extension without its dot
  std::string GetFileTitle() const;  // the name without its extension

  bool IsOpenDialog() const { return open_; }
  const std::vector<FileFilter>& GetFilters() const { return filters_; }
  const std::string& GetDefExt() const { return defExt_; }
  const std::string& GetInitialName() const { return initialName_; }
  const std::string& GetInitialDir() const { return initialDir_; }
  // The filter that shows first (0-based): m_nFilterIndex when it names one, else the one the
  // initial name chooses.
  int GetInitialFilter() const;
  // Whether the dialog chooses a folder only (its template hides the file name field).
  bool ChoosesFolder() const { return choosesFolder_; }

  // The dialog's title (the caption), the flags and the template of its own controls.
  std::string m_title;
  DWORD m_flags = 0;
  UINT m_templateId = 0;
  // The filter to show first, counted from 1 (0: none chosen).
  int m_nFilterIndex = 0;

  // OFN_ALLOWMULTISELECT: the paths confirmed (GetPathName is the first).
  const std::vector<std::string>& GetPathNames() const { return paths_; }
  // The file list as it shows now: the names of the files in the shown folder that the chosen
  // filter lets through, sorted; and the selected ones (full paths, in the list's order).
  std::vector<std::string> GetFileListEntries() const;
  const std::vector<std::string>& GetSelectedFiles() const { return selected_; }
  std::string GetShownFolder() const { return shownFolder_; }
  int GetShownFilter() const { return shownFilter_; }

  // What the services call. ConfirmPath is the user's OK with a path (relative to the folder the
  // dialog opened in; a pattern such as "*.avi" is refused): the default extension is added, a
  // save dialog asks before replacing, the folder becomes the current directory and OnOK runs.
  // True when the dialog has ended.
  bool ConfirmPath(const std::string& path);
  void CancelDialog() { EndDialog(IDCANCEL); }
  // OFN_ALLOWMULTISELECT: OK with several names at once (each relative to the shown folder or
  // full); nothing is accepted when one of them is a pattern. True when the dialog has ended.
  bool ConfirmPaths(const std::vector<std::string>& paths);
  // OK with no file named: a dialog whose own controls hold what it takes (TakesOkWithoutName)
  // decides in OnOK; the others ignore it. True when the dialog has ended.
  bool ConfirmWithoutName();
  virtual bool TakesOkWithoutName() const { return false; }
  // The user selected a file in the list (relative: to the folder the dialog opened in).
  void SelectFile(const std::string& path);
  // The selection of the list changed (names relative to the shown folder, or full paths).
  void SelectFiles(const std::vector<std::string>& paths);
  // The user went to another folder or chose another filter.
  void ShowFolder(const std::string& folder);
  void ShowFilter(int index);

 protected:
  // A file of the list was selected: its full path.
  virtual void OnFileSelected(const std::string& /*path*/) {}
  // The list's selection changed (GetSelectedFiles has it), also when another folder emptied it.
  virtual void OnSelectionChanged() {}
  // Accepts the confirmed path (unless a handler ended the dialog already).
  void OnOK() override;

 private:
  bool open_;
  std::string defExt_;
  std::string initialName_;
  std::string initialDir_;
  std::vector<FileFilter> filters_;
  std::string path_;
  std::vector<std::string> paths_;
  std::vector<std::string> selected_;
  std::string shownFolder_;
  int shownFilter_ = 0;
  bool choosesFolder_ = false;
  std::string Full(const std::string& path) const;
};

class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  // Runs the dialog until it has ended: the service confirms paths or cancels through it.
  virtual void Run(CFileDialog& dialog) = 0;
};

// Installs a service (nullptr: the default, which cancels every dialog and says so on stderr);
// returns the one it replaces.
FileDialogService* SetFileDialogService(FileDialogService* service);
FileDialogService* GetFileDialogService();
// Installs the Qt file dialog (once).
void InstallQtFileDialogService();
