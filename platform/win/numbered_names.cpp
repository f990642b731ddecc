#include "platform/win/numbered_names.h"

#include "platform/win/paths.h"

namespace {

// The number of trailing digits of text, or 0 when there are none or too many.
std::size_t trailingDigitCount(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && text[text.size() - 1 - count] >= '0' && text[text.size() - 1 - count] <= '9') {
    ++count;
  }
  return count <= kMaxTrailingDigits ? count : 0;
}

}  // namespace

int TrailingDigits(std::string_view path, std::string& digits) {
  const PathParts parts = SplitPath(path);
  const std::size_t count = trailingDigitCount(parts.name);
  if (count > 0) digits = parts.name.substr(parts.name.size() - count);
  return 1;
}

int NextNumberedName(std::string_view path, std::int32_t step, std::string& result) {
  const PathParts parts = SplitPath(path);
  const std::size_t count = trailingDigitCount(parts.name);
  if (count == 0) return 0;
  const std::string digits = parts.name.substr(parts.name.size() - count);
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  const std::int64_t next = value + step;
  if (next < 0) return 0;
  std::string number = std::to_string(next);
  // Leading zeros: the digits are longer than the decimal form of their value.
  if (digits.size() > std::to_string(value).size() && number.size() < digits.size()) {
    number.insert(0, digits.size() - number.size(), '0');
  }
  result = parts.folder + parts.name.substr(0, parts.name.size() - count) + number + parts.extension;
  return 1;
}
