#include "imaging/resample.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "imaging/dib_rows.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kFixedOne = 16384;  // 1.0 in the fixed-point weights
constexpr float kSupport[8] = {1.0f, 1.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};

float Sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = x * kPi;
  return std::sin(px) / px;
}

int ByteDifference(BYTE a, BYTE b) { return std::abs(static_cast<int>(a) - static_cast<int>(b)); }

// True when every byte of p lies within `limit` of q's.
bool Within(const BYTE* p, const BYTE* q, int limit) {
  return ByteDifference(p[0], q[0]) <= limit && ByteDifference(p[1], q[1]) <= limit &&
         ByteDifference(p[2], q[2]) <= limit;
}

}  // namespace

float HermiteFilter(float t) {
  const float a = std::fabs(t);
  if (a < 1.0f) return (2.0f * a - 3.0f) * a * a + 1.0f;
  return 0.0f;
}

float BoxFilter(float t) { return (t > -0.5f && t <= 0.5f) ? 1.0f : 0.0f; }

float TriangleFilter(float t) {
  const float a = std::fabs(t);
  return a < 1.0f ? 1.0f - a : 0.0f;
}

float BellFilter(float t) {
  const float a = std::fabs(t);
  if (a < 0.5f) return 0.75f - a * a;
  if (a < 1.5f) {
    const float d = a - 1.5f;
    return 0.5f * d * d;
  }
  return 0.0f;
}

float BSplineFilter(float t) {
  const float a = std::fabs(t);
  if (a < 1.0f) return (0.5f * a - 1.0f) * a * a + 2.0f / 3.0f;
  if (a < 2.0f) {
    const float d = 2.0f - a;
    return (1.0f / 6.0f) * d * d * d;
  }
  return 0.0f;
}

float Lanczos3Filter(float t) {
  const float a = std::fabs(t);
  if (a < 3.0f) return Sinc(a) * Sinc(a / 3.0f);
  return 0.0f;
}

float MitchellFilter(float t) {
  constexpr float B = 1.0f / 3.0f;
  constexpr float C = 1.0f / 3.0f;
  const float a = std::fabs(t);
  const float a2 = a * a;
  const float a3 = a2 * a;
  if (a < 1.0f) {
    return ((12.0f - 9.0f * B - 6.0f * C) * a3 + (-18.0f + 12.0f * B + 6.0f * C) * a2 + (6.0f - 2.0f * B)) / 6.0f;
  }
  if (a < 2.0f) {
    return ((-B - 6.0f * C) * a3 + (6.0f * B + 30.0f * C) * a2 + (-12.0f * B - 48.0f * C) * a + (8.0f * B + 24.0f * C)) /
           6.0f;
  }
  return 0.0f;
}

float FilterSupport(int type) { return (type >= 0 && type < 8) ? kSupport[type] : 1.0f; }

FilterKernel FilterKernelFor(int type) {
  switch (type) {
    case 2: return BoxFilter;
    case 3: return TriangleFilter;
    case 4: return BellFilter;
    case 5: return BSplineFilter;
    case 6: return Lanczos3Filter;
    case 7: return MitchellFilter;
    default: return HermiteFilter;
  }
}

int FloorScaled(float c, int srcLen) {
  const float len = static_cast<float>(srcLen);
  const float ratio = c / len;
  const float back = ratio * len;
  return static_cast<int>(std::floor(back));
}

int ContributorList::Add(int index, float weight) {
  try {
    Contributor c;
    c.index = static_cast<short>(index);
    c.weight = weight;
    items.push_back(c);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int BuildContributors(ContributorLists* lists, int dstLen, int srcLen, int type) {
  lists->clear();
  const FilterKernel kernel = FilterKernelFor(type);
  const float support = FilterSupport(type);
  const float scale = static_cast<float>(dstLen) / static_cast<float>(srcLen);
  float width = support;
  float fscale = 1.0f;
  if (scale < 1.0f) {
    width = support / scale;
    fscale = 1.0f / scale;
  }
  try {
    lists->resize(static_cast<std::size_t>(dstLen));
  } catch (const std::bad_alloc&) {
    FreeContributors(lists);
    return -1;
  }
  for (int i = 0; i < dstLen; ++i) {
    ContributorList& list = (*lists)[static_cast<std::size_t>(i)];
    const float centre = (static_cast<float>(i) + 0.5f) / static_cast<float>(dstLen) * static_cast<float>(srcLen);
    const int left = FloorScaled(centre - width, srcLen);
    const int right = FloorScaled(centre + width, srcLen);
    float sum = 0.0f;
    for (int j = left; j <= right; ++j) {
      const float weight = kernel((centre - (static_cast<float>(j) + 0.5f)) / fscale) / fscale;
      if (list.Add(Clamp(j, 0, srcLen - 1), weight) != 0) {
        FreeContributors(lists);
        return -1;
      }
      sum += weight;
    }
    sum = std::fabs(sum);
    if (sum != 0.0f) {
      for (Contributor& c : list.items) c.fixedWeight = Round(c.weight / sum * static_cast<float>(kFixedOne));
    }
  }
  return 0;
}

void ApplyContributors(BYTE* dst, const BYTE* src, int dstLen, const ContributorLists& lists) {
  // Once set, the flag says every window of the line so far was flat (each of its pixels within 1
  // of its first); it is cleared for the rest of the line by the first window that is not.
  bool flat = true;
  for (int i = 0; i < dstLen; ++i, dst += 3) {
    const std::vector<Contributor>& items = lists[static_cast<std::size_t>(i)].items;
    if (items.empty()) {
      dst[0] = dst[1] = dst[2] = 0;
      continue;
    }
    const BYTE* first = src + 3 * static_cast<std::size_t>(items.front().index);
    if (flat) {
      for (const Contributor& c : items) {
        if (!Within(src + 3 * static_cast<std::size_t>(c.index), first, 1)) {
          flat = false;
          break;
        }
      }
    }
    BYTE value[3] = {first[0], first[1], first[2]};
    if (!flat) {
      for (int k = 0; k < 3; ++k) {
        std::int32_t acc = 0;
        for (const Contributor& c : items) acc += static_cast<std::int32_t>(c.fixedWeight) * src[3 * c.index + k];
        const std::int32_t v = acc >> 14;
        value[k] = static_cast<BYTE>(v <= 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
    // Within 4 of the window's last pixel, that pixel is taken as it is.
    const BYTE* last = src + 3 * static_cast<std::size_t>(items.back().index);
    const BYTE* out = Within(value, last, 4) ? last : value;
    dst[0] = out[0];
    dst[1] = out[1];
    dst[2] = out[2];
  }
}

void FreeContributors(ContributorLists* lists) {
  lists->clear();
  lists->shrink_to_fit();
}

namespace {

// The contributor lists of one size pair and filter in the form the passes read: per output pixel
// the lowest source index and the number of source pixels (the lists run over consecutive indices;
// the repeats of a clamped edge are merged into one weight, which sums the same), and the fixed
// weights, `stride` per output pixel.
struct ContributorTable {
  int dstLen = 0, srcLen = 0, type = 0;
  int stride = 0;
  std::vector<int> first;
  std::vector<int> count;  // 0 for an empty list
  std::vector<std::int32_t> weights;
  // The same weights in 16 bits when every one fits (multiplied with SSE2's 16-bit products);
  // empty otherwise.
  std::vector<std::int16_t> narrowWeights;
};

using TablePtr = std::shared_ptr<const ContributorTable>;

TablePtr MakeTable(int dstLen, int srcLen, int type) {
  ContributorLists lists;
  if (BuildContributors(&lists, dstLen, srcLen, type) != 0) return nullptr;
  auto table = std::make_shared<ContributorTable>();
  table->dstLen = dstLen;
  table->srcLen = srcLen;
  table->type = type;
  for (const ContributorList& list : lists) {
    if (!list.items.empty()) {
      table->stride = std::max(table->stride, list.items.back().index - list.items.front().index + 1);
    }
  }
  table->first.assign(static_cast<std::size_t>(dstLen), 0);
  table->count.assign(static_cast<std::size_t>(dstLen), 0);
  table->weights.assign(static_cast<std::size_t>(dstLen) * static_cast<std::size_t>(table->stride), 0);
  for (int i = 0; i < dstLen; ++i) {
    const std::vector<Contributor>& items = lists[static_cast<std::size_t>(i)].items;
    if (items.empty()) continue;
    const int first = items.front().index;
    table->first[static_cast<std::size_t>(i)] = first;
    table->count[static_cast<std::size_t>(i)] = items.back().index - first + 1;
    std::int32_t* w = &table->weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(table->stride)];
    for (const Contributor& c : items) w[c.index - first] += c.fixedWeight;
  }
  if (std::all_of(table->weights.begin(), table->weights.end(), [](std::int32_t w) { return w >= -32768 && w <= 32767; })) {
    table->narrowWeights.assign(table->weights.begin(), table->weights.end());
  }
  return table;
}

// The tables of the last size pairs used: a movie resizes every frame between the same sizes.
TablePtr TableFor(int dstLen, int srcLen, int type) {
  static std::mutex lock;
  static std::vector<TablePtr> recent;  // most recent first
  constexpr std::size_t kKept = 8;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (std::size_t k = 0; k < recent.size(); ++k) {
      const ContributorTable& t = *recent[k];
      if (t.dstLen == dstLen && t.srcLen == srcLen && t.type == type) {
        TablePtr found = recent[k];
        recent.erase(recent.begin() + static_cast<std::ptrdiff_t>(k));
        recent.insert(recent.begin(), found);
        return found;
      }
    }
  }
  TablePtr made = MakeTable(dstLen, srcLen, type);
  if (made == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(lock);
  recent.insert(recent.begin(), made);
  if (recent.size() > kKept) recent.pop_back();
  return made;
}

// Working lines of a pass, one entry per byte of a line (flat: one per pixel).
struct PassScratch {
  explicit PassScratch(std::size_t pixels) : acc(3 * pixels), value(3 * pixels), near(3 * pixels), flat(pixels, 1) {}
  std::vector<std::int32_t> acc;
  std::vector<BYTE> value;
  std::vector<BYTE> near;
  std::vector<unsigned char> flat;
};

// The output lines of a pass over lines of pixels: output line k is the weighted sum of source
// lines in(first[k]) .. in(first[k] + count[k] - 1), pixel by pixel, for pixels x0..x1-1. Each
// pixel column is one line of ApplyContributors, with its flat flag in s.flat[x].
// store(k, line) writes pixels x0..x1-1 of output line k from line (pixel x at 3 x).
template <class Weight, class Input, class Output>
void ApplyAcross(const ContributorTable& t, const Weight* weights, const Input& in, const Output& store, int x0,
                 int x1, PassScratch& s) {
  const std::size_t stride = static_cast<std::size_t>(t.stride);
  const std::size_t b0 = 3 * static_cast<std::size_t>(x0), b1 = 3 * static_cast<std::size_t>(x1);
  std::int32_t* __restrict acc = s.acc.data();
  BYTE* __restrict value = s.value.data();
  BYTE* __restrict near = s.near.data();
  unsigned char* flat = s.flat.data();
  int flatLeft = static_cast<int>(std::count(flat + x0, flat + x1, 1));
  for (int k = 0; k < t.dstLen; ++k) {
    const int n = t.count[static_cast<std::size_t>(k)];
    if (n == 0) {
      std::fill(value + b0, value + b1, 0);
      store(k, value);
      continue;
    }
    const int first = t.first[static_cast<std::size_t>(k)];
    const BYTE* __restrict top = in(first);
    const BYTE* __restrict bottom = in(first + n - 1);
    const Weight* w = weights + static_cast<std::size_t>(k) * stride;
    {
      const Weight w0 = w[0];
      for (std::size_t b = b0; b < b1; ++b) acc[b] = w0 * static_cast<Weight>(top[b]);
    }
    for (int j = 1; j < n; ++j) {
      const BYTE* __restrict line = in(first + j);
      const Weight wj = w[j];
      for (std::size_t b = b0; b < b1; ++b) acc[b] += wj * static_cast<Weight>(line[b]);
    }
    for (std::size_t b = b0; b < b1; ++b) {
      const std::int32_t v = acc[b] >> 14;
      value[b] = static_cast<BYTE>(v <= 0 ? 0 : (v > 255 ? 255 : v));
    }
    // A pixel column still flat takes the window's first pixel while the window stays flat.
    for (int x = x0; flatLeft > 0 && x < x1; ++x) {
      if (!flat[x]) continue;
      const std::size_t b = 3 * static_cast<std::size_t>(x);
      for (int j = 1; j < n; ++j) {
        if (!Within(in(first + j) + b, top + b, 1)) {
          flat[x] = 0;
          --flatLeft;
          break;
        }
      }
      if (flat[x]) {
        value[b] = top[b];
        value[b + 1] = top[b + 1];
        value[b + 2] = top[b + 2];
      }
    }
    // Within 4 of the window's last pixel, that pixel is taken as it is.
    for (std::size_t b = b0; b < b1; ++b) {
      const int d = static_cast<int>(value[b]) - static_cast<int>(bottom[b]);
      near[b] = static_cast<BYTE>(d >= -4 && d <= 4);
    }
    for (std::size_t b = b0; b < b1; b += 3) {
      if (near[b] & near[b + 1] & near[b + 2]) {
        value[b] = bottom[b];
        value[b + 1] = bottom[b + 1];
        value[b + 2] = bottom[b + 2];
      }
    }
    store(k, value);
  }
}

template <class Input, class Output>
void ApplyLines(const ContributorTable& t, const Input& in, const Output& store, int x0, int x1, PassScratch& s) {
  if (t.narrowWeights.empty()) {
    ApplyAcross(t, t.weights.data(), in, store, x0, x1, s);
  } else {
    ApplyAcross(t, t.narrowWeights.data(), in, store, x0, x1, s);
  }
}

// The horizontal pass over source rows y0..y1-1 into the same rows of `to`, kTileRows rows at a
// time: the tile is turned on its side (source column x becomes line x, the tile's rows its
// pixels) so that the sums run over whole lines as in the vertical pass.
constexpr int kTileRows = 64;

void ApplyRows(const BYTE* src, std::size_t srcStride, int srcLen, const DibRows& to, const ContributorTable& t,
               int y0, int y1) {
  const std::size_t line = 3 * kTileRows;
  std::vector<BYTE> tile(static_cast<std::size_t>(srcLen) * line);
  PassScratch scratch(kTileRows);
  for (int top = y0; top < y1; top += kTileRows) {
    const int rows = std::min(kTileRows, y1 - top);
    for (int r = 0; r < rows; ++r) {
      const BYTE* from = src + static_cast<std::size_t>(top + r) * srcStride;
      BYTE* into = tile.data() + 3 * static_cast<std::size_t>(r);
      for (int x = 0; x < srcLen; ++x, from += 3, into += line) {
        into[0] = from[0];
        into[1] = from[1];
        into[2] = from[2];
      }
    }
    std::fill(scratch.flat.begin(), scratch.flat.end(), 1);
    const BYTE* lines = tile.data();
    ApplyLines(
        t, [lines, line](int x) { return lines + static_cast<std::size_t>(x) * line; },
        [&to, top, rows](int k, const BYTE* p) {
          for (int r = 0; r < rows; ++r, p += 3) {
            BYTE* q = to.pixel(k, top + r);
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
          }
        },
        0, rows, scratch);
  }
}

std::atomic<int> g_threads{0};

// Worker threads kept for the slices of the resizes: made on first use, ended at exit. One resize
// at a time has them; a resize that finds them busy runs its slices on its own thread.
class SlicePool {
 public:
  static SlicePool& Get() {
    static SlicePool pool;
    return pool;
  }
  ~SlicePool() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  // Runs body(0) .. body(n - 1), on the workers and the caller; returns when all are done.
  void Run(int n, const std::function<void(int)>& body) {
    std::unique_lock<std::mutex> owner(use_, std::try_to_lock);
    if (!owner) {
      for (int s = 0; s < n; ++s) body(s);
      return;
    }
    Grow(n - 1);
    {
      std::lock_guard<std::mutex> hold(lock_);
      job_ = &body;
      next_ = 0;
      count_ = n;
      left_ = n;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return left_ == 0; });
    job_ = nullptr;
  }

 private:
  SlicePool() = default;
  void Grow(int wanted) {
    while (static_cast<int>(workers_.size()) < wanted) {
      try {
        workers_.emplace_back([this] { Serve(); });
      } catch (...) {
        return;  // the caller takes the slices no worker takes
      }
    }
  }
  // Takes slices until none is left.
  void Work() {
    std::unique_lock<std::mutex> hold(lock_);
    while (job_ != nullptr && next_ < count_) {
      const int s = next_++;
      const std::function<void(int)>* job = job_;
      hold.unlock();
      (*job)(s);
      hold.lock();
      if (--left_ == 0) done_.notify_all();
    }
  }
  void Serve() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return stop_ || (job_ != nullptr && next_ < count_); });
      if (stop_) return;
      hold.unlock();
      Work();
      hold.lock();
    }
  }

  std::mutex use_;   // held by the resize that has the workers
  std::mutex lock_;  // guards what follows
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  const std::function<void(int)>* job_ = nullptr;
  int next_ = 0, count_ = 0, left_ = 0;
  bool stop_ = false;
};

// Runs body over count items in up to one slice per core (at most 8), each slice a range of
// items; small jobs stay on the calling thread.
void Sliced(int count, long long workPerItem, const std::function<void(int first, int end)>& body) {
  static const int coresFound = std::max(1, std::min(8, static_cast<int>(std::thread::hardware_concurrency())));
  const int cores = g_threads.load() > 0 ? g_threads.load() : coresFound;
  constexpr long long kWorkPerSlice = 60000;
  const long long work = static_cast<long long>(count) * std::max(1LL, workPerItem);
  const int slices = static_cast<int>(std::min<long long>({cores, std::max(1LL, work / kWorkPerSlice), count}));
  if (slices <= 1) {
    body(0, count);
    return;
  }
  const int per = (count + slices - 1) / slices;
  SlicePool::Get().Run(slices, [&](int s) {
    const int first = s * per;
    if (first < count) body(first, std::min(count, first + per));
  });
}

}  // namespace

int SetResampleThreads(int threads) { return g_threads.exchange(std::max(0, threads)); }

int ResampleRect(CRgbDib dst, CRgbDib src, DibRect dstRect, DibRect srcRect, int type) {
  const int dr = dst.Refresh();
  if (dr != kDibOk) return dr;
  const int sr = src.Refresh();
  if (sr != kDibOk) return sr;
  NormalizeRect(&srcRect, src.GetLast());
  NormalizeRect(&dstRect, dst.GetLast());
  const int sW = srcRect.p0.x - srcRect.p1.x + 1, sH = srcRect.p0.y - srcRect.p1.y + 1;
  const int dW = dstRect.p0.x - dstRect.p1.x + 1, dH = dstRect.p0.y - dstRect.p1.y + 1;

  HGLOBAL midBlock = 0;
  CRgbDib mid(midBlock);
  SIZE midSize;
  midSize.cx = dW;
  midSize.cy = sH;
  const int cr = mid.Create(midSize);
  if (cr != kDibOk) return cr;

  int result = kDibOk;
  try {
    // Both passes' tables are had before anything is written.
    const TablePtr horizontal = TableFor(dW, sW, type);
    const TablePtr vertical = horizontal != nullptr ? TableFor(dH, sH, type) : nullptr;
    PassScratch scratch(static_cast<std::size_t>(dW));
    if (horizontal == nullptr || vertical == nullptr) {
      result = kDibNoMemory;
    } else {
      DibRows from(src);
      DibRows between(mid);
      DibRows to(dst);
      if (!from || !between || !to) {
        result = kDibNoMemory;
      } else {
        // Rows of the first pass in whole tiles per slice; a slice that finds no memory for its
        // tile stops the resize before the second pass writes anything.
        std::atomic<bool> noMemory{false};
        const int tiles = (sH + kTileRows - 1) / kTileRows;
        const BYTE* srcTop = from.pixel(srcRect.p1.x, srcRect.p1.y);
        Sliced(tiles, static_cast<long long>(kTileRows) * dW * horizontal->stride, [&](int t0, int t1) {
          try {
            ApplyRows(srcTop, from.stride(), sW, between, *horizontal, t0 * kTileRows, std::min(sH, t1 * kTileRows));
          } catch (const std::bad_alloc&) {
            noMemory = true;
          }
        });
        if (noMemory) {
          result = kDibNoMemory;
        } else {
          Sliced(dW, static_cast<long long>(dH) * vertical->stride, [&](int x0, int x1) {
            ApplyLines(
                *vertical, [&between](int y) { return between.row(y); },
                [&](int k, const BYTE* line) {
                  std::copy(line + 3 * x0, line + 3 * x1, to.pixel(dstRect.p1.x + x0, dstRect.p1.y + k));
                },
                x0, x1, scratch);
          });
        }
      }
    }
  } catch (const std::bad_alloc&) {
    result = kDibNoMemory;
  }
  mid.Free();
  return result;
}
