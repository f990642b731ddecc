/*
 * Checks how the number at the end of a file name is stepped and how its digits are read. Both
 * functions look only at the digits directly before the extension, take at most nine of them, and
 * leave the output string alone when there is no such number.
 */
#include "platform/win/numbered_names.h"

#include <gtest/gtest.h>

// A leading zero fixes the width as a minimum: a010 steps down to a009, while a10 becomes a9. A
// result that needs more digits grows, as 9999 does to 10000. Nine digits are the limit for the
// input only, so 999999999 may step to a ten-digit name that cannot be stepped again. Digits in
// folder names do not count.
TEST(NextNumberedName, StepsTheTrailingNumber) {
  struct Case {
    const char* path;
    int step;
    int result;
    const char* name;  // the new name when result is 1
  };
  const Case cases[] = {
      {"clip0009.bmp", 1, 1, "clip0010.bmp"},
      {"clip9.bmp", 1, 1, "clip10.bmp"},
      {"clip0999.bmp", 1, 1, "clip1000.bmp"},
      {"clip9999.bmp", 1, 1, "clip10000.bmp"},
      {"/clips/a07.bmp", 3, 1, "/clips/a10.bmp"},
      {"/clips/a10.bmp", -1, 1, "/clips/a9.bmp"},     // no leading zeros: not padded
      {"/clips/a010.bmp", -1, 1, "/clips/a009.bmp"},  // leading zeros keep the width
      {"/clips/f0.tga", 1, 1, "/clips/f1.tga"},
      {"/clips/f00.tga", 32767, 1, "/clips/f32767.tga"},
      {"/clips/f00000.tga", 40000, 1, "/clips/f40000.tga"},       // past 16 bits: long sequences
      {"/clips/f000000.tga", 131069, 1, "/clips/f131069.tga"},    // the last file of 65535 frames in fields
      {"/clips/f40000.tga", -40000, 1, "/clips/f0.tga"},
      {"seq0001", 1, 1, "seq0002"},
      {"/home/u/my.clips/seq0001", 1, 1, "/home/u/my.clips/seq0002"},
      {"/home/u/my.clips/seq0001.Targa", 1, 1, "/home/u/my.clips/seq0002.Targa"},
      {"/a/frame.sequence.0007.bmp", 1, 1, "/a/frame.sequence.0008.bmp"},
      {"/a/999999999.bmp", 1, 1, "/a/1000000000.bmp"},
      {"take.avi", 1, 0, ""},
      {"/clips/7/take.avi", 1, 0, ""},
      {"/home/u/v2.clips/seq", 1, 0, ""},
      {"/a/1234567890.bmp", 1, 0, ""},  // ten digits are not a number
      {"/a/x1234567890123456789012345.bmp", 1, 0, ""},
      {"/a/f0000.bmp", -1, 0, ""},  // no negative numbers
      {"", 1, 0, ""},
  };
  for (const Case& c : cases) {
    // A marker that no row expects as a new name, so a write on a refused step shows up.
    std::string result = "unchanged";
    EXPECT_EQ(NextNumberedName(c.path, c.step, result), c.result) << c.path;
    EXPECT_EQ(result, c.result == 1 ? std::string(c.name) : std::string("unchanged")) << c.path;
  }
}

TEST(TrailingDigits, TakesTheRunBeforeTheExtensionOrLeavesTheBuffer) {
  struct Case {
    const char* path;
    const char* digits;  // "-" for "not written"
  };
  const Case cases[] = {
      {"clip0009.bmp", "0009"},
      {"/x/12/take3", "3"},
      {"/x/my.v2/take", "-"},
      {"/x/take.0001", "-"},  // the digits are the extension
      {"/x/123456789.bmp", "123456789"},
      {"/x/a1234567890.bmp", "-"},
      {"/x/take.avi", "-"},
  };
  for (const Case& c : cases) {
    std::string digits = "-";
    // The return value is 1 in each row, with or without digits, so a caller has to preset the
    // string to tell the cases apart. A run of ten digits is refused as a whole, not cut to its
    // last nine.
    EXPECT_EQ(TrailingDigits(c.path, digits), 1) << c.path;
    EXPECT_EQ(digits, c.digits) << c.path;
  }
}
