// The chain runner, the entry points and the helpers every effect shares.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "imaging/resample.h"
#include "imaging/rgb_dib.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi.h"
#include "platform/maker/fx/fx_internal.h"
#include "platform/win/global_memory.h"

namespace fx {
namespace {

// Runs a clip's effect chain over 24-bit pictures and supplies the helpers its effects call. The
// entry points at the end wrap packed bitmaps as picture views and fill a request; RunEffectChain
// then passes the picture from node to node through two swapped buffers, handing each effect its
// parameters, masks and timing in a context. Effects can read parameters that move with the clip
// position, split rows over threads, warp pictures and load picture files. The log keys and the
// picture cache are shared by all runs, each behind its own mutex.
std::mutex g_logMutex;
// Keys of the messages already reported; they stay until ResetEffectLog empties the set.
std::set<std::string> g_logged;
EffectLogHook g_logHook = nullptr;
EffectPluginHook g_pluginHook = nullptr;

std::mutex g_cacheMutex;

// Only the text's letters are lowered, so `ext` must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* ext) {
  const std::size_t n = std::strlen(ext);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != ext[i]) return false;
  }
  return true;
}

// A packed 24-bit DIB (any header size of 40 or more) resampled into a new picture.
bool ResampleDib(HGLOBAL block, int width, int height, SourcePicture* out) {
  HGLOBAL src = block;
  CRgbDib source(src);
  if (source.IsValid() != kDibOk) return false;
  HGLOBAL dstBlock = 0;
  CRgbDib dst(dstBlock);
  if (dst.Create(SIZE{width, height}) != kDibOk) return false;
  const SIZE s = source.GetSize();
  if (s.cx == width && s.cy == height) {
    // Already the working size: the pixels as they are.
    BYTE* from = source.GetBits();
    BYTE* to = dst.GetBits();
    const bool ok = from != nullptr && to != nullptr;
    if (ok) {
      out->width = width;
      out->height = height;
      out->stride = dst.GetStride();
      // Source and target have the same width and depth here, so their rows have the same length
      // and one copy takes them all.
      out->bits.assign(from, from + out->stride * static_cast<std::size_t>(height));
    }
    if (from != nullptr) GlobalUnlock(src);
    if (to != nullptr) GlobalUnlock(dstBlock);
    dst.Free();
    return ok;
  }
  // The rectangles name their last column and row, hence the - 1 on each side.
  const int r = ResampleRect(dst, source, MakeRect(0, 0, width - 1, height - 1),
                             MakeRect(0, 0, s.cx - 1, s.cy - 1), 7);
  bool ok = r == kDibOk;
  if (ok) {
    BYTE* bits = dst.GetBits();
    ok = bits != nullptr;
    if (ok) {
      out->width = width;
      out->height = height;
      out->stride = dst.GetStride();
      out->bits.assign(bits, bits + out->stride * static_cast<std::size_t>(height));
      GlobalUnlock(dstBlock);
    }
  }
  dst.Free();
  return ok;
}

// Goes by the extension alone; any other name is read as a still.
bool IsMovie(const std::string& path) {
  return EndsWithNoCase(path, ".avi") || EndsWithNoCase(path, ".flc") || EndsWithNoCase(path, ".fli");
}

// The frame count of a movie, 0 when it cannot be read.
LONG MovieLength(const std::string& path) {
  VideoMainHeader header;
  if (BRL_AVIMAINHEADER(path.c_str(), &header) != 1) return 0;
  return static_cast<LONG>(std::min<DWORD>(header.length, 0x7FFFFFFF));
}

// The reader hands back a pointer to a locked global block that the caller owns. The handle is
// recovered from the pointer so that the block can be unlocked, resampled and then freed.
bool ReadMovieFrame(const std::string& path, LONG frame, int width, int height, SourcePicture* out) {
  void* dib = BRL_AVIVIDEOREADFRAME(path.c_str(), frame, nullptr);
  if (dib == nullptr) return false;
  HGLOBAL block = GlobalHandle(dib);
  GlobalUnlock(block);
  const bool ok = ResampleDib(block, width, height, out);
  GlobalFree(block);
  return ok;
}

bool ReadStill(const std::string& path, int width, int height, SourcePicture* out) {
  const IMGHANDLE image = ImgLoad(path);
  if (image < 0) return false;
  bool ok = ImgPromoteTo24(image) >= 0;
  HGLOBAL block = ok ? ImgGetDib(image, nullptr, nullptr, nullptr) : 0;
  // The image handle is done with once the bitmap has been taken; the global block is separate and
  // is freed below.
  ImgFree(image);
  if (block == 0) return false;
  ok = ResampleDib(block, width, height, out);
  GlobalFree(block);
  return ok;
}

// A cached picture: a still, or the last frame read of a movie (one frame per movie and size is
// kept, so that a long clip does not fill memory).
struct CachedPicture {
  bool movie = false;
  LONG length = -1;  // movies: frame count, -1 until read
  LONG frame = -1;   // movies: the frame the picture holds
  // Set at the first request, even if that fails, so an unreadable still is not opened again until
  // the cache is cleared.
  bool tried = false;
  SourcePicture picture;
};

// Map entries keep their addresses as others are added, so a returned picture pointer survives
// later insertions. Asking for another frame of the same movie at the same size replaces the
// picture it points to.
std::map<std::string, CachedPicture> g_cache;

}  // namespace

// Splits the rows into separate ranges and runs `body` on them at the same time, returning when
// all are finished. The body must therefore write only to its own rows and must not depend on the
// order of the ranges.
void ForRows(int rows, const std::function<void(int first, int end)>& body, long long pixelsPerRow) {
  if (rows <= 0) return;
  // hardware_concurrency may return 0 when the count is unknown; that becomes 1, and 8 is the
  // ceiling.
  static const int cores = std::max(1, std::min(8, static_cast<int>(std::thread::hardware_concurrency())));
  const long long work = static_cast<long long>(rows) * std::max(1LL, pixelsPerRow);
  // Each slice should be worth about 20000 pixels. A 100 x 100 picture stays on the calling
  // thread, while 1080 rows of 1920 pixels could fill 103 slices and are held to the core count.
  int slices = std::min<long long>(cores, std::max(1LL, work / 20000));
  slices = std::min(slices, rows);
  if (slices <= 1) {
    body(0, rows);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(slices - 1));
  // Rounded up so that the slices cover every row: 10 rows in 4 slices give 3, 3, 3 and 1.
  const int per = (rows + slices - 1) / slices;
  for (int s = 1; s < slices; ++s) {
    const int first = s * per;
    const int end = std::min(rows, first + per);
    // Rounding up can use the rows early: 5 rows in 4 slices take 2 each, so slice 3 would start
    // at row 6 and is dropped.
    if (first >= end) break;
    try {
      threads.emplace_back([&body, first, end] { body(first, end); });
    } catch (...) {
      // If no thread can be started, the calling thread does this range itself, so no rows are
      // left out.
      body(first, end);
    }
  }
  body(0, std::min(rows, per));
  // The threads hold a reference to `body`, so they must end before this function returns.
  for (auto& t : threads) t.join();
}

// Mixes four numbers into one with wrapping 32-bit arithmetic. It keeps no state, so the same
// numbers in the same order give the same result on any thread and in any row order.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  std::uint32_t h = 0x9E3779B9u;
  for (std::uint32_t v : {a, b, c, d}) {
    h ^= v + 0x7F4A7C15u + (h << 6) + (h >> 2);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
  }
  return h;
}

void LogOnce(const std::string& key, const std::string& text) {
  EffectLogHook hook = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!g_logged.insert(key).second) return;
    hook = g_logHook;
  }
  // Called after the lock is released, so a hook that logs in its turn does not block on this
  // mutex. Without a hook the key is still used up, and the message will not come later.
  if (hook != nullptr) hook(text.c_str(), 0);
}

std::string PathOf(const std::string& full, const char* field, int bytes) {
  std::string s = FullPathOf(full, field, static_cast<std::size_t>(bytes));
  // A path that begins with an asterisk counts as no file, like an empty one.
  if (s.empty() || s[0] == '*') return {};
  return s;
}

// Returns a picture of exactly the asked size, owned by the cache, or null after logging the path
// once. `percent` picks the frame of a movie and has no effect on a still. The cache lock is held
// during the file reads, so other threads asking for pictures wait.
const SourcePicture* LoadSourcePicture(const std::string& path, int width, int height, float percent) {
  if (path.empty() || width <= 0 || height <= 0) return nullptr;
  // The size is part of the key, so one file used at two sizes has two entries.
  const std::string key = path + '\n' + std::to_string(width) + 'x' + std::to_string(height);
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  CachedPicture& entry = g_cache[key];
  bool ok;
  if (!entry.tried) {
    entry.tried = true;
    entry.movie = IsMovie(path);
    if (entry.movie) entry.length = MovieLength(path);
    // For a movie this is provisional: the frame read below decides.
    ok = entry.movie || ReadStill(path, width, height, &entry.picture);
    if (!ok) entry.picture = SourcePicture{};
  }
  if (entry.movie) {
    if (entry.length <= 0) {
      ok = false;
    } else {
      const float p = std::isfinite(percent) ? std::clamp(percent, 0.0f, 100.0f) : 0.0f;
      // Scaled by length - 1 so that 100 percent lands on the last frame: a movie of 101 frames
      // gives frame 50 at 50 percent and frame 100 at the end.
      const LONG frame = static_cast<LONG>(std::lround(p / 100.0 * static_cast<double>(entry.length - 1)));
      if (frame != entry.frame) {
        // The frame number is noted and the old picture dropped before reading. A failed read thus
        // leaves empty bits, which are reported as a failure, and the same frame is not tried
        // again at once.
        entry.frame = frame;
        entry.picture = SourcePicture{};
        ReadMovieFrame(path, frame, width, height, &entry.picture);
      }
      ok = !entry.picture.bits.empty();
    }
  } else {
    ok = !entry.picture.bits.empty();
  }
  if (!ok) {
    const std::string text = "Picture cannot be read: " + path;
    // LogOnce takes the log lock, never the cache lock.
    LogOnce("picture:" + path, text);
    return nullptr;
  }
  return &entry.picture;
}

// ---- parameters ----

Params::Params(const FilterNode* node, const EffectSheet* sheet, float percent)
    : sheet_(sheet), t_(std::clamp(percent, 0.0f, 100.0f) / 100.0f) {
  if (node != nullptr) {
    first_ = node->paramList;
    // The first record holds the start values and the second the end values; further records in
    // the list play no part here. Both pointers stay null without a node or a list, and the
    // getters then use the sheet's fallbacks.
    if (first_ != nullptr) second_ = first_->next;
  }
}

const EffectSlot* Params::Find(SlotKind kind, int slot) const {
  if (sheet_ == nullptr) return nullptr;
  for (int i = 0; i < sheet_->slotCount; ++i) {
    if (sheet_->slots[i].kind == kind && sheet_->slots[i].slot == slot) return &sheet_->slots[i];
  }
  return nullptr;
}

// Without a sheet entry the first raw value passes unchanged and unclamped. Otherwise an
// interpolated slot moves from raw1 to raw2 with the clip position, and the result is held to the
// slot's range: 10 to 20 at a quarter of the way is 12.5, rounded to 13.
long long Params::Value(SlotKind kind, int slot, long long raw1, long long raw2, bool has2) const {
  const EffectSlot* spec = Find(kind, slot);
  if (spec == nullptr) return raw1;
  long long v = raw1;
  if (spec->interpolated && has2) {
    v = std::llround(static_cast<double>(raw1) + static_cast<double>(raw2 - raw1) * t_);
  }
  return std::clamp(v, spec->low, spec->high);
}

int Params::S(int slot) const {
  if (slot < 0 || slot >= 14) return 0;
  if (first_ == nullptr) {
    const EffectSlot* spec = Find(SlotKind::kShort, slot);
    // With neither a record nor a sheet entry, slot 0 reads as 1 and the others as 0.
    return spec != nullptr ? static_cast<int>(spec->fallback) : (slot == 0 ? 1 : 0);
  }
  const bool has2 = second_ != nullptr;
  return static_cast<int>(Value(SlotKind::kShort, slot, first_->shortValues[slot],
                                has2 ? second_->shortValues[slot] : 0, has2));
}

COLORREF Params::L(int slot) const {
  if (slot < 0 || slot >= 5) return 0;
  if (first_ == nullptr) {
    const EffectSlot* spec = Find(SlotKind::kLong, slot);
    return spec != nullptr ? static_cast<COLORREF>(spec->fallback) : 0;
  }
  // Colours come from the first record as they are, neither blended towards the second nor
  // clamped; blending the packed number as a whole would carry between its channels.
  return first_->longValues[slot];
}

int Params::P(int index) const {
  if (index < 0 || index >= 27) return 0;
  if (!HasPoints()) {
    const EffectSlot* spec = Find(SlotKind::kPoint, index);
    return spec != nullptr ? static_cast<int>(spec->fallback) : 0;
  }
  // The second record may lack a point set; the first one's values then hold for the whole clip.
  const bool has2 = second_ != nullptr && second_->pointSet != nullptr;
  return static_cast<int>(Value(SlotKind::kPoint, index, first_->pointSet->values[index],
                                has2 ? second_->pointSet->values[index] : 0, has2));
}

const LookupTable* Params::Table(int which) const {
  if (first_ == nullptr || first_->extra == nullptr) return nullptr;
  switch (which) {
    case 0: return first_->extra->redTable;
    case 1: return first_->extra->greenTable;
    case 2: return first_->extra->blueTable;
    // Any index other than 0, 1 or 2 selects the master table. The result may be null even when
    // the extra record exists.
    default: return first_->extra->masterTable;
  }
}

std::string Params::Path1() const { return first_ != nullptr ? PathOf(first_->fullPath1, first_->path1, kFilterPathBytes) : std::string(); }
std::string Params::Path2() const { return first_ != nullptr ? PathOf(first_->fullPath2, first_->path2, kFilterPathBytes) : std::string(); }

// ---- pictures ----

void CopyPixels(const EffectPicture& dst, const EffectPicture& src) {
  // Copies the pixels without the row padding, so the two strides may differ. The size comes from
  // `src`, and `dst` must be at least as large.
  const std::size_t bytes = 3 * static_cast<std::size_t>(src.width);
  for (int y = 0; y < src.height; ++y) std::memcpy(dst.Row(y), src.Row(y), bytes);
}

void FillPicture(const EffectPicture& dst, BYTE value) {
  const std::size_t bytes = 3 * static_cast<std::size_t>(dst.width);
  for (int y = 0; y < dst.height; ++y) std::memset(dst.Row(y), value, bytes);
}

void SampleNearest(const EffectPicture& src, float x, float y, BYTE* out) {
  // One bad coordinate sends both to 0, so the sample comes from the corner pixel.
  if (!std::isfinite(x) || !std::isfinite(y)) x = y = 0.0f;
  // Limited while still a float, because converting a float outside the int range is undefined.
  x = std::clamp(x, -1.0f, static_cast<float>(src.width));
  y = std::clamp(y, -1.0f, static_cast<float>(src.height));
  // Rounds to the nearest column, halves upwards: 2.4 gives 2 and 2.5 gives 3.
  const int ix = std::clamp(static_cast<int>(std::floor(x + 0.5f)), 0, src.width - 1);
  const int iy = std::clamp(static_cast<int>(std::floor(y + 0.5f)), 0, src.height - 1);
  const BYTE* p = src.At(ix, iy);
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}

void SampleBilinear(const EffectPicture& src, float x, float y, BYTE* out) {
  if (!std::isfinite(x) || !std::isfinite(y)) x = y = 0.0f;
  x = std::clamp(x, 0.0f, static_cast<float>(src.width - 1));
  y = std::clamp(y, 0.0f, static_cast<float>(src.height - 1));
  const int x0 = static_cast<int>(x);
  const int y0 = static_cast<int>(y);
  // The fraction becomes a weight out of 256: x = 10.25 gives column 10 with weight 64 for column
  // 11.
  const int fx = static_cast<int>((x - static_cast<float>(x0)) * 256.0f);
  const int fy = static_cast<int>((y - static_cast<float>(y0)) * 256.0f);
  // In the last column the right neighbour is the pixel itself, so nothing is read past the row.
  const int x1 = std::min(x0 + 1, src.width - 1);
  const int y1 = std::min(y0 + 1, src.height - 1);
  const BYTE* a = src.At(x0, y0);
  const BYTE* b = src.At(x1, y0);
  const BYTE* c = src.At(x0, y1);
  const BYTE* d = src.At(x1, y1);
  for (int i = 0; i < 3; ++i) {
    const int top = a[i] * (256 - fx) + b[i] * fx;
    const int bottom = c[i] * (256 - fx) + d[i] * fx;
    // The weights multiply to 65536, and 32768 rounds the shift. With 100 on the left, 200 on the
    // right, fx = 64 and fy = 0, top is 32000 and the result 125.
    out[i] = static_cast<BYTE>((top * (256 - fy) + bottom * fy + 32768) >> 16);
  }
}

// Works backwards: for each output pixel `map` names the input position to sample, so the output
// has no holes. Rows run on several threads, so `map` must bear simultaneous calls, and `in` and
// `out` must be different pictures because a row may read any part of the input.
void WarpPicture(EffectContext& context, const InverseMap& map, bool nearest) {
  const EffectPicture& in = context.in;
  const EffectPicture& out = context.out;
  const bool masked = context.HasMask();
  ForRows(in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < in.width; ++x) {
        float sx = 0.0f, sy = 0.0f;
        BYTE* o = out.At(x, y);
        const bool has = map(x, y, &sx, &sy) && std::isfinite(sx) && std::isfinite(sy);
        // A pixel without a usable source turns black and leaves the mask, so that nothing of it
        // counts as picture.
        if (!has) {
          o[0] = o[1] = o[2] = 0;
          if (masked) SetMask(context.mask.At(x, y), 0);
          continue;
        }
        if (nearest) SampleNearest(in, sx, sy, o); else SampleBilinear(in, sx, sy, o);
        if (masked) {
          BYTE m[3];
          if (nearest) SampleNearest(context.maskIn, sx, sy, m); else SampleBilinear(context.maskIn, sx, sy, m);
          // The mask follows the same map as the picture; its first channel alone supplies the
          // value.
          SetMask(context.mask.At(x, y), m[0]);
        }
      }
    }
  }, in.width);
}

}  // namespace fx

// ---- hooks and entry points ----

void SetEffectLogHook(EffectLogHook hook) {
  std::lock_guard<std::mutex> lock(fx::g_logMutex);
  fx::g_logHook = hook;
}

void SetEffectPluginHook(EffectPluginHook hook) { fx::g_pluginHook = hook; }

void LogEffectOnce(const std::string& key, const std::string& text) { fx::LogOnce(key, text); }

void ResetEffectLog() {
  {
    std::lock_guard<std::mutex> lock(fx::g_logMutex);
    fx::g_logged.clear();
  }
  // The log lock has already been released, so the two are not held together. Clearing the cache
  // ends the life of every picture pointer that LoadSourcePicture returned, and lets failed files
  // be tried again.
  std::lock_guard<std::mutex> lock(fx::g_cacheMutex);
  fx::g_cache.clear();
}

// The header plus rows padded to four bytes: 10 x 4 pixels take 40 + 32 * 4 = 168 bytes.
std::size_t PackedDibBytes(int width, int height) {
  return 40 + static_cast<std::size_t>(DibStride(width, 24)) * static_cast<std::size_t>(height);
}

void WritePackedDibHeader(void* dib, int width, int height) {
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = static_cast<DWORD>(PackedDibBytes(width, height) - 40);
  std::memcpy(dib, &h, sizeof h);
}

// An output block without a usable header receives the input's, so the caller must have made it
// large enough for a picture of the input's size. A valid header is kept, even if its size
// differs.
EffectPicture OutputPictureOf(void* output, void* input) {
  EffectPicture out = PictureOfDib(output);
  if (!out && output != nullptr && PictureOfDib(input)) {
    std::memcpy(output, input, 40);
    out = PictureOfDib(output);
  }
  return out;
}

// Gives a view into the caller's memory and owns nothing, so the block must stay in place while
// the view is used. Anything but an uncompressed 24-bit picture with positive sides within the
// limit gives an empty view; that includes top-down bitmaps, whose height is negative.
EffectPicture PictureOfDib(void* dib) {
  EffectPicture p;
  if (dib == nullptr) return p;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  if (h.biSize < 40 || h.biBitCount != 24 || h.biCompression != 0 || h.biWidth <= 0 || h.biHeight <= 0 ||
      h.biWidth > kDibMaxSide || h.biHeight > kDibMaxSide) {
    return p;
  }
  p.width = h.biWidth;
  p.height = h.biHeight;
  p.stride = DibStride(p.width, 24);
  // The pixels start after the header's own stated size, so headers longer than 40 bytes work too.
  p.bits = static_cast<BYTE*>(dib) + h.biSize;
  return p;
}

namespace {

bool SameSize(const EffectPicture& a, const EffectPicture& b) {
  return a && b && a.width == b.width && a.height == b.height;
}

bool NeedsBeneath(int code) { return code == 1550; }

// `view` points into `bytes`. Swapping two buffers moves the vectors' storage along with the
// views, so both stay matched; a plain copy would leave the view on the other buffer's memory.
struct Buffer {
  std::vector<BYTE> bytes;
  EffectPicture view;
  bool Make(const EffectPicture& like) {
    try {
      bytes.resize(like.stride * static_cast<std::size_t>(like.height));
    } catch (const std::bad_alloc&) {
      return false;
    }
    view = EffectPicture{bytes.data(), like.width, like.height, like.stride};
    return true;
  }
};

}  // namespace

// Applies the nodes in order and writes the output at the end. When the run is stopped or an
// effect fails, the output gets the untouched input and the mask is put back, so no half-finished
// chain is seen.
int RunEffectChain(const EffectRequest& request) {
  using namespace fx;
  const EffectPicture& input = request.input;
  const EffectPicture& output = request.output;
  if (!SameSize(input, output)) {
    // Pictures of different sizes cannot be processed, but an output with the same height and at
    // least the width still receives the input.
    if (output && input && output.height == input.height && output.width >= input.width) CopyPixels(output, input);
    return kEffectNoMemory;
  }
  // A mask of another size is treated as no mask.
  const bool masked = SameSize(input, request.mask);
  const float percent = std::isfinite(request.percent) ? std::clamp(request.percent, 0.0f, 100.0f) : 0.0f;
  const double clipTime = percent / 100.0 * static_cast<double>(request.layerTime);
  const double fps = std::isfinite(request.fps) ? request.fps : 0.0;
  const double frameValue = std::clamp(clipTime * fps / 1000.0, -1e9, 1e9);
  // At 50 percent of a 4000 ms layer, clipTime is 2000, which at 25 frames per second is frame 50.
  // The clamp above keeps the value within an int.
  const int frame = static_cast<int>(std::llround(frameValue));

  Buffer current, next, maskBefore, chainMask;
  if (!current.Make(input) || !next.Make(input) || (masked && (!maskBefore.Make(input) || !chainMask.Make(input)))) {
    CopyPixels(output, input);
    return kEffectNoMemory;
  }
  CopyPixels(current.view, input);
  // Keeps the mask as it was before the first node, both for the effects to consult and to restore
  // it when the run does not finish.
  if (masked) CopyPixels(chainMask.view, request.mask);
  const EffectPicture* beneath = request.beneath;
  // Makes the source be asked at most once per run, even if it has nothing to give.
  bool beneathAsked = false;

  int result = kEffectDone;
  int index = 0;
  // The index also advances for skipped nodes, so it is the node's place in the chain.
  for (const FilterNode* node = request.chain; node != nullptr; node = node->next, ++index) {
    // A negative maxNodes means no limit.
    if (request.maxNodes >= 0 && index >= request.maxNodes) break;
    // Asked before each node, not within one, so a long effect finishes before the stop takes
    // hold.
    if (request.callbacks != nullptr && request.callbacks->abort != nullptr &&
        request.callbacks->abort(request.callbacks->context) != 0) {
      result = kEffectStopped;
      break;
    }
    const int code = node->id;
    if (code == kEffectTrailing) continue;
    if (code == kEffectPlugin) {
      if (g_pluginHook == nullptr) {
        LogOnce(std::string("plugin:") + std::string(node->name, strnlen(node->name, kFilterNameBytes)),
                "Filter plug-in without host: " + std::string(node->name, strnlen(node->name, kFilterNameBytes)));
        continue;
      }
      // A plug-in that leaves its output alone then passes the picture on unchanged.
      CopyPixels(next.view, current.view);
      const int r = g_pluginHook(*node, current.view, next.view, masked ? &request.mask : nullptr, percent);
      std::swap(current, next);
      // Other return values do not end the chain; on a stop the swapped picture is dropped in
      // favour of the input.
      if (r == kEffectStopped) {
        result = kEffectStopped;
        break;
      }
      continue;
    }
    const EffectSheet* sheet = FindEffectSheet(code);
    EffectFn fn = nullptr;
    if (sheet != nullptr) {
      // The first family that knows the code supplies the function. A code without a sheet is not
      // looked up and counts as unknown.
      for (auto family : {ColourEffect, NeighbourhoodEffect, WarpEffect, LightEffect, KeyEffect, TransformEffect, TitleEffect}) {
        fn = family(code);
        if (fn != nullptr) break;
      }
    }
    if (fn == nullptr) {
      LogOnce("code:" + std::to_string(code), "Unknown effect code " + std::to_string(code));
      continue;
    }
    Params params(node, sheet, percent);
    const bool keyframed = code == kEffectVideoScreenAnimation || code == kEffectCelAnimation;
    // The two keyframed effects run regardless of the parameter switch.
    if (!keyframed && !params.On()) continue;
    if (beneath == nullptr && !beneathAsked && NeedsBeneath(code) && request.beneathSource) {
      beneathAsked = true;
      beneath = request.beneathSource();
      // An effect thus sees either a picture of the working size or null.
      if (beneath != nullptr && !SameSize(*beneath, input)) beneath = nullptr;
    }
    EffectContext context;
    context.node = node;
    context.sheet = sheet;
    context.params = &params;
    context.in = current.view;
    context.out = next.view;
    // The output starts as a copy of the input, so an effect need write only the pixels it
    // changes.
    CopyPixels(next.view, current.view);
    if (masked) {
      // Taken anew for each node: effects read the mask left by the nodes before them from maskIn
      // while writing the new one in place.
      CopyPixels(maskBefore.view, request.mask);
      context.maskIn = maskBefore.view;
      context.mask = request.mask;
      context.chainMask = &chainMask.view;
    }
    context.beneath = beneath;
    context.chainInput = &input;
    context.frame = frame;
    context.nodeIndex = index;
    context.percent = percent;
    context.fps = static_cast<float>(fps);
    context.layerTime = request.layerTime;
    // One failing effect undoes the whole chain, including changes that earlier nodes made to the
    // mask.
    if (fn(context) != 0) {
      CopyPixels(output, input);
      if (masked) CopyPixels(request.mask, chainMask.view);
      return kEffectNoMemory;
    }
    // This node's output becomes the next node's input, and the old input buffer is reused.
    std::swap(current, next);
  }
  CopyPixels(output, result == kEffectDone ? current.view : input);
  if (result != kEffectDone && masked) CopyPixels(request.mask, chainMask.view);
  return result;
}

short EFFECTSHELL(WORD, short, float position, void* input, void*, void* output, void* mask1, void* mask2,
                  const BRL_FILTERS* chain, float fps, LONG time, void* frame, const BRL_CALLBACK_PROCS* callbacks) {
  EffectRequest request;
  request.input = PictureOfDib(input);
  request.output = OutputPictureOf(output, input);
  // Masking needs both blocks: the second is the mask itself, the first a work area.
  if (mask1 != nullptr && mask2 != nullptr) {
    request.mask = PictureOfDib(mask2);
    request.scratch = PictureOfDib(mask1);
  }
  const EffectPicture beneath = PictureOfDib(frame);
  // The request keeps a pointer to this local view, which lives until the chain has run.
  if (beneath) request.beneath = &beneath;
  request.chain = chain;
  request.percent = position;
  request.fps = fps;
  request.layerTime = time;
  request.callbacks = callbacks;
  return static_cast<short>(RunEffectChain(request));
}

namespace {

// The composite file of the trailing-effects renderer: exactly a 40-byte header of the working
// size and its pixels, else nothing.
bool ReadComposite(const std::string& path, const EffectPicture& like, std::vector<BYTE>* bytes) {
  if (path.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const std::size_t expected = PackedDibBytes(like.width, like.height);
  // The exact length is checked before memory is taken, so a file of another size is refused
  // without being read.
  bool ok = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == static_cast<long>(expected) &&
            std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(expected);
    ok = std::fread(bytes->data(), 1, expected, f) == expected;
  }
  std::fclose(f);
  if (!ok) return false;
  const EffectPicture p = PictureOfDib(bytes->data());
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes->data(), sizeof h);
  // The length alone does not prove the shape, since different sides can give the same byte count;
  // the header must match the working size as well.
  return h.biSize == 40 && p.width == like.width && p.height == like.height;
}

}  // namespace

short EFFECTSHELLX(WORD, short, float percent, void* input, void* output, void* mask1, void* mask2, void*,
                   const BRL_FILTERS* chain, float fps, LONG time, const BRL_MEM_DISK_PARA* record,
                   const BRL_CALLBACK_PROCS* callbacks) {
  EffectRequest request;
  request.input = PictureOfDib(input);
  request.output = OutputPictureOf(output, input);
  // Here the record's flag decides on masking. The work area may be null, which gives an empty
  // view.
  if (record != nullptr && record->maskFlag == 1 && mask2 != nullptr) {
    request.mask = PictureOfDib(mask2);
    request.scratch = PictureOfDib(mask1);
  }
  std::vector<BYTE> composite;
  EffectPicture beneath;
  if (record != nullptr) {
    const EffectPicture like = request.input;
    // The composite file is read only when a node asks for the picture beneath. The lambda fills
    // `composite` and `beneath` by reference, and both outlive the run that calls it.
    request.beneathSource = [&composite, &beneath, record, like]() -> const EffectPicture* {
      if (!ReadComposite(record->compositePath, like, &composite)) return nullptr;
      beneath = PictureOfDib(composite.data());
      return &beneath;
    };
  }
  request.chain = chain;
  request.percent = percent;
  request.fps = fps;
  request.layerTime = time;
  request.callbacks = callbacks;
  return static_cast<short>(RunEffectChain(request));
}
