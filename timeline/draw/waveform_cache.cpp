/*
 * Turns a clip's audio into the waveform bitmap shown on the timeline. MakeClipWaveform asks
 * ReadWaveformCache for the points at the current track height and time scale, maps the visible
 * part of the clip to a range of them and has DrawWaveformPolyline paint it. When the clip has no
 * valid cache file, BuildWaveformCache borrows one from another clip of the same source, or loads
 * the samples and writes one file with a version for each of three heights and six scales. The
 * versions cover the whole source and not the trimmed part, so trimming or moving a clip does not
 * outdate its file.
 */
#include "timeline/draw/waveform_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <random>

#include "model/clip_file_info.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "model/view_services.h"
#include "platform/framework/cursors.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/maker/media_headers.h"
#include "platform/vfw/avifile.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "platform/win/settings.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr COLORREF kWaveBody = RGB(201, 254, 238);
constexpr COLORREF kWaveInk = RGB(0, 0, 255);
// Scales 0 to 5 have waveforms. The factor 6 in the slot formula (height - 1) * 6 + scale depends
// on this value, so the two must change together.
constexpr int kLastWaveScale = 5;

// Held in a function-local static, so it is constructed on first use. It is empty by default, and
// ObserveRead then does nothing.
std::function<void()>& ReadObserver() {
  static std::function<void()> f;
  return f;
}
void ObserveRead() {
  if (ReadObserver()) ReadObserver()();
}

struct AudioFormat {
  int channels = 0;
  int bits = 0;
};

// The stored audio format of an AVI or WAV clip, when it can be shown.
bool ShowableFormat(const TimelineEvent* clip, AudioFormat* out, DWORD* avgBytes) {
  const PCMWAVEFORMAT* f = nullptr;
  if (clip->mediaType == kMediaAvi) {
    if (const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip)) f = &h->audioFormat;
  } else if (clip->mediaType == kMediaWav) {
    if (const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip)) f = &h->format;
  }
  // Tag 1 is uncompressed PCM. Only 8 or 16 bits, mono or stereo, at three sample rates pass; the
  // outputs are written only on success.
  if (f == nullptr || f->wFormatTag != 1) return false;
  if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
  if (f->nChannels != 1 && f->nChannels != 2) return false;
  if (f->nSamplesPerSec != 11025 && f->nSamplesPerSec != 22050 && f->nSamplesPerSec != 44100) return false;
  out->channels = f->nChannels;
  out->bits = f->wBitsPerSample;
  if (avgBytes != nullptr) *avgBytes = f->nAvgBytesPerSec;
  return true;
}

// Low byte first whatever the host's byte order, as RIFF sizes and the cache table are stored: the
// bytes 10 01 00 00 (hex) give 272.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Follows symbolic links and accepts regular files only, so a folder or a device does not count.
bool FileIsThere(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The data chunk of a RIFF WAVE file: its offset and size.
bool FindWaveData(std::ifstream& in, std::uint64_t* offset, std::uint64_t* size) {
  std::uint8_t head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  // The RIFF size leaves out the eight bytes of its own tag and length. The sum is kept in 64 bits
  // so that a size near 4 GB does not wrap.
  const std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(ReadU32(head + 4));
  std::uint64_t pos = 12;
  while (pos + 8 <= riffEnd) {
    std::uint8_t chunk[8];
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return false;
    const std::uint64_t length = ReadU32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      *offset = pos + 8;
      *size = length;
      return true;
    }
    // Chunks are padded to an even length that their size field does not include: from position
    // 12, a chunk of 5 bytes leads to 12 + 8 + 5 + 1 = 26.
    pos += 8 + length + (length & 1);
  }
  return false;
}

bool LoadWaveSamples(const TimelineEvent* clip, std::vector<std::uint8_t>* samples, std::string* error) {
  const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip);
  if (h == nullptr) return false;
  std::ifstream in(clip->fileInfo.path, std::ios::binary);
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // A file that cannot be opened gets the same text as one without a data chunk.
  if (!in || !FindWaveData(in, &offset, &size)) {
    *error = "Corrupted File";
    return false;
  }
  // The byte count comes from the clip's stored header; the file's chunk supplies the offset. A
  // file with fewer bytes from there on fails the read below.
  const std::uint64_t wanted = h->dataSize;
  try {
    // The memory layer counts the block, so that its failures reach it too.
    if (!CountAllocationAttempt()) throw std::bad_alloc();
    samples->assign(wanted, 0);
  } catch (const std::bad_alloc&) {
    *error = "Not Enough Memory";
    return false;
  }
  in.seekg(static_cast<std::streamoff>(offset));
  if (wanted > 0 && !in.read(reinterpret_cast<char*>(samples->data()), static_cast<std::streamsize>(wanted))) {
    samples->clear();
    *error = "Corrupted File";
    return false;
  }
  return true;
}

// Takes no error text, so a failure here stays silent for the user, unlike one of a WAV clip.
bool LoadAviSamples(const TimelineEvent* clip, std::vector<std::uint8_t>* samples) {
  AudioFormat format;
  if (!ShowableFormat(clip, &format, nullptr)) return false;
  AVIFileInit();
  PAVIFILE file = nullptr;
  if (AVIFileOpen(&file, clip->fileInfo.path.c_str(), OF_READ, nullptr) != 0 || file == nullptr) return false;
  PAVISTREAM stream = nullptr;
  bool ok = AVIFileGetStream(file, &stream, streamtypeAUDIO, 0) == 0 && stream != nullptr;
  AVISTREAMINFO info{};
  if (ok) ok = AVIStreamInfo(stream, &info, sizeof(info)) == 0;
  if (ok) {
    // The stream length counts sample frames: 22050 frames of 16-bit stereo take 22050 * 2 * 2 =
    // 88200 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(info.dwLength) * (format.bits / 8) * format.channels;
    try {
      if (!CountAllocationAttempt()) throw std::bad_alloc();
      samples->assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    // Read in pieces in one pass: a stream may hand out less than asked per call.
    std::uint64_t done = 0;
    LONG position = 0;
    while (ok && done < bytes) {
      LONG bytesRead = 0;
      LONG samplesRead = 0;
      // The buffer size is passed as a LONG, so a single request is held to 1 GB.
      const LONG room = static_cast<LONG>(std::min<std::uint64_t>(bytes - done, 1u << 30));
      if (AVIStreamRead(stream, position, AVISTREAMREAD_CONVENIENT, samples->data() + done, room, &bytesRead,
                        &samplesRead) != 0 ||
          bytesRead <= 0 || samplesRead <= 0) {
        break;  // what the stream holds is read; the rest stays silent
      }
      // The buffer advances in bytes but the stream position in samples. Both counts were checked
      // to be positive, so each round makes progress and the loop ends.
      done += static_cast<std::uint64_t>(bytesRead);
      position += samplesRead;
    }
  }
  if (stream != nullptr) AVIStreamRelease(stream);
  AVIFileRelease(file);
  if (!ok) samples->clear();
  return ok;
}

// Place and length in bytes of one stored version, counted from the start of the file; a point
// takes two bytes.
struct TableEntry {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

bool ReadCheckedTable(std::ifstream& in, std::array<TableEntry, kWaveformVersions>* table) {
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  if (fileSize < static_cast<std::streamoff>(kWaveformTableBytes)) return false;
  in.seekg(0);
  std::uint8_t raw[kWaveformTableBytes];
  if (!in.read(reinterpret_cast<char*>(raw), kWaveformTableBytes)) return false;
  for (int k = 0; k < kWaveformVersions; ++k) {
    TableEntry e{ReadU32(raw + 8 * k), ReadU32(raw + 8 * k + 4)};
    // A version must lie behind the table, hold whole two-byte points and end within the file. The
    // zero table that WriteCacheFile puts down first fails the offset test, so an unfinished file
    // is not taken for a cache.
    if (e.offset < kWaveformTableBytes || (e.size & 1) != 0 ||
        static_cast<std::uint64_t>(e.offset) + e.size > static_cast<std::uint64_t>(fileSize)) {
      return false;
    }
    (*table)[static_cast<std::size_t>(k)] = e;
  }
  return true;
}

// Tries random five-digit hex names, and gives an empty string after 4096 taken ones. The answer
// is only a hint, as another process may take the name at once, so callers must create it in a way
// that fails on an existing file.
std::string FreeCacheName(const std::string& folder) {
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 4096; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof(name), "brl%05X.tmp", static_cast<unsigned>(random() & 0xFFFFF));
    const std::string path = PathCombine(folder, name);
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link also counts as taken.
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
  return {};
}

// Writes the whole cache into a hidden partial file of the folder, then links it to a free
// final name without replacing anything. The final path, or empty.
std::string WriteCacheFile(CTestDoc* doc, const TimelineEvent* clip, std::int64_t d,
                           const std::vector<std::uint8_t>& samples, std::string* error) {
  const std::string folder = CacheFolder();
  std::string partial;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    const std::string name = FreeCacheName(folder);
    if (name.empty()) break;
    partial = PathCombine(folder, "." + PathFileName(name) + ".part");
    // O_EXCL makes the open fail if the name exists by now, and the loop then tries another one.
    fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) return {};
  bool ok = true;
  // Continues after short writes. Once ok is false, later calls do nothing, so the steps below
  // need no checks of their own after each write.
  const auto writeAll = [&](const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (ok && size > 0) {
      const ssize_t n = ::write(fd, p, size);
      if (n <= 0) {
        ok = false;
        break;
      }
      p += n;
      size -= static_cast<std::size_t>(n);
    }
  };
  // Reserves the table's room at the front; the offsets are known only after the versions are
  // written.
  std::uint8_t table[kWaveformTableBytes] = {};
  writeAll(table, sizeof(table));
  std::uint64_t position = kWaveformTableBytes;
  for (int height = 1; ok && height <= 3; ++height) {
    for (int scale = 0; ok && scale <= kLastWaveScale; ++scale) {
      // At least one point, so that even a very short source leaves no version empty.
      const std::int64_t n = std::max<std::int64_t>(1, WaveformPointCount(doc, height, scale, d));
      std::vector<std::int16_t> points;
      try {
        if (!CountAllocationAttempt()) throw std::bad_alloc();
        points = ReduceWaveform(clip, n, samples);
      } catch (const std::bad_alloc&) {
        points.clear();
      }
      // Table offsets have 32 bits, so the file may not grow beyond what they can address.
      if (points.empty() || position + 2 * points.size() > 0xFFFFFFFFu) {
        *error = "Not Enough MM";
        ok = false;
        break;
      }
      // Height 2 at scale 3 gives slot 1 * 6 + 3 = 9, whose offset is at byte 72 of the table and
      // its size at byte 76. ReadWaveformCache uses the same formula.
      const int k = (height - 1) * 6 + scale;
      PutU32(table + 8 * k, static_cast<std::uint32_t>(position));
      PutU32(table + 8 * k + 4, static_cast<std::uint32_t>(2 * points.size()));
      std::vector<std::uint8_t> bytes(2 * points.size());
      for (std::size_t i = 0; i < points.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(points[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(v);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      writeAll(bytes.data(), bytes.size());
      position += bytes.size();
    }
  }
  // Back to the start, to replace the reserved zeros with the finished table.
  if (ok) ok = ::lseek(fd, 0, SEEK_SET) == 0;
  writeAll(table, sizeof(table));
  // The data is flushed to disk before the file gets its final name, so that the name does not
  // stand for contents still unwritten.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  std::string finalPath;
  for (int attempt = 0; ok && attempt < 16 && finalPath.empty(); ++attempt) {
    const std::string name = FreeCacheName(folder);
    if (name.empty()) break;
    if (::link(partial.c_str(), name.c_str()) == 0) finalPath = name;  // never replaces a file
  }
  ::unlink(partial.c_str());
  // The partial name is gone in either case. After a successful link the data lives on under the
  // final name; otherwise the result is empty.
  return finalPath;
}

// No view is excluded here, so this is the document's first view, or null when it has none.
CTLEView* ReportView(const CTestDoc* doc) { return OtherViewOf(doc, nullptr); }

}  // namespace

// The length of the whole source in milliseconds, without regard to trimming or speed; 0 means
// that no waveform can be made.
std::int64_t WaveformSourceMs(const TimelineEvent* clip) {
  AudioFormat format;
  DWORD avg = 0;
  if (!ShowableFormat(clip, &format, &avg)) return 0;
  if (clip->mediaType == kMediaAvi) {
    const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
    if (h->video.rate == 0) return 0;
    // An AVI is measured by its video stream: scale 1, rate 25 and 250 frames give 1 / 25 * 250 *
    // 1000 = 10000 ms.
    return static_cast<std::int64_t>(static_cast<double>(h->video.scale) / h->video.rate * h->video.length * 1000.0);
  }
  const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip);
  if (avg == 0) return 0;
  // Data bytes over bytes per second: 441000 / 88200 * 1000 = 5000 ms.
  return static_cast<std::int64_t>(static_cast<double>(h->dataSize) / avg * 1000.0);
}

std::int64_t WaveformPointCount(const CTestDoc* doc, int heightIndex, int scale, std::int64_t d) {
  if (heightIndex < 1 || heightIndex >= kTrackSizeCount || scale < 0 || scale > kLastWaveScale || d <= 0) return 0;
  const double unitWidth = doc->unitWidths[heightIndex];
  const double unit = static_cast<double>(doc->scaleUnits[scale]);
  // Coarser scales are plain proportion: a unit of 50 pixels standing for 1000 spreads 10000 ms
  // over 500 points.
  if (scale > kLastFrameScale) return static_cast<std::int64_t>(unitWidth / unit * static_cast<double>(d));
  const int ticks = std::max<int>(1, doc->tickTable[heightIndex][scale]);
  const int timeBase = doc->timeBase == 0 ? 30 : doc->timeBase;
  // Finer scales multiply whole pixels per tick by whole ticks, each cut off separately: a width
  // of 100 with 8 ticks counts 12 per tick, not 12.5. A tick count below 1 is raised to 1 to avoid
  // dividing by zero, and a time base of 0 counts as 30.
  return static_cast<std::int64_t>(doc->unitWidths[heightIndex] / ticks) *
         static_cast<std::int64_t>(static_cast<double>(ticks) / (unit * 1000.0) * timeBase * static_cast<double>(d));
}

bool LoadAudioSamples(const TimelineEvent* clip, std::vector<std::uint8_t>* samples, std::string* error) {
  samples->clear();
  // Reported before the media type is looked at, so the observer also sees attempts that fail.
  ObserveRead();
  if (clip->mediaType == kMediaWav) return LoadWaveSamples(clip, samples, error);
  if (clip->mediaType == kMediaAvi) return LoadAviSamples(clip, samples);
  return false;
}

// Thins the samples to n points by picking one sample for each, without averaging. Values stay
// raw: 0 to 255 for 8-bit audio, signed for 16-bit; DrawWaveformPolyline removes the bias. Empty
// when the format cannot be shown or there is not one full frame.
std::vector<std::int16_t> ReduceWaveform(const TimelineEvent* clip, std::int64_t n,
                                         const std::vector<std::uint8_t>& samples) {
  AudioFormat format;
  if (!ShowableFormat(clip, &format, nullptr)) return {};
  n = std::max<std::int64_t>(1, n);
  const std::int64_t bytesPerSample = format.bits / 8;
  const std::int64_t frames = static_cast<std::int64_t>(samples.size()) * 8 / (format.channels * format.bits);
  if (frames <= 0) return {};
  std::vector<std::int16_t> points(static_cast<std::size_t>(n));
  // Positions count single samples, two to a stereo frame, so the points spread over the whole
  // buffer. For 1000 mono frames and n = 100, point 3 takes sample 3 * 1000 / 100 = 30.
  const std::int64_t step = format.channels == 1 ? frames : 2 * frames;
  for (std::int64_t i = 0; i < n; ++i) {
    // The product is formed in 128 bits so that it cannot overflow. As i stays below n, the result
    // stays below step and inside the buffer; with more points than samples, samples repeat.
    const std::int64_t sample = static_cast<std::int64_t>((static_cast<__int128>(i) * step) / n);
    const std::size_t at = static_cast<std::size_t>(sample * bytesPerSample);
    if (bytesPerSample == 1) {
      points[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(samples[at]);
    } else {
      points[static_cast<std::size_t>(i)] =
          static_cast<std::int16_t>(static_cast<std::uint16_t>(samples[at] | samples[at + 1] << 8));
    }
  }
  return points;
}

// Checks that the table is sound, not that the points belong to a particular clip.
bool IsWaveformCacheFile(const std::string& path) {
  if (!FileIsThere(path)) return false;
  std::ifstream in(path, std::ios::binary);
  std::array<TableEntry, kWaveformVersions> table;
  return in && ReadCheckedTable(in, &table);
}

bool BuildWaveformCache(CTestDoc* doc, TimelineEvent* clip, std::string* error) {
  const std::int64_t d = WaveformSourceMs(clip);
  if (d <= 0) return false;
  // Cheapest source first: the clip's own file, then that of another clip with the same source
  // path, and only then decoding the audio.
  if (IsWaveformCacheFile(clip->waveCacheInfo.path)) return true;
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e == clip || e->kind != kEventClipStart || e->fileInfo.path != clip->fileInfo.path) continue;
    if (IsWaveformCacheFile(e->waveCacheInfo.path)) {
      // Both clips now name the same cache file, which works because its points do not depend on
      // trimming.
      clip->waveCacheInfo = e->waveCacheInfo;
      return true;
    }
  }
  std::vector<std::uint8_t> samples;
  if (!LoadAudioSamples(clip, &samples, error)) return false;
  if (!EnsureCacheFolder()) return false;
  const std::string path = WriteCacheFile(doc, clip, d, samples, error);
  if (path.empty()) return false;
  // Set only after the file is complete, so a failed build leaves the clip's cache entry as it
  // was.
  FillClipFileInfo(&clip->waveCacheInfo, path);
  return true;
}

bool ReadWaveformCache(CTestDoc* doc, TimelineEvent* clip, std::vector<std::int16_t>* points, std::string* error) {
  points->clear();
  const int height = doc->trackSize;
  const int scale = doc->timeScale;
  // Other track heights and coarser scales are not stored; the refusal carries no error text, so
  // nothing is reported.
  if (height < 1 || height > 3 || scale > kLastWaveScale) return false;
  if (!IsWaveformCacheFile(clip->waveCacheInfo.path) && !BuildWaveformCache(doc, clip, error)) return false;
  std::ifstream in(clip->waveCacheInfo.path, std::ios::binary);
  std::array<TableEntry, kWaveformVersions> table;
  // The table is checked again on the stream actually read, since the file may have changed since
  // the test above.
  if (!in || !ReadCheckedTable(in, &table)) return false;
  ObserveRead();
  const TableEntry& e = table[static_cast<std::size_t>((height - 1) * 6 + scale)];
  std::vector<std::uint8_t> bytes(e.size);
  in.seekg(e.offset);
  if (e.size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), e.size)) return false;
  // The table check has ensured an even size, so no byte is left over.
  points->resize(e.size / 2);
  for (std::size_t i = 0; i < points->size(); ++i) {
    (*points)[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
  }
  return true;
}

void DrawWaveformPolyline(CDC* dc, TimelineEvent* clip, std::int64_t i1, std::int64_t i2, int width,
                          const std::vector<std::int16_t>& points, int channel) {
  std::shared_ptr<CBitmap>& slot = channel == 0 ? clip->leftWave : clip->rightWave;
  // A bitmap that exists is kept; whoever wants a redraw must empty the slot first.
  if (slot != nullptr) return;
  AudioFormat format;
  const bool usable = ShowableFormat(clip, &format, nullptr);
  const int w = clip->viewRect.right - clip->viewRect.left;
  const int h = clip->viewRect.bottom - clip->viewRect.top;
  if (w <= 0 || h <= 0) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  auto bitmap = std::make_shared<CBitmap>();
  if (!bitmap->CreateCompatibleBitmap(dc != nullptr ? dc : &memory, w, h)) return;
  CBitmap* oldBitmap = memory.SelectObject(bitmap.get());
  const RECT all{0, 0, w, h};
  memory.FillSolidRect(&all, kWaveBody);
  const std::int64_t count = static_cast<std::int64_t>(points.size());
  // Both ends are held within the points. With k below i2 - i1 in the loop, no index can pass the
  // end of the vector.
  i1 = std::clamp<std::int64_t>(i1, 0, count);
  i2 = std::clamp<std::int64_t>(i2, 0, count);
  if (usable && count > 0) {
    // 8-bit samples are unsigned around 128, 16-bit ones signed around 0. At a height of 40, an
    // 8-bit 192 gives (192 - 128) * 20 / 128 = 10, so the line reaches 10 pixels to each side of
    // the middle.
    const int bias = format.bits == 8 ? 128 : 0;
    const int divisor = format.bits == 8 ? 128 : 32768;
    const int mid = h / 2;
    const int half = h / 2;
    const std::int32_t speed = clip->speed;
    CPen blue(PS_SOLID, 1, kWaveInk);
    CPen* oldPen = memory.SelectObject(&blue);
    for (int j = 0; j < width; ++j) {
      // Speed is a percentage: at 200 column 10 shows point 20, at 50 it shows point 5.
      const std::int64_t k = static_cast<std::int64_t>(speed) * j / 100;
      int v = 0;
      if (k >= 0 && k < i2 - i1) v = (points[static_cast<std::size_t>(i1 + k)] - bias) * half / divisor;
      // Silence, and columns beyond the last point, still get a short stroke, so the middle line
      // does not break off.
      const int a = v == 0 ? 1 : std::abs(v);
      memory.MoveTo(j, mid - a);
      memory.LineTo(j, mid + a);
    }
    memory.SelectObject(oldPen);
  }
  // The old bitmap goes back first, since a GDI bitmap should not stay selected in a device
  // context after it is handed on. The slot is filled even if no points were drawn, so a clip with
  // nothing to show keeps a plain background.
  memory.SelectObject(oldBitmap);
  slot = std::move(bitmap);
}

int MakeClipWaveform(CTestDoc* doc, CDC* dc, TimelineEvent* clip, int channel) {
  if ((channel == 0 ? clip->leftWave : clip->rightWave) != nullptr) {
    // Callers ask only for missing bitmaps: a filled slot is a fault of the caller, told after the paint.
    if (CTLEView* view = ReportView(doc); view != nullptr) ReportAfterPaint(view, "wrong, check it");
    return 0;
  }
  // A clip whose source file has gone gets no waveform and no message; an empty path passes this
  // test.
  if (!clip->fileInfo.path.empty() && !FileIsThere(clip->fileInfo.path)) return 0;
  if (doc->timeScale > kLastWaveScale) return 0;
  const SmallRect window = ClipRectInView(doc, dc, clip);
  const int width = window.right - window.left;
  const std::int64_t d = WaveformSourceMs(clip);
  if (d <= 0) return 0;
  std::vector<std::int16_t> points;
  std::string error;
  {
    // The block limits the wait cursor to reading the cache, which may have to decode the whole
    // source first.
    CWaitCursor wait;
    if (!ReadWaveformCache(doc, clip, &points, &error)) {
      if (CTLEView* view = ReportView(doc); view != nullptr && !error.empty()) ReportAfterPaint(view, error);
      return 0;
    }
  }
  const double speed = clip->speed > 0 ? clip->speed : 100;
  const LONG t = doc->XToTime(window.left + doc->scrollOffset);
  const LONG t2 = doc->XToTime(window.right + doc->scrollOffset);
  // Timeline time becomes source time: for a clip at 1000 with speed 200 and playIn 500, time 2000
  // gives 1000 * 200 * 0.01 + 500 = 2500. The ends are then held to playIn and playOut, so trimmed
  // audio is not drawn.
  const auto s1 = std::max<std::int64_t>(static_cast<std::int64_t>((t - clip->time) * speed * 0.01 + clip->playIn), clip->playIn);
  const auto s2 = std::min<std::int64_t>(static_cast<std::int64_t>((t2 - clip->time) * speed * 0.01 + clip->playIn), clip->playOut);
  const auto count = static_cast<double>(points.size());
  // The share of the source length becomes a point index: 2500 of 10000 ms in 400 points is index
  // 100.
  const auto i1 = static_cast<std::int64_t>(static_cast<double>(s1) / static_cast<double>(d) * count);
  const auto i2 = static_cast<std::int64_t>(static_cast<double>(s2) / static_cast<double>(d) * count);
  DrawWaveformPolyline(dc, clip, i1, i2, width, points, channel);
  return 1;
}

namespace wavetest {
// Passing an empty function turns the observation off again.
void SetReadObserver(std::function<void()> observer) { ReadObserver() = std::move(observer); }
}  // namespace wavetest
