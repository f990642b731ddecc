// What every fuzz target shares: the input written to a file of the reader's extension (the
// readers take paths), and the check that every memory block the reader took was given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the input to a private file ending in `extension` and returns its path.
std::string WriteInput(const std::uint8_t* data, std::size_t size, const char* extension);

// Aborts (a finding) when the live-block count differs from the one at construction.
class LiveBlockCheck {
 public:
  LiveBlockCheck();
  ~LiveBlockCheck();

 private:
  std::size_t live_;
};
