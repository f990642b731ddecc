// Warps: each output pixel takes a source point through an inverse map (bilinear, or nearest at
// preview quality), the mask moving along. Flip, Mirror, Color Offset and neutral settings take
// an exact integer path.
#include <algorithm>
#include <cmath>

#include "platform/maker/fx/fx_internal.h"

namespace fx {
namespace {

// WarpEffect, at the end, turns an effect code into one of the functions here, and that function
// then does the whole node through its EffectContext. Each reads its settings from cx.params,
// works out per-picture constants once, and hands a small lambda to WarpPicture or IntegerRemap,
// or runs its own ForRows loop. The lambdas only read what they capture and write through their
// own pointers, so no pixel depends on another. A neutral setting can return 0 without drawing,
// because cx.out and cx.mask already hold the input.
constexpr float kPi = 3.14159265358979f;
inline float Rad(float degrees) { return degrees * kPi / 180.0f; }

// Each output pixel from a whole source pixel (clamped into the picture), mask too.
template <typename Fn>
void IntegerRemap(EffectContext& cx, Fn fn) {
  const EffectPicture& in = cx.in;
  const bool masked = cx.HasMask();
  ForRows(in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < in.width; ++x) {
        // Starts as the identity, so fn needs to write only the axis it changes.
        int sx = x, sy = y;
        fn(x, y, &sx, &sy);
        sx = std::clamp(sx, 0, in.width - 1);
        sy = std::clamp(sy, 0, in.height - 1);
        const BYTE* s = in.At(sx, sy);
        BYTE* d = cx.out.At(x, y);
        d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
        // The coverage comes from the same source pixel as the colour, so the two stay aligned.
        if (masked) SetMask(cx.mask.At(x, y), cx.maskIn.At(sx, sy)[0]);
      }
    }
  }, in.width);
}

int Flip(EffectContext& cx) {
  const int mode = cx.params->S(1);
  const int W = cx.in.width, H = cx.in.height;
  IntegerRemap(cx, [&](int x, int y, int* sx, int* sy) {
    // Mode 0 reverses the rows, 1 the columns, 2 both; another value leaves a plain copy. With H =
    // 4, row 0 reads row 3.
    if (mode == 0 || mode == 2) *sy = H - 1 - y;
    if (mode == 1 || mode == 2) *sx = W - 1 - x;
  });
  return 0;
}

int Mirror(EffectContext& cx) {
  const int mode = cx.params->S(1);
  const int W = cx.in.width, H = cx.in.height;
  IntegerRemap(cx, [&](int x, int y, int* sx, int* sy) {
    switch (mode) {
      // Only the half being replaced is redirected, and W / 2 rounds down, so an odd middle column
      // keeps itself. With W = 5, columns 3 and 4 read 1 and 0, and column 2 stays.
      case 0: if (x >= W - W / 2) *sx = W - 1 - x; break;
      case 1: if (x < W / 2) *sx = W - 1 - x; break;
      case 2: if (y >= H - H / 2) *sy = H - 1 - y; break;
      default: if (y < H / 2) *sy = H - 1 - y; break;
    }
  });
  return 0;
}

int ColorOffset(EffectContext& cx) {
  const Params& p = *cx.params;
  // The arrays are indexed by byte position in the pixel, blue first, while the slots run red,
  // green, blue; hence the descending slot numbers.
  const int dx[3] = {p.S(6), p.S(4), p.S(2)};  // blue, green, red
  const int dy[3] = {p.S(7), p.S(5), p.S(3)};
  const EffectPicture& in = cx.in;
  ForRows(in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < in.width; ++x) {
        BYTE* d = cx.out.At(x, y);
        for (int c = 0; c < 3; ++c) {
          // Subtracting makes a positive offset move the channel right or down. With dx = 10,
          // column 10 reads column 0, and columns 0 to 9 repeat the edge. The mask is left as it
          // arrived.
          const int sx = std::clamp(x - dx[c], 0, in.width - 1), sy = std::clamp(y - dy[c], 0, in.height - 1);
          d[c] = in.At(sx, sy)[c];
        }
      }
    }
  }, in.width);
  return 0;
}

struct Centre {
  float x, y;
};
// Slots 10 and 11 are percentages of the last pixel index, not of the size, so 100 lands on the
// last column or row. With a width of 101, 50 gives x = 50.
Centre CentreOf(const EffectContext& cx) {
  return {cx.params->S(10) / 100.0f * static_cast<float>(cx.in.width - 1),
          cx.params->S(11) / 100.0f * static_cast<float>(cx.in.height - 1)};
}

int WaterDrop(EffectContext& cx) {
  const Params& p = *cx.params;
  const float amplitude = static_cast<float>(p.S(2));
  if (amplitude == 0.0f) return 0;
  const float wavelength = static_cast<float>(p.S(3));
  const float reach = wavelength * static_cast<float>(p.S(4));
  // The phase falls as percent rises, so the rings travel outward when S(6) is positive. S(6)
  // counts full cycles over the clip: with 2, the phase has dropped by one whole turn at 50 %.
  const float phase = Rad(static_cast<float>(p.S(5))) - 2.0f * kPi * static_cast<float>(p.S(6)) * cx.percent / 100.0f;
  const Centre c = CentreOf(cx);
  WarpPicture(cx, [&](int x, int y, float* sx, float* sy) {
    const float dx = static_cast<float>(x) - c.x, dy = static_cast<float>(y) - c.y;
    const float r = std::sqrt(dx * dx + dy * dy);
    *sx = static_cast<float>(x);
    *sy = static_cast<float>(y);
    // The centre has no direction, and dx / r would divide by zero there. Points at or beyond the
    // reach keep their own position.
    if (r <= 0.0f || r >= reach) return true;
    // The last factor fades the ripple to nothing at the reach, so no seam shows there. With
    // amplitude 10, wavelength 40, reach 120 and phase 0, r = 10 gives 10 * 1 * 0.917, about 9.2
    // pixels toward the centre.
    const float d = amplitude * std::sin(2.0f * kPi * r / wavelength + phase) * (1.0f - r / reach);
    *sx -= dx / r * d;
    *sy -= dy / r * d;
    return true;
  }, false);
  return 0;
}

int TwirlLensRotate(EffectContext& cx) {
  const Params& p = *cx.params;
  const int shape = p.S(1);
  const float twirl = static_cast<float>(p.S(3)), lens = static_cast<float>(p.S(4)) / 100.0f;
  const float rotation = static_cast<float>(p.S(5));
  if (twirl == 0.0f && lens == 0.0f && rotation == 0.0f) return 0;
  const float W = static_cast<float>(cx.in.width), H = static_cast<float>(cx.in.height);
  // A percentage of half the shorter side: 50 on a 1920 x 1080 picture gives 270. The floor of 1
  // keeps the divisions by radius valid.
  const float radius = std::max(1.0f, p.S(2) / 100.0f * std::min(W, H) / 2.0f);
  // Shape 1 widens the circle into an ellipse by the aspect ratio. dx is divided by ax before the
  // turn and multiplied back after it, so the turn happens in circular space.
  const float ax = shape == 1 ? std::max(1.0f, W / std::max(1.0f, H)) : 1.0f;
  // Equal settings of opposite sign give reciprocal exponents: lens 1 gives 2, lens -1 gives 0.5.
  const float exponent = lens >= 0.0f ? 1.0f + lens : 1.0f / (1.0f - lens);
  const Centre c = CentreOf(cx);
  WarpPicture(cx, [&](int x, int y, float* sx, float* sy) {
    const float dx = static_cast<float>(x) - c.x, dy = static_cast<float>(y) - c.y;
    *sx = static_cast<float>(x);
    *sy = static_cast<float>(y);
    const float ex = dx / ax;
    const float rho = shape == 2 ? std::max(std::fabs(ex), std::fabs(dy)) / radius : std::sqrt(ex * ex + dy * dy) / radius;
    if (rho >= 1.0f || rho <= 0.0f) return true;
    // Scales the distance from the centre. With exponent 2, rho = 0.5 gives k = 0.5, so the source
    // lies nearer the centre and the picture is magnified. k reaches 1 at the rim, where the lens
    // joins the untouched surroundings.
    const float k = std::pow(rho, exponent) / rho;
    // The twirl fades to zero at the rim while the rotation stays constant over the whole shape. A
    // positive angle takes the source from further clockwise, so the content appears turned
    // anticlockwise.
    const float a = Rad(rotation + twirl * (1.0f - rho));
    const float rx = ex * k, ry = dy * k;
    *sx = c.x + (rx * std::cos(a) - ry * std::sin(a)) * ax;
    *sy = c.y + rx * std::sin(a) + ry * std::cos(a);
    return true;
  }, false);
  return 0;
}

float WaveShape(int shape, float t) {  // t in radians
  const float s = std::sin(t);
  // The arcsine of a sine is a triangle wave between -pi/2 and pi/2, and 2 / pi scales it to
  // -1..1. At t = pi/4 the result is 0.5. The clamp keeps rounding from leaving the arcsine's
  // domain.
  if (shape == 1) return 2.0f / kPi * std::asin(std::clamp(s, -1.0f, 1.0f));
  if (shape == 2) return s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f);
  return s;
}

int Wave(EffectContext& cx) {
  const Params& p = *cx.params;
  const float amplitude = static_cast<float>(p.S(2));
  if (amplitude == 0.0f) return 0;
  const int shape = p.S(1), dir = p.S(4), waves = p.S(6);
  const float wavelength = static_cast<float>(p.S(3));
  // layerTime is divided as milliseconds: 50 % of 4000 gives 2 seconds. S(5) therefore counts
  // cycles per second, whatever the layer's length.
  const float seconds = cx.percent / 100.0f * static_cast<float>(cx.layerTime) / 1000.0f;
  const float phase = 2.0f * kPi * static_cast<float>(p.S(5)) * seconds;
  auto offset = [&](float along) {
    float sum = 0.0f, a = amplitude, l = wavelength;
    // Each further wave has half the amplitude and half the length of the one before, all with the
    // same phase. Amplitude 20 with three waves can reach 20 + 10 + 5 = 35. The floor of 1 stops
    // repeated halving from making the divisor tiny.
    for (int i = 0; i < waves; ++i, a /= 2.0f, l /= 2.0f) sum += a * WaveShape(shape, 2.0f * kPi * along / std::max(1.0f, l) + phase);
    return sum;
  };
  WarpPicture(cx, [&](int x, int y, float* sx, float* sy) {
    *sx = static_cast<float>(x);
    *sy = static_cast<float>(y);
    // Direction 0 slides rows sideways, 1 slides columns up and down, 2 does both. Both offsets
    // use the output x and y, so neither shift feeds the other.
    if (dir == 0 || dir == 2) *sx += offset(static_cast<float>(y));
    if (dir == 1 || dir == 2) *sy += offset(static_cast<float>(x));
    return true;
  }, false);
  return 0;
}

// Rectangular to polar (0) and back (1) about a centre with a full radius and a rotation.
void Polar(EffectContext& cx, int direction, Centre c, float radius, float rotation) {
  const float W = static_cast<float>(cx.in.width), H = static_cast<float>(cx.in.height);
  WarpPicture(cx, [&](int x, int y, float* sx, float* sy) {
    if (direction == 0) {
      const float dx = static_cast<float>(x) - c.x, dy = static_cast<float>(y) - c.y;
      // With these arguments 0 degrees points up and angles grow clockwise. A point straight left
      // gives -90, which the wrap below turns into 270, three quarters of the way across the
      // source.
      float a = std::atan2(dx, -dy) * 180.0f / kPi - rotation;
      a = std::fmod(a, 360.0f);
      if (a < 0.0f) a += 360.0f;
      *sx = a / 360.0f * (W - 1.0f);
      *sy = std::sqrt(dx * dx + dy * dy) / radius * (H - 1.0f);  // beyond the radius: the last row
      return true;
    }
    // The reverse map: columns become angles and rows become distances. The first and last columns
    // are 0 and 360 degrees, the same ray, and row 0 collapses to the centre.
    const float a = Rad(static_cast<float>(x) / std::max(1.0f, W - 1.0f) * 360.0f + rotation);
    const float r = static_cast<float>(y) / std::max(1.0f, H - 1.0f) * radius;
    *sx = c.x + r * std::sin(a);
    *sy = c.y - r * std::cos(a);
    return true;
  }, false);
}

int RectangularPolar(EffectContext& cx) {
  const float W = static_cast<float>(cx.in.width - 1), H = static_cast<float>(cx.in.height - 1);
  // Half the diagonal puts the picture's corners exactly on the full radius, so the whole picture
  // fits in the polar range.
  Polar(cx, cx.params->S(1), {W / 2.0f, H / 2.0f}, std::max(1.0f, std::hypot(W, H) / 2.0f), 0.0f);
  return 0;
}

int RectanglePolar(EffectContext& cx) {
  const float W = static_cast<float>(cx.in.width - 1), H = static_cast<float>(cx.in.height - 1);
  const float radius = std::max(1.0f, std::hypot(W, H) / 2.0f * static_cast<float>(cx.params->S(2)) / 100.0f);
  Polar(cx, cx.params->S(1), CentreOf(cx), radius, static_cast<float>(cx.params->S(3)));
  return 0;
}

int ThreeD(EffectContext& cx) {
  const SourcePicture* other = LoadSourcePicture(cx.params->Path1(), cx.in.width, cx.in.height, cx.percent);
  const EffectPicture eye = other != nullptr ? other->View() : cx.in;
  // The shift makes a second view from the picture itself, so it is dropped when a separate
  // picture supplies one.
  const int shift = other != nullptr ? 0 : cx.params->S(2);
  const EffectPicture& in = cx.in;
  ForRows(in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < in.width; ++x) {
        // Blue and green come from the other eye and red from this input. With a shift of 8,
        // column 20 takes blue and green from column 12.
        const BYTE* o = eye.At(std::clamp(x - shift, 0, in.width - 1), y);
        BYTE* d = cx.out.At(x, y);
        d[0] = o[0];
        d[1] = o[1];
        d[2] = in.At(x, y)[2];
      }
    }
  }, in.width);
  return 0;
}

int Displacement(EffectContext& cx) {
  const Params& p = *cx.params;
  const SourcePicture* hmap = LoadSourcePicture(p.Path1(), cx.in.width, cx.in.height, cx.percent);
  const SourcePicture* vmap = LoadSourcePicture(p.Path2(), cx.in.width, cx.in.height, cx.percent);
  if (hmap == nullptr && vmap == nullptr) return 0;
  const EffectPicture h = hmap != nullptr ? hmap->View() : EffectPicture{};
  const EffectPicture v = vmap != nullptr ? vmap->View() : EffectPicture{};
  const float sh = static_cast<float>(p.S(2)), sv = static_cast<float>(p.S(3));
  WarpPicture(cx, [&](int x, int y, float* sx, float* sy) {
    *sx = static_cast<float>(x);
    *sy = static_cast<float>(y);
    // Brightness 128 means no movement, and 255 adds the full sh to the source position, so the
    // content appears to move the opposite way. A map that did not load leaves its axis alone.
    if (h) *sx += static_cast<float>(Lum(h.At(x, y)) - 128) / 127.0f * sh;
    if (v) *sy += static_cast<float>(Lum(v.At(x, y)) - 128) / 127.0f * sv;
    return true;
  }, false);
  return 0;
}

int Repetition(EffectContext& cx) {
  const int columns = cx.params->S(2), rows = cx.params->S(3);
  if (columns == 1 && rows == 1) return 0;
  const float W = static_cast<float>(cx.in.width), H = static_cast<float>(cx.in.height);
  const float tw = W / static_cast<float>(columns), th = H / static_cast<float>(rows);
  WarpPicture(cx, [&](int x, int y, float* sx, float* sy) {
    // The half pixel measures from pixel edges, so each tile samples evenly. With W = 100 and two
    // columns, x = 0 and x = 50 both give lx = 0.5 and source 0.5.
    const float lx = std::fmod(static_cast<float>(x) + 0.5f, tw), ly = std::fmod(static_cast<float>(y) + 0.5f, th);
    *sx = lx * static_cast<float>(columns) - 0.5f;
    *sy = ly * static_cast<float>(rows) - 0.5f;
    return true;
  }, cx.params->S(4) == 0);
  return 0;
}

int PanZoom(EffectContext& cx) {
  const Params& p = *cx.params;
  const float mx = static_cast<float>(p.S(2)) / 100.0f;
  // The vertical zoom is a percentage of the horizontal one: S(2) = 200 with S(3) = 50 gives mx =
  // 2 and my = 1.
  const float my = mx * static_cast<float>(p.S(3)) / 100.0f;
  const Centre c = CentreOf(cx);
  const float W = static_cast<float>(cx.in.width - 1), H = static_cast<float>(cx.in.height - 1);
  if (mx == 1.0f && my == 1.0f && c.x == W / 2.0f && c.y == H / 2.0f) return 0;
  // The chosen centre lands in the middle of the output, and distances from there are divided by
  // the zoom. At mx = 2, a pixel 100 to the right reads 50 to the right of c.
  WarpPicture(cx, [&](int x, int y, float* sx, float* sy) {
    *sx = c.x + (static_cast<float>(x) - W / 2.0f) / mx;
    *sy = c.y + (static_cast<float>(y) - H / 2.0f) / my;
    return true;
  }, p.S(6) == 0);
  return 0;
}

int Kaleidoscope(EffectContext& cx) {
  const Params& p = *cx.params;
  const int segments = p.S(2);
  const float wedge = 360.0f / static_cast<float>(segments);
  const float rotation = static_cast<float>(p.S(3));
  const float W = static_cast<float>(cx.in.width - 1), H = static_cast<float>(cx.in.height - 1);
  const Centre source = CentreOf(cx);
  WarpPicture(cx, [&](int x, int y, float* sx, float* sy) {
    const float dx = static_cast<float>(x) - W / 2.0f, dy = static_cast<float>(y) - H / 2.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    float a = std::atan2(dx, -dy) * 180.0f / kPi;
    if (a < 0.0f) a += 360.0f;
    const int k = static_cast<int>(a / wedge);
    float local = a - static_cast<float>(k) * wedge;
    // Odd wedges run backward, so neighbours meet on the same source ray. With 60 degree wedges,
    // 50 stays 50, and 70 becomes 10, then 50.
    if (k % 2 == 1) local = wedge - local;
    // Centres the sampled wedge on straight up before the rotation. It is taken around `source`,
    // while the pattern itself stays centred on the output.
    const float sa = Rad(local - wedge / 2.0f + rotation);
    *sx = source.x + r * std::sin(sa);
    *sy = source.y - r * std::cos(sa);
    return true;
  }, false);
  return 0;
}

}  // namespace

// The effects sit in an unnamed namespace, so this switch is their only way out. A code it does
// not list gives nullptr, which must be tested before calling.
EffectFn WarpEffect(int code) {
  switch (code) {
    case 1111: return Flip;
    case 1112: return Mirror;
    case 1930: return WaterDrop;
    case 1940: return TwirlLensRotate;
    case 1970: return Wave;
    case 3107: return ColorOffset;
    case 3150: return RectangularPolar;
    case 3151: return RectanglePolar;
    case 3170: return ThreeD;
    case 3173: return Displacement;
    case 3174: return Repetition;
    case 3180: return PanZoom;
    case 4000: return Kaleidoscope;
    default: return nullptr;
  }
}

}  // namespace fx
