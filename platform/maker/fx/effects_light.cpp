// Light: additive shapes with a soft fall-off (flares, rings, stars) and the old-movie look.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/maker/fx/fx_internal.h"

namespace fx {
namespace {

// Light effects, picked by number through LightEffect. Highlight, LensReflection and StarHighlight
// add to what cx.out already holds, with AddLight saturating each sum. StarLight gives the
// fall-off shared by the flares and the star, while Shine runs a function over the whole frame for
// the lens and the star. OldMovie works differently: it computes each output pixel afresh from
// cx.in, with its damage drawn from hashes of the frame and node numbers, so rendering a frame
// again gives the same damage.
constexpr float kPi = 3.14159265358979f;

// Adds colour x weight to a pixel, saturating.
inline void AddLight(BYTE* d, const float colour[3], float weight) {
  if (weight <= 0.0f) return;
  for (int c = 0; c < 3; ++c) d[c] = ClampByteF(static_cast<float>(d[c]) + colour[c] * weight);
}

// Stores blue, green, red to match the byte order AddLight writes.
void ColourOf(COLORREF c, float out[3]) {
  out[0] = BlueOf(c);
  out[1] = GreenOf(c);
  out[2] = RedOf(c);
}

// The light a star of `rays` rays (length, rotation in degrees) and a round glow give at (dx, dy).
float StarLight(float dx, float dy, int rays, float length, float rotation, float glow) {
  const float r = std::sqrt(dx * dx + dy * dy);
  float light = 0.0f;
  // The glow falls with the square of the remaining distance: halfway out it gives 0.25. A radius
  // of 0 turns it off and avoids the division.
  if (glow > 0.0f) light += std::max(0.0f, 1.0f - r / glow) * std::max(0.0f, 1.0f - r / glow);
  if (length > 0.0f && rays > 0 && r < length) {
    float a = std::atan2(dx, -dy) * 180.0f / kPi - rotation;
    const float step = 360.0f / static_cast<float>(rays);
    // The double fmod folds negative angles into 0..step as well. With four rays, -100 becomes
    // -10, then 80, which is 10 degrees from the nearest ray.
    a = std::fmod(std::fmod(a, step) + step, step);
    // Turns the angle into an arc length in pixels, so a ray keeps its width all along. Ten
    // degrees at radius 20 is about 3.5 pixels, past the 1.5 where the light ends.
    const float off = std::min(a, step - a) * kPi / 180.0f * r;  // distance from the nearest ray
    const float along = 1.0f - r / length;
    light += std::max(0.0f, 1.0f - off / 1.5f) * along * along;
  }
  return light;
}

// Draws light(x, y) x colour additively over the whole picture.
template <typename Fn>
void Shine(EffectContext& cx, Fn light) {
  // The callback receives the output pixel and adds to it itself. It must touch only that pixel,
  // because rows are handed out in slices.
  ForRows(cx.out.height, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      for (int x = 0; x < cx.out.width; ++x) light(x, y, cx.out.At(x, y));
  }, cx.out.width * 4LL);
}

// Takes the brightest pixel of each 16 x 16 tile that reaches the threshold, keeps the strongest
// of these, and draws a star, a glow or both at each.
int Highlight(EffectContext& cx) {
  const Params& p = *cx.params;
  const int shapes = p.S(1), threshold = p.S(2), most = p.S(6);
  // Flares reach at most half the frame, so that the many-flare case stays bounded.
  const int reachLimit = std::max(1, std::max(cx.in.width, cx.in.height) / 2);
  const float ray = static_cast<float>(std::min(p.S(3), reachLimit));
  const float circle = static_cast<float>(std::min(p.S(4), reachLimit));
  const float intensity = static_cast<float>(p.S(5)) / 100.0f;
  struct Flare {
    int x, y, lum;
  };
  std::vector<Flare> flares;
  for (int cy = 0; cy < cx.in.height; cy += 16) {
    for (int cxl = 0; cxl < cx.in.width; cxl += 16) {
      // A brightness of -1 marks a tile with no candidate. The strict comparison below lets the
      // first of equally bright pixels win.
      Flare best{0, 0, -1};
      for (int y = cy; y < std::min(cy + 16, cx.in.height); ++y)
        for (int x = cxl; x < std::min(cxl + 16, cx.in.width); ++x) {
          const int l = Lum(cx.in.At(x, y));
          if (l >= threshold && l > best.lum) best = {x, y, l};
        }
      if (best.lum >= 0) flares.push_back(best);
    }
  }
  // Stable sorting keeps equally bright flares in tile order, so the cut that follows is the same
  // for the same picture.
  std::stable_sort(flares.begin(), flares.end(), [](const Flare& a, const Flare& b) { return a.lum > b.lum; });
  if (static_cast<int>(flares.size()) > most) flares.resize(static_cast<std::size_t>(most));
  if (flares.empty() || intensity <= 0.0f) return 0;
  const float reach = std::max(ray, circle);
  // Flares are drawn one after another because their boxes can overlap and AddLight reads and
  // rewrites the same pixels.
  for (const Flare& f : flares) {
    float colour[3];
    // The colour comes from cx.in, so light already added by an earlier flare does not tint a
    // later one.
    const BYTE* src = cx.in.At(f.x, f.y);
    for (int c = 0; c < 3; ++c) colour[c] = src[c] * intensity;
    const int x0 = std::max(0, f.x - static_cast<int>(reach)), x1 = std::min(cx.in.width - 1, f.x + static_cast<int>(reach));
    const int y0 = std::max(0, f.y - static_cast<int>(reach)), y1 = std::min(cx.in.height - 1, f.y + static_cast<int>(reach));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float dx = static_cast<float>(x - f.x), dy = static_cast<float>(y - f.y);
        // Bit 1 of shapes turns on the rays and bit 2 the glow, so 3 draws both. A count or radius
        // of 0 switches that part off in StarLight.
        const float light = StarLight(dx, dy, (shapes & 1) != 0 ? 4 : 0, ray, 0.0f, (shapes & 2) != 0 ? circle : 0.0f);
        AddLight(cx.out.At(x, y), colour, light);
      }
  }
  return 0;
}

// Places a white glow at the source and a row of tinted discs on the line from it through the
// frame's centre.
int LensReflection(EffectContext& cx) {
  const Params& p = *cx.params;
  const float W = static_cast<float>(cx.in.width), H = static_cast<float>(cx.in.height);
  const float sx = p.S(10) / 100.0f * W, sy = p.S(11) / 100.0f * H;
  const float brightness = static_cast<float>(p.S(2)) / 100.0f;
  const int rings = p.S(3);
  const float size = static_cast<float>(std::min(p.S(4), static_cast<int>(W + H)));
  const float mx = W / 2.0f, my = H / 2.0f;
  struct Ring {
    float x, y, radius;
    float colour[3];
  };
  std::vector<Ring> list;
  for (int k = 0; k < rings; ++k) {
    // A value of 1 is the centre. Three rings get 0.5, 1 and 1.5, so the last lies as far past the
    // centre as the first lies before it.
    const float t = 2.0f * static_cast<float>(k + 1) / static_cast<float>(rings + 1);  // along the line to beyond the centre
    // Radius and tint both cycle with k % 3: half, three quarters and the full size.
    Ring r{sx + (mx - sx) * t, sy + (my - sy) * t, size * (0.5f + 0.25f * static_cast<float>(k % 3)), {}};
    const float tint[3][3] = {{120, 200, 255}, {255, 160, 120}, {160, 255, 160}};
    for (int c = 0; c < 3; ++c) r.colour[c] = tint[k % 3][c] * brightness * 0.5f;
    list.push_back(r);
  }
  const float glowColour[3] = {255.0f * brightness, 255.0f * brightness, 255.0f * brightness};
  const float glow = size * 2.0f;
  Shine(cx, [&](int x, int y, BYTE* d) {
    const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
    const float gd = std::hypot(fx - sx, fy - sy);
    // The test before it also covers a size of 0, when no distance is below the radius and nothing
    // is divided.
    if (gd < glow) AddLight(d, glowColour, (1.0f - gd / glow) * (1.0f - gd / glow));
    for (const Ring& r : list) {
      const float dist = std::hypot(fx - r.x, fy - r.y);
      // Falls from 1 in the middle to 0 at the rim; halfway out it is 1 - 0.125 - 0.25 = 0.625.
      if (dist < r.radius) AddLight(d, r.colour, 1.0f - (dist / r.radius) * (dist / r.radius) * 0.5f - 0.5f * (dist / r.radius));
    }
  });
  return 0;
}

int StarHighlight(EffectContext& cx) {
  const Params& p = *cx.params;
  const float W = static_cast<float>(cx.in.width), H = static_cast<float>(cx.in.height);
  const float px = p.S(10) / 100.0f * W, py = p.S(11) / 100.0f * H;
  const float length = p.S(2) / 100.0f * W;
  int rays = p.S(3);
  // Other ray counts fall back to four.
  if (rays != 4 && rays != 6 && rays != 8) rays = 4;
  const float intensity = static_cast<float>(p.S(4)) / 100.0f;
  float colour[3];
  ColourOf(p.L(0), colour);
  for (float& c : colour) c *= intensity;
  const float rotation = static_cast<float>(p.S(5));
  if (intensity <= 0.0f || length <= 0.0f) return 0;
  Shine(cx, [&](int x, int y, BYTE* d) {
    const float dx = static_cast<float>(x) + 0.5f - px, dy = static_cast<float>(y) + 0.5f - py;
    // Skips pixels that can get no light: rays end at length and the glow at an eighth of it.
    if (std::fabs(dx) > length || std::fabs(dy) > length) return;
    AddLight(d, colour, StarLight(dx, dy, rays, length, rotation, length / 8.0f));
  });
  return 0;
}

int OldMovie(EffectContext& cx) {
  const Params& p = *cx.params;
  const bool sepia = p.S(1) == 1;
  const std::uint32_t dirt = static_cast<std::uint32_t>(p.S(2)), scratches = static_cast<std::uint32_t>(p.S(3));
  const float flicker = static_cast<float>(p.S(4)) / 100.0f;
  const auto frame = static_cast<std::uint32_t>(cx.frame);
  // Mixing in the node's index gives two uses of the effect in one chain different damage.
  const auto node = static_cast<std::uint32_t>(cx.nodeIndex) * 7919u + 3183u;
  // One gain for the whole frame, so the picture flickers as a whole.
  const float gain = 1.0f - flicker * 0.4f * Hash01(frame, node, 0, 1);
  const int W = cx.in.width;
  // Scratches: a few columns per frame; dirt: specks in 8 x 8 cells.
  std::vector<char> scratch(static_cast<std::size_t>(W), 0);
  const int scratchCount = static_cast<int>(scratches * 4 / 100);
  for (int i = 0; i < scratchCount; ++i) {
    // The setting acts twice, on the number of candidates and on each one's chance: 50 gives two
    // candidates at 50 in 100 each, while below 25 there are none.
    if (Hash(frame, node, 2, static_cast<std::uint32_t>(i)) % 100u < scratches) {
      scratch[static_cast<std::size_t>(Hash(frame, node, 3, static_cast<std::uint32_t>(i)) % static_cast<std::uint32_t>(W))] = 1;
    }
  }
  ForRows(cx.in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < W; ++x) {
        const BYTE* s = cx.in.At(x, y);
        BYTE* d = cx.out.At(x, y);
        float v[3] = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
        if (sepia) {
          const float l = static_cast<float>(Lum(s));
          // Values may pass 255 here, as white gives about 293 in red. They are clamped only at
          // the end, so a lower gain still acts on the full value.
          v[2] = l * 1.07f + 20.0f;
          v[1] = l * 0.95f + 8.0f;
          v[0] = l * 0.75f;
        }
        for (float& c : v) c *= gain;
        const std::uint32_t cell = Hash(static_cast<std::uint32_t>(x / 8), static_cast<std::uint32_t>(y / 8), frame, node);
        // The cell hash marks cells at a rate of dirt per thousand, and the pixel hash then
        // darkens about one pixel in four inside them, which makes ragged specks.
        if (cell % 1000u < dirt && Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), frame, node) % 4u == 0u) {
          v[0] = v[1] = v[2] = 20.0f;
        }
        // Comes after the gain and the dirt, so scratches cover specks and do not flicker.
        if (scratch[static_cast<std::size_t>(x)] != 0) v[0] = v[1] = v[2] = 230.0f;
        for (int c = 0; c < 3; ++c) d[c] = ClampByteF(v[c]);
      }
    }
  }, W);
  return 0;
}

}  // namespace

// A code outside the table gives a null pointer, so test the result before calling it.
EffectFn LightEffect(int code) {
  switch (code) {
    case 1960: return Highlight;
    case 3176: return LensReflection;
    case 3183: return OldMovie;
    case 3190: return StarHighlight;
    default: return nullptr;
  }
}

}  // namespace fx
