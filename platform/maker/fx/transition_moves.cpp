// Moves: A and B shifted, scaled or turned by the progress; each output pixel comes from one of
// them (or the curtain picture) through an inverse map.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/maker/fx/transition_internal.h"

namespace fx {
namespace {

constexpr float kPi = 3.14159265358979f;

enum class From { kA, kB, kPicture, kBlack };

// Where one output pixel is taken from. x and y are positions in that picture with pixel centres
// at whole numbers, so its left edge lies at -0.5.
struct Source {
  From from = From::kA;
  float x = 0.0f;
  float y = 0.0f;
};

// The source of display pixel (x, y) for a move id; false when the id is no move.
bool MoveSource(int id, int x, int y, float p, int W, int H, const TransitionValues& v, Source* s) {
  // The travel is rounded to whole pixels, so that a shifted picture lands exactly on its pixel
  // grid and both pictures meet at one column or row.
  const int ox = static_cast<int>(std::lround(p * static_cast<float>(W)));
  const int oy = static_cast<int>(std::lround(p * static_cast<float>(H)));
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  auto set = [&](From from, float sx, float sy) {
    s->from = from;
    s->x = sx;
    s->y = sy;
  };
  // For an odd size these halves leave the middle column or row out of both.
  const int halfW = W / 2, halfH = H / 2;
  switch (id) {
    // Pushes: both pictures travel together. At width 100 and p 0.3, ox is 30: columns 0 to 29
    // show B's columns 70 to 99, and column 30 shows A's column 0.
    case 501: if (x < ox) set(From::kB, fx - static_cast<float>(ox) + fw, fy); else set(From::kA, fx - static_cast<float>(ox), fy); break;
    case 509: if (x >= W - ox) set(From::kB, fx - static_cast<float>(W - ox), fy); else set(From::kA, fx + static_cast<float>(ox), fy); break;
    case 517: if (y < oy) set(From::kB, fx, fy - static_cast<float>(oy) + fh); else set(From::kA, fx, fy - static_cast<float>(oy)); break;
    case 530: if (y >= H - oy) set(From::kB, fx, fy - static_cast<float>(H - oy)); else set(From::kA, fx, fy + static_cast<float>(oy)); break;
    // B slides in over A, which stays where it is; the next three do the same from the other
    // sides.
    case 531: if (x < ox) set(From::kB, fx - static_cast<float>(ox) + fw, fy); else set(From::kA, fx, fy); break;
    case 535: if (x >= W - ox) set(From::kB, fx - static_cast<float>(W - ox), fy); else set(From::kA, fx, fy); break;
    case 536: if (y < oy) set(From::kB, fx, fy - static_cast<float>(oy) + fh); else set(From::kA, fx, fy); break;
    case 537: if (y >= H - oy) set(From::kB, fx, fy - static_cast<float>(H - oy)); else set(From::kA, fx, fy); break;
    // A slides away and uncovers B, which is already in its final place.
    case 561: if (x >= ox) set(From::kA, fx - static_cast<float>(ox), fy); else set(From::kB, fx, fy); break;
    case 562: if (x < W - ox) set(From::kA, fx + static_cast<float>(ox), fy); else set(From::kB, fx, fy); break;
    case 564: if (y >= oy) set(From::kA, fx, fy - static_cast<float>(oy)); else set(From::kB, fx, fy); break;
    case 571: if (y < H - oy) set(From::kA, fx, fy + static_cast<float>(oy)); else set(From::kB, fx, fy); break;
    case 860:
      // The half pixels map centre to centre: at width 100 with ox 25, column 0 samples B at 1.5
      // and column 24 at 97.5. An ox of 0 never reaches this division, and an ox equal to the
      // width never reaches the one for A.
      if (x < ox) set(From::kB, (fx + 0.5f) * fw / static_cast<float>(ox) - 0.5f, fy);
      else set(From::kA, (fx - static_cast<float>(ox) + 0.5f) * fw / static_cast<float>(W - ox) - 0.5f, fy);
      break;
    case 861:
      if (y < oy) set(From::kB, fx, (fy + 0.5f) * fh / static_cast<float>(oy) - 0.5f);
      else set(From::kA, fx, (fy - static_cast<float>(oy) + 0.5f) * fh / static_cast<float>(H - oy) - 0.5f);
      break;
    case 863: {
      // d is the distance of the pixel's centre from the middle line. Dividing it by p stretches
      // the growing strip back to B's full width: at width 100 and p 0.5, column 25 has d -24.5
      // and samples B at 0.5.
      const float d = fx + 0.5f - fw / 2.0f;
      if (std::fabs(d) < p * fw / 2.0f) set(From::kB, d / p + fw / 2.0f - 0.5f, fy); else set(From::kA, fx, fy);
      break;
    }
    case 865: {
      const float d = fy + 0.5f - fh / 2.0f;
      if (std::fabs(d) < p * fh / 2.0f) set(From::kB, fx, d / p + fh / 2.0f - 0.5f); else set(From::kA, fx, fy);
      break;
    }
    case 881: {
      // The distance B's halves still have to travel inward. At width 100 and p 0.5 it is 25:
      // columns 0 to 24 show B's 25 to 49, columns 75 to 99 show B's 50 to 74, and A stays between
      // them.
      const int sh = static_cast<int>(std::lround((1.0f - p) * static_cast<float>(halfW)));
      if (x < halfW - sh) set(From::kB, fx + static_cast<float>(sh), fy);
      else if (x >= W - halfW + sh) set(From::kB, fx - static_cast<float>(sh), fy);
      else set(From::kA, fx, fy);
      break;
    }
    case 883: {
      // Here the distance grows with p, because A's halves move outward and open a gap onto B in
      // the middle.
      const int sh = static_cast<int>(std::lround(p * static_cast<float>(halfW)));
      if (x < halfW - sh) set(From::kA, fx + static_cast<float>(sh), fy);
      else if (x >= W - halfW + sh) set(From::kA, fx - static_cast<float>(sh), fy);
      else set(From::kB, fx, fy);
      break;
    }
    case 887: {
      const int sh = static_cast<int>(std::lround((1.0f - p) * static_cast<float>(halfH)));
      if (y < halfH - sh) set(From::kB, fx, fy + static_cast<float>(sh));
      else if (y >= H - halfH + sh) set(From::kB, fx, fy - static_cast<float>(sh));
      else set(From::kA, fx, fy);
      break;
    }
    case 889: {
      const int sh = static_cast<int>(std::lround(p * static_cast<float>(halfH)));
      if (y < halfH - sh) set(From::kA, fx, fy + static_cast<float>(sh));
      else if (y >= H - halfH + sh) set(From::kA, fx, fy - static_cast<float>(sh));
      else set(From::kB, fx, fy);
      break;
    }
    case 891: {
      // B comes in along the diagonal: the pixel at (0, 0) shows B at (W - ox, H - oy), and only
      // pixels with x below ox and y below oy are inside B.
      const int bx = x + (W - ox), by = y + (H - oy);
      if (bx < W && by < H) set(From::kB, static_cast<float>(bx), static_cast<float>(by)); else set(From::kA, fx, fy);
      break;
    }
    case 895: {
      // A leaves along the same diagonal; a negative position means that A has already moved past
      // this pixel.
      const int ax = x - ox, ay = y - oy;
      if (ax >= 0 && ay >= 0) set(From::kA, static_cast<float>(ax), static_cast<float>(ay)); else set(From::kB, fx, fy);
      break;
    }
    case 899: {
      const int sx = static_cast<int>(std::lround((1.0f - p) * static_cast<float>(halfW)));
      const int sy = static_cast<int>(std::lround((1.0f - p) * static_cast<float>(halfH)));
      const bool left = x < halfW - sx, right = x >= W - halfW + sx;
      const bool top = y < halfH - sy, bottom = y >= H - halfH + sy;
      // Only where a side band crosses a top or bottom band does a quarter of B show, so the four
      // quarters close in from the corners.
      if ((left || right) && (top || bottom)) {
        set(From::kB, fx + static_cast<float>(left ? sx : -sx), fy + static_cast<float>(top ? sy : -sy));
      } else {
        set(From::kA, fx, fy);
      }
      break;
    }
    case 951: case 952: case 953: case 954: {
      // The half pixel turns a position on the frame into a pixel index: 50 percent of width 100
      // gives 49.5, midway between columns 49 and 50.
      const float cx = v.centreX / 100.0f * fw - 0.5f, cy = v.centreY / 100.0f * fh - 0.5f;
      const float dx = fx - cx, dy = fy - cy;
      // The division below needs a scale above 0, which holds because p lies strictly between 0
      // and 1.
      const float scale = id == 952 ? 1.0f - p : p;  // of the growing or shrinking picture
      float sx = cx + dx / scale, sy = cy + dy / scale;
      if (id == 954) {
        // The turn left to go: close to a full circle at the start and nearing 0 at the end, so
        // that B arrives upright.
        const float a = (1.0f - p) * 2.0f * kPi;
        sx = cx + (dx * std::cos(a) + dy * std::sin(a)) / scale;
        sy = cy + (-dx * std::sin(a) + dy * std::cos(a)) / scale;
      }
      // Half a pixel of margin on each side takes in the whole area of the edge pixels, not just
      // their centres.
      bool inside = sx > -0.5f && sx < fw - 0.5f && sy > -0.5f && sy < fh - 0.5f;
      // The turning picture shows within a growing disc, so that the area of B only grows.
      if (id == 954) inside = std::hypot(dx, dy) < p * std::hypot(fw, fh) / 2.0f;
      if (id == 952) {
        if (inside) set(From::kA, sx, sy); else set(From::kB, fx, fy);
      } else if (inside) {
        set(From::kB, sx, sy);
      } else if (id == 953) {
        // A is enlarged from 1 towards 4 times as B grows over it; at p 0.5 the factor is 2.5.
        const float grow = 1.0f + 3.0f * p;
        set(From::kA, cx + dx / grow, cy + dy / grow);
      } else {
        set(From::kA, fx, fy);
      }
      break;
    }
    case 913: {
      // Left edge of the curtain picture, running from -W to W. At p 0.25 and width 100 it is -50,
      // so the curtain covers columns 0 to 49 with A beside it; at p 0.5 it covers the frame, and
      // B appears behind it after that.
      const int left = static_cast<int>(std::lround((2.0f * p - 1.0f) * fw));
      if (x < left) set(From::kB, fx, fy);
      else if (x < left + W) set(From::kPicture, static_cast<float>(x - left), fy);
      else set(From::kA, fx, fy);
      break;
    }
    default: return false;
  }
  return true;
}

// Paints the border colour over the pixels of B within the border width of a pixel that does not
// show B (the frame's own edges do not count): two passes of a city-block distance.
void LineLeadingEdge(const TransitionJob& job, std::vector<std::uint16_t>* distance) {
  const int W = job.out.width, H = job.out.height;
  std::vector<std::uint16_t>& d = *distance;
  auto at = [&](int x, int y) -> std::uint16_t& { return d[static_cast<std::size_t>(y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(x)]; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint16_t& v = at(x, y);
      if (v == 0) continue;
      // The cap matters because 65535 + 1 would wrap to 0 in 16 bits and turn a pixel of B into
      // one that does not show it.
      if (x > 0) v = std::min<std::uint16_t>(v, static_cast<std::uint16_t>(std::min(65534, at(x - 1, y) + 1)));
      if (y > 0) v = std::min<std::uint16_t>(v, static_cast<std::uint16_t>(std::min(65534, at(x, y - 1) + 1)));
    }
  // The first pass carried distances right and down; this one runs backwards to carry them left
  // and up. Both depend on neighbours already updated, so the scan order must stay.
  for (int y = H - 1; y >= 0; --y)
    for (int x = W - 1; x >= 0; --x) {
      std::uint16_t& v = at(x, y);
      if (v == 0) continue;
      if (x + 1 < W) v = std::min<std::uint16_t>(v, static_cast<std::uint16_t>(std::min(65534, at(x + 1, y) + 1)));
      if (y + 1 < H) v = std::min<std::uint16_t>(v, static_cast<std::uint16_t>(std::min(65534, at(x, y + 1) + 1)));
    }
  const BYTE colour[3] = {BlueOf(job.values.borderColour), GreenOf(job.values.borderColour), RedOf(job.values.borderColour)};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int v = at(x, y);
      // Distance 0 is a pixel without B. With a border of 2, the pixels of B one or two steps from
      // such a pixel are painted.
      if (v == 0 || v > job.values.border) continue;
      BYTE* o = job.out.At(x, y);
      o[0] = colour[0]; o[1] = colour[1]; o[2] = colour[2];
    }
}

}  // namespace

bool DrawMove(int id, const TransitionJob& job) {
  Source probe;
  // Tries the id on one pixel first, so that false is returned before any output is written.
  if (!MoveSource(id, 0, 0, job.p, job.out.width, job.out.height, job.values, &probe)) return false;
  EffectPicture picture;
  if (id == 913) {
    const BitmapListEntry* entry = job.node != nullptr ? job.node->bitmapList : nullptr;
    const std::string path = entry != nullptr ? PathOf(*entry) : std::string();
    const SourcePicture* loaded = LoadSourcePicture(path, job.out.width, job.out.height, 0.0f);
    if (loaded == nullptr) return false;  // drawn as a dissolve; logged once by the loader
    picture = loaded->View();
  }
  const bool nearest = job.values.quality == 0;
  const int W = job.out.width, H = job.out.height;
  const bool lined = job.values.border > 0;
  std::vector<std::uint16_t> distance;  // to the nearest pixel that does not show B
  // Starts at 0, meaning not B; the row loop raises the pixels of B to 65535, so that the passes
  // can lower them to their true distance.
  if (lined) distance.assign(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
  // A row writes only its own pixels and distances, so the bands do not depend on one another.
  ForRows(job.out.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < job.out.width; ++x) {
        Source s;
        MoveSource(id, x, y, job.p, job.out.width, job.out.height, job.values, &s);
        if (lined && s.from == From::kB) distance[static_cast<std::size_t>(y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(x)] = 65535;
        BYTE* o = job.out.At(x, y);
        const EffectPicture* src = s.from == From::kA ? &job.a : s.from == From::kB ? &job.b : s.from == From::kPicture ? &picture : nullptr;
        if (src == nullptr) {
          o[0] = o[1] = o[2] = 0;
        } else if (nearest) {
          SampleNearest(*src, s.x, s.y, o);
        } else {
          SampleBilinear(*src, s.x, s.y, o);
        }
      }
    }
  }, job.out.width);
  // Has to wait until all rows are done, since it reads distances across rows and paints over
  // finished pixels.
  if (lined) LineLeadingEdge(job, &distance);
  return true;
}

}  // namespace fx
