/*
 * Renders one moment of the timeline into a picture file, layer by layer, and keeps the picture
 * and mask from which trails are made. RenderTrailFrames lists the active clips, has each layer
 * rendered into dibOut with its mask in alphaOut, passes it through TrailLayerStep and blends it
 * onto a composite kept on disk. ReadTrailSource can start the whole process again for a nested
 * movie with the same four buffers, so a picture that must outlast a source read goes into a file.
 * CreateTrailFiles must have run before a trail can take effect.
 */
#include "output/trail_render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "model/app_state.h"
#include "model/media_types.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi.h"
#include "platform/maker/fx/effects.h"
#include "platform/maker/fx/transitions.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "platform/win/temp_files.h"
#include "render/active_clips.h"
#include "render/compose_frame.h"
#include "render/layer_blend.h"
#include "render/render_memory.h"
#include "render/render_pictures.h"
#include "render/source_cache.h"
#include "render/source_frames.h"
#include "render/trailing_effect.h"

namespace {

constexpr BYTE kFullCoverage = 128;
constexpr std::size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

TrailEffectCall g_effect = &EFFECTSHELLX;
TrailTransitionCall g_transition = &WIPEFXSHELLX;
std::function<void(const std::string&)> g_watch;
int g_depth = 0;  // nested intermediate-movie renders running now

BITMAPINFOHEADER& HeaderOf(BYTE* dib) { return *reinterpret_cast<BITMAPINFOHEADER*>(dib); }
const BITMAPINFOHEADER& HeaderOf(const BYTE* dib) { return *reinterpret_cast<const BITMAPINFOHEADER*>(dib); }

// The working size of a render and the pixel bytes of one working picture.
struct WorkSize {
  int width;
  int height;
  std::size_t pixels;
};

// Doubling applies to both sides: 160 x 120 becomes 320 x 240, with 960 * 240 = 230400 pixel
// bytes.
WorkSize WorkSizeOf(const TrailRenderArgs& a) {
  const int scale = a.doubleSize != 0 ? 2 : 1;
  const int w = a.width * scale;
  const int h = a.height * scale;
  return WorkSize{w, h, static_cast<std::size_t>(std::max<LONG>(DibRowBytes(w, 24), 0)) * static_cast<std::size_t>(h)};
}

void ClearPixels(BYTE* dib, const WorkSize& s) { std::memset(dib + kHeaderBytes, 0, s.pixels); }
void FillMasks(const TrailBuffers& b, const WorkSize& s) {
  std::memset(b.alphaIn + kHeaderBytes, kFullCoverage, s.pixels);
  std::memset(b.alphaOut + kHeaderBytes, kFullCoverage, s.pixels);
}
void CopyPicture(BYTE* to, const BYTE* from, const WorkSize& s) { std::memcpy(to, from, kHeaderBytes + s.pixels); }

// An open file that closes itself.
struct File {
  std::FILE* f = nullptr;
  File() = default;
  File(const std::string& path, const char* mode) : f(std::fopen(path.c_str(), mode)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
  explicit operator bool() const { return f != nullptr; }
};

// A new empty file (the watch sees its name).
bool CreateEmpty(const std::string& path) {
  if (g_watch) g_watch(path);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  return std::fclose(f) == 0;
}

// Writes the DIB into a file that exists (or, with create, is made first).
bool WriteDibTo(const std::string& path, const BYTE* dib, bool create) {
  if (create && !CreateEmpty(path)) return false;
  // This mode fails when the file is missing and does not cut an existing one; a composite keeps
  // its size through a render, so each write replaces the last in full.
  File file(path, "r+b");
  return file && WriteDibFile(dib, file.f) == 1;
}

// dib must already carry the header of the expected picture, since ReadDibFile takes the byte
// count from it.
bool ReadDibFrom(const std::string& path, BYTE* dib) {
  File file(path, "rb");
  return file && ReadDibFile(dib, file.f) == 1;
}

bool ReadExactly(std::FILE* f, void* to, std::size_t bytes) {
  return std::fseek(f, 0, SEEK_SET) == 0 && std::fread(to, 1, bytes, f) == bytes;
}
// Each transfer seeks first, which TrailLayerStep needs: it reads and then rewrites the same open
// file, and C requires a seek between the two.
bool WriteExactly(std::FILE* f, const void* from, std::size_t bytes) {
  return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(from, 1, bytes, f) == bytes && std::fflush(f) == 0;
}

// Sets an 8-bit header of the size on a mask buffer (256 colours used).
void HeadAs8Bit(BYTE* mask, int width, int height) {
  BITMAPINFOHEADER& h = HeaderOf(mask);
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 8;
  h.biClrUsed = 256;
  h.biSizeImage = static_cast<DWORD>(Mask8Bytes(width, height) - kMaskHeaderBytes);
}

// Only the header changes; the bytes after it still hold 8-bit data until FillMasks or a copy
// replaces them.
void HeadAs24Bit(BYTE* mask, int width, int height) {
  BITMAPINFOHEADER& h = HeaderOf(mask);
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  h.biClrUsed = 0;
  h.biSizeImage = static_cast<DWORD>(Dib24Bytes(width, height) - kHeaderBytes);
}

// The image (24 bits) into dibIn at the working size.
int ImageIntoWorkPicture(IMGHANDLE image, BYTE* dibIn, std::int16_t doubleSize) {
  LONG width = 0;
  LONG height = 0;
  WORD bits = 0;
  const HGLOBAL handle = ImgGetDib(image, &width, &height, &bits);
  // The image is released as soon as its DIB has been asked for, so the caller must not use or
  // free it afterwards, whatever the result.
  ImgFree(image);
  if (handle == 0) return 0;
  auto* dib = static_cast<BYTE*>(GlobalLock(handle));
  int result = 0;
  if (dib != nullptr && bits == 24) {
    // StretchDibNearest counts biClrUsed to find the pixels; 0 makes it start right after the
    // header.
    HeaderOf(dib).biClrUsed = 0;
    if (doubleSize == 0) {
      result = StretchDibNearest(dibIn, dib);
    } else {
      BYTE* copy = AllocPicture(Dib24Bytes(width, height));
      if (copy != nullptr) {
        std::memcpy(copy, dib, Dib24Bytes(width, height));
        result = ResizeDibInto(dibIn, copy);
        FreePicture(copy);
      }
    }
  }
  if (dib != nullptr) GlobalUnlock(handle);
  GlobalFree(handle);
  return result;
}

// Takes over the image: when promotion fails it is freed and -1 comes back, so the caller has
// nothing left to release.
IMGHANDLE PromotedImage(IMGHANDLE image) {
  if (image < 0) return image;
  // Starting at 24 means that a query which fills nothing in leads to no promotion. A 16-bit image
  // also passes unchanged and is refused by ImageIntoWorkPicture, which takes 24 bits only.
  WORD bits = 24;
  ImgGetInfo(image, nullptr, nullptr, &bits);
  if (bits <= 8 && ImgPromoteTo24(image) < 0) {
    ImgFree(image);
    return -1;
  }
  return image;
}

// A packed DIB of a frame reader as an image; the block is freed.
IMGHANDLE ImageOfFrame(void* frame) {
  if (frame == nullptr) return -1;
  const IMGHANDLE image = ImgFromDib(frame, GlobalSize(GlobalHandle(frame)));
  FreePicture(frame);
  return PromotedImage(image);
}

// Deletes the files it names when it goes.
struct FilesGone {
  std::string a;
  std::string b;
  ~FilesGone() {
    std::remove(a.c_str());
    std::remove(b.c_str());
  }
};

// One layer's source picture as ReadTrailSource's sides see it.
struct SideSource {
  const std::string& name;
  std::int32_t frame;
  const MediaHeaderCopy& header;
  std::int32_t clipTime;
};

int RenderNestedMovie(const TrailRenderArgs& args, std::int32_t clipTime) {
  // Limits the nesting, so a movie that leads back to itself comes to an end; the layer then has
  // no picture.
  if (g_depth >= kMaxRenderDepth) return 0;
  std::uint16_t& counter = TrailFileCounter();
  const std::string file = TrailTempFile("~cltmp2", counter);
  // Made first because RenderTrailFrames writes its result only into a file that exists.
  if (!CreateEmpty(file)) return 0;
  // Moved on so that the inner render builds other temporary names: with counter 0 outside, the
  // outer files end in 0 and the inner ones in 1.
  ++counter;
  ++g_depth;
  const int result = RenderTrailFrames(args, file.c_str(), clipTime, clipTime);
  --g_depth;
  // The inner render has used all four buffers, so its picture comes back through the file.
  const bool read = result == 0 && ReadDibFrom(file, args.buffers.dibIn);
  std::remove(file.c_str());
  return read ? 1 : 0;
}

// Runs one effect chain from dibIn into dibOut with the masks; false when the engine stopped.
bool RunEffect(const TrailBuffers& b, const FilterNode* chain, float percent, float fps, std::int32_t clipTime,
               std::int16_t alpha, BRL_MEM_DISK_PARA* record) {
  // Set for this one call and cleared after it, because the record is shared with the other engine
  // calls of the frame.
  record->maskFlag = alpha != 0 ? 1 : 0;
  const short r = g_effect(App().makeMovie.ACompressionType, chain->id, percent, b.dibIn, b.dibOut, b.alphaIn,
                           b.alphaOut, nullptr, chain, fps, clipTime, record, nullptr);
  record->maskFlag = 0;
  return r != kEffectStopped;
}

// A transition source into dibOut, its effects run; false when the engine stopped.
bool TransitionSource(const TrailRenderArgs& args, const RenderLayer* layer, std::int16_t side, const WorkSize& s,
                      BRL_MEM_DISK_PARA* record) {
  const TrailBuffers& b = args.buffers;
  const int r = ReadTrailSource(args, layer, side);
  // The masks are filled after the read, since a nested movie overwrites them.
  FillMasks(b, s);
  // A side without a picture takes part as black; only an engine stop fails.
  if (r == 0) ClearPixels(b.dibIn, s);
  CopyPicture(b.dibOut, b.dibIn, s);
  if (r != 0 && layer->sourceEffects[side] != nullptr) {
    return RunEffect(b, layer->sourceEffects[side], layer->sourcePosition[side], layer->sourceFps[side],
                     layer->sourceClipTime[side], layer->sourceAlpha[side], record);
  }
  return true;
}

enum class LayerResult { kDone, kSkipped, kFailed };

// A transition layer's picture into dibOut (and the composite file); kFailed on a stop or a
// file failure.
LayerResult RenderTransitionLayer(const TrailRenderArgs& args, const RenderLayer* layer, const WorkSize& s,
                                  BRL_MEM_DISK_PARA* record, const std::string& composite, const std::string& sideA) {
  const TrailBuffers& b = args.buffers;
  if (!TransitionSource(args, layer, kTrailSideA, s, record)) return LayerResult::kFailed;
  // Side A goes to disk because reading side B uses the same buffers, and it returns into alphaIn,
  // which serves here as a picture and not as a mask.
  if (!WriteDibTo(sideA, b.dibOut, true)) return LayerResult::kFailed;
  if (!TransitionSource(args, layer, kTrailSideB, s, record)) return LayerResult::kFailed;
  if (!ReadDibFrom(sideA, b.alphaIn)) return LayerResult::kFailed;
  std::remove(sideA.c_str());
  CopyPicture(b.dibIn, b.dibOut, s);  // alphaIn holds A, dibIn B
  const FilterNode* list = layer->effects;
  if (list == nullptr) {
    CopyPicture(b.dibOut, b.alphaIn, s);  // no transition record: source A
    FillMasks(b, s);
  } else {
    const short r = g_transition(App().makeMovie.ACompressionType, list->id, layer->transitionPercent, b.alphaIn,
                                 b.dibIn, b.dibOut, b.alphaOut, list, layer->positionPercent, layer->clipTime,
                                 static_cast<short>(layer->fps), record, nullptr);
    if (r == kEffectStopped) return LayerResult::kFailed;
    // The mixed picture becomes the source of the effects that follow, and the masks are made full
    // again since alphaIn held side A.
    CopyPicture(b.dibIn, b.dibOut, s);
    FillMasks(b, s);
    // Further effects run only after a result of exactly 0 and not behind kLastTransitionId.
    if (list->next != nullptr && r == 0 && list->id != kLastTransitionId &&
        !RunEffect(b, list->next, layer->transitionPercent, layer->fps, layer->clipTime, layer->alpha, record)) {
      return LayerResult::kFailed;
    }
  }
  // Replaces the composite, so the blend in RenderTrailFrames meets this same picture: a
  // transition covers the layers beneath instead of mixing with them.
  return WriteDibTo(composite, b.dibOut, false) ? LayerResult::kDone : LayerResult::kFailed;
}

LayerResult RenderVideoLayer(const TrailRenderArgs& args, const RenderLayer* layer, const WorkSize& s,
                             BRL_MEM_DISK_PARA* record) {
  const TrailBuffers& b = args.buffers;
  const int r = ReadTrailSource(args, layer, kTrailSideLayer);
  FillMasks(b, s);
  if (r == 0) return LayerResult::kSkipped;
  if (layer->effects == nullptr) {
    CopyPicture(b.dibOut, b.dibIn, s);
    return LayerResult::kDone;
  }
  return RunEffect(b, layer->effects, layer->positionPercent, layer->fps, layer->clipTime, layer->alpha, record)
             ? LayerResult::kDone
             : LayerResult::kFailed;
}

}  // namespace

std::uint16_t& TrailFileCounter() {
  static std::uint16_t counter = 0;
  return counter;
}

std::string TrailPictureFile() { return PrivateTempFolder() + "/~brltr00.tmp"; }
std::string TrailMaskFile() { return PrivateTempFolder() + "/~brltr11.tmp"; }

int CreateTrailFiles(int workWidth, int workHeight) {
  const std::size_t bytes = TrailBufferBytes(workWidth, workHeight);
  BYTE* block = AllocPicture(bytes);
  if (block == nullptr) return 1;
  WriteDib24Header(block, workWidth, workHeight);
  int result = WriteDibTo(TrailPictureFile(), block, true) ? 0 : 1;
  if (result == 0) {
    // The block is cleared for its second use, so the mask starts at zero: no trail anywhere yet.
    std::memset(block, 0, bytes);
    WriteDib24Header(block, workWidth, workHeight);
    HeadAs8Bit(block, workWidth, workHeight);
    File mask;
    if (CreateEmpty(TrailMaskFile())) mask.f = std::fopen(TrailMaskFile().c_str(), "r+b");
    if (!mask || !WriteExactly(mask.f, block, Mask8Bytes(workWidth, workHeight))) result = 2;
  }
  FreePicture(block);
  return result;
}

void DeleteTrailFiles() {
  std::remove(TrailPictureFile().c_str());
  std::remove(TrailMaskFile().c_str());
}

std::size_t TrailBufferBytes(int workWidth, int workHeight) {
  // For a small picture the mask can be the larger one: 10 x 10 pixels take 320 bytes at 24 bits,
  // less than the 1024 bytes of a 256-colour table.
  return std::max(Dib24Bytes(workWidth, workHeight), Mask8Bytes(workWidth, workHeight));
}

std::string TrailTempFile(const char* base, unsigned counter) {
  return PrivateTempFolder() + "/" + base + std::to_string(counter) + ".tmp";
}

void SetTrailEngineCalls(TrailEffectCall effect, TrailTransitionCall transition) {
  g_effect = effect != nullptr ? effect : &EFFECTSHELLX;
  g_transition = transition != nullptr ? transition : &WIPEFXSHELLX;
}

void SetTrailFileWatch(std::function<void(const std::string&)> watch) { g_watch = std::move(watch); }

int WriteDibFile(const BYTE* dib, std::FILE* file) {
  if (dib == nullptr || file == nullptr) return 0;
  return WriteExactly(file, dib, kHeaderBytes + HeaderOf(dib).biSizeImage) ? 1 : 0;
}

int ReadDibFile(BYTE* dib, std::FILE* file) {
  if (dib == nullptr || file == nullptr) return 0;
  const DWORD image = HeaderOf(dib).biSizeImage;
  // The file's header must describe the same picture, or the read would leave a mismatch.
  return ReadExactly(file, dib, kHeaderBytes + image) && HeaderOf(dib).biSizeImage == image ? 1 : 0;
}

int StretchDibNearest(BYTE* destination, const BYTE* source) {
  if (destination == nullptr || source == nullptr) return 0;
  const BITMAPINFOHEADER& d = HeaderOf(destination);
  const BITMAPINFOHEADER& s = HeaderOf(source);
  const LONG dw = d.biWidth;
  const LONG dh = std::abs(d.biHeight);
  const LONG sw = s.biWidth;
  const LONG sh = std::abs(s.biHeight);
  // A width of 1 must be refused: the inner loop subtracts 2 * (dw - 1), which would be 0 and
  // never bring e below zero.
  if (dw <= 1 || dh < 1 || sw < 1 || sh < 1) return 0;
  const std::size_t sourceStride = static_cast<std::size_t>(DibRowBytes(sw, 24));
  const std::size_t destinationStride = static_cast<std::size_t>(DibRowBytes(dw, 24));
  const float ratio = static_cast<float>(sh) / static_cast<float>(dh);
  const BYTE* sourceRows = source + s.biSize + s.biClrUsed * 4;
  BYTE* destinationRows = destination + d.biSize;
  for (LONG y = 0; y < dh; ++y) {
    // Truncated, so 240 source rows onto 120 give ratio 2 and row 5 reads row 10; the limit
    // catches a product rounded up past the last row.
    const LONG sy = std::min(static_cast<LONG>(static_cast<float>(y) * ratio), sh - 1);
    const BYTE* from = sourceRows + static_cast<std::size_t>(sy) * sourceStride;
    BYTE* to = destinationRows + static_cast<std::size_t>(y) * destinationStride;
    // An integer error term picks the columns so that the first maps to the first and the last to
    // the last. For sw = 4, dw = 2 it starts at 5: column 0 copies 0, the loop then steps sx to 3
    // and column 1 copies 3. For sw = 2, dw = 4 the copied columns are 0, 0, 1, 1.
    long long e = 2LL * sw - dw - 1;
    LONG sx = 0;
    for (LONG x = 0; x < dw; ++x) {
      std::memcpy(to + 3 * static_cast<std::size_t>(x), from + 3 * static_cast<std::size_t>(std::min(sx, sw - 1)), 3);
      while (e >= 0) {
        ++sx;
        e -= 2LL * (dw - 1);
      }
      e += 2LL * (sw - 1);
    }
  }
  return 1;
}

int ResizeDibInto(BYTE* destination, const BYTE* source) {
  if (destination == nullptr || source == nullptr) return 0;
  const int width = DibWidth(destination);
  const int height = DibHeight(destination);
  BYTE* resized = ResizeDIB(source, width, height);  // logs its failure
  if (resized == nullptr) return 0;
  // Only pixels are copied, so the destination keeps its own header; the resized picture was asked
  // for in exactly that size.
  std::memcpy(destination + kHeaderBytes, resized + kHeaderBytes, Dib24Bytes(width, height) - kHeaderBytes);
  FreePicture(resized);
  return 1;
}

void FadeTrailBuffer(BYTE* picture, BYTE* mask, std::int16_t style, std::int16_t decay, const std::int16_t* amount) {
  // FadeTrail reads its settings from a source node, so a temporary one carries them; a null
  // amount counts as 0.
  SourceFileNode values;
  values.trailOn = 1;
  values.trailStyle = style;
  values.trailDecay = decay;
  values.trailAmount = amount != nullptr ? *amount : 0;
  FadeTrail(picture, mask, &values);
}

// Lays the layer over the faded trail kept from earlier frames and stores the result as the new
// trail. On 1, picture holds the blend and mask has turned into an 8-bit mask; on 0 both are
// unchanged and mask is still 24-bit.
int TrailLayerStep(BYTE* picture, BYTE* mask, BYTE* scratchMask, BYTE* scratchPicture, int /*unused*/,
                   const RenderLayer* layer) {
  SourceFileNode trail;
  if (picture == nullptr || mask == nullptr || HasTrailingEffect(layer, &trail) == 0) return 0;
  const int width = DibWidth(picture);
  const int height = DibHeight(picture);
  const std::size_t maskBytes = Mask8Bytes(width, height);
  const std::size_t pictureBytes = kHeaderBytes + HeaderOf(picture).biSizeImage;
  BYTE* layerMask = AllocPicture(maskBytes);
  BYTE* weights = AllocPicture(maskBytes);
  File pictureFile(TrailPictureFile(), "r+b");
  File maskFile(TrailMaskFile(), "r+b");
  int result = 0;
  // Everything that can fail comes before the layer's picture and mask are touched.
  if (layerMask != nullptr && weights != nullptr && pictureFile && maskFile &&
      ReadExactly(pictureFile.f, scratchPicture, pictureBytes) && DibWidth(scratchPicture) == width &&
      DibHeight(scratchPicture) == height && ReadExactly(maskFile.f, scratchMask, maskBytes)) {
    HeadAs8Bit(scratchMask, width, height);
    std::memcpy(layerMask, mask, kHeaderBytes);
    HeadAs8Bit(layerMask, width, height);
    MaskTo8Bit(mask, layerMask);
    // The fade comes before the masks are combined, so the old trail enters the weights and the
    // new mask already weakened.
    FadeTrailBuffer(scratchPicture, scratchMask, trail.trailStyle, trail.trailDecay, &trail.trailAmount);
    std::memcpy(weights, layerMask, kMaskHeaderBytes);
    CombineTrailMasks(layerMask, scratchMask, scratchMask, weights);
    BlendWithMask(picture, scratchPicture, weights);
    // The blend leaves its result in the second picture, so it is copied back for the caller.
    std::memcpy(picture, scratchPicture, pictureBytes);
    std::memcpy(mask, scratchMask, maskBytes);
    const bool written = WriteExactly(pictureFile.f, scratchPicture, pictureBytes) &&
                         WriteExactly(maskFile.f, scratchMask, maskBytes);
    (void)written;  // a trail that could not be kept only loses the history; the frame is right
    // The caller uses this buffer as a 24-bit picture or mask again, and its next read takes the
    // size from this header.
    HeadAs24Bit(scratchMask, width, height);
    result = 1;
  }
  FreePicture(layerMask);
  FreePicture(weights);
  return result;
}

int ReadTrailSource(const TrailRenderArgs& args, const RenderLayer* layer, std::int16_t side) {
  if (layer == nullptr) return 0;
  BYTE* dibIn = args.buffers.dibIn;
  const WorkSize s = WorkSizeOf(args);
  const bool slot = side == kTrailSideA || side == kTrailSideB;
  if (slot && !layer->sourceFound[side]) return 0;  // an unfilled slot: no picture
  const SideSource src = slot ? SideSource{layer->sourceName[side], layer->sourceFrame[side],
                                           layer->sourceHeader[side], layer->sourceClipTime[side]}
                              : SideSource{layer->name, layer->frameIndex, layer->header, layer->clipTime};
  // Stamped before any read, because the picture's target size is taken from this header.
  WriteDib24Header(dibIn, s.width, s.height);
  // An empty name means a nested movie, rendered at the clip's own time.
  if (src.name.empty()) return RenderNestedMovie(args, src.clipTime);
  // The name need only begin with kBlankFrameName; such a source is a picture of zeros, not a
  // missing one.
  if (PathFileName(src.name).compare(0, sizeof kBlankFrameName - 1, kBlankFrameName) == 0) {
    ClearPixels(dibIn, s);
    return 1;
  }
  const std::string ext = PathExtension(src.name);
  IMGHANDLE image = -1;
  if (IsVideoFile(ext)) {
    image = ImageOfFrame(BRL_AVIVIDEOREADFRAME(src.name.c_str(), src.frame, nullptr));
  } else if (IsImageFile(ext)) {
    if (const auto* sequence = src.header.As<ImageSequenceHeader>()) {
      image = ImageOfFrame(ReadSequenceFrame(src.name, src.frame, sequence, -1, 0));
    } else {
      image = PromotedImage(ImgLoad(src.name));
    }
  }
  if (image < 0) return 0;
  return ImageIntoWorkPicture(image, dibIn, args.doubleSize);
}

int RenderTrailFrames(const TrailRenderArgs& args, const char* resultFile, std::int32_t time,
                      std::int32_t sourceTime) {
  const TrailBuffers& b = args.buffers;
  if (b.dibIn == nullptr || b.dibOut == nullptr || b.alphaIn == nullptr || b.alphaOut == nullptr) return -1;
  // Read once: nested renders move the counter on while these names stay in use.
  const unsigned n = TrailFileCounter();
  FilesGone temporary{TrailTempFile("~ctmp1", n), TrailTempFile("~ctmp0", n)};
  const std::string& composite = temporary.a;
  const std::string& sideA = temporary.b;
  std::remove(composite.c_str());
  std::remove(sideA.c_str());
  BRL_MEM_DISK_PARA record;
  record.drive = args.outputPath.empty() ? '\0' : args.outputPath[0];
  record.compositePath = composite;

  const WorkSize s = WorkSizeOf(args);
  for (BYTE* dib : {b.dibIn, b.dibOut, b.alphaIn, b.alphaOut}) WriteDib24Header(dib, s.width, s.height);
  ClearPixels(b.dibIn, s);
  RenderLayer* head = GetActiveClips(time, sourceTime, args.listHead, args.isPreview, args.doubleSize, args.width,
                                     args.height);
  // Frees the clip list on every return below, failures included.
  struct Layers {
    RenderLayer* head;
    ~Layers() { FreeActiveClips(head); }
  } layers{head};

  // The list head itself is not rendered. Without layers the cleared dibIn is the result, a black
  // picture.
  if (head->next != nullptr) {
    if (!WriteDibTo(composite, b.dibIn, true)) return -1;
    for (const RenderLayer* layer = head->next; layer != nullptr; layer = layer->next) {
      LayerResult r = LayerResult::kSkipped;
      if (layer->kind == kLayerVideo) r = RenderVideoLayer(args, layer, s, &record);
      if (layer->kind == kLayerTransition) r = RenderTransitionLayer(args, layer, s, &record, composite, sideA);
      if (r == LayerResult::kFailed) return -1;
      if (r == LayerResult::kSkipped) continue;
      const int trailed = TrailLayerStep(b.dibOut, b.alphaOut, b.alphaIn, b.dibIn, 1, layer);
      // The layer's source has overwritten dibIn, so the picture so far is fetched again; the
      // blend below puts the layer on it.
      if (!ReadDibFrom(composite, b.dibIn)) return -1;
      if (trailed == 1) {
        BlendWithMask(b.dibOut, b.dibIn, b.alphaOut);
        // The trail step left an 8-bit header here; the next layer needs 24 bits.
        HeadAs24Bit(b.alphaOut, s.width, s.height);
      } else {
        BlendWithRgbMask(b.dibOut, b.dibIn, b.alphaOut);
      }
      if (!WriteDibTo(composite, b.dibIn, false)) return -1;
    }
  }
  // resultFile must exist already, as it is not created here.
  if (resultFile != nullptr && !WriteDibTo(resultFile, b.dibIn, false)) return -1;
  return 0;
}
