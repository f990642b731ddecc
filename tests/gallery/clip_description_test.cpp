/*
 * Checks the texts that describe a gallery clip, from its path and type to its format and length.
 * Each case builds an entry in memory, fills the media header that suits its type code and
 * compares the finished strings. The media paths are only names, as the tests create no files.
 * Damaged headers must shorten a line rather than fail the whole description.
 */
#include "gallery/clip_description.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "model/gallery_entry.h"
#include "platform/maker/media_headers.h"

namespace {

// A clip node made by hand: a path, a type, a media header and the picture's shape.
struct Node {
  GalleryEntry entry;
  // Starts as an accessible 320x240 clip of 24 bits without a media header, which is enough for a
  // still.
  Node(const std::string& path, std::int16_t type) {
    entry.fileInfo = new ClipFileInfo;
    FillClipFileInfo(entry.fileInfo, path);
    entry.mediaType = type;
    entry.mediaWidth = 320;
    entry.mediaHeight = 240;
    entry.bitCount = 24;
  }
  ~Node() { FreeEntryContents(&entry); }
  template <class T>
  T* Header() {
    // The zeroed block is handed to the entry, and the recorded size must match the type for the
    // header to count. Call this once per node, since a second call would overwrite the pointer to
    // the first block.
    entry.mediaHeader = std::calloc(1, sizeof(T));
    entry.mediaHeaderSize = sizeof(T);
    return static_cast<T*>(entry.mediaHeader);
  }
  ClipDescriptionTexts Texts() {
    ClipDescriptionTexts t;
    EXPECT_EQ(BuildClipDescription(&entry, &t), 1);
    return t;
  }
};

// The frame rate is rate / scale and length counts frames, so scale 1, rate 10 and 20 frames last
// 2 seconds.
VideoFileHeader* Video(Node& n, DWORD scale, DWORD rate, DWORD frames) {
  auto* v = n.Header<VideoFileHeader>();
  v->main.scale = scale;
  v->main.rate = rate;
  v->main.length = frames;
  return v;
}

// Derives the byte rate and block size as PCM defines them: 22050 Hz, 2 channels and 16 bits give
// 88200 bytes per second and blocks of 4.
void Sound(PCMWAVEFORMAT& f, WORD tag, WORD channels, DWORD rate, WORD bits) {
  f.wFormatTag = tag;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = rate * channels * bits / 8;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.wBitsPerSample = bits;
}

TEST(ClipDescription, VideoLinesAndTheirSound) {
  struct Case {
    const char* what;
    WORD tag, bits;
    DWORD rate;
    const char* secondLine;  // nullptr: no sound
  };
  // Rates are shown in kHz with one decimal, so 11025 reads 11.0 and 22050 reads 22.1. An
  // unsupported depth, rate or format tag still gets its line, with a note at the end.
  const Case cases[] = {
      {"no sound", 0, 0, 0, nullptr},
      {"8-bit 11 kHz PCM", 1, 8, 11025, "11.0 KHz 8bits mono"},
      {"16-bit 44 kHz PCM", 1, 16, 44100, "44.1 KHz 16bits mono"},
      {"12-bit", 1, 12, 22050, "22.1 KHz 12bits mono(not supported)"},
      {"32 kHz", 1, 16, 32000, "32.0 KHz 16bits mono(not supported)"},
      {"not PCM", 2, 16, 22050, "22.1 KHz 16bits mono(not supported)"},
  };
  for (const Case& c : cases) {
    Node n("/media/clips/walk.avi", 101);
    // 187 frames at 15 per second are 12 seconds and 7 frames; the last field of the length counts
    // frames here.
    VideoFileHeader* v = Video(n, 1, 15, 12 * 15 + 7);
    // Without this call the audio format stays all zero, which stands for a movie without sound.
    if (c.bits != 0) Sound(v->audioFormat, c.tag, 1, c.rate, c.bits);
    const ClipDescriptionTexts t = n.Texts();
    EXPECT_EQ(t.path, "/MEDIA/CLIPS/WALK.AVI") << c.what;
    EXPECT_EQ(t.typeName, "AVI Video File");
    EXPECT_EQ(t.firstLabel, "Video:");
    EXPECT_EQ(t.firstLine, "320x240 24bits 15fps 00:00:12:07") << c.what;
    EXPECT_EQ(t.secondLabel, c.secondLine ? "Audio:" : "") << c.what;
    EXPECT_EQ(t.secondLine, c.secondLine ? c.secondLine : "") << c.what;
    EXPECT_EQ(t.soundLength, "");
  }
}

TEST(ClipDescription, KindsOtherThanVideo) {
  {
    Node n("/media/song.wav", 301);
    auto* w = n.Header<WaveFileHeader>();
    Sound(w->format, 1, 2, 22050, 16);
    // 308700 bytes at 88200 per second.
    w->dataSize = 88200 * 3 + 44100;  // 3.5 s
    const ClipDescriptionTexts t = n.Texts();
    EXPECT_EQ(t.typeName, "Wave Audio File");
    EXPECT_EQ(t.firstLabel, "Audio:");
    EXPECT_EQ(t.firstLine, "22.1 KHz 16bits stereo");
    EXPECT_EQ(t.soundLength, "00:00:03:50") << "hundredths of a second";
    EXPECT_EQ(t.secondLabel, "");
  }
  {
    Node n("/media/seq/shot0001.bmp", 501);
    auto* s = n.Header<ImageSequenceHeader>();
    s->fieldMode = 3;
    s->frameCount = 24;
    s->framesPerSecond = 15;
    const ClipDescriptionTexts t = n.Texts();
    EXPECT_EQ(t.typeName, "Image Sequence");
    EXPECT_EQ(t.firstLabel, "Image:");
    EXPECT_EQ(t.firstLine, "320x240 24bits  24frames");
    EXPECT_EQ(t.secondLabel, "Sequence:");
    EXPECT_EQ(t.secondLine, "one field per file, fld order A  15fps");
  }
  {
    Node n("/media/anim.flc", 103);
    // A flic uses the same header type as a movie, but has its own label.
    Video(n, 1, 10, 20);
    const ClipDescriptionTexts t = n.Texts();
    EXPECT_EQ(t.typeName, "Flic Animation File");
    EXPECT_EQ(t.firstLabel, "Animation:");
    EXPECT_EQ(t.firstLine, "320x240 24bits 10fps 00:00:02:00");
  }
  // Stills need no header: the line comes from the entry's own size and depth. A type of 0 falls
  // back to the general name.
  for (auto [type, name] : {std::pair<std::int16_t, const char*>{201, "BMP File"}, {204, "JPG File"},
                            {214, "Photo CD File"}, {0, "Graphic File"}}) {
    Node n("/media/still.bmp", type);
    const ClipDescriptionTexts t = n.Texts();
    EXPECT_EQ(t.typeName, name);
    EXPECT_EQ(t.firstLabel, "Image:");
    EXPECT_EQ(t.firstLine, "320x240 24bits");
  }
}

TEST(ClipDescription, MissingFilesAndDamagedHeaders) {
  {
    Node n("/gone/Take.avi", 101);
    // The mark is appended after the path has been put in capitals, and the path is still shown.
    n.entry.notAccessible = 2;
    Video(n, 1, 15, 30);
    EXPECT_EQ(n.Texts().path, "/GONE/TAKE.AVI(NOT ACCESSIBLE)");
  }
  {
    Node n("/media/bad.avi", 101);
    Video(n, 1, 0, 30);  // a zero rate
    EXPECT_EQ(n.Texts().firstLine, "320x240 24bits 0fps") << "no length without a rate";
  }
  {
    Node n("/media/bad.wav", 301);
    auto* w = n.Header<WaveFileHeader>();
    Sound(w->format, 1, 1, 8000, 8);
    // Overrides the value Sound worked out. A length would need a division by this zero, so none
    // is given.
    w->format.nAvgBytesPerSec = 0;
    w->dataSize = 8000;
    EXPECT_EQ(n.Texts().soundLength, "");
  }
  {
    Node n("/media/short.avi", 101);
    n.entry.mediaHeader = std::calloc(1, 40);  // a header of the wrong size counts as none
    n.entry.mediaHeaderSize = 40;
    // Neither frame rate nor length appears, as both would come from the header.
    EXPECT_EQ(n.Texts().firstLine, "320x240 24bits");
  }
}

TEST(ClipDescription, TextsAreCutAndNumbersIgnoreTheLocale) {
  Node n("/media/song.wav", 301);
  auto* w = n.Header<WaveFileHeader>();
  Sound(w->format, 1, 1, 22050, 8);
  // 80 and 40 characters are expected back whole.
  ASSERT_EQ(StoreEntryTexts(&n.entry, std::string(80, 'd').c_str(), std::string(40, 't').c_str(), ""), 1);
  std::strcpy(n.entry.fileDate, "07/04/26 12:00");
  const ClipDescriptionTexts t = n.Texts();
  EXPECT_EQ(t.description.size(), 80u);
  EXPECT_EQ(t.title.size(), 40u);
  EXPECT_EQ(t.fileDate, "07/04/26 1") << "at most 10 characters";
  // Copied into a string because a later setlocale call may overwrite the text that the pointer
  // refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  bool comma = false;
  // A failed setlocale leaves the current locale alone, so the last installed one of these stays
  // in force.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_ALL, name) != nullptr) comma = true;
  if (!comma) GTEST_LOG_(INFO) << "no comma-decimal locale is installed; the check runs in the C locale";
  // A comma locale would turn this into 22,1 if the number were formatted by the C library's
  // rules. EXPECT rather than ASSERT lets a failure still reach the restore below.
  EXPECT_EQ(n.Texts().firstLine, "22.1 KHz 8bits mono");
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
