// What the effect and transition engines share inside this library: parameter reading, picture
// helpers, row slices over the cores, the per-frame hash, the log and the picture source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/maker/fx/effects.h"

namespace fx {

// Runs body(first, end) over [0, rows) split into horizontal slices, one per core; small jobs run
// in the calling thread. Every slice writes only its own rows, so the result is that of one thread.
void ForRows(int rows, const std::function<void(int first, int end)>& body, long long pixelsPerRow = 1);

// A fixed integer hash of four values (a frame renders the same every time).
std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
// The hash as a number in [0, 1).
inline float Hash01(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return static_cast<float>(Hash(a, b, c, d) >> 8) * (1.0f / 16777216.0f);
}

// Logs a line once until ResetEffectLog; key tells lines apart.
void LogOnce(const std::string& key, const std::string& text);

// A picture of the working size read from a file (a still, or a frame of a movie at the position
// percent), resampled with the Mitchell kernel; empty when it cannot be read (logged once).
// Pictures are cached per path, frame and size until ResetEffectLog.
struct SourcePicture {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<BYTE> bits;
  EffectPicture View() const {
    return EffectPicture{const_cast<BYTE*>(bits.data()), width, height, stride};
  }
};
const SourcePicture* LoadSourcePicture(const std::string& path, int width, int height, float percent);
// The picture path a fixed field stands for (the full path beside it when there is one): empty
// for "*" or an empty field.
std::string PathOf(const std::string& full, const char* field, int bytes);
inline std::string PathOf(const BitmapListEntry& entry) { return PathOf(entry.fullPath, entry.path, kBitmapPathBytes); }

// Values of a node's parameter records, read through its sheet: clamped to the slot's range,
// interpolated slots going from the first record at 0 % to the second at 100 %.
class Params {
 public:
  Params(const FilterNode* node, const EffectSheet* sheet, float percent);
  const FilterParam* First() const { return first_; }
  bool HasRecord() const { return first_ != nullptr; }
  // s0 nonzero (or no record: the defaults) switches the effect on.
  bool On() const { return first_ == nullptr || first_->shortValues[0] != 0; }
  int S(int slot) const;
  COLORREF L(int slot) const;
  int P(int index) const;
  bool HasPoints() const { return first_ != nullptr && first_->pointSet != nullptr; }
  const LookupTable* Table(int which) const;  // 0 red, 1 green, 2 blue, 3 master
  std::string Path1() const;
  std::string Path2() const;

 private:
  const EffectSlot* Find(SlotKind kind, int slot) const;
  long long Value(SlotKind kind, int slot, long long raw1, long long raw2, bool has2) const;
  const FilterParam* first_ = nullptr;
  const FilterParam* second_ = nullptr;
  const EffectSheet* sheet_ = nullptr;
  float t_ = 0.0f;
};

// One node's work.
struct EffectContext {
  const FilterNode* node = nullptr;
  const EffectSheet* sheet = nullptr;
  const Params* params = nullptr;
  EffectPicture in;       // this node's input
  EffectPicture out;      // its output; arrives holding a copy of the input
  EffectPicture maskIn;   // the coverage before this node (empty: no mask)
  EffectPicture mask;     // the coverage after it; arrives holding a copy of maskIn
  const EffectPicture* beneath = nullptr;     // the frame beneath, or null
  const EffectPicture* chainInput = nullptr;  // the chain's input picture
  const EffectPicture* chainMask = nullptr;   // the coverage at the chain's start (or null)
  int frame = 0;          // frame number of the clip time
  int nodeIndex = 0;
  float percent = 0.0f;   // 0..100
  float fps = 0.0f;
  LONG layerTime = 0;
  bool HasMask() const { return static_cast<bool>(mask); }
};
using EffectFn = int (*)(EffectContext& context);  // 0, or -1 when memory failed

// Each family's codes.
EffectFn ColourEffect(int code);
EffectFn NeighbourhoodEffect(int code);
EffectFn WarpEffect(int code);
EffectFn LightEffect(int code);
EffectFn KeyEffect(int code);
EffectFn TransformEffect(int code);
EffectFn TitleEffect(int code);

// Helpers on pixels and pictures.
inline BYTE ClampByte(int v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline BYTE ClampByteF(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<BYTE>(v + 0.5f);
}
inline int Lum(const BYTE* p) { return (77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8; }
inline void SetMask(BYTE* m, int value) { m[0] = m[1] = m[2] = static_cast<BYTE>(value); }
// Copies every row (width x 3 bytes) of src into dst of the same size.
void CopyPixels(const EffectPicture& dst, const EffectPicture& src);
// Fills every pixel with the value in all three bytes.
void FillPicture(const EffectPicture& dst, BYTE value);
// Colours stored as COLORREF 0x00BBGGRR.
inline BYTE RedOf(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline BYTE GreenOf(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline BYTE BlueOf(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// A source pixel for a point in display coordinates (x right, y down; pixel centres at whole
// numbers): bilinear, or nearest when `nearest`; coordinates outside take the nearest edge pixel.
void SampleBilinear(const EffectPicture& src, float x, float y, BYTE* out);
void SampleNearest(const EffectPicture& src, float x, float y, BYTE* out);

// A backward map: for display pixel (x, y) of the output, the source point (sx, sy); returns false
// when the pixel has no source (it becomes black and its coverage 0).
using InverseMap = std::function<bool(int x, int y, float* sx, float* sy)>;
// Draws out from in through the map, moving the mask along when there is one.
void WarpPicture(EffectContext& context, const InverseMap& map, bool nearest);

}  // namespace fx
