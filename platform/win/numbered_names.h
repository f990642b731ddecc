// Numbered file names: the digits at the end of a file's name (before its extension), and the
// name with that number moved on by a step (image sequences, numbered frames).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The longest run of trailing digits that counts as a number; a longer run is not a number.
constexpr std::size_t kMaxTrailingDigits = 9;

// Stores in digits the run of decimal digits at the end of the path's name without its extension
// (the extension is searched only after the last '/'). When the name does not end in a digit, or
// the run is longer than kMaxTrailingDigits, digits is not written. Returns 1.
int TrailingDigits(std::string_view path, std::string& digits);

// Stores in result the path with its trailing number moved on by step, keeping its width when the
// number has leading zeros ("clip0009.bmp" + 1 gives "clip0010.bmp", "clip9.bmp" + 1
// "clip10.bmp"). Returns 1, or 0 (result unchanged) when the name has no trailing number or the
// new number would be negative. The step is 32-bit: a field sequence of 65535 frames names files
// up to 131069 steps from its first.
int NextNumberedName(std::string_view path, std::int32_t step, std::string& result);
