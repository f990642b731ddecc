// Programs of other makers that the tests use as peers (poppler's tools, ffmpeg, ...): whether
// one is installed, and what a command line writes to its standard output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline bool HavePeer(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline std::string PeerOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
  }
  return out;
}
