/*
 * Runs the file dialog in two layers: CFileDialog holds the rules and the result, and an
 * exchangeable service shows the user interface. DoModal resets the state and calls the service,
 * which reports selections, folders and filters back and offers names through the Confirm methods.
 * Those methods decide whether a name is accepted, and ending the run is what closes the window.
 * The Qt service at the end implements this with a QFileDialog and places the template's own
 * controls inside it. With no service installed, a fallback cancels each dialog.
 */
#include "platform/framework/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <algorithm>
#include <cstdio>

#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Cancels at once so that DoModal still returns when no user interface is installed; the message
// on stderr says why nothing appeared.
class DefaultFileDialogs : public FileDialogService {
 public:
  void Run(CFileDialog& dialog) override {
    std::fprintf(stderr, "[file dialog] %s: cancelled (no file dialog service)\n", dialog.m_title.c_str());
    dialog.CancelDialog();
  }
};

// Returns a reference to the pointer, so the setter can assign through it. Null stands for the
// fallback service.
FileDialogService*& current() {
  static FileDialogService* s = nullptr;
  return s;
}

}  // namespace

// Tells controls the file dialog provides itself from those a template adds. The Qt service hides
// the former in the template's panel, as its own widgets replace them.
bool IsStandardFileDialogControl(int id) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
    case kFileNameEditId:
    case kFileListId:
    case kFolderListId:
    case kFileTypeComboId:
    case kDriveComboId:
    case kReadOnlyCheckId:
    case kHelpButtonId:
    case 1088:  // the current folder's text
    case 1089:  // "List Files of Type:"
    case 1090:  // "File Name:"
    case 1091:  // "Drives:"
      return true;
    default:
      return false;
  }
}

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(trim(part));
      part.clear();
    } else {
      part += c;
    }
  }
  // The text after the last bar is a part too. "Text|*.txt||" gives "Text", "*.txt", "" and "",
  // and the loop below makes one pair and stops at the empty text. A text without a pattern after
  // it is dropped.
  parts.push_back(trim(part));
  std::vector<FileFilter> out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    out.push_back(FileFilter{parts[i], parts[i + 1]});
  }
  return out;
}

bool IsWildcardName(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Only the file part is searched for a dot, so "/a.b/song" with "txt" becomes "/a.b/song.txt"
// while "song.old" stays as it is. An extension that is itself a pattern, such as "*", is never
// appended.
std::string AddDefaultExtension(const std::string& name, const std::string& ext) {
  std::string e = ext;
  if (!e.empty() && e.front() == '.') e.erase(0, 1);
  if (e.empty() || IsWildcardName(e) || name.empty()) return name;
  const std::string file = PathFileName(name);
  if (file.empty() || file.find('.') != std::string::npos) return name;
  return name + "." + e;
}

int FilterIndexForName(const std::vector<FileFilter>& filters, const std::string& name) {
  if (!IsWildcardName(name)) return -1;
  // An exact match in the whole list comes before one that ignores case, so two filters differing
  // only in case can still be told apart.
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (filters[i].pattern == name) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (EqualsNoCase(filters[i].pattern, name)) return static_cast<int>(i);
  }
  return -1;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : CDialog(0u, parent),
      m_flags(flags),
      open_(openFileDialog != FALSE),
      defExt_(defExt != nullptr ? defExt : ""),
      initialName_(fileName != nullptr ? fileName : ""),
      filters_(ParseFileFilter(filter != nullptr ? filter : "")) {}

int CFileDialog::GetInitialFilter() const {
  // m_nFilterIndex counts from 1 and the result from 0, so 2 means filters_[1]. Outside the range,
  // a pattern given as the initial name chooses the filter. The result is 0 even when there are no
  // filters, so callers must check the list before indexing.
  if (m_nFilterIndex >= 1 && m_nFilterIndex <= static_cast<int>(filters_.size())) return m_nFilterIndex - 1;
  const int i = FilterIndexForName(filters_, initialName_);
  return i >= 0 ? i : 0;
}

std::string CFileDialog::GetFileName() const { return PathFileName(path_); }

std::string CFileDialog::GetFileExt() const {
  const std::string e = PathExtension(path_);
  return e.empty() ? e : e.substr(1);
}

std::string CFileDialog::GetFileTitle() const { return SplitPath(path_).name; }

// The result is read before the window is destroyed, and each outcome other than IDOK is returned
// as IDCANCEL. A call while the dialog already has its window returns IDCANCEL without touching
// the running one.
int CFileDialog::DoModal() {
  if (IsCreated()) return IDCANCEL;
  // Clears what an earlier run left, so one object can be shown repeatedly. Relative names and the
  // first listing start from the current folder at this moment.
  path_.clear();
  paths_.clear();
  selected_.clear();
  initialDir_ = GetCurrentDir();
  shownFolder_ = initialDir_;
  shownFilter_ = GetInitialFilter();
  choosesFolder_ = false;
  if ((m_flags & OFN_ENABLETEMPLATE) && m_templateId != 0) {
    SetTemplateId(m_templateId);
    if (!CreateFromTemplate(GetParent())) return IDCANCEL;
    for (const ControlTemplate& c : GetTemplate().controls) {
      // A template that hides the file name field turns the dialog into a folder chooser:
      // ConfirmPath then accepts a folder and skips the extension and overwrite steps.
      if (c.id == kFileNameEditId && (c.flags & kControlHidden)) choosesFolder_ = true;
    }
    OnInitDialog();
  } else {
    // No window of its own: only the service's.
    BeginRun();
  }
  const ArrowOverWait arrow;
  GetFileDialogService()->Run(*this);
  // A service may return without a decision; that counts as Cancel, so the run has ended before
  // its result is read.
  if (!IsEnded()) CancelDialog();
  const int result = GetResult() == IDOK ? IDOK : IDCANCEL;
  if (result != IDOK) {
    // ConfirmPath stores the path before OnOK runs, so a run that ends otherwise could leave one
    // behind. Clearing it keeps a cancelled dialog from reporting a file.
    path_.clear();
    paths_.clear();
  }
  DestroyWindow();
  return result;
}

// Returns true when the run has ended and false when the dialog must stay open. A relative name is
// completed from the folder the run started in.
bool CFileDialog::ConfirmPath(const std::string& path) {
  if (IsEnded()) return true;
  if (path.empty()) return false;
  std::string full = path.front() == '/' ? path : PathCombine(initialDir_, path);
  // A pattern typed as the name filters the list; it names no file.
  if (!choosesFolder_ && IsWildcardName(PathFileName(full))) return false;
  if (choosesFolder_) {
    SetCurrentDir(full);
    path_ = full;
  } else {
    // The extension is added before the file is looked up, so typing "song" with the default "txt"
    // asks about "song.txt", the name that will be returned. Answering No keeps the dialog open
    // with path_ unchanged.
    full = AddDefaultExtension(full, defExt_);
    if (!open_ && (m_flags & OFN_OVERWRITEPROMPT) && FileExists(full)) {
      const int answer = AfxMessageBox(full + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION);
      if (answer != IDYES) return false;
    }
    path_ = full;
    SetCurrentDir(PathFolder(full));
  }
  paths_ = {path_};
  // OnOK may be overridden and decline, so the answer comes from IsEnded and is not assumed. The
  // path and the current folder are already set, and an override can read them.
  OnOK();
  return IsEnded();
}

std::string CFileDialog::Full(const std::string& path) const {
  return !path.empty() && path.front() == '/' ? path : PathCombine(shownFolder_, path);
}

// One name, or a dialog without multiple selection, goes through ConfirmPath with its extension
// and overwrite steps; extra names are then ignored. Several names skip those steps.
bool CFileDialog::ConfirmPaths(const std::vector<std::string>& paths) {
  if (IsEnded()) return true;
  if (paths.size() == 1 || !(m_flags & OFN_ALLOWMULTISELECT)) return !paths.empty() && ConfirmPath(Full(paths.front()));
  if (paths.empty()) return false;
  std::vector<std::string> full;
  for (const std::string& p : paths) {
    // One empty name or pattern refuses the whole set. The names are collected in a local list
    // first, so a refusal leaves paths_ and path_ as they were.
    if (p.empty() || IsWildcardName(PathFileName(p))) return false;
    full.push_back(Full(p));
  }
  paths_ = full;
  path_ = full.front();
  SetCurrentDir(PathFolder(path_));
  OnOK();
  return IsEnded();
}

// Ends with OK and an empty path, for dialogs that allow it. A caller seeing IDOK from such a
// dialog must therefore be ready for no file name.
bool CFileDialog::ConfirmWithoutName() {
  if (IsEnded()) return true;
  if (!TakesOkWithoutName()) return false;
  path_.clear();
  paths_.clear();
  OnOK();
  return IsEnded();
}

void CFileDialog::SelectFiles(const std::vector<std::string>& paths) {
  if (IsEnded()) return;
  selected_.clear();
  for (const std::string& p : paths) {
    if (!p.empty()) selected_.push_back(Full(p));
  }
  // OnFileSelected is called for exactly one file, while OnSelectionChanged follows each change,
  // also to none or several. selected_ is filled before both, so the handlers can read it.
  if (selected_.size() == 1) OnFileSelected(selected_.front());
  OnSelectionChanged();
}

void CFileDialog::ShowFolder(const std::string& folder) {
  if (folder.empty()) return;
  // A relative folder is taken from the folder shown so far: "sub" while "/a" is shown leads to
  // "/a/sub". The selection named files of the former folder and is dropped.
  shownFolder_ = Full(folder);
  selected_.clear();
  OnSelectionChanged();
}

void CFileDialog::ShowFilter(int index) {
  // An index outside the list leaves the filter unchanged; this includes the -1 that a failed
  // lookup in the Qt service gives.
  if (index >= 0 && index < static_cast<int>(filters_.size())) shownFilter_ = index;
}

std::vector<std::string> CFileDialog::GetFileListEntries() const {
  std::vector<std::string> out;
  std::vector<std::string> patterns;
  if (shownFilter_ >= 0 && shownFilter_ < static_cast<int>(filters_.size())) {
    std::string rest = filters_[static_cast<std::size_t>(shownFilter_)].pattern;
    // Splits the pattern at semicolons: "*.bmp; *.dib" gives "*.bmp" and then, after the space is
    // removed, "*.dib". The loop's step reads at, which the body has set by then. No pattern at
    // all means that each file matches.
    for (std::size_t at; !rest.empty(); rest = at == std::string::npos ? std::string() : rest.substr(at + 1)) {
      at = rest.find(';');
      std::string one = rest.substr(0, at);
      while (!one.empty() && one.front() == ' ') one.erase(0, 1);
      while (!one.empty() && one.back() == ' ') one.pop_back();
      if (!one.empty()) patterns.push_back(one);
    }
  }
  DIR* dir = ::opendir(shownFolder_.c_str());
  if (dir == nullptr) return out;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is listed, while folders, devices
    // and broken links are left out.
    if (::stat(PathCombine(shownFolder_, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    bool match = patterns.empty();
    for (const std::string& p : patterns) {
      // "*.*" is every file, also one without a dot.
      match = match || p == "*.*" || ::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    }
    if (match) out.push_back(name);
  }
  ::closedir(dir);
  // readdir gives no particular order. Sorting makes the list repeatable; it compares bytes, so
  // "B" comes before "a".
  std::sort(out.begin(), out.end());
  return out;
}

// Reports one selected file without confirming it. Both handlers run, the file's first, and the
// dialog stays open unless one of them ends it.
void CFileDialog::SelectFile(const std::string& path) {
  if (IsEnded() || path.empty()) return;
  const std::string full = path.front() == '/' ? path : PathCombine(initialDir_, path);
  selected_ = {full};
  OnFileSelected(full);
  OnSelectionChanged();
}

void CFileDialog::OnOK() {
  if (!IsEnded()) EndDialog(IDOK);
}

// Returns the previous pointer so a caller can put it back later. The service is not owned here
// and must outlive its use; nullptr brings back the fallback.
FileDialogService* SetFileDialogService(FileDialogService* service) {
  FileDialogService* old = current();
  current() = service;
  return old;
}

FileDialogService* GetFileDialogService() {
  static DefaultFileDialogs fallback;
  return current() != nullptr ? current() : &fallback;
}

// ---- the Qt dialog ----

namespace {

// Qt expects patterns in brackets, separated by spaces: "Images" with "*.bmp;*.dib" becomes
// "Images (*.bmp *.dib)". A filter whose text equals its pattern is shown once, without brackets.
QString qtFilterOf(const FileFilter& f) {
  QString pattern = QString::fromStdString(f.pattern);
  pattern.replace(';', ' ');
  if (f.text == f.pattern) return pattern;
  return QString::fromStdString(f.text) + " (" + pattern + ")";
}

// Keeps a button enabled whatever the Qt dialog decides for it.
class KeepEnabled : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::EnabledChange && button != nullptr && !button->isEnabled()) {
      // The call is queued so the button is enabled after Qt has finished disabling it. Enabling
      // raises the same event again, but the isEnabled test then stops the cycle. With the button
      // as context, the call is dropped if the button is destroyed first.
      QMetaObject::invokeMethod(button, [button] { button->setEnabled(true); }, Qt::QueuedConnection);
    }
    return false;
  }
};

class QtFileDialog : public QFileDialog {
 public:
  explicit QtFileDialog(CFileDialog& owner) : owner_(owner) {}

  // Qt offers OK only once a name is typed or a file selected; a dialog that takes OK without a
  // name keeps it offered.
  void KeepOkOffered() {
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (box == nullptr) return;
    for (QAbstractButton* button : box->buttons()) {
      if (box->buttonRole(button) != QDialogButtonBox::AcceptRole) continue;
      // The filter object is a child of the button and is deleted with it.
      button->installEventFilter(new KeepEnabled(button));
      button->setEnabled(true);
    }
  }

  // Sorts out what OK means, in order: no name, several files, a folder to enter, a pattern to
  // filter by, and last a single path. The window closes only after the owner has confirmed;
  // otherwise the method returns and the dialog stays open.
  void accept() override {
    const QStringList files = selectedFiles();
    // Nothing named (the shown folder itself): a dialog that takes such an OK decides.
    if (owner_.TakesOkWithoutName() && !owner_.ChoosesFolder() &&
        (files.isEmpty() || (files.size() == 1 && QFileInfo(files.front()) == QFileInfo(directory().absolutePath())))) {
      if (owner_.ConfirmWithoutName()) done(owner_.GetResult() == IDOK ? Accepted : Rejected);
      return;
    }
    if (files.isEmpty()) return;
    if (files.size() > 1 && (owner_.m_flags & OFN_ALLOWMULTISELECT)) {
      std::vector<std::string> paths;
      for (const QString& f : files) paths.push_back(f.toStdString());
      // True means only that the run has ended. A handler may have ended it with another result,
      // so the owner's result chooses between Accepted and Rejected.
      if (owner_.ConfirmPaths(paths)) done(owner_.GetResult() == IDOK ? Accepted : Rejected);
      return;
    }
    const QString chosen = files.front();
    // A folder typed as the name is shown; Qt tells of it only for the folders the user
    // enters in its lists, so the dialog is told here.
    if (!owner_.ChoosesFolder() && QFileInfo(chosen).isDir()) {
      setDirectory(chosen);
      owner_.ShowFolder(chosen.toStdString());
      return;
    }
    const QFileInfo typed(chosen);
    if (!owner_.ChoosesFolder() && IsWildcardName(typed.fileName().toStdString())) {
      setDirectory(typed.path());
      setNameFilter(typed.fileName());
      return;
    }
    if (owner_.ConfirmPath(chosen.toStdString())) done(owner_.GetResult() == IDOK ? Accepted : Rejected);
  }

  void reject() override {
    // The owner is cancelled first, unless it has already ended, so its state agrees with the
    // closed window.
    if (!owner_.IsEnded()) owner_.CancelDialog();
    QFileDialog::reject();
  }

 private:
  CFileDialog& owner_;
};

class QtFileDialogs : public FileDialogService {
 public:
  void Run(CFileDialog& d) override {
    QtFileDialog fd(d);
    // The code below looks up the button box, the list view and the grid layout by name or type;
    // these exist only in Qt's own dialog, not in the platform's.
    fd.setOption(QFileDialog::DontUseNativeDialog, true);
    // ConfirmPath asks before overwriting, after adding the default extension. Qt's own question
    // would come on top of it.
    fd.setOption(QFileDialog::DontConfirmOverwrite, true);
    fd.setWindowTitle(QString::fromStdString(!d.m_title.empty() ? d.m_title : d.IsOpenDialog() ? "Open" : "Save As"));
    fd.setAcceptMode(d.IsOpenDialog() ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (d.ChoosesFolder()) {
      fd.setFileMode(QFileDialog::Directory);
      fd.setOption(QFileDialog::ShowDirsOnly, true);
    } else if (d.IsOpenDialog() && (d.m_flags & OFN_ALLOWMULTISELECT)) {
      fd.setFileMode(QFileDialog::ExistingFiles);
    } else if (d.IsOpenDialog() && (d.m_flags & OFN_FILEMUSTEXIST)) {
      fd.setFileMode(QFileDialog::ExistingFile);
    } else {
      fd.setFileMode(QFileDialog::AnyFile);
    }
    fd.setDirectory(QString::fromStdString(d.GetInitialDir()));
    QStringList filters;
    for (const FileFilter& f : d.GetFilters()) filters << qtFilterOf(f);
    if (!filters.isEmpty()) {
      fd.setNameFilters(filters);
      // The Qt filters were built in the order of GetFilters, so the owner's index fits. The check
      // for an empty list is needed because GetInitialFilter then still returns 0.
      fd.selectNameFilter(filters[d.GetInitialFilter()]);
    }
    // A pattern as the initial name has already chosen the filter and must not be offered as a
    // file to select.
    if (!d.GetInitialName().empty() && !IsWildcardName(d.GetInitialName())) {
      fd.selectFile(QString::fromStdString(d.GetInitialName()));
    }
    if (d.m_flags & OFN_ALLOWMULTISELECT) {
      // Every change of the list's selection, with all the files selected.
      if (auto* view = fd.findChild<QListView*>(QStringLiteral("listView")); view && view->selectionModel()) {
        QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, [&d, &fd] {
          std::vector<std::string> paths;
          // Folders can be part of the list's selection but are not files to report. If only
          // folders are selected, the owner receives an empty list and clears its own selection.
          for (const QString& f : fd.selectedFiles()) {
            if (!QFileInfo(f).isDir()) paths.push_back(f.toStdString());
          }
          d.SelectFiles(paths);
        });
      }
    } else {
      QObject::connect(&fd, &QFileDialog::currentChanged, [&d](const QString& path) {
        if (!path.isEmpty() && !QFileInfo(path).isDir()) d.SelectFile(path.toStdString());
      });
    }
    if (d.TakesOkWithoutName() && !d.ChoosesFolder()) fd.KeepOkOffered();
    QObject::connect(&fd, &QFileDialog::directoryEntered, [&d](const QString& folder) { d.ShowFolder(folder.toStdString()); });
    // The lambda keeps its own copy of the filter texts and turns the chosen text back into the
    // owner's index.
    QObject::connect(&fd, &QFileDialog::filterSelected, [&d, filters](const QString& filter) {
      d.ShowFilter(static_cast<int>(filters.indexOf(filter)));
    });
    // The template's own controls go below the Qt dialog's.
    QWidget* panel = d.GetWidget();
    if (panel != nullptr) {
      for (const ControlTemplate& c : d.GetTemplate().controls) {
        if (IsStandardFileDialogControl(c.id)) {
          if (CWnd* w = d.GetDlgItem(c.id)) w->ShowWindow(SW_HIDE);
        }
      }
      if (auto* grid = qobject_cast<QGridLayout*>(fd.layout())) {
        // Moves the template's window into the Qt dialog as a plain child. Its present size
        // becomes the minimum so the layout cannot squeeze the controls, and the new bottom row
        // spans all columns. Changing the parent hides a widget, hence the show call.
        panel->setParent(&fd, Qt::Widget);
        panel->setMinimumSize(panel->size());
        grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
        panel->show();
      }
    }
    {
      // The inner block limits the object's life to exec, so it is gone before the clean-up below.
      const DispatchDuringQtModal dispatch;
      fd.exec();
    }
    if (!d.IsEnded()) d.CancelDialog();
    // fd deletes its children when it goes out of scope, so the panel must be detached first; it
    // still belongs to the owner, whose DoModal destroys it. The comparison skips this when the
    // owner's window was destroyed or replaced during the run.
    if (panel != nullptr && d.GetWidget() == panel) {
      panel->hide();
      panel->setParent(nullptr, Qt::Dialog);
    }
  }
};

}  // namespace

// The service is a static object, so the stored pointer stays valid after the call. Calling again
// while it is installed changes nothing.
void InstallQtFileDialogService() {
  static QtFileDialogs service;
  if (current() != &service) SetFileDialogService(&service);
}
