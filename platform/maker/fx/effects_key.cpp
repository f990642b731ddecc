// Keys and masks: transparency, border and shadow, chroma keying, cut-out and the gradient.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/maker/fx/fx_internal.h"

namespace fx {
namespace {

// Per-pixel keys and masks, picked by number through KeyEffect. Coverage runs from 0 to 128.
// Transparency and Gradient change only the mask, handing MultiplyMask a function that gives a
// coverage per pixel. BorderShadow rebuilds colours and mask together from the incoming mask,
// using Dilate and BoxBlur on an integer grid. ChromaKey blends colours toward the picture
// beneath, and CutOut blends colours and mask back toward the chain's input. These last two skip
// pixels they keep whole, so there the result is whatever cx.out already holds.
constexpr float kPi = 3.14159265358979f;

// m x c / 128, rounded: the mask makers multiply their coverage in.
inline int MulCoverage(int m, int c) { return (m * c + 64) / 128; }

// Multiplies a per-pixel coverage (0..128) into the mask, when there is one.
template <typename Fn>
void MultiplyMask(EffectContext& cx, Fn coverage) {
  // Transparency and Gradient act through the mask alone, so without one they change nothing.
  if (!cx.HasMask()) return;
  ForRows(cx.in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      for (int x = 0; x < cx.in.width; ++x) {
        BYTE* m = cx.mask.At(x, y);
        // Both factors are held to 0..128 before the product, so the result stays there too. A
        // full mask of 128 passes the coverage through exactly: (128 * 64 + 64) / 128 = 64.
        SetMask(m, MulCoverage(std::min<int>(m[0], 128), std::clamp(coverage(x, y), 0, 128)));
      }
  }, cx.in.width);
}

// Coverage by a distance to a key: 0 within the tolerance, 128 beyond tolerance + softness.
inline int KeyCoverage(int distance, int tolerance, int softness) {
  // The order of the two tests settles a softness of 0: every distance returns here or on the next
  // test, and the division is not reached.
  if (distance <= tolerance) return 0;
  if (distance >= tolerance + softness) return 128;
  // Linear ramp with rounding: tolerance 10, softness 20 and distance 15 give (640 + 10) / 20 =
  // 32, a quarter of full coverage.
  return (128 * (distance - tolerance) + softness / 2) / std::max(1, softness);
}

// The largest of the three channel differences, so a colour is within a tolerance only when each
// channel is. Differences of 2, 30 and 0 give 30.
inline int Distance(const BYTE* p, const BYTE* q) {
  return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

// Modes 1 and 2 key by distance to a colour or to a second picture, 3 and 4 take coverage from
// that picture's brightness or its inverse, and other modes leave plain opacity.
int Transparency(EffectContext& cx) {
  const Params& p = *cx.params;
  const int mode = p.S(7);
  // Turns percent into the 0..128 scale with rounding: 50 gives 6450 / 100 = 64, and 100 gives
  // 128.
  const int opacity = (p.S(4) * 128 + 50) / 100;
  const int tolerance = p.S(2), softness = p.S(3);
  const COLORREF keyColour = p.L(0);
  // Blue, green, red, the byte order of a pixel, because Distance compares index by index.
  const BYTE key[3] = {BlueOf(keyColour), GreenOf(keyColour), RedOf(keyColour)};
  // Requested at the frame's size because the lambda below reads it with the frame's own x and y.
  // If it can't be had, pic is empty and modes 2 to 4 fall back to full coverage times opacity.
  const SourcePicture* other = mode >= 2 ? LoadSourcePicture(p.Path1(), cx.in.width, cx.in.height, cx.percent) : nullptr;
  const EffectPicture pic = other != nullptr ? other->View() : EffectPicture{};
  MultiplyMask(cx, [&](int x, int y) {
    int c = 128;
    switch (mode) {
      case 1: c = KeyCoverage(Distance(cx.in.At(x, y), key), tolerance, softness); break;
      case 2: if (pic) c = KeyCoverage(Distance(cx.in.At(x, y), pic.At(x, y)), tolerance, softness); break;
      case 3: if (pic) c = (Lum(pic.At(x, y)) * 128 + 127) / 255; break;
      case 4: if (pic) c = ((255 - Lum(pic.At(x, y))) * 128 + 127) / 255; break;
      default: break;
    }
    return MulCoverage(c, opacity);
  });
  return 0;
}

// The largest value within a square of the radius (two separable passes), on a coverage grid.
// One pass of a separable filter over a coverage grid, along rows (horizontal) or columns: the
// largest value, or the mean with edges repeated, of the 2r + 1 values about each place. Output
// rows run in slices over the cores; both passes read their rows in memory order.
std::vector<int> Pass(const std::vector<int>& in, int w, int h, int radius, bool horizontal, bool largest) {
  // A separate output grid is needed because each window must read values this pass has not
  // changed yet.
  std::vector<int> out(in.size());
  const auto W = static_cast<std::size_t>(w);
  ForRows(h, [&](int first, int end) {
    // Allocated inside the slice so that slices running at the same time do not share their column
    // sums.
    std::vector<int> acc(W);
    for (int y = first; y < end; ++y) {
      int* dst = out.data() + static_cast<std::size_t>(y) * W;
      if (horizontal) {
        const int* src = in.data() + static_cast<std::size_t>(y) * W;
        for (int x = 0; x < w; ++x) {
          const int lo = std::max(0, x - radius), hi = std::min(w - 1, x + radius);
          // Zero is a valid start for the maximum as well as the sum, since coverage is never
          // negative.
          int v = 0;
          if (largest) {
            for (int k = lo; k <= hi; ++k) v = std::max(v, src[k]);
          } else {
            for (int k = lo; k <= hi; ++k) v += src[k];
            // Adds the edge values for the places cut off by the clipping. At x = 1 with radius 3,
            // lo is 0 and two places are missing on the left, so src[0] counts twice more.
            v += (lo - (x - radius)) * src[0] + ((x + radius) - hi) * src[w - 1];
            v = (v + radius) / (2 * radius + 1);
          }
          dst[x] = v;
        }
        continue;
      }
      std::fill(acc.begin(), acc.end(), 0);
      // Clamping the row index repeats the top and bottom rows. That is the edge rule of the mean,
      // and for the maximum the repeated rows change nothing.
      for (int k = y - radius; k <= y + radius; ++k) {
        const int* src = in.data() + static_cast<std::size_t>(std::clamp(k, 0, h - 1)) * W;
        if (largest) {
          for (std::size_t x = 0; x < W; ++x) acc[x] = std::max(acc[x], src[x]);
        } else {
          for (std::size_t x = 0; x < W; ++x) acc[x] += src[x];
        }
      }
      for (std::size_t x = 0; x < W; ++x) dst[x] = largest ? acc[x] : (acc[x] + radius) / (2 * radius + 1);
    }
  }, static_cast<long long>(w) * (2 * radius + 1));
  return out;
}

// The largest value within a square of the radius.
std::vector<int> Dilate(const std::vector<int>& in, int w, int h, int radius) {
  if (radius <= 0) return in;
  // A square maximum splits exactly into a row pass and a column pass. With radius 3 that is 14
  // reads per place instead of 49.
  return Pass(Pass(in, w, h, radius, true, true), w, h, radius, false, true);
}

// A box mean of the radius, edges repeated.
std::vector<int> BoxBlur(const std::vector<int>& in, int w, int h, int radius) {
  if (radius <= 0) return in;
  // Each pass rounds to a whole number, so the result can differ slightly from a mean taken over
  // the square at once.
  return Pass(Pass(in, w, h, radius, true, false), w, h, radius, false, false);
}

// Widens the mask for the border, shifts and blurs the widened mask for the shadow, then lays
// picture over border over shadow. It reads maskIn and writes mask, and needs a mask to have an
// outline to follow.
int BorderShadow(EffectContext& cx) {
  if (!cx.HasMask()) return 0;
  const Params& p = *cx.params;
  const int W = cx.in.width, H = cx.in.height;
  const int side = std::max(W, H);
  // Limits tie sizes to the frame's longer side. A wider border could reach no further place, and
  // a shift of that length already moves the shadow out of the frame.
  const int border = std::min(p.S(2), side);
  const int sx = std::clamp(p.S(3), -side, side), sy = std::clamp(p.S(4), -side, side);
  const int soft = std::min(p.S(5), side);
  const int opacity = p.S(6);
  const COLORREF bc = p.L(0), sc = p.L(1);
  const int borderColour[3] = {BlueOf(bc), GreenOf(bc), RedOf(bc)};
  const int shadowColour[3] = {BlueOf(sc), GreenOf(sc), RedOf(sc)};
  std::vector<int> mask;
  try {
    mask.resize(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) mask[static_cast<std::size_t>(y * W + x)] = std::min<int>(cx.maskIn.At(x, y)[0], 128);
  // Each window includes its own place, so wide is never below mask. The compositing below relies
  // on this for framed - m.
  const std::vector<int> wide = Dilate(mask, W, H, border);
  std::vector<int> shifted(wide.size(), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Looks back from the target to its source, so positive offsets move the shadow toward
      // larger x and y. Places with no source keep 0.
      const int ox = x - sx, oy = y - sy;
      if (ox >= 0 && ox < W && oy >= 0 && oy < H) shifted[static_cast<std::size_t>(y * W + x)] = wide[static_cast<std::size_t>(oy * W + ox)];
    }
  const std::vector<int> shadow = BoxBlur(shifted, W, H, soft);
  ForRows(H, [&](int first, int end) {
  for (int y = first; y < end; ++y)
    for (int x = 0; x < W; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * W + x);
      const int m = mask[i];
      const int framed = wide[i];          // picture and border
      const int sh = shadow[i] * opacity / 100;
      BYTE* d = cx.out.At(x, y);
      const BYTE* s = cx.in.At(x, y);
      // Picture over its border: the border shows where the widened coverage exceeds the picture's.
      float colour[3];
      for (int c = 0; c < 3; ++c) {
        // Picture and border share the framed coverage: m = 32 and framed = 128 give a quarter
        // picture and three quarters border. The test on framed avoids dividing by 0.
        colour[c] = framed > 0 ? (static_cast<float>(s[c]) * static_cast<float>(m) +
                                  static_cast<float>(borderColour[c]) * static_cast<float>(framed - m)) / static_cast<float>(framed)
                               : static_cast<float>(shadowColour[c]);
      }
      // Then the framed picture over the shadow.
      const float a = static_cast<float>(framed) / 128.0f;
      // The shadow fills only what the framed picture leaves open: a = 0.5 and half shadow
      // coverage give b = 0.25 and a total of 0.75, stored as 96 in the mask.
      const float b = static_cast<float>(sh) / 128.0f * (1.0f - a);
      const float total = a + b;
      for (int c = 0; c < 3; ++c) {
        // Dividing by the total takes the coverage back out of the colour, since the mask carries
        // it separately.
        d[c] = total > 0.0f ? ClampByteF((colour[c] * a + static_cast<float>(shadowColour[c]) * b) / total) : s[c];
      }
      SetMask(cx.mask.At(x, y), std::clamp(static_cast<int>(std::lround(total * 128.0f)), 0, 128));
    }
  }, W);
  return 0;
}

// Gives hue in degrees, saturation from 0 to 1 and value as the largest channel, 0 to 255.
void HueSat(const BYTE* p, float* hue, float* sat, float* value) {
  const float r = p[2], g = p[1], b = p[0];
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *value = mx;
  *sat = mx > 0.0f ? (mx - mn) / mx : 0.0f;
  // Greys have no hue. Returning 0 here also keeps the divisions below away from a zero range.
  if (mx == mn) {
    *hue = 0.0f;
    return;
  }
  float h;
  if (mx == r) h = (g - b) / (mx - mn);
  else if (mx == g) h = 2.0f + (b - r) / (mx - mn);
  else h = 4.0f + (r - g) / (mx - mn);
  h *= 60.0f;
  // Hues between magenta and red come out negative and are turned once: red 255, green 0, blue 128
  // gives about -30, hence 330.
  if (h < 0.0f) h += 360.0f;
  *hue = h;
}

int ChromaKey(EffectContext& cx) {
  const Params& p = *cx.params;
  const int mode = p.S(1);
  const float hue = static_cast<float>(p.S(2)), tol = static_cast<float>(p.S(3));
  const float least = static_cast<float>(p.S(4)) / 100.0f;
  // The two brightness limits may be given in either order.
  const float lo = static_cast<float>(std::min(p.S(5), p.S(6))), hi = static_cast<float>(std::max(p.S(5), p.S(6)));
  const float soft = static_cast<float>(p.S(8)) / 100.0f;
  const EffectPicture* beneath = cx.beneath;
  ForRows(cx.in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      for (int x = 0; x < cx.in.width; ++x) {
        const BYTE* s = cx.in.At(x, y);
        // keep: 0 keyed away, 1 kept; a soft edge of the softness beyond the key's range.
        float keep;
        if (mode == 1) {
          const float v = static_cast<float>(Lum(s));
          const float edge = soft * 255.0f;
          const float outside = v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
          // Softness 10 percent makes the edge 25.5 levels, so a pixel 10 levels outside the range
          // keeps about 0.39 of itself.
          keep = outside <= 0.0f ? 0.0f : (edge > 0.0f ? std::min(1.0f, outside / edge) : 1.0f);
        } else {
          float h, sat, val;
          HueSat(s, &h, &sat, &val);
          float dh = std::fabs(h - hue);
          // Hue is a circle: 350 against a key of 10 differs by 340 one way and by 20 the other,
          // and the shorter way counts.
          dh = std::min(dh, 360.0f - dh);
          const float edgeH = soft * 180.0f;
          const float hueKeep = dh <= tol ? 0.0f : (edgeH > 0.0f ? std::min(1.0f, (dh - tol) / edgeH) : 1.0f);
          const float satKeep = sat >= least ? 0.0f : (soft > 0.0f ? std::min(1.0f, (least - sat) / soft) : 1.0f);
          // The larger value wins, so a pixel is keyed away only when both its hue and its
          // saturation match.
          keep = std::max(hueKeep, satKeep);
        }
        if (keep >= 1.0f) continue;
        BYTE* d = cx.out.At(x, y);
        const BYTE black[3] = {0, 0, 0};
        const BYTE* under = beneath != nullptr ? beneath->At(x, y) : black;
        for (int c = 0; c < 3; ++c) d[c] = ClampByteF(static_cast<float>(s[c]) * keep + static_cast<float>(under[c]) * (1.0f - keep));
      }
  }, cx.in.width);
  return 0;
}

int CutOut(EffectContext& cx) {
  const Params& p = *cx.params;
  const int shape = p.S(1);
  const float W = static_cast<float>(cx.in.width), H = static_cast<float>(cx.in.height);
  const float cxp = p.S(10) / 100.0f * W, cyp = p.S(11) / 100.0f * H;
  // Half sizes in pixels, at least 0.5 because the ellipse divides by them.
  const float hw = std::max(0.5f, p.S(2) / 100.0f * W / 2.0f), hh = std::max(0.5f, p.S(3) / 100.0f * H / 2.0f);
  const float feather = static_cast<float>(std::min(p.S(4), static_cast<int>(W + H)));
  const bool outside = p.S(5) == 1;
  const SourcePicture* pic = shape == 2 ? LoadSourcePicture(p.Path1(), cx.in.width, cx.in.height, cx.percent) : nullptr;
  const EffectPicture lum = pic != nullptr ? pic->View() : EffectPicture{};
  const EffectPicture& original = *cx.chainInput;
  ForRows(cx.in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      for (int x = 0; x < cx.in.width; ++x) {
        float k;  // 1 inside
        const float dx = static_cast<float>(x) + 0.5f - cxp, dy = static_cast<float>(y) + 0.5f - cyp;
        if (shape == 2) {
          // The picture's brightness serves directly as the blend factor. Without a picture
          // everything counts as inside.
          k = lum ? static_cast<float>(Lum(lum.At(x, y))) / 255.0f : 1.0f;
        } else {
          float depth;  // pixels inside the edge (negative outside)
          if (shape == 1) {
            const float r = std::sqrt((dx / hw) * (dx / hw) + (dy / hh) * (dy / hh));
            // Scales the normalised radius to pixels by the shorter half axis, which is exact for
            // a circle only. Half sizes 100 and 50 with dx = 50 on the axis give 0.5 * 50 = 25.
            depth = (1.0f - r) * std::min(hw, hh);
          } else {
            depth = std::min(hw - std::fabs(dx), hh - std::fabs(dy));
          }
          // The feather lies inside the edge: a depth of 5 with feather 20 gives 0.25, and the
          // edge itself gives 0.
          k = feather > 0.0f ? std::clamp(depth / feather, 0.0f, 1.0f) : (depth > 0.0f ? 1.0f : 0.0f);
        }
        if (outside) k = 1.0f - k;
        if (k >= 1.0f) continue;
        BYTE* d = cx.out.At(x, y);
        const BYTE* s = cx.in.At(x, y);
        const BYTE* o = original.At(x, y);
        for (int c = 0; c < 3; ++c) d[c] = ClampByteF(static_cast<float>(s[c]) * k + static_cast<float>(o[c]) * (1.0f - k));
        if (cx.HasMask() && cx.chainMask != nullptr) {
          // Uses the same factor as the colours, so that picture and coverage change over
          // together.
          const float m = static_cast<float>(cx.maskIn.At(x, y)[0]) * k + static_cast<float>(cx.chainMask->At(x, y)[0]) * (1.0f - k);
          SetMask(cx.mask.At(x, y), std::clamp(static_cast<int>(std::lround(m)), 0, 128));
        }
      }
  }, cx.in.width);
  return 0;
}

int Gradient(EffectContext& cx) {
  const Params& p = *cx.params;
  const bool radial = p.S(1) == 1;
  const float start = static_cast<float>(p.S(2)) / 100.0f, stop = static_cast<float>(p.S(3)) / 100.0f;
  const float a = static_cast<float>(p.S(4)) * kPi / 180.0f;
  const float ramp = static_cast<float>(p.S(6)) / 100.0f;
  const bool sweep = p.S(5) == 1;
  const float W1 = static_cast<float>(cx.in.width - 1), H1 = static_cast<float>(cx.in.height - 1);
  const float ox = p.S(10) / 100.0f * W1, oy = p.S(11) / 100.0f * H1;
  // Angles run clockwise from up: 0 points toward smaller y, 90 toward larger x.
  const float dx = std::sin(a), dy = -std::cos(a);
  // The length that maps to u = 1: half the diagonal, or the frame's reach along the direction.
  // The minimum of 1 covers a frame of a single pixel.
  const float extent = radial ? std::max(1.0f, std::hypot(W1, H1) / 2.0f)
                              : std::max(1.0f, W1 * std::fabs(dx) + H1 * std::fabs(dy));
  // The extra ramp lets a sweep clear the frame. With ramp 0.2 it spans -0.2..0 at 0 percent,
  // 0.4..0.6 at 50 and 1..1.2 at 100.
  const float edge = sweep ? cx.percent / 100.0f * (1.0f + ramp) : ramp;  // the ramp ends here
  MultiplyMask(cx, [&](int x, int y) {
    const float fx = static_cast<float>(x) - ox, fy = static_cast<float>(y) - oy;
    const float u = (radial ? std::sqrt(fx * fx + fy * fy) : fx * dx + fy * dy) / extent;
    const float t = std::clamp((u - (edge - ramp)) / ramp, 0.0f, 1.0f);
    const float opacity = start + (stop - start) * t;
    return static_cast<int>(std::lround(opacity * 128.0f));
  });
  return 0;
}

}  // namespace

// A code outside the table gives a null pointer, which has to be tested before the call.
EffectFn KeyEffect(int code) {
  switch (code) {
    case 1500: return Transparency;
    case 1530: return BorderShadow;
    case 1550: return ChromaKey;
    case 1600: return CutOut;
    case 4020: return Gradient;
    default: return nullptr;
  }
}

}  // namespace fx
