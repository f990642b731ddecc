/*
 * Keeps a media file's full path next to a fixed 128-byte block of short text fields, and converts
 * between the two. Filling zeroes the block, writes the path fields, then adds date, time and size
 * from the file system. Reading goes the other way and joins folder, name and extension into a
 * path. Text enters a field through PutField and leaves through GetField, which agree that a full
 * field has no terminator. Since long parts are cut on the way in, a path rebuilt from the block
 * can differ from the one stored.
 */
#include "model/clip_file_info.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/win/paths.h"

// The early return also guarantees that text[n] exists in the loop. With seven ASCII letters, a
// two-byte character and n = 8, text[8] is a continuation byte, so n drops to 7 and the whole
// character is left out.
std::string_view Utf8Prefix(std::string_view text, std::size_t n) {
  if (text.size() <= n) return text;
  // Back off while the first byte left out continues a character begun before the cut.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

namespace {

void PutField(std::array<char, kClipFileInfoBytes>& image, int offset, int bytes, std::string_view text) {
  // Clearing the whole field first keeps the tail of a longer earlier text from showing behind a
  // shorter one.
  std::memset(image.data() + offset, 0, static_cast<std::size_t>(bytes));
  const std::string_view cut = Utf8Prefix(text, static_cast<std::size_t>(bytes));
  std::memcpy(image.data() + offset, cut.data(), cut.size());
}

std::string GetField(const std::array<char, kClipFileInfoBytes>& image, int offset, int bytes) {
  const char* p = image.data() + offset;
  // The length limit matters for full fields: without it the read would run on into the next
  // field.
  return std::string(p, strnlen(p, static_cast<std::size_t>(bytes)));
}

void PutPathFields(std::array<char, kClipFileInfoBytes>& image, std::string_view path) {
  const PathParts parts = SplitPath(path);
  // The folder field holds the folder, cut to 80 bytes, and its separator.
  std::string folder = parts.folder;
  // The separator is taken off before the cut, so it doesn't count towards the 80 bytes and
  // survives even when the folder is shortened.
  if (!folder.empty() && folder.back() == kPathSeparator) folder.pop_back();
  std::string dir(Utf8Prefix(folder, kCfiDirChars));
  // Tests the uncut parts.folder because a root folder "/" is empty by now and must still get its
  // separator back.
  if (!parts.folder.empty()) dir += kPathSeparator;
  PutField(image, kCfiDirOffset, 82, dir);
  PutField(image, kCfiNameOffset, kCfiNameChars, parts.name);
  // The name starts at offset 0, so its length is also the index of the terminator.
  image[kCfiNameChars] = 0;
  if (!parts.extension.empty()) {
    image[kCfiDotOffset] = '.';
    // The dot has its own byte, so it is dropped here; ".jpeg" is stored as "jpe".
    PutField(image, kCfiExtOffset, kCfiExtChars, std::string_view(parts.extension).substr(1));
  } else {
    image[kCfiDotOffset] = 0;
    PutField(image, kCfiExtOffset, kCfiExtChars, "");
  }
}

}  // namespace

void SetClipFilePath(ClipFileInfo* info, std::string_view path) {
  info->path.assign(path);
  PutPathFields(info->image, path);
}

void FillClipFileInfo(ClipFileInfo* info, std::string_view path) {
  info->image.fill(0);
  SetClipFilePath(info, path);
  struct stat st {};
  // The fields zeroed above stay empty, while the path fields are already set.
  if (::stat(info->path.c_str(), &st) != 0) return;
  std::tm local {};
  const std::time_t when = st.st_mtime;
  if (localtime_r(&when, &local) != nullptr) {
    char text[16] = {};
    std::strftime(text, sizeof text, "%m/%d/%y", &local);
    PutField(info->image, kCfiDateOffset, 11, text);
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    PutField(info->image, kCfiTimeOffset, 13, text);
  }
  // Nine digits fit; a larger size is written as the largest nine-digit number.
  const long long size = static_cast<long long>(st.st_size);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", size > 999999999LL ? 999999999LL : size);
  // Nine digits fill this last field to the end of the block, leaving no terminator.
  PutField(info->image, kCfiSizeOffset, 9, digits);
}

int FillClipFileInfo(ClipFileInfo** out, std::string_view path) {
  auto* info = new ClipFileInfo;
  FillClipFileInfo(info, path);
  *out = info;
  return 1;
}

std::string PathFromClipFileImage(const std::array<char, kClipFileInfoBytes>& image) {
  // The folder carries its own separator, so the name can follow directly.
  std::string path = GetField(image, kCfiDirOffset, 82);
  path += GetField(image, kCfiNameOffset, 9);
  if (image[kCfiDotOffset] == '.') {
    path += '.';
    path += GetField(image, kCfiExtOffset, kCfiExtChars);
  }
  return path;
}

// The source must supply at least 128 readable bytes.
ClipFileInfo ClipFileInfoFromImage(const std::uint8_t* image) {
  ClipFileInfo info;
  std::memcpy(info.image.data(), image, kClipFileInfoBytes);
  info.path = PathFromClipFileImage(info.image);
  return info;
}

std::string ClipFileImageName(const ClipFileInfo& info) { return GetField(info.image, kCfiNameOffset, 9); }
std::string ClipFileImageExtension(const ClipFileInfo& info) {
  if (info.image[kCfiDotOffset] != '.') return "";
  return "." + GetField(info.image, kCfiExtOffset, kCfiExtChars);
}
std::string ClipFileImageFolder(const ClipFileInfo& info) { return GetField(info.image, kCfiDirOffset, 82); }
std::string ClipFileImageDate(const ClipFileInfo& info) { return GetField(info.image, kCfiDateOffset, 11); }
std::string ClipFileImageTime(const ClipFileInfo& info) { return GetField(info.image, kCfiTimeOffset, 13); }
std::string ClipFileImageSize(const ClipFileInfo& info) { return GetField(info.image, kCfiSizeOffset, 9); }
