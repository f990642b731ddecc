// Expected bytes of timeline file lines, built from the layout of each line kind, for the tests
// of the timeline file readers and writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tlebytes {

inline std::string Padded(std::string_view text, std::size_t width, bool zero) {
  std::string field(text);
  if (zero) field.push_back('\0');
  field.resize(width, ' ');
  return field;
}
inline std::string Key(std::string_view key) { return Padded(key, 64, false) + "\r\n"; }
inline std::string Int(long long v) { return Padded(std::to_string(v), 8, true) + "\r\n"; }
inline std::string Long(std::uint32_t v) { return Padded(std::to_string(v), 16, true) + "\r\n"; }
inline std::string Float(std::string_view text) { return Padded(text, 32, true) + "\r\n"; }
inline std::string Mark(std::string_view text) { return std::string(text) + "\r\n"; }
inline std::string Blank() { return std::string(256, ' ') + "\r\n"; }
inline std::string Counted(std::string_view text) {
  return Int(static_cast<long long>(text.size())) + (text.empty() ? std::string() : std::string(text) + "\r\n");
}
inline std::string LabelledInt(std::string_view label, long long v) { return std::string(label) + Int(v); }
inline std::string LabelledLong(std::string_view label, std::uint32_t v) { return std::string(label) + Long(v); }
// Packed slots: value, CR, LF, zero, spaces.
inline std::string Slot(std::string_view text, std::size_t width) {
  return Padded(std::string(text) + "\r\n", width, true);
}

}  // namespace tlebytes
