// A fresh folder for one test, removed with everything in it at the end; and a scoped
// environment variable.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes a file (binary) and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// The names of the files of a folder that are not folders themselves (links included).
std::vector<std::string> PlainFilesIn(const std::string& folder);

// Runs check in a child process whose files may not grow past maxBytes (a full disk: writes
// beyond it fail, SIGXFSZ ignored); true when check returned true there.
bool PassesWithFileSizeLimit(std::size_t maxBytes, const std::function<bool()>& check);

// Reads a whole file; empty when missing.
std::string ReadFileBytes(const std::string& path);

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A settings folder of its own for one test ($QNWIN_HOME points into a TempDir).
class ScopedSettingsFolder {
 public:
  ScopedSettingsFolder();
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv env_;
};
