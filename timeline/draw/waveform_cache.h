// Waveforms of audio clips. The first waveform of a source reads all its samples once and keeps
// 18 point arrays (track heights 1 to 3 by time scales 0 to 5) in a cache file of the program's
// cache folder; every waveform bitmap is drawn from one array of it. A cache file is shared by
// the clips of one source, travels with them in timeline files and is never deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDC;
class CTestDoc;
struct TimelineEvent;

constexpr int kWaveformVersions = 18;
constexpr std::uint32_t kWaveformTableBytes = kWaveformVersions * 8;

// The source's duration in ms (video stream or WAV data size over its byte rate), or 0 when the
// clip is neither an AVI nor a WAV, or its audio cannot be shown (PCM, 1 or 2 channels, 8 or 16
// bits, 11025, 22050 or 44100 Hz, a byte rate above 0).
std::int64_t WaveformSourceMs(const TimelineEvent* clip);
// The point count of version (heightIndex, scale) for a source of d ms.
std::int64_t WaveformPointCount(const CTestDoc* doc, int heightIndex, int scale, std::int64_t d);

// All PCM sample bytes of the clip's source, chosen by its media type: a WAV's data chunk (the
// stored data size; fewer bytes in the file is an error), an AVI's first audio stream. False
// with an error text.
bool LoadAudioSamples(const TimelineEvent* clip, std::vector<std::uint8_t>* samples, std::string* error);
// N points, each one plain sample: sample n x S / N of a mono source, 2n x S / N of a stereo one
// (S sample frames). Empty when the clip's format is unusable or there are no samples.
std::vector<std::int16_t> ReduceWaveform(const TimelineEvent* clip, std::int64_t n,
                                         const std::vector<std::uint8_t>& samples);

// Whether the file is a cache whose table can be trusted: every block from offset 144 on, inside
// the file, of an even size.
bool IsWaveformCacheFile(const std::string& path);
// Gives the clip a cache file: its own when valid, one of another clip of the same source, or a
// new one, which gets its path only once it is complete. False with an error text.
bool BuildWaveformCache(CTestDoc* doc, TimelineEvent* clip, std::string* error);
// The points of the version for the document's track height and scale (building the cache
// first when the clip has none). False when there is none.
bool ReadWaveformCache(CTestDoc* doc, TimelineEvent* clip, std::vector<std::int16_t>* points, std::string* error);

// Draws the clip's left (channel 0) or right (1) waveform bitmap from points[i1, i2), width
// columns of it. Nothing when the slot already holds a bitmap.
void DrawWaveformPolyline(CDC* dc, TimelineEvent* clip, std::int64_t i1, std::int64_t i2, int width,
                          const std::vector<std::int16_t>& points, int channel);
// Makes the clip's waveform bitmap of its current drawing window (the view services' hook). 1, or 0 when none can be made;
// failures of the cache are reported after the paint of the document's view.
int MakeClipWaveform(CTestDoc* doc, CDC* dc, TimelineEvent* clip, int channel);

namespace wavetest {
// Called as a source's samples are about to be read and as a cache file's version is read.
void SetReadObserver(std::function<void()> observer);
}
