/*
 * Screens a chosen output name before rendering and finds the clip edge nearest the current time.
 * Paths go through ResolvePath before they reach the file system, so relative names and absolute
 * ones are judged alike. The write tests look at permissions first and create a probe file only
 * where no target exists; a failure ends in one shared message and 0. The timeline checks walk the
 * time chain from a given event and compare the output with the source files of plain clips, by
 * file identity or by folder and name pattern. No state is kept between calls.
 */
#include "timeline/ui/output_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/temp_files.h"

namespace {

constexpr UINT kUnableToOutput = 61298;
// Compared with a byte count, so a name with multibyte characters reaches the limit with fewer
// than 255 characters.
constexpr std::size_t kMaxFileNameBytes = 255;
// An exclusive bound: an edge 15 ms away is taken, one 16 ms away is not.
constexpr LONG kBoundaryReachMs = 16;

std::string FolderOf(const std::string& path) {
  std::string folder = PathFolder(ResolvePath(path));
  return folder.empty() ? std::string("/") : folder;
}

bool FolderWritable(const std::string& folder) {
  // Creating an entry in a directory takes both write and search permission, hence W_OK with X_OK.
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Creates and removes a unique file in the folder.
bool ProbeFolder(const std::string& folder) {
  if (!FolderWritable(folder)) return false;
  // The permission bits do not prove that a file can be created, so one really is; an empty name
  // means the creation failed.
  const std::string probe = CreateUniqueFile(folder, ".qnwin-probe-", ".tmp");
  if (probe.empty()) return false;
  ::unlink(probe.c_str());
  return true;
}

// Returns 0 so that a caller can show the message and report failure in one return statement.
int Refuse() {
  AfxMessageBox(kUnableToOutput, MB_OK);
  return 0;
}

// The absolute form of a path with the links of its existing part resolved.
std::string CanonicalForm(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports trouble without throwing, and parts of the path that do not
  // exist yet are accepted. On an error the resolved path is used with its links left as they are.
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(ResolvePath(path)), ec);
  return ec ? ResolvePath(path) : p.string();
}

// Clips with a movieRange are left out, and so are those with no source path, since there is no
// file to compare.
bool IsPlainClip(const TimelineEvent* e) {
  return e->kind == kEventClipStart && e->movieRange == nullptr && !e->fileInfo.path.empty();
}

}  // namespace

bool HasFileNameExtension(const std::string& path) { return !SplitPath(path).extension.empty(); }

int CheckBaseNameLength(const std::string& path) { return PathFileName(path).size() <= kMaxFileNameBytes ? 1 : 0; }

bool IsReservedOutputName(const std::string& path) { return EqualsNoCase(PathFileName(path), "recorder.avi"); }

int TestCreateOutputFile(const std::string& path) {
  const std::string full = ResolvePath(path);
  struct stat st {};
  // stat follows links, so a link to a regular file passes the S_ISREG test. A folder or a device
  // of that name is refused.
  if (::stat(full.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || ::access(full.c_str(), W_OK) != 0 || !FolderWritable(FolderOf(full))) return Refuse();
    return 1;
  }
  return ProbeFolder(FolderOf(full)) ? 1 : Refuse();
}

int TestCreateOutputFolder(const std::string& folder) {
  // An empty folder name stands for the current directory.
  return ProbeFolder(folder.empty() ? GetCurrentDir() : ResolvePath(folder)) ? 1 : Refuse();
}

bool SameFilePath(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  // Device and inode also match hard links and different spellings of one path. If either file is
  // missing there is no inode to compare, and the canonical paths decide.
  if (::stat(ResolvePath(a).c_str(), &sa) == 0 && ::stat(ResolvePath(b).c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  return CanonicalForm(a) == CanonicalForm(b);
}

int CheckNameNotOnTimeline(const std::string& path, const TimelineEvent* first) {
  for (const TimelineEvent* e = first; e != nullptr; e = e->timeNext) {
    if (IsPlainClip(e) && SameFilePath(path, e->fileInfo.path)) return 0;
  }
  return 1;
}

LONG FindNearestClipBoundary(const CTestDoc& doc) {
  const LONG now = doc.currentTime;
  LONG best = now;
  LONG bestDistance = kBoundaryReachMs;
  for (const TimelineEvent* e = doc.eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    const TimelineEvent* end = e->trackNext != nullptr && e->trackNext->kind == kEventClipEnd ? e->trackNext : nullptr;
    // A clip without a matching end event offers its start twice, which changes nothing.
    for (LONG t : {e->time, end != nullptr ? end->time : e->time}) {
      const LONG distance = std::abs(t - now);
      // Strictly less, so the first edge met wins a tie. With the current time at 1000, edges at
      // 990 and 1012 are 10 and 12 away, and 990 is returned.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = t;
      }
    }
  }
  return best;
}

std::string ImageTypeExtension(WORD fileType) {
  static const char* const kExtensions[] = {".BMP", ".GIF", ".PCX", ".TGA", ".TIF", ".JPG", ".PCT"};
  // The code is the index into the table; 7 and above give an empty string.
  return fileType < std::size(kExtensions) ? kExtensions[fileType] : std::string();
}

bool IsSequenceFileName(const std::string& name, const std::string& prefix, const std::string& ext) {
  // At least one character must remain between prefix and extension, which also keeps the substr
  // positions below in range. With "shot" and ".BMP", "shot.BMP" has 8 characters and fails, while
  // "shot001.bmp" leaves "001".
  if (name.size() <= prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  if (!EqualsNoCase(std::string_view(name).substr(name.size() - ext.size()), ext)) return false;
  const std::string_view digits = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - ext.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::vector<std::string> SequenceFilesIn(const std::string& folder, const std::string& prefix,
                                         const std::string& ext) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened yields no entries, so the result is an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(ResolvePath(folder), ec)) {
    const std::string name = entry.path().filename().string();
    if (IsSequenceFileName(name, prefix, ext)) names.push_back(name);
  }
  // Sorted as text: "shot10.BMP" comes before "shot2.BMP", so numeric order needs digits padded to
  // one width.
  std::sort(names.begin(), names.end());
  return names;
}

bool SequenceOnTimeline(const std::string& folder, const std::string& prefix, const std::string& ext,
                        const TimelineEvent* first) {
  const std::string outputFolder = CanonicalForm(ResolvePath(folder));
  for (const TimelineEvent* e = first; e != nullptr; e = e->timeNext) {
    if (!IsPlainClip(e)) continue;
    // Links are resolved first, so a clip that names a link is judged by the folder and name of
    // the file it leads to.
    const std::string source = CanonicalForm(e->fileInfo.path);
    const std::string sourceFolder = std::filesystem::path(source).parent_path().string();
    if (sourceFolder == outputFolder && IsSequenceFileName(PathFileName(source), prefix, ext)) return true;
  }
  return false;
}
