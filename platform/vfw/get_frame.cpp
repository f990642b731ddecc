// The frame getter: frame n of a video stream as a packed DIB. Decoding starts at the key frame
// at or before n and the decoder's state is kept, so frames read in order cost one decode each.
// Frames read at a steady step are read ahead: once two reads in a row moved by the same step,
// the frame one more step on is decoded on a thread of the getter's own into a second block
// while the caller works on the one handed out. The read ahead runs exactly the decode the next
// call would run, so the pictures do not change; a call for another frame goes on from wherever
// the read ahead left the decoder, as after any read. A getter whose frames are asked for as
// copies has the copy made ahead too.

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>

#include "platform/vfw/avi_internal.h"
#include "platform/vfw/decoder.h"
#include "platform/win/frame_limits.h"
#include "platform/win/global_memory.h"
#include "platform/win/kept_worker.h"

class AviFrameGetter {
 public:
  PAVISTREAM stream = nullptr;
  std::unique_ptr<vfwcodec::FrameDecoder> decoder;
  LONG width = 0, height = 0;
  int bits = 24;
  HGLOBAL block = 0;
  BYTE* dib = nullptr;
  std::size_t headerBytes = 40;
  long long rendered = -1;   // the entry whose picture the block holds
  long long picture = -1;    // the entry of the decoder's current picture
  long long fed = -1;        // the last entry considered for the decoder
  // Entries sent since the last restart, and the index among them of the last picture out. A
  // picture belongs to the sample `delay` places before the latest one sent when it comes out
  // (the decoder's reordering delay), not to the oldest one waiting: after a seek, a decoder may
  // drop the pictures that need references from before the key frame.
  std::vector<long long> sent;
  long long lastOut = -1;
  long long delay = -1;      // learned from a decode from the stream's first key frame
  bool fromFirstKey = false;
  bool fresh = true;         // the decoder must start at a key frame
  bool drained = false;

  // Reading ahead. While `ahead` is busy its job owns the decoder, the fields above that follow
  // the decoder's state and `spare`; the caller's thread touches none of them until it has taken
  // the job's result.
  LONG lastPos = -1;      // the position of the last call that decoded
  LONG step = 0;          // the move from the call before it to that one
  HGLOBAL spareBlock = 0; // the second block, made at the first read ahead
  BYTE* spare = nullptr;
  long long aheadEntry = -1;  // the entry being read ahead, or -1
  KeptWorker<bool> ahead;
  // Copies made ahead: once frames are asked for as copies (AVIStreamGetFrameCopy), the read
  // ahead also copies its picture into `copyBlock`, and the copy of the picture handed out waits
  // in `readyCopy` for the call that asks for it.
  bool copies = false;
  HGLOBAL copyBlock = 0;
  BYTE* copyBits = nullptr;
  HGLOBAL readyCopy = 0;
  BYTE* readyBits = nullptr;
  long long readyEntry = -1;
};

namespace {

std::unordered_set<const AviFrameGetter*>& LiveGetters() {
  static std::unordered_set<const AviFrameGetter*> s;
  return s;
}

bool IsLive(PGETFRAME g) { return g != nullptr && LiveGetters().count(g) > 0; }

long long FirstKey(const AviFrameGetter& g) {
  const auto& index = g.stream->layout()->index;
  for (std::size_t e = 0; e < index.size(); ++e)
    if (index[e].size != 0) return static_cast<long long>(e);
  return 0;
}

void Reset(AviFrameGetter& g, long long key) {
  g.decoder->Reset();
  g.sent.clear();
  g.lastOut = -1;
  g.fed = key - 1;
  g.picture = -1;
  g.fresh = false;
  g.drained = false;
  g.fromFirstKey = key <= FirstKey(g);
}

// Sends the next entry; false at the end of the stream or on a refused sample (failed then says
// whether it was the one asked for).
bool SendNext(AviFrameGetter& g, long long t, std::vector<BYTE>& data, bool* failed) {
  const auto& index = g.stream->layout()->index;
  *failed = false;
  while (g.fed + 1 < static_cast<long long>(index.size())) {
    const long long e = ++g.fed;
    if (index[static_cast<std::size_t>(e)].size == 0) continue;  // "no change": the picture stays
    if (avi::ReadEntry(*g.stream, static_cast<std::size_t>(e), data) != AVIERR_OK ||
        !g.decoder->Send(data.data(), data.size())) {
      if (e == t) {
        *failed = true;
        return false;
      }
      continue;  // a damaged sample before the one asked for: decoding goes on
    }
    g.sent.push_back(e);
    return true;
  }
  return false;
}

// The decoder's delay: the samples sent after the first key frame's before its picture comes out.
void LearnDelay(AviFrameGetter& g) {
  Reset(g, FirstKey(g));
  std::vector<BYTE> data;
  g.delay = 0;
  for (int k = 0; k < 64; ++k) {
    bool failed = false;
    if (g.decoder->Receive(&failed)) {
      g.delay = static_cast<long long>(g.sent.size()) - 1;
      break;
    }
    if (failed || !SendNext(g, -1, data, &failed)) break;
  }
  g.fresh = true;
}

void Restart(AviFrameGetter& g, long long key) {
  if (g.delay < 0 && key > FirstKey(g)) LearnDelay(g);
  Reset(g, key);
}

// Decodes until the current picture is entry t or a later one; false when decoding fails.
bool DecodeUntil(AviFrameGetter& g, long long t, std::vector<BYTE>& data) {
  while (g.picture < t) {
    bool failed = false;
    if (g.decoder->Receive(&failed)) {
      const long long latest = static_cast<long long>(g.sent.size()) - 1;
      if (g.fromFirstKey && g.lastOut < 0 && g.delay < 0) g.delay = latest;
      long long j = g.lastOut + 1;
      if (g.delay >= 0 && !g.drained) j = std::max(j, latest - g.delay);
      if (j > latest) {
        g.fresh = true;  // more pictures than samples: the state cannot be trusted
        return false;
      }
      g.lastOut = j;
      g.picture = g.sent[static_cast<std::size_t>(j)];
      continue;
    }
    if (failed) {
      g.fresh = true;
      return false;
    }
    if (SendNext(g, t, data, &failed)) continue;
    if (failed) {
      g.fresh = true;
      return false;
    }
    if (!g.drained) {
      g.decoder->Drain();
      g.drained = true;
    } else {
      g.fresh = true;
      return false;
    }
  }
  return true;
}

// Brings the decoder's current picture to entry t; false when it cannot.
bool DecodeTo(AviFrameGetter& g, long long t) {
  const auto& index = g.stream->layout()->index;
  auto keyAtOrBefore = [&](long long e) {
    while (e > 0 && (index[static_cast<std::size_t>(e)].flags & AVIIF_KEYFRAME) == 0) --e;
    return e;
  };
  // Going on from the decoder's state is possible when it has been fed up to the key frame of t
  // (frames read in order need no search for it).
  bool canContinue = !g.fresh && !g.drained && g.picture < t;
  if (canContinue && g.fed < t - 1) canContinue = g.fed >= keyAtOrBefore(t) - 1;
  long long key = keyAtOrBefore(t);
  if (!canContinue) Restart(g, key);
  std::vector<BYTE> data;
  for (;;) {
    if (!DecodeUntil(g, t, data)) return false;
    if (g.picture == t) return true;
    // Passed over: the picture asked for needs references from before the key frame (a decoder
    // drops it after a seek). Decoding starts again at the key frame before.
    if (key <= FirstKey(g)) return false;
    key = keyAtOrBefore(key - 1);
    Restart(g, key);
  }
}

void FreeBlock(HGLOBAL block) {
  if (block == 0) return;
  GlobalUnlock(block);
  GlobalFree(block);
}

// The entry whose picture frame pos shows (an empty sample repeats the picture before it), or -1.
long long PictureEntry(const AviFrameGetter& g, LONG pos) {
  const long long k = avi::EntryOfSample(g.stream, pos);
  if (k < 0) return -1;
  const auto& index = g.stream->layout()->index;
  long long t = k;
  while (t >= 0 && index[static_cast<std::size_t>(t)].size == 0) --t;
  return t;
}

// Brings the decoder to entry t and writes its picture into rows.
bool DecodeAndRender(AviFrameGetter& g, long long t, BYTE* rows) {
  return DecodeTo(g, t) && g.decoder->Render(rows, g.width, g.height, g.bits);
}

// Waits for a read ahead; true when it decoded entry t, whose picture is then the one handed out.
bool TakeReadAhead(AviFrameGetter& g, long long t) {
  if (g.aheadEntry < 0) return false;
  const long long entry = std::exchange(g.aheadEntry, -1);
  const bool decoded = g.ahead.Take();
  if (entry != t) return false;
  g.rendered = -1;  // as after the call that would have decoded it: nothing held on failure
  if (!decoded) return true;
  std::swap(g.block, g.spareBlock);
  std::swap(g.dib, g.spare);
  g.rendered = t;
  if (g.copyBlock != 0) {
    FreeBlock(g.readyCopy);
    g.readyCopy = std::exchange(g.copyBlock, 0);
    g.readyBits = std::exchange(g.copyBits, nullptr);
    g.readyEntry = t;
  }
  return true;
}

// Moves to the next step frame after pos being handed out; starts reading it ahead when the step
// is steady and the frame is not the one held.
void NoteRead(AviFrameGetter& g, LONG pos) {
  constexpr LONG kMaxStep = 8;
  const LONG step = g.lastPos >= 0 ? pos - g.lastPos : 0;
  const bool steady = step > 0 && step <= kMaxStep && step == g.step;
  g.step = step;
  g.lastPos = pos;
  if (!steady || pos > std::numeric_limits<LONG>::max() - step) return;
  const long long next = PictureEntry(g, pos + step);
  if (next < 0 || next == g.rendered) return;
  const DWORD bytes = static_cast<DWORD>(GlobalSize(g.block));
  if (g.spareBlock == 0) {
    g.spareBlock = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (g.spareBlock == 0) return;
    g.spare = static_cast<BYTE*>(GlobalLock(g.spareBlock));
    std::memcpy(g.spare, g.dib, g.headerBytes);
  }
  if (g.copies && g.copyBlock == 0) {
    g.copyBlock = GlobalAlloc(GMEM_MOVEABLE, bytes);
    g.copyBits = g.copyBlock != 0 ? static_cast<BYTE*>(GlobalLock(g.copyBlock)) : nullptr;
  }
  g.aheadEntry = next;
  AviFrameGetter* getter = &g;
  BYTE* copy = g.copyBits;
  g.ahead.Start([getter, next, copy, bytes] {
    const bool decoded = DecodeAndRender(*getter, next, getter->spare + getter->headerBytes);
    if (decoded && copy != nullptr) std::memcpy(copy, getter->spare, bytes);
    return decoded;
  });
}

void SettleReadAhead(AviFrameGetter& g) {
  if (g.aheadEntry < 0) return;
  g.aheadEntry = -1;
  (void)g.ahead.Take();
}

}  // namespace

namespace avi {
void SettleReadAheads(PAVISTREAM stream) {
  for (const AviFrameGetter* g : LiveGetters())
    if (g->stream == stream) SettleReadAhead(*const_cast<AviFrameGetter*>(g));
}
}  // namespace avi

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted) {
  if (!avi::IsLiveStream(stream) || stream->file->writing()) return nullptr;
  const avi::StreamLayout& l = *stream->layout();
  if (!l.IsVideo()) return nullptr;
  auto g = std::make_unique<AviFrameGetter>();
  g->decoder = vfwcodec::FrameDecoder::Create(l.format, l.header.fccHandler);
  if (!g->decoder) return nullptr;
  g->width = g->decoder->width();
  g->height = g->decoder->height();
  const int native = g->decoder->NativeBits();
  g->bits = native != 0 ? native : 24;
  if (wanted != nullptr) {
    if (wanted->biBitCount == 24) g->bits = 24;
    else if (wanted->biBitCount != 0 && wanted->biBitCount != native) return nullptr;
    if (wanted->biWidth > 0 && wanted->biHeight != 0) {
      g->width = wanted->biWidth;
      g->height = std::abs(wanted->biHeight);
      if (g->width > kMaxFrameSide || g->height > kMaxFrameSide) return nullptr;
      if ((g->width != g->decoder->width() || g->height != g->decoder->height()) && g->bits != 24) g->bits = 24;
    }
  }
  const std::size_t paletteEntries = g->bits == 8 ? g->decoder->palette().size() : 0;
  g->headerBytes = 40 + 4 * paletteEntries;
  const DWORD image = vfwcodec::DibRowBytes(g->width, g->bits) * static_cast<DWORD>(g->height);
  g->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(g->headerBytes + image));
  if (g->block == 0) return nullptr;
  g->dib = static_cast<BYTE*>(GlobalLock(g->block));
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = g->width;
  h.biHeight = g->height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(g->bits);
  h.biCompression = BI_RGB;
  h.biSizeImage = image;
  h.biClrUsed = static_cast<DWORD>(paletteEntries);
  std::memcpy(g->dib, &h, 40);
  for (std::size_t i = 0; i < paletteEntries; ++i) std::memcpy(g->dib + 40 + 4 * i, &g->decoder->palette()[i], 4);
  g->stream = stream;
  AVIStreamAddRef(stream);
  LiveGetters().insert(g.get());
  return g.release();
}

void* AVIStreamGetFrame(PGETFRAME g, LONG pos) {
  if (!IsLive(g) || !avi::IsLiveStream(g->stream)) return nullptr;
  const long long t = PictureEntry(*g, pos);
  if (t < 0) return nullptr;
  if (t == g->rendered) return g->dib;
  if (!TakeReadAhead(*g, t)) {
    g->rendered = -1;
    if (DecodeAndRender(*g, t, g->dib + g->headerBytes)) g->rendered = t;
  }
  if (g->rendered != t) return nullptr;
  NoteRead(*g, pos);
  return g->dib;
}

void* AVIStreamGetFrameCopy(PGETFRAME g, LONG pos) {
  if (IsLive(g)) g->copies = true;
  void* frame = AVIStreamGetFrame(g, pos);
  if (frame == nullptr) return nullptr;
  if (g->readyCopy != 0 && g->readyEntry == g->rendered) {
    g->readyCopy = 0;
    g->readyEntry = -1;
    return std::exchange(g->readyBits, nullptr);
  }
  const DWORD bytes = static_cast<DWORD>(g->headerBytes) + reinterpret_cast<const BITMAPINFOHEADER*>(frame)->biSizeImage;
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* copy = h ? GlobalLock(h) : nullptr;
  if (copy == nullptr) {
    if (h) GlobalFree(h);
    return nullptr;
  }
  std::memcpy(copy, frame, bytes);
  return copy;
}

LONG AVIStreamGetFrameClose(PGETFRAME g) {
  if (!IsLive(g)) return AVIERR_BADHANDLE;
  SettleReadAhead(*g);
  LiveGetters().erase(g);
  for (HGLOBAL block : {g->block, g->spareBlock, g->copyBlock, g->readyCopy}) FreeBlock(block);
  AVIStreamRelease(g->stream);
  delete g;
  return AVIERR_OK;
}

namespace avitest {
std::size_t LiveFrameGetters() { return LiveGetters().size(); }
}  // namespace avitest
