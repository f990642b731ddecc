/*
 * Converts project records to and from a strict byte format, reads and writes them as whole files,
 * and keeps the rules for recent and changed projects. Decoding builds a local list and hands it
 * over only when all bytes have been accounted for. Nothing here keeps state between calls.
 */
#include "app/project_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win/bytes.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

namespace {

constexpr unsigned kUnableToOutputFileStringId = 61298;

// One field list serves both directions, so writing and reading cannot drift apart. Its order is
// the file format: eleven 16-bit values, 22 bytes.
template <class IO, class P>
void PlacementFields(IO&& io, P& p) {
  io(p.length);
  io(p.flags);
  io(p.showCommand);
  io(p.minX);
  io(p.minY);
  io(p.maxX);
  io(p.maxY);
  io(p.left);
  io(p.top);
  io(p.right);
  io(p.bottom);
}

}  // namespace

std::string EncodeProjectFile(const std::vector<ProjectRecord>& records) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(records.size()));
  for (const ProjectRecord& r : records) {
    // The length includes the closing zero: "a.tle" is stored as 6, then five characters and the
    // zero.
    w.u16(static_cast<std::uint16_t>(r.path.size() + 1));
    w.bytes(r.path.data(), r.path.size());
    w.u8(0);
    ProjectPlacement p = r.placement;
    // The size is written as 22 whatever the record holds; the copy leaves the caller's record
    // unchanged.
    p.length = 22;
    PlacementFields([&](std::int16_t v) { w.i16(v); }, p);
    w.i16(r.type);
  }
  return std::string(w.data().begin(), w.data().end());
}

bool DecodeProjectFile(const std::string& bytes, std::vector<ProjectRecord>* out) {
  ByteReader r(bytes.data(), bytes.size());
  const std::uint16_t count = r.u16();
  std::vector<ProjectRecord> records;
  for (std::uint16_t i = 0; r.ok() && i < count; ++i) {
    const std::size_t length = r.u16();
    // Checked against the bytes left before the string is allocated, so a false length cannot
    // cause a large allocation.
    if (!r.ok() || length < 2 || length > kProjectPathMax || length > r.remaining()) return false;
    std::string path(length, '\0');
    r.bytes(path.data(), length);
    if (path[length - 1] != '\0' || path.find('\0') != length - 1) return false;
    path.resize(length - 1);
    ProjectRecord record;
    record.path = std::move(path);
    PlacementFields([&](std::int16_t& v) { v = r.i16(); }, record.placement);
    record.type = r.i16();
    if (!r.ok()) return false;
    records.push_back(std::move(record));
  }
  // Also catches a file too short to hold the count, for which the loop never runs.
  if (!r.ok() || r.remaining() != 0) return false;
  *out = std::move(records);
  return true;
}

bool HasProjectExtension(const std::string& path) { return HasExtension(path, ".pj"); }

int ReadProjectFile(const std::string& path, std::vector<ProjectRecord>* out) {
  std::string bytes;
  if (!HasProjectExtension(path) || !ReadWholeFile(ResolvePath(path), bytes)) return 0;
  return DecodeProjectFile(bytes, out) ? 1 : 0;
}

int WriteProjectFile(const std::string& path, const std::vector<ProjectRecord>& records) {
  const std::string target = ResolvePath(path);
  const std::string folder = PathFolder(target);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // The folder must be writable because the new file is created there; a bare file name has no
  // folder and means the current one.
  const bool placeOk = ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 && (!exists || S_ISREG(st.st_mode));
  const std::string bytes = EncodeProjectFile(records);
  if (!placeOk || !WriteFileAtomically(target, bytes.data(), bytes.size())) {
    AfxMessageBox(LoadStringText(kUnableToOutputFileStringId), MB_OK);
    return 0;
  }
  return 1;
}

void NoteRecentProject(RecentProjects& recent, const std::string& path) {
  int found = -1;
  for (int i = 0; i < 4; ++i) {
    if (!recent[static_cast<std::size_t>(i)].empty() && recent[static_cast<std::size_t>(i)] == path) found = i;
  }
  if (found >= 0) {
    // A swap, not a shift: with A, B, C, D, noting C gives C, B, A, D.
    std::swap(recent[0], recent[static_cast<std::size_t>(found)]);
    return;
  }
  // Moves from the back, so no entry is overwritten before it has been moved.
  std::move_backward(recent.begin(), recent.begin() + 3, recent.end());
  recent[0] = path;
}

void MoveRecentProjectToTop(RecentProjects& recent, int k) {
  if (k < 1 || k > 4) return;
  // For k = 3, A, B, C, D becomes C, A, B, D. For k = 1 nothing moves.
  std::rotate(recent.begin(), recent.begin() + (k - 1), recent.begin() + k);
}

int IsProjectModified(const std::vector<ProjectDocument>& documents, const std::string& projectPath,
                      const std::vector<std::string>& remembered, int rememberedCount) {
  // A project without open documents never counts as changed, even if some are remembered.
  if (documents.empty()) return 0;
  const bool untitled = projectPath == kUntitledProject;
  for (const ProjectDocument& d : documents) {
    if (d.modified || (!d.path.empty() && untitled)) return 1;
  }
  if (untitled) return 0;
  // With no remembered paths this test is skipped and the count alone decides.
  if (!remembered.empty()) {
    for (const ProjectDocument& d : documents) {
      if (std::find(remembered.begin(), remembered.end(), d.path) == remembered.end()) return 1;
    }
  }
  return static_cast<int>(documents.size()) != rememberedCount ? 1 : 0;
}
