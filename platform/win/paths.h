// Native Linux paths: '/' separates folders, there are no drive letters. Whole paths compare
// exactly; extensions compare without regard to case.
#pragma once

#include <string>
#include <string_view>

constexpr char kPathSeparator = '/';

struct PathParts {
  std::string folder;     // up to and including the last '/', or empty
  std::string name;       // the file name without its extension
  std::string extension;  // from the last '.' of the file name on (".avi"), or empty
};

// Splits a path: the extension is searched only after the last separator, and a name that
// starts with its only dot (".profile") has no extension.
PathParts SplitPath(std::string_view path);
std::string JoinPath(const PathParts& parts);
std::string PathFolder(std::string_view path);      // with its trailing '/'
std::string PathFileName(std::string_view path);    // name + extension
std::string PathExtension(std::string_view path);   // ".avi", or empty
std::string PathWithoutExtension(std::string_view path);
// folder + '/' + name, with exactly one separator between them.
std::string PathCombine(std::string_view folder, std::string_view name);

// ASCII case-insensitive comparison, for extensions and profile keys.
bool EqualsNoCase(std::string_view a, std::string_view b);
// The path's extension equals ext (".avi", with its dot) without regard to case.
bool HasExtension(std::string_view path, std::string_view ext);
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);
// The size of a regular file, or -1.
long long FileSizeOf(const std::string& path);
// Deletes a file; true on success.
bool DeleteFilePath(const std::string& path);

// The current directory of the program: where file dialogs open and relative names resolve.
// It starts as the process's working directory; the process's own working directory is never
// changed.
std::string GetCurrentDir();
void SetCurrentDir(const std::string& folder);
// A relative path resolved against the current directory; an absolute one as it is.
std::string ResolvePath(const std::string& path);

// The folder of the running program, with its trailing '/'.
std::string ProgramFolder();
