// The project file (.pj): the gallery and timeline windows of a project, each a document path,
// its frame's window placement and its kind; and the bookkeeping of the project commands that
// needs no window: the recent-project list and the rule that says whether a project changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::int16_t kProjectGallery = 1;
constexpr std::int16_t kProjectTimeline = 2;
constexpr std::size_t kProjectPathMax = 4096;  // bytes with the zero
constexpr const char* kUntitledProject = "Untitled.pj";

constexpr unsigned kFileCannotBeReadStringId = 61425;
constexpr unsigned kTooManyGalleriesStringId = 61437;

// A frame's window placement as the file stores it: eleven 16-bit values.
struct ProjectPlacement {
  std::int16_t length = 22;
  std::int16_t flags = 0;
  std::int16_t showCommand = 1;
  std::int16_t minX = 0, minY = 0;
  std::int16_t maxX = 0, maxY = 0;
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ProjectPlacement&) const = default;
};

struct ProjectRecord {
  std::string path;
  ProjectPlacement placement;
  std::int16_t type = kProjectGallery;
  bool operator==(const ProjectRecord&) const = default;
};

// The file's bytes for the records (each path written with its real length).
std::string EncodeProjectFile(const std::vector<ProjectRecord>& records);
// The records of a whole file: false (out untouched) unless every record is complete, each L is
// 2 to 4096 with the path's only zero at L - 1, and the file holds exactly the records its count
// gives.
bool DecodeProjectFile(const std::string& bytes, std::vector<ProjectRecord>* out);

// ".pj" as the path's extension, without regard to case.
bool HasProjectExtension(const std::string& path);

// Reads and checks a project file: 1, or 0 (no message).
int ReadProjectFile(const std::string& path, std::vector<ProjectRecord>* out);
// Writes the records as a whole new file at path (an old one stays until the new one is
// complete): 1, or 0 with 61298 shown. The place is tested first without touching the file: its
// folder writable, an existing target a regular file.
int WriteProjectFile(const std::string& path, const std::vector<ProjectRecord>& records);

// The four recent projects, most recent first (empty entries are "").
using RecentProjects = std::array<std::string, 4>;
// After a load or a save: a path equal to a non-empty entry (exactly; the last equal one counts)
// changes places with entry 1, any other path goes on top and the fourth entry drops off.
void NoteRecentProject(RecentProjects& recent, const std::string& path);
// Entry k (1 to 4) moves to the top; the entries above it move down one place.
void MoveRecentProjectToTop(RecentProjects& recent, int k);

// What the modified rule looks at of each open document window.
struct ProjectDocument {
  std::string path;  // empty while untitled
  bool modified = false;
};
// 1 when the project counts as changed since it was read or saved: a modified document, a titled
// document in an untitled project, a document not among the remembered paths, or another number
// of documents than remembered.
int IsProjectModified(const std::vector<ProjectDocument>& documents, const std::string& projectPath,
                      const std::vector<std::string>& remembered, int rememberedCount);
