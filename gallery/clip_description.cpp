/*
 * Turns one gallery entry into the display texts of ClipDescriptionTexts. BuildClipDescription
 * clears the texts, then fills the path and file facts, and after that lets the media type choose
 * the labels and the format lines. The raw media header is read only through HeaderAs, which
 * refuses one of the wrong size, so the texts that depend on it are left out instead of being read
 * from other data. Wording comes from the string table by number, while the helpers put numbers
 * and units together.
 */
#include "gallery/clip_description.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <locale>
#include <sstream>

#include "model/gallery_entry.h"
#include "model/text_block.h"
#include "model/time_code.h"
#include "model/media_types.h"
#include "platform/maker/media_headers.h"
#include "platform/win/global_memory.h"
#include "platform/win/string_table.h"

namespace {

std::string Str(UINT id) { return LoadStringText(id); }

std::string Cut(std::string text, std::size_t n) { return std::string(Utf8Prefix(text, n)); }

// The field may fill its array without a closing zero, so the search for the end stops at the
// array's size.
std::string CharsOf(const char* field, std::size_t size, std::size_t n) {
  return Cut(std::string(field, strnlen(field, size)), n);
}

UINT TypeNameId(std::int16_t type) {
  switch (type) {
    case 201: return 61258;
    case 202: return 61252;
    case 203: return 61251;
    case 204: return 61253;
    case 205: return 61254;
    case 206: return 61256;
    case 207: return 61255;
    case 211: return 61257;
    case 212: return 61259;
    case 214: return 61260;
    case 101: return 61230;
    case 102:
    case 103: return 61232;
    case 301: return 61241;
    case 501: return 61242;
    default: return 61261;
  }
}

// Types without a label of their own, unknown ones too, get the last one.
UINT FirstLabelId(std::int16_t type) {
  if (type == 101) return 61231;
  if (type == 102 || type == 103) return 61233;
  if (type == 301) return 61235;
  return 61243;
}

// "22.1 KHz 16bits stereo".
std::string SoundFormat(DWORD samplesPerSec, WORD bits, WORD channels) {
  return FormatOneDecimal(samplesPerSec * 0.001) + " " + Str(61238) + " " + std::to_string(bits) + Str(61239) + " " +
         Str(channels == 1 ? 61236 : 61237);
}

std::string PictureFormat(const GalleryEntry* clip) {
  return std::to_string(clip->mediaWidth) + "x" + std::to_string(clip->mediaHeight) + " " +
         std::to_string(clip->bitCount) + Str(61229);
}

// The size has to match exactly before the untyped header is read as a T; callers treat null as
// "no details".
template <class T>
const T* HeaderAs(const GalleryEntry* clip) {
  if (clip->mediaHeader == nullptr || clip->mediaHeaderSize != sizeof(T)) return nullptr;
  return static_cast<const T*>(clip->mediaHeader);
}

}  // namespace

std::string FormatOneDecimal(double value) {
  std::ostringstream out;
  // A new stream takes the global locale, which could write a decimal comma; the classic one gives
  // a point.
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(1);
  out << value;
  return out.str();
}

int BuildClipDescription(const GalleryEntry* clip, ClipDescriptionTexts* t) {
  *t = ClipDescriptionTexts{};
  GetEntryPath(clip, &t->path);
  // The suffix goes on before the loop below, so it is upper-cased too. The cast to unsigned char
  // is needed because toupper is undefined for negative values, which bytes above 127 can be.
  if (clip->notAccessible != 0) t->path += Str(61226);
  for (char& c : t->path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (clip->fileInfo != nullptr) {
    t->size = ClipFileImageSize(*clip->fileInfo) + Str(61227);
    t->date = Cut(ClipFileImageDate(*clip->fileInfo), 10);
  }
  const std::int16_t type = clip->mediaType;
  t->typeName = Str(TypeNameId(type));
  t->firstLabel = Str(FirstLabelId(type));

  if (IsWaveMediaType(type)) {
    if (const auto* wave = HeaderAs<WaveFileHeader>(clip)) {
      t->firstLine = SoundFormat(wave->format.nSamplesPerSec, wave->format.wBitsPerSample, wave->format.nChannels);
      // A damaged header's zero byte rate leaves the length empty.
      if (wave->format.nAvgBytesPerSec != 0) {
        // 176400 bytes at 88200 bytes per second give 2000 ms. The cap at the largest 32-bit value
        // keeps the conversion defined when the header holds extreme numbers.
        const double ms = 1000.0 / wave->format.nAvgBytesPerSec * wave->dataSize;
        char text[kTimeCodeTextBytes];
        t->soundLength = MsToTimeCodeText(static_cast<std::int32_t>(std::min(ms, 2147483647.0)), 100, text);
      }
    }
  } else {
    t->firstLine = PictureFormat(clip);
  }

  if (IsVideoMediaType(type)) {
    if (const auto* video = HeaderAs<VideoFileHeader>(clip)) {
      const DWORD scale = video->main.scale, rate = video->main.rate;
      // Rounds to the nearest whole rate: 2997 / 100 is 29.97 and gives 30. A zero scale can't be
      // divided by and counts as 30.
      const int fps = scale == 0 ? 30 : static_cast<int>(static_cast<double>(rate) / scale + 0.5);
      t->firstLine += " " + std::to_string(fps) + Str(61234);
      // A zero rate (a damaged header) leaves the length empty.
      if (rate != 0) {
        // Scale over rate is the length of one frame in seconds: 1 / 30 * 300 frames * 1000 gives
        // 10000 ms.
        const double ms = static_cast<double>(scale) / rate * video->main.length * 1000.0;
        char text[kTimeCodeTextBytes];
        t->firstLine += std::string(" ") + MsToTimeCodeText(static_cast<std::int32_t>(std::min(ms, 2147483647.0)),
                                                            static_cast<std::int16_t>(fps), text);
      }
      const PCMWAVEFORMAT& sound = video->audioFormat;
      // Zero bits per sample means there is no sound, and the second label and line stay empty.
      if (sound.wBitsPerSample != 0) {
        t->secondLabel = Str(61235);
        t->secondLine = SoundFormat(sound.nSamplesPerSec, sound.wBitsPerSample, sound.nChannels);
        // The fraction is cut off, so 11025, 22050 and 44100 become 11, 22 and 44. Other rates,
        // such as 48000, sample sizes other than 8 or 16 bits, and formats other than PCM (tag 1)
        // get the extra remark.
        const int khz = static_cast<int>(sound.nSamplesPerSec * 0.001);
        const bool supported = (sound.wBitsPerSample == 8 || sound.wBitsPerSample == 16) &&
                               (khz == 11 || khz == 22 || khz == 44) && sound.wFormatTag == 1;
        if (!supported) t->secondLine += Str(61240);
      }
    }
  } else if (IsImageSequenceMediaType(type)) {
    t->secondLabel = Str(61244);
    if (const auto* sequence = HeaderAs<ImageSequenceHeader>(clip)) {
      t->firstLine += "  " + std::to_string(sequence->frameCount) + Str(61250);
      // Modes 0 to 3 map to consecutive strings, so mode 2 gives 61247; any higher value shares
      // 61249.
      const UINT fieldText = sequence->fieldMode <= 3 ? 61245 + sequence->fieldMode : 61249;
      t->secondLine = Str(fieldText) + "  " + std::to_string(sequence->framesPerSecond) + Str(61234);
    }
  }

  t->title = std::string(Utf8Prefix(TextBlockString(clip->title), 40));
  t->description = std::string(Utf8Prefix(TextBlockString(clip->description), 80));
  t->checkInDate = CharsOf(clip->checkInDate, sizeof(clip->checkInDate), sizeof(clip->checkInDate));
  t->fileDate = CharsOf(clip->fileDate, sizeof(clip->fileDate), 10);
  return 1;
}
