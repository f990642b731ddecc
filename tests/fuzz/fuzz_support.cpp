/*
 * Puts fuzz input on disk for readers that take paths, in one temporary folder per process, and
 * aborts on an I/O failure or a changed block count so that the fuzzer records a crash.
 */
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win/global_memory.h"

namespace {

// The static initialiser runs once, so successive inputs with the same extension overwrite one
// file.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qnwin-fuzz-XXXXXX";
    // mkdtemp replaces the X characters inside pattern itself.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

}  // namespace

std::string WriteInput(const std::uint8_t* data, std::size_t size, const char* extension) {
  const std::string path = Folder() + "/input" + extension;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop continues from done.
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

LiveBlockCheck::LiveBlockCheck() : live_(memtest::LiveBlocks()) {}

LiveBlockCheck::~LiveBlockCheck() {
  const std::size_t now = memtest::LiveBlocks();
  if (now != live_) {
    std::fprintf(stderr, "memory blocks left behind: %zu before, %zu after\n", live_, now);
    std::abort();
  }
}
