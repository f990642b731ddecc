/*
 * Works out the settings and cache folders, and reads and writes sectioned key=value files. A
 * profile lookup reads the file afresh into lines under one mutex, so no parsed state survives
 * between calls; a write edits those lines in memory and passes the joined text to
 * WriteFileAtomically. Readers and the writer share sectionOf and keyOf, so they agree on what
 * counts as a section or a key. The program-settings and registry helpers are the same calls with
 * a fixed file name.
 */
#include "platform/win/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/paths.h"

std::string SettingsFolder() {
  const char* home = std::getenv("QNWIN_HOME");
  // A variable that is set but empty counts as unset. QNWIN_HOME is the folder itself, so no
  // "qnwin" is appended to it.
  if (home != nullptr && *home != '\0') return home;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') return PathCombine(xdg, "qnwin");
  const char* user = std::getenv("HOME");
  return PathCombine(PathCombine(user != nullptr && *user != '\0' ? user : "/tmp", ".config"), "qnwin");
}

bool EnsureSettingsFolder() { return MakeDirectories(SettingsFolder()); }

std::string CacheFolder() {
  const char* home = std::getenv("QNWIN_HOME");
  if (home != nullptr && *home != '\0') return PathCombine(home, "cache");
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg != '\0') return PathCombine(xdg, "qnwin");
  const char* user = std::getenv("HOME");
  return PathCombine(PathCombine(user != nullptr && *user != '\0' ? user : "/tmp", ".cache"), "qnwin");
}

bool EnsureCacheFolder() {
  const std::string folder = CacheFolder();
  struct stat st {};
  // A folder that already exists keeps its mode, and a plain file in its place gives false.
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // MakeDirectories creates folders with mode 0755, so it makes just the parents; the last level
  // is made separately with 0700.
  const std::string parent = folder.substr(0, folder.find_last_of('/'));
  if (!parent.empty() && !MakeDirectories(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string SettingsPath(const std::string& name) {
  if (name.find(kPathSeparator) != std::string::npos) return name;
  return PathCombine(SettingsFolder(), name);
}

namespace {

// Held across a whole read, or a whole read, edit and write, so threads of this process cannot
// lose each other's changes. It is not recursive: code that holds it must not call another profile
// function.
std::mutex& profileMutex() {
  static std::mutex m;
  return m;
}

std::string trim(const std::string& s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text;
  // An unreadable file looks like an empty one, so lookups on it end in the caller's default.
  if (!ReadWholeFile(path, text)) return lines;
  std::size_t pos = 0;
  // Blank lines are kept, but a final newline adds no empty line: "a\n\nb\n" gives "a", "" and
  // "b". Rewriting a file therefore does not make it grow.
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    // The carriage return is not put back on writing, so a file with CRLF line ends comes out with
    // plain newlines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

// The section name of a "[name]" line, or nullptr-equivalent false.
bool sectionOf(const std::string& line, std::string& name) {
  const std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  const std::size_t close = t.find(']');
  if (close == std::string::npos) return false;
  // For "[Video]" the bracket closes at 6, so five characters are taken from 1. Text after the
  // bracket is ignored, and "[]" is a section with an empty name.
  name = trim(t.substr(1, close - 1));
  return true;
}

bool keyOf(const std::string& line, std::string& key, std::string& value) {
  const std::string t = trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
  const std::size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = trim(t.substr(0, eq));
  value = trim(t.substr(eq + 1));
  return true;
}

std::string unquote(const std::string& v) {
  // The length check keeps a single quote character from being taken as a pair. Blanks inside the
  // quotes survive, because trimming happened before this.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

// Looks a key up; false when the file, the section or the key is missing.
bool lookup(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
            std::string& value) {
  // Switched at each section line, so a later section of the same name is searched too. The first
  // matching key wins.
  bool in = false;
  for (const std::string& line : lines) {
    std::string name;
    if (sectionOf(line, name)) {
      in = EqualsNoCase(name, section);
      continue;
    }
    std::string k;
    std::string v;
    if (in && keyOf(line, k, v) && EqualsNoCase(k, key)) {
      value = unquote(v);
      return true;
    }
  }
  return false;
}

DWORD copyOut(const std::string& s, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  // One byte is kept for the zero: "hello" into a size of 4 stores "hel" and returns 3.
  const DWORD n = static_cast<DWORD>(s.size() < size - 1 ? s.size() : size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return n;
}

// A list of names, each ended by a zero, the list by a second zero.
DWORD copyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
  // The list needs at least its two ending zeros, so a smaller buffer gets no names.
  if (buffer == nullptr || size < 2) {
    if (buffer != nullptr && size == 1) buffer[0] = '\0';
    return 0;
  }
  DWORD pos = 0;
  for (const std::string& n : names) {
    if (pos + n.size() + 1 > size - 1) {
      // Truncated: the last name is cut and the list ends in two zeros.
      const DWORD room = size - 2 - pos;
      std::memcpy(buffer + pos, n.data(), room);
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + pos, n.data(), n.size());
    pos += static_cast<DWORD>(n.size());
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  // An empty list has written one zero so far; this adds the second.
  if (pos == 0 && size > 1) buffer[1] = '\0';
  return pos;
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD bufferSize, const char* fileName) {
  std::lock_guard<std::mutex> lock(profileMutex());
  const std::vector<std::string> lines = readLines(SettingsPath(fileName != nullptr ? fileName : kProgramIniName));
  // A null section asks for the section names, in file order and with repeats kept.
  if (section == nullptr) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
      std::string name;
      if (sectionOf(line, name)) names.push_back(name);
    }
    return copyList(names, buffer, bufferSize);
  }
  if (key == nullptr) {
    std::vector<std::string> names;
    bool in = false;
    for (const std::string& line : lines) {
      std::string name;
      if (sectionOf(line, name)) {
        in = EqualsNoCase(name, section);
        continue;
      }
      std::string k;
      std::string v;
      // Keys are listed in the file's own spelling; the value is parsed but not used.
      if (in && keyOf(line, k, v)) names.push_back(k);
    }
    return copyList(names, buffer, bufferSize);
  }
  std::string value;
  // The default is trimmed but does not pass through unquote, so quotes around it stay, unlike
  // those of a stored value.
  if (!lookup(lines, section, key, value)) value = trim(defaultValue != nullptr ? defaultValue : "");
  return copyOut(value, buffer, bufferSize);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& fileName) {
  std::lock_guard<std::mutex> lock(profileMutex());
  const std::vector<std::string> lines = readLines(SettingsPath(fileName));
  std::string value;
  if (!lookup(lines, section, key, value)) value = trim(defaultValue);
  return value;
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
  std::string value;
  {
    // The lock covers just the file access; the digits are parsed from a local copy afterwards.
    std::lock_guard<std::mutex> lock(profileMutex());
    const std::vector<std::string> lines = readLines(SettingsPath(fileName != nullptr ? fileName : kProgramIniName));
    if (!lookup(lines, section, key, value)) return static_cast<UINT>(defaultValue);
  }
  std::size_t i = 0;
  bool negative = false;
  // The increment steps over either sign, while the comparison records only a minus.
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long n = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    n = n * 10 + (value[i++] - '0');
    // Capping after each digit keeps the next multiplication by ten well within 64 bits, however
    // long the digit string is.
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;
  }
  if (negative) n = -n;
  // A stored "-1" becomes the largest UINT here, and GetProfileNumber's cast turns it back into
  // -1. "12abc" gives 12 and "abc" gives 0.
  return static_cast<UINT>(static_cast<std::int64_t>(n));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
  if (section == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(profileMutex());
  const std::string path = SettingsPath(fileName != nullptr ? fileName : kProgramIniName);
  if (!MakeDirectories(PathFolder(path).empty() ? "." : PathFolder(path))) return FALSE;
  std::vector<std::string> lines = readLines(path);

  // Find the section's first line and the line after its last key.
  std::size_t sectionLine = lines.size();
  std::size_t sectionEnd = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (sectionOf(lines[i], name)) {
      // Once the section is found, the next header of whatever name ends it. For "[A]", "x=1",
      // "[B]" and section A, sectionLine is 0 and sectionEnd is 2.
      if (sectionLine != lines.size()) {
        sectionEnd = i;
        break;
      }
      if (EqualsNoCase(name, section)) sectionLine = i;
    }
  }

  if (key == nullptr) {
    // Deleting a section that is not there succeeds without writing the file.
    if (sectionLine == lines.size()) return TRUE;
    // Removes the header and everything up to the next header, comments and blank lines included.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(sectionLine), lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd));
  } else if (sectionLine == lines.size()) {
    if (value == nullptr) return TRUE;
    // Sets the new section apart with a blank line unless the file is empty or already ends in
    // one.
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back(std::string("[") + section + "]");
    lines.push_back(std::string(key) + "=" + value);
  } else {
    // Here sectionEnd means "key not found". lastKey starts at the header, so the first key of an
    // empty section lands right below it.
    std::size_t found = sectionEnd;
    std::size_t lastKey = sectionLine;
    for (std::size_t i = sectionLine + 1; i < sectionEnd; ++i) {
      std::string k;
      std::string v;
      if (keyOf(lines[i], k, v)) {
        lastKey = i;
        // Of repeated keys the first is taken, the same one that lookup returns.
        if (EqualsNoCase(k, key) && found == sectionEnd) found = i;
      }
    }
    if (found != sectionEnd) {
      if (value == nullptr) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
      } else {
        lines[found] = std::string(key) + "=" + value;
      }
    } else if (value != nullptr) {
      // Inserting after the last key, not at sectionEnd, leaves blank lines and comments before
      // the next header in place: in "[A]", "x=1", "", "[B]" the new key goes to index 2.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastKey + 1), std::string(key) + "=" + value);
    }
  }

  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return WriteFileAtomically(path, text.data(), text.size()) ? TRUE : FALSE;
}

std::string GetProfileText(const std::string& section, const std::string& key, const std::string& defaultValue) {
  return GetPrivateProfileString(section, key, defaultValue, kProgramIniName);
}

int GetProfileNumber(const std::string& section, const std::string& key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileInt(section.c_str(), key.c_str(), defaultValue, kProgramIniName));
}

bool WriteProfileText(const std::string& section, const std::string& key, const std::string& value) {
  return WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), kProgramIniName) != FALSE;
}

bool WriteProfileNumber(const std::string& section, const std::string& key, int value) {
  return WriteProfileText(section, key, std::to_string(value));
}

namespace {
constexpr const char* kRegistryFile = "registry.ini";
}

bool RegistrySetValue(const std::string& root, const std::string& keyPath, const std::string& value) {
  // The root serves as the section and the entire key path as one key.
  return WritePrivateProfileString(root.c_str(), keyPath.c_str(), value.c_str(), kRegistryFile) != FALSE;
}

bool RegistryGetValue(const std::string& root, const std::string& keyPath, std::string& value) {
  // A marker default tells a missing value from a stored empty one. It has to survive trim, which
  // strips spaces, tabs and carriage returns but not this character.
  const std::string missing = "\x01";
  value = GetPrivateProfileString(root, keyPath, missing, kRegistryFile);
  if (value == missing) {
    value.clear();
    return false;
  }
  return true;
}
