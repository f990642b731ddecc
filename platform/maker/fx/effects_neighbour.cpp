// Neighbourhood effects: one convolution core with repeated edges, a path sampler (motion, spin,
// zoom), a cell walker and a height-map shader.
#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <vector>

#include "platform/maker/fx/fx_internal.h"

namespace fx {
namespace {

// The pixel at display (x, y), edges repeated.
inline const BYTE* Edge(const EffectPicture& p, int x, int y) {
  return p.At(std::clamp(x, 0, p.width - 1), std::clamp(y, 0, p.height - 1));
}

// Sum of the 3 x 3 neighbourhood per channel (blue, green, red).
inline void Sum3x3(const EffectPicture& p, int x, int y, int sum[3]) {
  // The sum always has nine samples, even in a corner where pixels repeat. The callers depend on
  // that when they compare it with nine times the value.
  sum[0] = sum[1] = sum[2] = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const BYTE* q = Edge(p, x + dx, y + dy);
      sum[0] += q[0];
      sum[1] += q[1];
      sum[2] += q[2];
    }
  }
}

// Hands fn the input and output pixel at each place. Neighbours have to be read from cx.in and
// only the given output pixel written, because slices may run side by side. If fn returns without
// writing, cx.out stays as it was.
template <typename Fn>
void EachPixel(EffectContext& cx, Fn fn) {
  ForRows(cx.in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < cx.in.width; ++x) fn(x, y, cx.in.At(x, y), cx.out.At(x, y));
    }
  }, cx.in.width * 9LL);
}

// Moves each channel k percent of the way to the mean of its 3 x 3 neighbourhood.
int Smoothen(EffectContext& cx) {
  const int k = cx.params->S(2);
  if (k == 0) return 0;
  EachPixel(cx, [&](int x, int y, const BYTE* s, BYTE* d) {
    int sum[3];
    Sum3x3(cx.in, x, y, sum);
    for (int c = 0; c < 3; ++c) {
      const int diff9 = sum[c] - 9 * s[c];  // 9 x (mean - value)
      // Divides by 9 * 100 in one step, with 450 for rounding. Value 100, mean 110 and k = 50 give
      // diff9 = 90 and 4950 / 900 = 5. Negative differences are mirrored so that both directions
      // round alike.
      const int delta = diff9 >= 0 ? (diff9 * k + 450) / 900 : -((-diff9 * k + 450) / 900);
      d[c] = ClampByte(s[c] + delta);
    }
  });
  return 0;
}


// The opposite of Smoothen: pushes each channel away from its local mean by amount percent.
int Sharpen(EffectContext& cx) {
  const int amount = cx.params->S(2);
  const int threshold = cx.params->S(3);
  if (amount == 0) return 0;
  EachPixel(cx, [&](int x, int y, const BYTE* s, BYTE* d) {
    int sum[3];
    Sum3x3(cx.in, x, y, sum);
    for (int c = 0; c < 3; ++c) {
      const int diff9 = 9 * s[c] - sum[c];  // 9 x (value - mean)
      // The threshold is in levels, so it is multiplied by 9 to match diff9: a threshold of 5
      // needs 45. Each channel is judged alone and, if skipped, keeps its value in cx.out.
      if (std::abs(diff9) < 9 * threshold || diff9 == 0) continue;
      const int delta = diff9 >= 0 ? (diff9 * amount + 450) / 900 : -((-diff9 * amount + 450) / 900);
      d[c] = ClampByte(s[c] + delta);
    }
  });
  return 0;
}

int EdgeDetection(EffectContext& cx) {
  const int mode = cx.params->S(1);
  EachPixel(cx, [&](int x, int y, const BYTE*, BYTE* d) {
    for (int c = 0; c < 3; ++c) {
      int n[3][3];
      for (int j = 0; j < 3; ++j) for (int i = 0; i < 3; ++i) n[j][i] = Edge(cx.in, x + i - 1, y + j - 1)[c];
      // Sobel differences: right minus left, then below minus above, then upper right minus lower
      // left and upper left minus lower right. A flat area gives 0 in all four.
      const int gx = (n[0][2] + 2 * n[1][2] + n[2][2]) - (n[0][0] + 2 * n[1][0] + n[2][0]);
      const int gy = (n[2][0] + 2 * n[2][1] + n[2][2]) - (n[0][0] + 2 * n[0][1] + n[0][2]);
      const int d1 = (n[0][1] + 2 * n[0][2] + n[1][2]) - (n[1][0] + 2 * n[2][0] + n[2][1]);
      const int d2 = (n[0][1] + 2 * n[0][0] + n[1][0]) - (n[1][2] + 2 * n[2][2] + n[2][1]);
      int v;
      switch (mode) {
        case 1: v = std::abs(gx); break;
        case 2: v = std::abs(gy); break;
        case 3: v = std::abs(d1); break;
        case 4: v = std::abs(d2); break;
        // Combines both axes into a strength without direction. A vertical step of 50 levels gives
        // gx = 200, while one of 255 gives 1020 and is clamped.
        default: v = static_cast<int>(std::lround(std::sqrt(static_cast<double>(gx * gx + gy * gy)))); break;
      }
      d[c] = ClampByte(v);
    }
  });
  return 0;
}

// Unit steps of the eight directions clockwise from up, display terms.
constexpr int kDirX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Read together with kDirX at the same index: 2 is right, 4 is down, 7 is up and left.
constexpr int kDirY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Replaces the picture by a grey relief made from the brightness difference of two pixels on
// opposite sides of each place.
int Emboss(EffectContext& cx) {
  const int dir = cx.params->S(1);
  const int offset = cx.params->S(2);
  const int amount = cx.params->S(3);
  // The direction indexes the eight-entry tables directly, so it has to lie in 0..7.
  const int dx = kDirX[dir] * offset, dy = kDirY[dir] * offset;
  EachPixel(cx, [&](int x, int y, const BYTE*, BYTE* d) {
    const int lit = Lum(Edge(cx.in, x + dx, y + dy));
    const int shade = Lum(Edge(cx.in, x - dx, y - dy));
    // Flat areas become the middle grey 128. Brightness 150 against 100 at amount 100 gives 178.
    d[0] = d[1] = d[2] = ClampByte(128 + ((lit - shade) * amount) / 100);
  });
  return 0;
}

// Points 0 to 24 hold the 5 x 5 weights row by row, 25 the divisor and 26 the bias.
int Convolution(EffectContext& cx) {
  const Params& p = *cx.params;
  if (!p.HasPoints()) return 0;
  int w[25];
  int sum = 0;
  for (int i = 0; i < 25; ++i) sum += (w[i] = p.P(i));
  int divisor = p.P(25);
  // A divisor of 0 means the sum of the weights, which keeps the overall brightness. Weights that
  // cancel out use 1 instead, since their sum cannot divide.
  if (divisor == 0) divisor = sum != 0 ? sum : 1;
  const int bias = p.P(26);
  EachPixel(cx, [&](int x, int y, const BYTE*, BYTE* d) {
    long long acc[3] = {0, 0, 0};
    for (int j = 0; j < 5; ++j) {
      for (int i = 0; i < 5; ++i) {
        const int k = w[j * 5 + i];
        if (k == 0) continue;
        const BYTE* q = Edge(cx.in, x + i - 2, y + j - 2);
        for (int c = 0; c < 3; ++c) acc[c] += static_cast<long long>(k) * q[c];
      }
    }
    for (int c = 0; c < 3; ++c) {
      const double v = static_cast<double>(acc[c]) / divisor + bias;
      // Limits the value before rounding so that large weights cannot overflow the cast to int.
      // The margins -1 and 256 still end as 0 and 255.
      d[c] = ClampByte(static_cast<int>(std::lround(std::clamp(v, -1.0, 256.0))));
    }
  });
  return 0;
}

// Separable Gaussian of the radius (sigma half the radius), edges repeated.
int Gaussian(EffectContext& cx, int radius) {
  const EffectPicture& in = cx.in;
  radius = std::min(radius, std::max(in.width, in.height));
  if (radius <= 0) return 0;
  const double sigma = std::max(0.5, radius / 2.0);
  std::vector<int> kernel(static_cast<std::size_t>(2 * radius + 1));
  std::vector<double> raw(kernel.size());
  double total = 0.0;
  for (int i = -radius; i <= radius; ++i) total += raw[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
  int sum = 0;
  // Weights become whole numbers on a scale where 65536 is 1, so the pixel loops work in integers.
  for (std::size_t i = 0; i < kernel.size(); ++i) sum += kernel[i] = static_cast<int>(std::lround(raw[i] / total * 65536.0));
  // Puts the rounding remainder on the centre weight so that the sum is exactly 65536. Without it
  // a flat area could shift in brightness.
  kernel[static_cast<std::size_t>(radius)] += 65536 - sum;
  std::vector<BYTE> mid;
  try {
    // Uses the input's stride so that the intermediate picture has the same row layout and Row
    // works alike on both.
    mid.resize(in.stride * static_cast<std::size_t>(in.height));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const EffectPicture half{mid.data(), in.width, in.height, in.stride};
  ForRows(in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < in.width; ++x) {
        // Starts at half of 65536 so that the shift rounds. The largest sum, 255 * 65536 + 32768,
        // fits well within an int.
        int acc[3] = {32768, 32768, 32768};
        for (int i = -radius; i <= radius; ++i) {
          const BYTE* q = in.Row(y) + 3 * std::clamp(x + i, 0, in.width - 1);
          const int k = kernel[static_cast<std::size_t>(i + radius)];
          acc[0] += k * q[0]; acc[1] += k * q[1]; acc[2] += k * q[2];
        }
        BYTE* o = half.Row(y) + 3 * x;
        for (int c = 0; c < 3; ++c) o[c] = ClampByte(acc[c] >> 16);
      }
    }
  }, in.width * (2LL * radius + 1));
  // The column pass reads rows above and below its own slice, so it needs the row pass finished
  // for the whole picture.
  ForRows(in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < in.width; ++x) {
        int acc[3] = {32768, 32768, 32768};
        for (int i = -radius; i <= radius; ++i) {
          const BYTE* q = half.Row(std::clamp(y + i, 0, in.height - 1)) + 3 * x;
          const int k = kernel[static_cast<std::size_t>(i + radius)];
          acc[0] += k * q[0]; acc[1] += k * q[1]; acc[2] += k * q[2];
        }
        BYTE* o = cx.out.Row(y) + 3 * x;
        for (int c = 0; c < 3; ++c) o[c] = ClampByte(acc[c] >> 16);
      }
    }
  }, in.width * (2LL * radius + 1));
  return 0;
}

// Averages samples along a path per pixel: motion (a line), spin (an arc about the centre) or
// zoom (a ray toward the centre).
int PathBlur(EffectContext& cx, int kind) {
  const Params& p = *cx.params;
  const int amount = p.S(2);
  if (amount == 0) return 0;
  const EffectPicture& in = cx.in;
  const float cxp = p.S(10) / 100.0f * static_cast<float>(in.width - 1);
  const float cyp = p.S(11) / 100.0f * static_cast<float>(in.height - 1);
  const float diagonal = std::hypot(static_cast<float>(in.width), static_cast<float>(in.height));
  const float dirRad = static_cast<float>(p.S(3)) * 3.14159265f / 180.0f;
  const float mx = std::sin(dirRad), my = -std::cos(dirRad);
  const float length = std::min(static_cast<float>(amount), diagonal);
  // Motion takes about one sample per pixel, so length 10 gives 11, up to 64. At least two are
  // needed because t divides by samples - 1.
  const int samples = std::clamp(kind == 1 ? static_cast<int>(length) + 1 : 24, 2, 64);
  EachPixel(cx, [&](int x, int y, const BYTE*, BYTE* d) {
    int acc[3] = {0, 0, 0};
    for (int i = 0; i < samples; ++i) {
      // Centres the path on the pixel, so motion and spin blur without moving the picture.
      const float t = static_cast<float>(i) / static_cast<float>(samples - 1) - 0.5f;  // -0.5..0.5
      float sx = static_cast<float>(x), sy = static_cast<float>(y);
      if (kind == 1) {
        sx += mx * length * t;
        sy += my * length * t;
      } else if (kind == 2) {
        // The amount is the whole arc in degrees: 20 samples from -10 to 10 about the centre.
        const float a = static_cast<float>(amount) * t * 3.14159265f / 180.0f;
        const float rx = sx - cxp, ry = sy - cyp;
        sx = cxp + rx * std::cos(a) - ry * std::sin(a);
        sy = cyp + rx * std::sin(a) + ry * std::cos(a);
      } else {
        // Zoom shifts t to 0..1 and so goes one way, from the pixel toward the centre. Amount 40
        // scales the distance from 1 down to 0.6.
        const float k = 1.0f - std::min(static_cast<float>(amount), 100.0f) / 100.0f * (t + 0.5f);
        sx = cxp + (sx - cxp) * k;
        sy = cyp + (sy - cyp) * k;
      }
      BYTE q[3];
      SampleBilinear(in, sx, sy, q);
      acc[0] += q[0]; acc[1] += q[1]; acc[2] += q[2];
    }
    for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>((acc[c] + samples / 2) / samples);
  });
  return 0;
}

int Blur(EffectContext& cx) {
  const int code = cx.node->id;
  // Code 1900 reads the kind from its parameter, while the others carry it in the number: 1902
  // gives 2, spin. Kind 0 is the Gaussian.
  const int kind = code == 1900 ? cx.params->S(1) : code - 1900;
  if (kind == 0) return Gaussian(cx, cx.params->S(2));
  return PathBlur(cx, kind);
}

// The mean of a display rectangle (clipped into the picture).
void MeanOf(const EffectPicture& p, int x0, int y0, int x1, int y1, BYTE* out) {
  // Clipping lets callers pass blocks that hang over an edge. The right and bottom bounds are
  // exclusive.
  x0 = std::max(x0, 0); y0 = std::max(y0, 0);
  x1 = std::min(x1, p.width); y1 = std::min(y1, p.height);
  long long acc[3] = {0, 0, 0};
  long long n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const BYTE* q = p.At(x, y);
      acc[0] += q[0]; acc[1] += q[1]; acc[2] += q[2];
      ++n;
    }
  }
  // A rectangle wholly outside the picture has no pixels and gives black instead of a division by
  // 0.
  for (int c = 0; c < 3; ++c) out[c] = n > 0 ? static_cast<BYTE>((acc[c] + n / 2) / n) : 0;
}

int Mosaic(EffectContext& cx) {
  const EffectPicture& in = cx.in;
  const int block = std::min(cx.params->S(2), std::max(in.width, in.height));
  // Blocks of one pixel would only reproduce the input.
  if (block <= 1) return 0;
  const bool bricks = cx.params->S(1) == 1;
  // Rounds up so that a partial last band counts: height 100 with block 16 gives 7 bands, the last
  // 4 rows high. Slices are made of bands, so no block is split between two of them.
  const int bandCount = (in.height + block - 1) / block;
  ForRows(bandCount, [&](int first, int end) {
    for (int band = first; band < end; ++band) {
      const int y0 = band * block, y1 = std::min(in.height, y0 + block);
      // In the brick pattern odd bands start half a block to the left of the frame; the cut first
      // block averages only its visible part.
      const int shift = bricks && (band % 2 == 1) ? block / 2 : 0;
      for (int x0 = -shift; x0 < in.width; x0 += block) {
        BYTE mean[3];
        MeanOf(in, x0, y0, x0 + block, y1, mean);
        for (int y = y0; y < y1; ++y)
          for (int x = std::max(0, x0); x < std::min(in.width, x0 + block); ++x) {
            BYTE* o = cx.out.At(x, y);
            o[0] = mean[0]; o[1] = mean[1]; o[2] = mean[2];
          }
      }
    }
  }, static_cast<long long>(in.width) * block);
  return 0;
}

// Divides the frame into square cells and draws in each a round dot with the cell's mean colour,
// on a plain background.
int Pointillist(EffectContext& cx) {
  const EffectPicture& in = cx.in;
  const int dot = std::min(cx.params->S(2), std::max(in.width, in.height));
  // Spacing is never below the dot size, so a dot fits its cell and testing the pixel's own cell
  // is enough.
  const int spacing = std::max(dot, std::min(cx.params->S(3), std::max(in.width, in.height)));
  const COLORREF bg = cx.params->L(0);
  const BYTE back[3] = {BlueOf(bg), GreenOf(bg), RedOf(bg)};
  const float r = static_cast<float>(dot) / 2.0f;
  EachPixel(cx, [&](int x, int y, const BYTE*, BYTE* d) {
    const int cxl = x / spacing, cyl = y / spacing;
    const float ox = static_cast<float>(cxl * spacing) + static_cast<float>(spacing) / 2.0f;
    const float oy = static_cast<float>(cyl * spacing) + static_cast<float>(spacing) / 2.0f;
    const float dx = static_cast<float>(x) + 0.5f - ox, dy = static_cast<float>(y) + 0.5f - oy;
    if (dx * dx + dy * dy <= r * r) {
      // Averages the whole cell and not just the dot, so all pixels of a dot get the same colour.
      // The mean is worked out again for each of them.
      MeanOf(in, cxl * spacing, cyl * spacing, (cxl + 1) * spacing, (cyl + 1) * spacing, d);
    } else {
      d[0] = back[0]; d[1] = back[1]; d[2] = back[2];
    }
  });
  return 0;
}

int Crystallize(EffectContext& cx) {
  const EffectPicture& in = cx.in;
  const int cell = std::min(cx.params->S(2), std::max(in.width, in.height));
  // Places one seed at a hashed position inside each cell. It depends on the cell's indices only,
  // so all slices agree on it and the crystals stay put from frame to frame.
  auto seed = [&](int i, int j, float* sx, float* sy) {
    *sx = (static_cast<float>(i) + Hash01(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), 1, 3161)) * static_cast<float>(cell);
    *sy = (static_cast<float>(j) + Hash01(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), 2, 3161)) * static_cast<float>(cell);
  };
  EachPixel(cx, [&](int x, int y, const BYTE*, BYTE* d) {
    const int ci = x / cell, cj = y / cell;
    float best = 1e30f, bx = 0, by = 0;
    // The nearest seed may lie in a neighbouring cell, so the eight cells around are searched too.
    // At the frame's edge this includes cells just outside.
    for (int j = cj - 1; j <= cj + 1; ++j) {
      for (int i = ci - 1; i <= ci + 1; ++i) {
        float sx, sy;
        seed(i, j, &sx, &sy);
        const float dd = (sx - static_cast<float>(x)) * (sx - static_cast<float>(x)) + (sy - static_cast<float>(y)) * (sy - static_cast<float>(y));
        if (dd < best) { best = dd; bx = sx; by = sy; }
      }
    }
    // Every pixel won by the same seed takes the colour found there, which gives flat crystals.
    SampleNearest(in, bx, by, d);
  });
  return 0;
}

int NoiseDiffusion(EffectContext& cx) {
  const std::uint32_t density = static_cast<std::uint32_t>(cx.params->S(2));
  const int distance = std::min(cx.params->S(3), std::max(cx.in.width, cx.in.height));
  if (distance == 0 || density == 0) return 0;
  const auto frame = static_cast<std::uint32_t>(cx.frame);
  const auto node = static_cast<std::uint32_t>(cx.nodeIndex) * 7919u + 3181u;
  // Counts the possible offsets with 0 included: distance 3 gives 7, from -3 to 3.
  const std::uint32_t span = static_cast<std::uint32_t>(2 * distance + 1);
  EachPixel(cx, [&](int x, int y, const BYTE*, BYTE* d) {
    const std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), frame, node);
    // Lets through about density percent of the pixels; the others keep what cx.out holds.
    if (h % 100u >= density) return;
    // Hashing h again with a different second argument gives the two axes separate offsets, both
    // repeatable for the same frame and node.
    const int dx = static_cast<int>(Hash(h, 1, 0, 0) % span) - distance;
    const int dy = static_cast<int>(Hash(h, 2, 0, 0) % span) - distance;
    const BYTE* q = Edge(cx.in, x + dx, y + dy);
    d[0] = q[0]; d[1] = q[1]; d[2] = q[2];
  });
  return 0;
}

// Lights the picture by the normals of a height field (0..255 per pixel).
void ShadeByHeight(EffectContext& cx, const std::function<int(int, int)>& height, float lightFrom, float elevation,
                   float depth, float ambient, bool keepFlat) {
  const float az = lightFrom * 3.14159265f / 180.0f, el = elevation * 3.14159265f / 180.0f;
  // A unit vector toward the light, with its direction clockwise from up. Higher elevation moves
  // weight from lx and ly into lz.
  const float lx = std::sin(az) * std::cos(el), ly = -std::cos(az) * std::cos(el), lz = std::sin(el);
  // The light that falls on level ground, used below as the reference when keepFlat is set.
  const float flat = ambient + (1.0f - ambient) * lz;
  const int W = cx.in.width, H = cx.in.height;
  EachPixel(cx, [&](int x, int y, const BYTE* s, BYTE* d) {
    // Slope from the two neighbours, with 510 as twice the height range: 0 against 255 at depth 8
    // gives 4. At the border the pixel itself stands in for the missing neighbour.
    const float gx = static_cast<float>(height(std::min(x + 1, W - 1), y) - height(std::max(x - 1, 0), y)) / 510.0f * depth;
    const float gy = static_cast<float>(height(x, std::min(y + 1, H - 1)) - height(x, std::max(y - 1, 0))) / 510.0f * depth;
    const float nx = -gx, ny = -gy, nz = 1.0f;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    const float dot = std::max(0.0f, (nx * lx + ny * ly + nz * lz) / len);
    float light = ambient + (1.0f - ambient) * dot;
    // Scales so that level ground gets exactly 1 and keeps its colour; only slopes turn lighter or
    // darker.
    if (keepFlat && flat > 0.0f) light /= flat;
    for (int c = 0; c < 3; ++c) d[c] = ClampByteF(static_cast<float>(s[c]) * light);
  });
}

int Texturize(EffectContext& cx) {
  const float strength = static_cast<float>(cx.params->S(2)) / 100.0f;
  if (strength <= 0.0f) return 0;
  const SourcePicture* texture = LoadSourcePicture(cx.params->Path1(), cx.in.width, cx.in.height, cx.percent);
  const EffectPicture tex = texture != nullptr ? texture->View() : EffectPicture{};
  auto height = [&](int x, int y) -> int {
    // A loaded picture supplies the heights by its brightness; otherwise the weave below does.
    if (tex) return Lum(tex.At(x, y));
    // A built-in canvas: a fine weave of threads.
    const int weave = ((x / 2 + y / 2) % 2 == 0) ? (x % 2) * 80 : (y % 2) * 80;
    // The base, the thread and up to 39 of noise add to at most 207, within the height range. The
    // hash takes no frame number, so the grain stands still.
    return 88 + weave + static_cast<int>(Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 3172, 0) % 40u);
  };
  // Light comes from the upper left at 45 degrees. Strength sets depth and ambient together: 0.5
  // gives depth 4 and ambient 0.5.
  ShadeByHeight(cx, height, 315.0f, 45.0f, 8.0f * strength, 1.0f - strength, true);
  return 0;
}

int Shading(EffectContext& cx) {
  const Params& p = *cx.params;
  const SourcePicture* map = LoadSourcePicture(p.Path1(), cx.in.width, cx.in.height, cx.percent);
  // Without a map the picture's own brightness serves as its height field.
  const EffectPicture heights = map != nullptr ? map->View() : cx.in;
  // With keepFlat off, level areas follow the light too: elevation 30 and ambient 0.2 leave them
  // at 0.2 + 0.8 * 0.5 = 0.6 of their brightness.
  ShadeByHeight(cx, [&](int x, int y) { return Lum(heights.At(x, y)); }, static_cast<float>(p.S(2)),
                static_cast<float>(p.S(3)), static_cast<float>(p.S(4)) / 100.0f * 8.0f,
                static_cast<float>(p.S(5)) / 100.0f, false);
  return 0;
}

}  // namespace

// The four blur codes share one function, which reads the node's id again to tell them apart.
// Codes not listed give a null pointer.
EffectFn NeighbourhoodEffect(int code) {
  switch (code) {
    case 1301: return Sharpen;
    case 1302: return EdgeDetection;
    case 1304: return Smoothen;
    case 1305: return Mosaic;
    case 1307: return Emboss;
    case 1309: return Convolution;
    case 1900: case 1901: case 1902: case 1903: return Blur;
    case 3160: return Pointillist;
    case 3161: return Crystallize;
    case 3172: return Texturize;
    case 3175: return Shading;
    case 3181: return NoiseDiffusion;
    default: return nullptr;
  }
}

}  // namespace fx
