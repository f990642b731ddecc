/*
 * Maps file extensions to numeric media types through one table and answers kind questions about
 * either form. Extension tests cut their input to four characters and ignore case, while the type
 * tests compare numbers only. The table, the extension lists and the number ranges are separate,
 * so a new format has to be entered in each that applies.
 */
#include "model/media_types.h"

#include "model/timeline_event.h"
#include "platform/win/paths.h"

namespace {

struct ExtensionType {
  const char* extension;
  std::int16_t type;
};

constexpr ExtensionType kTimelineTypes[] = {
    {".avi", 101}, {".flc", 102}, {".fli", 103}, {".bmp", 201}, {".tif", 202}, {".tga", 203},
    {".jpg", 204}, {".pcx", 205}, {".gif", 206}, {".wpg", 207}, {".wmf", 208}, {".dcx", 209},
    {".eps", 210}, {".pct", 211}, {".dib", 212}, {".iff", 213}, {".pcd", 214}, {".psd", 215},
    {".wav", 301}, {".snd", 302}, {".mdi", 303}, {".mid", 303},
};

// The first four characters, as the stored extension field holds them.
std::string_view FourChars(std::string_view extension) { return extension.substr(0, 4); }

// List entries need the dot and at most four characters, because a longer entry could not equal
// the shortened input.
bool InList(std::string_view extension, std::initializer_list<const char*> list) {
  const std::string_view four = FourChars(extension);
  for (const char* e : list) {
    if (EqualsNoCase(four, e)) return true;
  }
  return false;
}

}  // namespace

std::int16_t MediaTypeOfExtension(std::string_view extension) {
  // The cut makes ".tiff" match ".tif" and give 202, but ".jpeg" becomes ".jpe", matches no row
  // and gives 501.
  const std::string_view four = FourChars(extension);
  for (const ExtensionType& row : kTimelineTypes) {
    if (EqualsNoCase(four, row.extension)) return row.type;
  }
  return kMediaImageSequence;
}

void SetMediaTypeFromExtension(TimelineEvent* clip) {
  clip->mediaType = MediaTypeOfExtension(PathExtension(clip->fileInfo.path));
}

bool IsImageFile(std::string_view extension) {
  return InList(extension, {".BMP", ".TIF", ".TGA", ".PCX", ".JPG", ".GIF", ".WPG", ".PCT", ".DIB", ".PCD"});
}
bool IsVideoFile(std::string_view extension) { return InList(extension, {".AVI", ".FLC", ".FLI"}); }
bool IsAudioFile(std::string_view extension) { return InList(extension, {".WAV"}); }

// Accepts the same formats as IsImageFile; 208 to 210, 213 and 215 have table rows but fail both
// tests.
bool IsImageMediaType(std::int16_t type) {
  return (type >= 201 && type <= 207) || type == 211 || type == 212 || type == 214;
}
bool IsVideoMediaType(std::int16_t type) { return type >= 101 && type <= 103; }
bool IsWaveMediaType(std::int16_t type) { return type == 301; }
bool IsImageSequenceMediaType(std::int16_t type) { return type == 501; }
