#include "imaging/resample.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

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
  ContributorLists horizontal;
  ContributorLists vertical;
  try {
    std::vector<BYTE> column(static_cast<std::size_t>(sH) * 3);
    std::vector<BYTE> scaled(static_cast<std::size_t>(dH) * 3);
    // Both passes' lists are built before anything is written.
    if (BuildContributors(&horizontal, dW, sW, type) != 0 || BuildContributors(&vertical, dH, sH, type) != 0) {
      result = kDibNoMemory;
    } else {
      DibRows from(src);
      DibRows between(mid);
      DibRows to(dst);
      if (!from || !between || !to) {
        result = kDibNoMemory;
      } else {
        for (int y = 0; y < sH; ++y) {
          ApplyContributors(between.row(y), from.pixel(srcRect.p1.x, srcRect.p1.y + y), dW, horizontal);
        }
        for (int x = 0; x < dW; ++x) {
          for (int k = 0; k < sH; ++k) {
            const BYTE* p = between.pixel(x, k);
            column[3 * k] = p[0];
            column[3 * k + 1] = p[1];
            column[3 * k + 2] = p[2];
          }
          ApplyContributors(scaled.data(), column.data(), dH, vertical);
          for (int k = 0; k < dH; ++k) {
            BYTE* q = to.pixel(dstRect.p1.x + x, dstRect.p1.y + k);
            q[0] = scaled[3 * k];
            q[1] = scaled[3 * k + 1];
            q[2] = scaled[3 * k + 2];
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    result = kDibNoMemory;
  }
  FreeContributors(&horizontal);
  FreeContributors(&vertical);
  mid.Free();
  return result;
}
