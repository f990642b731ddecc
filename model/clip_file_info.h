// The description of a media file that clips and gallery entries keep. Its full path is the value
// that counts: everything that opens, stats, compares or shows the file uses `path`. Beside it
// the 128-byte block that timeline and gallery files store is kept as it always was (8.3 name,
// extension, folder; date, time and size as text); a path too long for it is cut there, never in
// the middle of a UTF-8 character, and the files carry the whole path separately.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kClipFileInfoBytes = 128;
// Fields of the 128-byte block.
constexpr int kCfiNameOffset = 0;   // 9: name without extension, up to 8 characters and a zero
constexpr int kCfiDotOffset = 9;    // "." when the name has an extension, zero otherwise
constexpr int kCfiExtOffset = 10;   // 3: the extension, not zero-terminated when 3 long
constexpr int kCfiDirOffset = 13;   // 82: the folder with its trailing '/'
constexpr int kCfiDateOffset = 95;  // 11: "%m/%d/%y"
constexpr int kCfiTimeOffset = 106; // 13: "%H:%M:%S"
constexpr int kCfiSizeOffset = 119; // 9: the size in bytes as decimal text
constexpr int kCfiNameChars = 8;
constexpr int kCfiExtChars = 3;
constexpr int kCfiDirChars = 80;    // without the trailing separator

struct ClipFileInfo {
  std::string path;                              // the full path
  std::array<char, kClipFileInfoBytes> image{};  // the stored block
};

// Fills both from a path and the file's date, time and size (which stay empty when the file
// cannot be found). A path without a folder records an empty folder.
void FillClipFileInfo(ClipFileInfo* info, std::string_view path);
// The gallery's form: a new record for *out (owned by the caller); 1.
int FillClipFileInfo(ClipFileInfo** out, std::string_view path);

// The record of a stored block: the path is folder + name + extension as the block holds them.
// A caller that has the whole path from its file sets it afterwards (SetClipFilePath).
ClipFileInfo ClipFileInfoFromImage(const std::uint8_t* image);
// Folder + name + "." + extension as the block holds them.
std::string PathFromClipFileImage(const std::array<char, kClipFileInfoBytes>& image);
// Replaces the path and the name, extension and folder fields of the block (date, time and size
// are kept).
void SetClipFilePath(ClipFileInfo* info, std::string_view path);

// Text fields of the block, each cut at its zero.
std::string ClipFileImageName(const ClipFileInfo& info);
std::string ClipFileImageExtension(const ClipFileInfo& info);  // with its dot, or empty
std::string ClipFileImageFolder(const ClipFileInfo& info);
std::string ClipFileImageDate(const ClipFileInfo& info);
std::string ClipFileImageTime(const ClipFileInfo& info);
std::string ClipFileImageSize(const ClipFileInfo& info);

// The first n bytes of a text, shortened so that no UTF-8 character is split.
std::string_view Utf8Prefix(std::string_view text, std::size_t n);
