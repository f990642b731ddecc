// Motion JPEG at 640 x 480: compression and decompression speed in frames per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vfw/avifile.h"
#include "platform/vfw/vcm.h"
#include "platform/win/global_memory.h"

namespace {

constexpr LONG kWidth = 640, kHeight = 480;
constexpr DWORD kMjpg = mmioFOURCC('M', 'J', 'P', 'G');

// Builds a packed 24-bit DIB, a 40-byte header followed by the pixels. The three colour bytes are
// gradients shifted by k, so frames with neighbouring numbers differ.
std::vector<BYTE> Frame(int k) {
  // Rows are padded to a multiple of 4 bytes, as DIBs require. 640 pixels take 1920 bytes, which
  // needs no padding, so a frame is 40 + 1920 * 480 = 921640 bytes.
  const DWORD row = (kWidth * 3 + 3) / 4 * 4;
  std::vector<BYTE> dib(40 + row * kHeight);
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = row * kHeight;
  std::memcpy(dib.data(), &h, 40);
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      BYTE* p = dib.data() + 40 + y * row + 3 * x;
      p[0] = static_cast<BYTE>(x + k);
      p[1] = static_cast<BYTE>(y * 2 + k);
      p[2] = static_cast<BYTE>((x ^ y) + 3 * k);
    }
  }
  return dib;
}

// An open compressor with its output format and one output buffer. Each Compress call overwrites
// that buffer, so a caller has to use the data before it compresses the next frame.
struct Encoder {
  HIC hic = nullptr;
  BITMAPINFOHEADER in;
  std::vector<BYTE> format, out;
  // The calls depend on each other: the codec tells the size of its format, fills the format in,
  // and from that gives the largest size of a compressed frame, which sizes the buffer.
  // Compression begins only after that. The first frame serves for its header alone.
  explicit Encoder(const std::vector<BYTE>& first) {
    std::memcpy(&in, first.data(), 40);
    hic = ICOpen(ICTYPE_VIDEO, kMjpg, ICMODE_COMPRESS);
    format.resize(static_cast<std::size_t>(ICCompressGetFormatSize(hic, &in)));
    ICCompressGetFormat(hic, &in, reinterpret_cast<BITMAPINFOHEADER*>(format.data()));
    out.resize(static_cast<std::size_t>(ICCompressGetSize(hic, &in, reinterpret_cast<BITMAPINFOHEADER*>(format.data()))));
    ICCompressBegin(hic, &in, reinterpret_cast<BITMAPINFOHEADER*>(format.data()));
  }
  ~Encoder() {
    ICCompressEnd(hic);
    ICClose(hic);
  }
  DWORD Compress(const std::vector<BYTE>& frame, int k) {
    auto* of = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
    // The pixels start after the 40-byte header. Each frame is a key frame, so no previous frame
    // is passed; the frame size of 0 sets no limit and the quality is 7500 out of 10000.
    ICCompress(hic, ICCOMPRESS_KEYFRAME, of, out.data(), &in, frame.data() + 40, nullptr, nullptr, k, 0, 7500, nullptr, nullptr);
    // The codec leaves the compressed size in the output header; the buffer itself keeps its full
    // length.
    return of->biSizeImage;
  }
};

void BM_MjpgCompress640x480(benchmark::State& state) {
  std::vector<std::vector<BYTE>> frames;
  // The frames are made before the loop, so only compression is timed. Eight of them are used in
  // turn while the frame number k keeps rising.
  for (int k = 0; k < 8; ++k) frames.push_back(Frame(k));
  Encoder enc(frames[0]);
  int k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(enc.Compress(frames[static_cast<std::size_t>(k % 8)], k));
    ++k;
  }
  // A rate counter is divided by the measured time, which turns iterations into frames per second.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MjpgCompress640x480)->Unit(benchmark::kMillisecond);

// A 30-frame MJPG movie in a temporary file, removed with the object.
struct TempMovie {
  static constexpr int kCount = 30;
  std::string path;
  TempMovie() {
    char pattern[] = "/tmp/vfw_bench_XXXXXX.avi";
    // The 4 is the length of the ".avi" suffix, which mkstemps has to leave alone while it
    // replaces the X's. The descriptor isn't needed, as the movie is opened by its path.
    const int fd = ::mkstemps(pattern, 4);
    ::close(fd);
    path = pattern;
    PAVIFILE file = nullptr;
    AVIFileOpen(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr);
    AVISTREAMINFO vi;
    vi.fccType = streamtypeVIDEO;
    vi.fccHandler = kMjpg;
    vi.dwScale = 1;
    vi.dwRate = 30;
    PAVISTREAM video = nullptr;
    AVIFileCreateStream(file, &video, &vi);
    std::vector<BYTE> first = Frame(0);
    Encoder enc(first);
    AVIStreamSetFormat(video, 0, enc.format.data(), static_cast<LONG>(enc.format.size()));
    for (int k = 0; k < kCount; ++k) {
      // The size is taken before the write, which passes just that many bytes of the shared output
      // buffer.
      const DWORD size = enc.Compress(Frame(k), k);
      AVIStreamWrite(video, k, 1, enc.out.data(), static_cast<LONG>(size), AVIIF_KEYFRAME, nullptr, nullptr);
    }
    AVIStreamRelease(video);
    AVIFileRelease(file);
  }
  ~TempMovie() { ::unlink(path.c_str()); }
  // 7 and 30 have no common factor, so the scattered order (0, 7, 14, 21, 28, 5 and so on) still
  // visits all 30 frames before it repeats.
  static int FrameOf(int k, bool scattered) { return scattered ? (k * 7) % kCount : k % kCount; }
};

// A frame getter on the movie's video.
struct MovieGetter {
  PAVISTREAM stream = nullptr;
  PGETFRAME getter = nullptr;
  explicit MovieGetter(const TempMovie& movie) {
    AVIStreamOpenFromFile(&stream, movie.path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr);
    getter = AVIStreamGetFrameOpen(stream, nullptr);
  }
  // The getter works on the stream, so it is closed before the stream is released.
  ~MovieGetter() {
    AVIStreamGetFrameClose(getter);
    AVIStreamRelease(stream);
  }
};

// Frames in order (read ahead by the getter) or scattered (each decoded when asked for).
void BM_MjpgDecompress640x480(benchmark::State& state) {
  // The movie is declared before the getter and so outlives it: the stream is closed before the
  // file is unlinked.
  const TempMovie movie;
  const MovieGetter g(movie);
  const bool scattered = state.range(0) != 0;
  int k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AVIStreamGetFrame(g.getter, TempMovie::FrameOf(k, scattered)));
    ++k;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MjpgDecompress640x480)->ArgName("scattered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Copies of the frames, as the renderer takes them, with the caller busy for about a decode's
// time on each (a pass over the copy). In order, the decode and the copy of the next frame run
// beside the caller's work; scattered, each is made when asked for.
void BM_MjpgFrameCopiesWhileBusy640x480(benchmark::State& state) {
  const TempMovie movie;
  const MovieGetter g(movie);
  const bool scattered = state.range(0) != 0;
  // As large as a whole frame, 921640 bytes with the header, because the loop below reads the copy
  // to the same length.
  std::vector<BYTE> work(40 + (kWidth * 3 + 3) / 4 * 4 * kHeight);
  int k = 0;
  for (auto _ : state) {
    auto* copy = static_cast<BYTE*>(AVIStreamGetFrameCopy(g.getter, TempMovie::FrameOf(k, scattered)));
    if (copy == nullptr) {
      state.SkipWithError("no frame");
      break;
    }
    // Folding each copy into the buffer ties the work to the frame's bytes, so the compiler can't
    // drop it.
    for (std::size_t i = 0; i < work.size(); ++i) work[i] = static_cast<BYTE>(work[i] ^ copy[i]);
    benchmark::DoNotOptimize(work.data());
    // The caller owns the copy. It comes as a pointer to locked global memory, so the handle is
    // looked up from the pointer, then unlocked and freed in each pass.
    const HGLOBAL block = GlobalHandle(copy);
    GlobalUnlock(block);
    GlobalFree(block);
    ++k;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MjpgFrameCopiesWhileBusy640x480)->ArgName("scattered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
