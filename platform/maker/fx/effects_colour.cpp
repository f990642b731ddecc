// Colour effects: 256-entry tables per channel applied in one pass, and per-pixel functions.
#include <algorithm>
#include <cmath>

#include "platform/maker/fx/fx_internal.h"

namespace fx {
namespace {

// One output level for each input level, per byte of a pixel in memory order. Nothing is filled on
// construction, so an effect must set all 256 entries of all three tables before ApplyTables.
struct Tables {
  BYTE c[3][256];  // blue, green, red
  void Identity() {
    for (auto& t : c) for (int i = 0; i < 256; ++i) t[i] = static_cast<BYTE>(i);
  }
};

// Maps each byte through its channel's table. Rows are taken in memory order, since a table does
// not care where a pixel lies. Each call of the lambda writes just the rows from first up to but
// not including end.
void ApplyTables(EffectContext& cx, const Tables& t) {
  const EffectPicture& in = cx.in;
  const EffectPicture& out = cx.out;
  ForRows(in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* s = in.Row(y);
      BYTE* d = out.Row(y);
      for (int x = 0; x < in.width; ++x, s += 3, d += 3) {
        d[0] = t.c[0][s[0]];
        d[1] = t.c[1][s[1]];
        d[2] = t.c[2][s[2]];
      }
    }
  }, in.width);
}

// Calls fn with the source pixel, the destination pixel, x and the display row. Memory starts at
// the bottom line, so in a picture 480 high memory row 0 is passed as y 479. Where fn writes
// nothing, the output keeps what it held on entry.
template <typename Fn>
void PerPixel(EffectContext& cx, Fn fn) {
  const EffectPicture& in = cx.in;
  const EffectPicture& out = cx.out;
  ForRows(in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* s = in.Row(y);
      BYTE* d = out.Row(y);
      for (int x = 0; x < in.width; ++x, s += 3, d += 3) fn(s, d, x, in.height - 1 - y);
    }
  }, in.width);
}

// Channel bits: red 1, green 2, blue 4; 0 means all. Returns per-byte flags (blue, green, red).
void ChannelFlags(int bits, bool flags[3]) {
  if (bits == 0) bits = 7;
  flags[0] = (bits & 4) != 0;
  flags[1] = (bits & 2) != 0;
  flags[2] = (bits & 1) != 0;
}

int ToneAdjustment(EffectContext& cx) {
  Tables t;
  // Table 3 is the master, and tables 2, 1 and 0 are blue, green and red, reversed to match the
  // pixel bytes. A missing table counts as the identity.
  const LookupTable* master = cx.params->Table(3);
  const LookupTable* chan[3] = {cx.params->Table(2), cx.params->Table(1), cx.params->Table(0)};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      int v = chan[c] != nullptr ? chan[c]->levels[static_cast<std::size_t>(i)] : i;
      // The master comes second and is indexed by the channel's result: if red maps 100 to 120,
      // the master is read at 120. Channel levels must therefore stay within 0..255.
      if (master != nullptr) v = master->levels[static_cast<std::size_t>(v)];
      t.c[c][i] = static_cast<BYTE>(v);
    }
  }
  ApplyTables(cx, t);
  return 0;
}

int Invert(EffectContext& cx) {
  Tables t;
  for (auto& c : t.c) for (int i = 0; i < 256; ++i) c[i] = static_cast<BYTE>(255 - i);
  ApplyTables(cx, t);
  return 0;
}

int Posterize(EffectContext& cx) {
  const int n = cx.params->S(2);
  bool flags[3];
  ChannelFlags(cx.params->S(1), flags);
  Tables t;
  // Channels that are not selected are skipped in the loop below, so they need the identity first.
  t.Identity();
  for (int i = 0; i < 256; ++i) {
    // Rounds to the nearest of n steps, then spreads the steps over 0..255 so that both ends are
    // kept. With n = 4, level 100 gives q = 855 / 510 = 1 and v = 513 / 6 = 85. n must be at least
    // 2.
    const int q = (i * (n - 1) * 2 + 255) / 510;
    const int v = (q * 255 * 2 + (n - 1)) / (2 * (n - 1));
    for (int c = 0; c < 3; ++c) if (flags[c]) t.c[c][i] = static_cast<BYTE>(v);
  }
  ApplyTables(cx, t);
  return 0;
}

int Solarize(EffectContext& cx) {
  const int level = cx.params->S(2);
  Tables t;
  // The level itself is not inverted: at 128, 128 stays and 129 becomes 126.
  for (auto& c : t.c) for (int i = 0; i < 256; ++i) c[i] = static_cast<BYTE>(i > level ? 255 - i : i);
  ApplyTables(cx, t);
  return 0;
}

int BinaryColor(EffectContext& cx) {
  const int level = cx.params->S(2);
  Tables t;
  // Each channel is cut on its own, so the result is one of eight colours, not black and white. A
  // level of 0 turns everything to 255.
  for (auto& c : t.c) for (int i = 0; i < 256; ++i) c[i] = static_cast<BYTE>(i >= level ? 255 : 0);
  ApplyTables(cx, t);
  return 0;
}

int ColorFilter(EffectContext& cx) {
  bool flags[3];
  ChannelFlags(cx.params->S(1), flags);
  Tables t;
  for (int c = 0; c < 3; ++c) for (int i = 0; i < 256; ++i) t.c[c][i] = static_cast<BYTE>(flags[c] ? i : 0);
  ApplyTables(cx, t);
  return 0;
}

int ColorBalance(EffectContext& cx) {
  const int gain[3] = {cx.params->S(4), cx.params->S(3), cx.params->S(2)};  // blue, green, red
  Tables t;
  // Adding 50 rounds to nearest. A gain of 150 takes 200 to 300, which the clamp holds at 255.
  for (int c = 0; c < 3; ++c) for (int i = 0; i < 256; ++i) t.c[c][i] = ClampByte((i * gain[c] + 50) / 100);
  ApplyTables(cx, t);
  return 0;
}

int BlackWhiteBalance(EffectContext& cx) {
  const int black = cx.params->S(2);
  const int white = cx.params->S(3);
  Tables t;
  for (int i = 0; i < 256; ++i) {
    int v;
    // Equal points would divide by zero, so they become a hard threshold. Reversed points need no
    // special case: black 255 and white 0 take level 0 to 255, a negative.
    if (white == black) v = i >= black ? 255 : 0;
    else v = ClampByte(static_cast<int>(std::lround(static_cast<double>(i - black) * 255.0 / (white - black))));
    for (auto& c : t.c) c[i] = static_cast<BYTE>(v);
  }
  ApplyTables(cx, t);
  return 0;
}

// Brightness b and contrast c, both -100..100: contrast about the middle grey, then brightness.
int BrightContrast(int v, int b, int c) {
  // A contrast of -100 flattens everything to the middle, and 100 doubles the distance from it.
  // Brightness is a percentage of 255: with c = 0 and b = 10, 100 becomes 125.5 and rounds to 126.
  const double contrasted = (v - 127.5) * (100 + c) / 100.0 + 127.5;
  return ClampByte(static_cast<int>(std::lround(contrasted + b * 255 / 100.0)));
}

int BrightnessContrast(EffectContext& cx) {
  const Params& p = *cx.params;
  const int b = p.S(2), c = p.S(3);
  const int cb[3] = {p.S(8), p.S(6), p.S(4)};
  const int cc[3] = {p.S(9), p.S(7), p.S(5)};
  Tables t;
  for (int ch = 0; ch < 3; ++ch) {
    for (int i = 0; i < 256; ++i) {
      int v = i;
      // The channel's own setting goes first and the overall one works on its result. The order
      // matters because the value is clamped to a byte in between.
      if (cb[ch] != 0 || cc[ch] != 0) v = BrightContrast(v, cb[ch], cc[ch]);
      if (b != 0 || c != 0) v = BrightContrast(v, b, c);
      t.c[ch][i] = static_cast<BYTE>(v);
    }
  }
  ApplyTables(cx, t);
  return 0;
}

int ColorToGray(EffectContext& cx) {
  PerPixel(cx, [](const BYTE* s, BYTE* d, int, int) { d[0] = d[1] = d[2] = static_cast<BYTE>(Lum(s)); });
  return 0;
}

// HSL with hue in degrees 0..360, saturation and lightness 0..1.
void ToHsl(const BYTE* p, double* h, double* s, double* l) {
  const double r = p[2] / 255.0, g = p[1] / 255.0, b = p[0] / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *l = (mx + mn) / 2.0;
  const double d = mx - mn;
  // A grey has no hue, and the divisions below would be by zero.
  if (d <= 0.0) {
    *h = *s = 0.0;
    return;
  }
  *s = *l > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
  double hh;
  // The 6 keeps the hue from going negative when blue exceeds green: magenta gives -1 + 6 = 5, or
  // 300 degrees.
  if (mx == r) hh = (g - b) / d + (g < b ? 6.0 : 0.0);
  else if (mx == g) hh = (b - r) / d + 2.0;
  else hh = (r - g) / d + 4.0;
  *h = hh * 60.0;
}

// Gives one channel at t, a fraction of a turn: it climbs from p to q over the first sixth, holds
// q to the half, falls back by two thirds and stays at p. One wrap is enough because FromHsl
// shifts a hue of 0..360 by at most a third of a turn.
double HueChannel(double p, double q, double t) {
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

void FromHsl(double h, double s, double l, BYTE* p) {
  if (s <= 0.0) {
    p[0] = p[1] = p[2] = ClampByte(static_cast<int>(std::lround(l * 255.0)));
    return;
  }
  const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  const double pp = 2.0 * l - q;
  const double hk = h / 360.0;
  p[2] = ClampByte(static_cast<int>(std::lround(HueChannel(pp, q, hk + 1.0 / 3.0) * 255.0)));
  p[1] = ClampByte(static_cast<int>(std::lround(HueChannel(pp, q, hk) * 255.0)));
  p[0] = ClampByte(static_cast<int>(std::lround(HueChannel(pp, q, hk - 1.0 / 3.0) * 255.0)));
}

int HueSaturation(EffectContext& cx) {
  const double shift = cx.params->S(3);
  const double sat = cx.params->S(2) / 100.0;
  const double light = cx.params->S(4) / 100.0;
  // Returns without writing, so it counts on the output already holding the picture. It also
  // spares the pixels a trip through HSL.
  if (shift == 0.0 && sat == 0.0 && light == 0.0) return 0;
  PerPixel(cx, [&](const BYTE* s, BYTE* d, int, int) {
    double h, sa, l;
    ToHsl(s, &h, &sa, &l);
    h = std::fmod(h + shift, 360.0);
    // fmod keeps the sign of its input: hue 30 shifted by -90 gives -60, which becomes 300.
    if (h < 0.0) h += 360.0;
    sa = std::clamp(sa * (1.0 + sat), 0.0, 1.0);
    // Positive light covers a share of the way to white, negative light a share of the way to
    // black: l = 0.4 becomes 0.7 at 50 % and 0.2 at -50 %.
    l = light >= 0.0 ? l + (1.0 - l) * light : l * (1.0 + light);
    FromHsl(h, sa, l, d);
  });
  return 0;
}

int Tint(EffectContext& cx) {
  const COLORREF tint = cx.params->L(0);
  const int k = cx.params->S(2);
  const int tc[3] = {BlueOf(tint), GreenOf(tint), RedOf(tint)};
  PerPixel(cx, [&](const BYTE* s, BYTE* d, int, int) {
    for (int c = 0; c < 3; ++c) {
      // Multiplying keeps black black and turns white into the tint. For a level of 200 and a tint
      // of 192 this is 151, and a strength of 50 mixes the two to 176.
      const int tinted = (s[c] * tc[c] + 127) / 255;
      d[c] = static_cast<BYTE>((s[c] * (100 - k) + tinted * k + 50) / 100);
    }
  });
  return 0;
}

int ColorDistance(const BYTE* p, COLORREF c) {
  // The largest channel difference decides, so differences of 10, 20 and 5 count as 20 and a
  // tolerance must cover every channel.
  return std::max({std::abs(p[0] - BlueOf(c)), std::abs(p[1] - GreenOf(c)), std::abs(p[2] - RedOf(c))});
}

int ColorPass(EffectContext& cx) {
  const COLORREF colour = cx.params->L(0);
  const int tol = cx.params->S(2);
  PerPixel(cx, [&](const BYTE* s, BYTE* d, int, int) {
    // Matching pixels are not written, so they rely on the output already holding the picture.
    if (ColorDistance(s, colour) > tol) d[0] = d[1] = d[2] = 0;
  });
  return 0;
}

int ColorReplacement(EffectContext& cx) {
  const COLORREF from = cx.params->L(0);
  const COLORREF to = cx.params->L(1);
  const int tol = cx.params->S(2);
  PerPixel(cx, [&](const BYTE* s, BYTE* d, int, int) {
    if (ColorDistance(s, from) <= tol) {
      d[0] = BlueOf(to);
      d[1] = GreenOf(to);
      d[2] = RedOf(to);
    }
  });
  return 0;
}

int ChannelMap(EffectContext& cx) {
  const int from[3] = {cx.params->S(4), cx.params->S(3), cx.params->S(2)};  // sources of blue, green, red
  PerPixel(cx, [&](const BYTE* s, BYTE* d, int, int) {
    const int grey = Lum(s);
    for (int c = 0; c < 3; ++c) {
      switch (from[c]) {
        case 0: d[c] = s[2]; break;
        case 1: d[c] = s[1]; break;
        case 2: d[c] = s[0]; break;
        case 3: d[c] = static_cast<BYTE>(grey); break;
        case 4: d[c] = 0; break;
        default: d[c] = 255; break;
      }
    }
  });
  return 0;
}

int NoiseColor(EffectContext& cx) {
  const bool grey = cx.params->S(1) == 1;
  const std::uint32_t density = static_cast<std::uint32_t>(cx.params->S(2));
  const int variation = cx.params->S(3);
  const auto frame = static_cast<std::uint32_t>(cx.frame);
  // Mixing in the node's place in the chain gives two noise nodes different patterns. The hash
  // depends on position, frame and node alone, so a frame repeats exactly however its rows are
  // divided.
  const auto node = static_cast<std::uint32_t>(cx.nodeIndex) * 7919u + 3182u;
  PerPixel(cx, [&](const BYTE* s, BYTE* d, int x, int y) {
    const std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), frame, node);
    // Density is the percentage of pixels changed: 0 stops all of them here and 100 lets all
    // through.
    if (h % 100u >= density) return;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t hc = grey ? Hash(h, 1u, 0u, 0u) : Hash(h, static_cast<std::uint32_t>(c) + 1u, 0u, 0u);
      // There are 2 * variation + 1 outcomes, so 32 gives -32..32, and 0 gives a modulus of 1 and
      // no change. In grey mode the three channels share one hash and so one delta.
      const int delta = static_cast<int>(hc % static_cast<std::uint32_t>(2 * variation + 1)) - variation;
      d[c] = ClampByte(s[c] + delta);
    }
  });
  return 0;
}

}  // namespace

// Maps a code to its function, or to null when the code is no colour effect, which the caller must
// test before calling.
EffectFn ColourEffect(int code) {
  switch (code) {
    case 1101: return ColorToGray;
    case 1201: return ToneAdjustment;
    case 1207: return Invert;
    case 1209: return Posterize;
    case 1210: return Solarize;
    case 1214: return BinaryColor;
    case 1217: return ColorFilter;
    case 3100: return HueSaturation;
    case 3102: return Tint;
    case 3103: return ColorBalance;
    case 3104: return BlackWhiteBalance;
    case 3105: return BrightnessContrast;
    case 3108: return ColorPass;
    case 3109: return ColorReplacement;
    case 3171: return ChannelMap;
    case 3182: return NoiseColor;
    default: return nullptr;
  }
}

}  // namespace fx
