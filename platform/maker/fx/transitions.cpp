// The transition runner, the blends, the order maps, Mosaic and the effect transition.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/maker/fx/transition_internal.h"

namespace fx {
namespace {

constexpr float kPi = 3.14159265358979f;

// An empty view on either side counts as a mismatch. Strides are not compared, so rows must be
// reached through Row or At of their own picture, not by a shared offset.
bool SameSize(const EffectPicture& x, const EffectPicture& y) {
  return x && y && x.width == y.width && x.height == y.height;
}

// Works out the settings for one frame. The first parameter block holds the start values and the
// next one the end values; p moves between them. A single block serves as both ends, so its values
// stay constant. Without a node or a block the TransitionValues defaults apply.
TransitionValues ReadValues(const FilterNode* node, float p, int width, int height) {
  TransitionValues v;
  const FilterParam* first = node != nullptr ? node->paramList : nullptr;
  if (first == nullptr) return v;
  const FilterParam* second = first->next != nullptr ? first->next : first;
  // With 4 in the first block and 10 in the second, p = 0.25 gives 5.5, which lround below turns
  // into 6 columns.
  auto lerp = [&](int slot) {
    return static_cast<double>(first->shortValues[slot]) +
           (static_cast<double>(second->shortValues[slot]) - first->shortValues[slot]) * p;
  };
  const int side = std::max(width, height);
  // The lower limit of 1 matters: the maps divide by columns and rows.
  v.columns = std::clamp(static_cast<int>(std::lround(lerp(2))), 1, 64);
  v.rows = std::clamp(static_cast<int>(std::lround(lerp(3))), 1, 64);
  // Read from the first block alone, as is the border colour below; neither is interpolated.
  v.quality = first->shortValues[4];
  v.border = std::clamp(static_cast<int>(std::lround(lerp(5))), 0, side);
  v.softness = std::clamp(static_cast<int>(std::lround(lerp(8))), 0, side);
  // Not rounded, so a moving centre does not jump in steps of a whole percent.
  v.centreX = static_cast<float>(std::clamp(lerp(10), -400.0, 400.0));
  v.centreY = static_cast<float>(std::clamp(lerp(11), -400.0, 400.0));
  v.borderColour = first->longValues[0];
  return v;
}

// Weights count in 128ths: 0 keeps A and 128 gives B. p = 0.4 gives 51.2, so each pixel is blended
// with 51. DrawTransitionShape and RunTransition also fall back on this for ids they cannot draw.
void DrawDissolve(const TransitionJob& job) {
  const int w = std::clamp(static_cast<int>(std::lround(job.p * 128.0f)), 0, 128);
  ForRows(job.out.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* a = job.a.Row(y);
      const BYTE* b = job.b.Row(y);
      BYTE* o = job.out.Row(y);
      for (int x = 0; x < job.out.width; ++x) BlendWeight(o + 3 * x, a + 3 * x, b + 3 * x, w);
    }
  }, job.out.width);
}

// Through a flat colour: A to the colour by 50 %, then the colour to B.
void DrawFadeThrough(const TransitionJob& job, BYTE level) {
  const bool toColour = job.p < 0.5f;
  // The weight of the flat colour rises to 128 at p = 0.5 and falls again, so 0.25 and 0.75 both
  // give 64. At 0.5 the frame is all colour, which hides the change of source from A to B.
  const int w = std::clamp(static_cast<int>(std::lround((toColour ? job.p * 2.0f : 2.0f - job.p * 2.0f) * 128.0f)), 0, 128);
  const BYTE flat[3] = {level, level, level};
  ForRows(job.out.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* src = (toColour ? job.a : job.b).Row(y);
      BYTE* o = job.out.Row(y);
      for (int x = 0; x < job.out.width; ++x) BlendWeight(o + 3 * x, src + 3 * x, flat, w);
    }
  }, job.out.width);
}

// Also the frame that RunTransition shows when memory runs out, as it needs no work buffer of its
// own.
void DrawCut(const TransitionJob& job) { CopyPixels(job.out, job.p >= 0.5f ? job.b : job.a); }

// ---- order maps ----

// m(x, y) in [0, 1] for display pixels: the moment a pixel turns to B. span: the pixels over which
// m runs from 0 to 1, to turn border and softness widths into map units.
struct OrderMap {
  std::vector<float> m;  // display rows, top first
  float span = 1.0f;
  // A lower limit for the softness, held in map units rather than pixels, so it does not depend on
  // the picture size.
  float leastSoftness = 0.0f;
};

// Draws one frame from a map: a pixel goes over to B as p passes its value. Border and softness
// come in pixels and are divided by the span to bring them into map units. The map must hold one
// value for each output pixel.
void DrawOrderMap(const TransitionJob& job, const OrderMap& map) {
  const float p = job.p;
  const float span = std::max(1.0f, map.span);
  const float w = std::max(map.leastSoftness, static_cast<float>(job.values.softness) / span);
  const float b = static_cast<float>(job.values.border) / span;
  BYTE border[3];
  border[0] = BlueOf(job.values.borderColour);
  border[1] = GreenOf(job.values.borderColour);
  border[2] = RedOf(job.values.borderColour);
  const int width = job.out.width;
  ForRows(job.out.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const float* row = map.m.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      for (int x = 0; x < width; ++x) {
        const float m = row[x];
        BYTE* o = job.out.At(x, y);
        // The border covers the pixels that turned last and takes precedence over the blend. With
        // a span of 200 and a border of 10, b is 0.05, so at p = 0.4 the values above 0.35 and up
        // to 0.4 are painted, a strip 10 pixels wide in a straight wipe.
        if (b > 0.0f && m <= p && m > p - b) {
          o[0] = border[0]; o[1] = border[1]; o[2] = border[2];
          continue;
        }
        int weight;
        if (w > 0.0f) {
          // The factor 1 + w lets the soft edge start before the map and finish behind it, so p =
          // 0 gives pure A and p = 1 pure B. With w = 0.25 and p = 0.4 the front lies at 0.5: m =
          // 0.25 is fully B, 0.375 is half and 0.5 is still A.
          const float share = std::clamp((p * (1.0f + w) - m) / w, 0.0f, 1.0f);
          weight = static_cast<int>(std::lround(share * 128.0f));
        } else {
          weight = m < p ? 128 : 0;
        }
        BlendWeight(o, job.a.At(x, y), job.b.At(x, y), weight);
      }
    }
  }, width);
}

// Fills a map by calling fn for each pixel, with y counted from the top. fn must return a float in
// map units; results outside 0..1 are clamped. Each band of rows writes its own part of the
// vector, so fn should not change shared state.
template <typename Fn>
OrderMap MakeMap(int width, int height, float span, Fn fn) {
  OrderMap map;
  map.span = span;
  map.m.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  ForRows(height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        map.m[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
            std::clamp(fn(x, y), 0.0f, 1.0f);
      }
    }
  }, width);
  return map;
}

// Scales the map so that its largest value is 1.
void Normalise(OrderMap* map) {
  // The empty case is tested first because max_element would return the end iterator. A map
  // without a positive value is left as it is, which avoids a division by zero.
  const float top = map->m.empty() ? 0.0f : *std::max_element(map->m.begin(), map->m.end());
  if (top <= 0.0f) return;
  for (float& v : map->m) v /= top;
}

// Cells that switch whole: rank[cell] among columns x rows cells, row-major from the top-left.
OrderMap CellMap(int width, int height, int columns, int rows, const std::vector<int>& rank) {
  const float n = static_cast<float>(columns * rows);
  return MakeMap(width, height, std::max(width, height), [&](int x, int y) {
    // Integer division spreads uneven sizes over the cells: 10 pixels in 4 columns give widths of
    // 3, 2, 3 and 2.
    const int c = std::min(columns - 1, x * columns / width);
    const int r = std::min(rows - 1, y * rows / height);
    // The half step centres each cell in its share of the time. With 16 cells rank 7 gets 0.469
    // and rank 8 gets 0.531, so exactly half of the cells have turned at p = 0.5.
    return (static_cast<float>(rank[static_cast<std::size_t>(r * columns + c)]) + 0.5f) / n;
  });
}

// The cells in order of a hash; `keep` picks the cells of one pass (all when null).
void HashedRanks(int columns, int rows, std::uint32_t salt, std::vector<int>* order) {
  // The result lists cell numbers in the order they turn; RanksOf converts that into a rank per
  // cell.
  std::vector<int> cells(static_cast<std::size_t>(columns * rows));
  std::iota(cells.begin(), cells.end(), 0);
  // The key depends on the cell and the salt, not on p, so the order holds from frame to frame.
  // The stable sort keeps cells with equal hashes in row-major order.
  std::stable_sort(cells.begin(), cells.end(), [&](int x, int y) {
    return Hash(static_cast<std::uint32_t>(x), salt, 0, 0) < Hash(static_cast<std::uint32_t>(y), salt, 0, 0);
  });
  *order = cells;
}

// Inverts an order list: {2, 0, 1} becomes {1, 2, 0}, since cell 0 comes second, cell 1 third and
// cell 2 first. The list must hold each cell number exactly once, or an index runs out of range or
// a cell keeps rank 0.
std::vector<int> RanksOf(const std::vector<int>& order) {
  std::vector<int> rank(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) rank[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
  return rank;
}

// Walks the outer ring clockwise from the top-left, then moves all four limits inwards. A 3 x 3
// grid gives 0 1 2 5 8 7 6 3 4.
std::vector<int> SpiralOrder(int columns, int rows) {
  std::vector<int> order;
  int left = 0, right = columns - 1, top = 0, bottom = rows - 1;
  while (left <= right && top <= bottom) {
    for (int c = left; c <= right; ++c) order.push_back(top * columns + c);
    for (int r = top + 1; r <= bottom; ++r) order.push_back(r * columns + right);
    // The two tests matter when the ring has shrunk to one row or one column: without them the way
    // back would add the same cells a second time.
    if (top < bottom) for (int c = right - 1; c >= left; --c) order.push_back(bottom * columns + c);
    if (left < right) for (int r = bottom - 1; r > top; --r) order.push_back(r * columns + left);
    ++left; --right; ++top; --bottom;
  }
  return order;
}

// Angle clockwise from up about (cx, cy), in degrees 0..360.
float AngleOf(float dx, float dy) {
  // y grows downwards, so dy is negated: up gives 0, right 90, down 180 and left 270 once negative
  // angles are shifted.
  float a = std::atan2(dx, -dy) * 180.0f / kPi;
  if (a < 0.0f) a += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360 in float, so it is wrapped to 0 to
  // keep the result below 360.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

// A five-pointed star's measure: distance scaled by the star's radius in that direction.
float StarMeasure(float dx, float dy) {
  const float r = std::sqrt(dx * dx + dy * dy);
  if (r <= 0.0f) return 0.0f;
  const float a = AngleOf(dx, dy);
  const float sector = std::fmod(a, 72.0f) / 72.0f;  // 0 at a point, 0.5 between points
  const float t = std::fabs(sector - 0.5f) * 2.0f;    // 1 at a point, 0 between
  const float inner = 0.45f;
  // Dividing by the star's radius makes the outline a line of equal measure: 100 pixels out along
  // a point and 45 pixels out midway between two points both give 100.
  return r / (inner + (1.0f - inner) * t);
}

// Builds the order map for ids that work by turning pixels one after another, and returns false
// for the others so that DrawTransitionShape can try the moves. Small values turn first, so each
// formula has to be smallest where B should appear first.
bool BuildMap(int id, const TransitionJob& job, OrderMap* map) {
  const int W = job.out.width, H = job.out.height;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  // The half pixel samples at pixel centres, which keeps the values strictly between 0 and 1 and
  // makes left and right wipes mirror each other.
  auto u = [&](int x) { return (static_cast<float>(x) + 0.5f) / fw; };
  auto v = [&](int y) { return (static_cast<float>(y) + 0.5f) / fh; };
  const float cx = job.values.centreX / 100.0f * fw, cy = job.values.centreY / 100.0f * fh;
  const int columns = job.values.columns, rows = job.values.rows;
  // The largest of a measure over the four corners.
  auto cornerMax = [&](auto measure) {
    // Measuring the farthest corner keeps d within 0..1 even when the centre lies outside the
    // picture. The fallback of 1 prevents a division by zero.
    float top = 0.0f;
    for (float x : {0.0f, fw}) for (float y : {0.0f, fh}) top = std::max(top, measure(x - cx, y - cy));
    return top > 0.0f ? top : 1.0f;
  };
  auto iris = [&](auto measure, bool close) {
    const float top = cornerMax(measure);
    *map = MakeMap(W, H, top, [&](int x, int y) {
      const float d = measure(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) / top;
      // Closing turns the order round: the far pixels go first and A remains longest at the
      // centre.
      return close ? 1.0f - d : d;
    });
  };
  auto circle = [](float dx, float dy) { return std::sqrt(dx * dx + dy * dy); };
  auto box = [](float dx, float dy) { return std::max(std::fabs(dx), std::fabs(dy)); };
  auto diamond = [](float dx, float dy) { return std::fabs(dx) + std::fabs(dy); };
  auto angle = [&](auto fn) {
    *map = MakeMap(W, H, fw + fh, [&](int x, int y) {
      return fn(AngleOf(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy));
    });
  };
  switch (id) {
    case 71: *map = MakeMap(W, H, 1, [&](int x, int y) { return Hash01(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 71, 0); }); break;
    // y / 2 gives two neighbouring rows the same hash, so each random line is two pixels high.
    case 605: *map = MakeMap(W, H, 1, [&](int, int y) { return Hash01(static_cast<std::uint32_t>(y / 2), 605, 0, 0); }); break;
    case 609: *map = MakeMap(W, H, 1, [&](int x, int) { return Hash01(static_cast<std::uint32_t>(x / 2), 609, 0, 0); }); break;
    // The map is A's own brightness, so the span of 255 makes border and softness count in
    // brightness levels instead of pixels.
    case 669: *map = MakeMap(W, H, 255, [&](int x, int y) { return static_cast<float>(Lum(job.a.At(x, y))) / 255.0f; }); break;
    case 103: case 133: *map = MakeMap(W, H, fw, [&](int x, int) { return u(x); }); break;
    case 107: *map = MakeMap(W, H, fw, [&](int x, int) { return 1.0f - u(x); }); break;
    case 115: case 215: *map = MakeMap(W, H, fh, [&](int, int y) { return v(y); }); break;
    case 127: *map = MakeMap(W, H, fh, [&](int, int y) { return 1.0f - v(y); }); break;
    // Averaging the two shares makes the front a slanted line; taking 1 - u or 1 - v instead moves
    // the starting corner.
    case 128: *map = MakeMap(W, H, fw + fh, [&](int x, int y) { return (u(x) + v(y)) / 2.0f; }); break;
    case 129: *map = MakeMap(W, H, fw + fh, [&](int x, int y) { return (1.0f - u(x) + v(y)) / 2.0f; }); break;
    case 203: *map = MakeMap(W, H, fw + fh, [&](int x, int y) { return (u(x) + 1.0f - v(y)) / 2.0f; }); break;
    case 207: *map = MakeMap(W, H, fw + fh, [&](int x, int y) { return (2.0f - u(x) - v(y)) / 2.0f; }); break;
    // The front runs over half the width on each side, hence the halved span, which keeps a border
    // at its width in pixels.
    case 227: *map = MakeMap(W, H, fw / 2, [&](int x, int) { return std::fabs(u(x) - 0.5f) * 2.0f; }); break;
    case 228: *map = MakeMap(W, H, fw / 2, [&](int x, int) { return 1.0f - std::fabs(u(x) - 0.5f) * 2.0f; }); break;
    case 229: *map = MakeMap(W, H, fh / 2, [&](int, int y) { return std::fabs(v(y) - 0.5f) * 2.0f; }); break;
    case 301: iris(circle, false); break;
    case 302: iris(box, false); break;
    case 303: iris(diamond, false); break;
    case 304: iris(circle, true); break;
    case 305: iris(box, true); break;
    case 306: iris(diamond, true); break;
    case 661:
      *map = MakeMap(W, H, 1, [&](int x, int y) {
        return std::min(std::fabs(static_cast<float>(x) + 0.5f - cx), std::fabs(static_cast<float>(y) + 0.5f - cy));
      });
      map->span = *std::max_element(map->m.begin(), map->m.end());
      Normalise(map);
      break;
    case 665: {
      // Unclamped star measures, scaled so that the farthest pixel is 1.
      map->m.resize(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
      // Filled directly because the values are distances in pixels and MakeMap would clamp them;
      // Normalise brings them into 0..1 afterwards.
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          map->m[static_cast<std::size_t>(y * W + x)] = StarMeasure(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      // The span has to be taken before Normalise, which replaces the pixel measures with shares.
      map->span = std::max(1.0f, *std::max_element(map->m.begin(), map->m.end()));
      Normalise(map);
      break;
    }
    case 376: angle([](float a) { return a / 360.0f; }); break;
    // Angle 0 is treated apart: the formula would give 1, and the upright line would turn last
    // instead of first.
    case 378: angle([](float a) { return a > 0.0f ? (360.0f - a) / 360.0f : 0.0f; }); break;
    // Folding the angle at 180 degrees lets both sides run down from the top together and meet at
    // the bottom.
    case 381: angle([](float a) { return std::min(a, 360.0f - a) / 180.0f; }); break;
    // The value starts again at 0 every 90 degrees, so four hands sweep at the same time.
    case 382: angle([](float a) { return std::fmod(a, 90.0f) / 90.0f; }); break;
    case 405: *map = MakeMap(W, H, fh / static_cast<float>(rows), [&](int, int y) {
        // The fraction of t is the position inside one blind, so all blinds wipe together. With 4
        // rows, v = 0.3 gives t = 1.2 and a value of 0.2.
        const float t = v(y) * static_cast<float>(rows);
        return t - std::floor(t);
      }); break;
    case 413: *map = MakeMap(W, H, fw / static_cast<float>(columns), [&](int x, int) {
        const float t = u(x) * static_cast<float>(columns);
        return t - std::floor(t);
      }); break;
    // Each square wipes within half of the map, so the full range corresponds to two square
    // widths, hence the factor 2.
    case 419: *map = MakeMap(W, H, 2.0f * fw / static_cast<float>(columns), [&](int x, int y) {
        const float t = u(x) * static_cast<float>(columns);
        const int c = std::min(columns - 1, static_cast<int>(t));
        const int r = std::min(rows - 1, y * rows / H);
        const float local = t - std::floor(t);
        // Squares with an even c + r use 0..0.5 and the others 0.5..1, so the second colour starts
        // when the first is done.
        return ((c + r) % 2 == 0 ? 0.0f : 0.5f) + local / 2.0f;
      }); break;
    case 601: case 633: case 613: case 617: case 619: case 623: case 625: case 627: {
      std::vector<int> order;
      const int n = columns * rows;
      if (id == 601) {
        HashedRanks(columns, rows, 601, &order);
      } else if (id == 633) {
        std::vector<int> hashed;
        HashedRanks(columns, rows, 633, &hashed);
        // Pass 0 takes the cells with an even column plus row and pass 1 the odd ones, each in
        // hash order. Every cell enters the list once, as RanksOf needs.
        for (int pass = 0; pass < 2; ++pass)
          for (int cell : hashed)
            if (((cell % columns) + (cell / columns)) % 2 == pass) order.push_back(cell);
      } else if (id == 613 || id == 617) {
        order = SpiralOrder(columns, rows);
        if (id == 617) std::reverse(order.begin(), order.end());
      } else {
        for (int i = 0; i < n; ++i) {
          int c, r;
          // Odd rows run backwards: with 4 columns, i = 4 to 7 gives row 1 with c = 3, 2, 1, 0.
          if (id == 619) { r = i / columns; c = i % columns; if (r % 2 == 1) c = columns - 1 - c; }
          else if (id == 623) { c = i / rows; r = i % rows; if (c % 2 == 1) r = rows - 1 - r; }
          else if (id == 625) { r = i / columns; c = i % columns; }
          else { c = i / rows; r = i % rows; }
          order.push_back(r * columns + c);
        }
      }
      *map = CellMap(W, H, columns, rows, RanksOf(order));
      break;
    }
    case 629: {
      // The number of diagonals in the grid. A 4 x 4 grid has 7, and its last cell gets 6.5 / 7,
      // about 0.93.
      const float steps = static_cast<float>(columns + rows - 1);
      *map = MakeMap(W, H, fw + fh, [&](int x, int y) {
        const int c = std::min(columns - 1, x * columns / W);
        const int r = std::min(rows - 1, y * rows / H);
        return (static_cast<float>(c + r) + 0.5f) / steps;
      });
      break;
    }
    default: return false;
  }
  // Set after the switch because each case assigns the whole map and would reset it. It is what
  // sets 133 apart from 103 and 215 from 115, which share their formulas.
  if (id == 133 || id == 215) map->leastSoftness = 0.25f;
  return true;
}

// The node's first bitmap-list picture at the working size, or null.
const SourcePicture* NodePicture(const TransitionJob& job) {
  const BitmapListEntry* entry = job.node != nullptr ? job.node->bitmapList : nullptr;
  const std::string path = entry != nullptr ? PathOf(*entry) : std::string();
  return LoadSourcePicture(path, job.out.width, job.out.height, 0.0f);  // logged there once per path
}

// Uses the picture's brightness as the order map, so its dark areas turn first. False means no
// picture could be had and nothing was drawn; the caller then dissolves.
bool DrawPictureMap(int id, const TransitionJob& job) {
  const SourcePicture* picture = NodePicture(job);
  if (picture == nullptr) return false;
  const EffectPicture pic = picture->View();
  const int W = job.out.width, H = job.out.height;
  const int tx = id == 912 ? job.values.columns : 1, ty = id == 912 ? job.values.rows : 1;
  OrderMap map = MakeMap(W, H, 255, [&](int x, int y) {
    // Tiles by stepping through the picture tx pixels at a time and wrapping at the edge: with W =
    // 100 and 4 columns, x = 24 reads pixel 96 and x = 25 starts again at 0.
    const int px = std::min(W - 1, (x * tx) % W + 0 * tx);
    const int py = std::min(H - 1, (y * ty) % H);
    return static_cast<float>(Lum(pic.At(px, py))) / 255.0f;
  });
  DrawOrderMap(job, map);
  return true;
}

// Blocks of A grow until half-time and blocks of B shrink after it, so the source changes where
// the blocks are largest.
void DrawMosaic(const TransitionJob& job) {
  const float p = job.p;
  const bool fromA = p < 0.5f;
  const float grow = fromA ? p * 2.0f : 2.0f - p * 2.0f;
  const int largest = std::max(1, 4 * job.values.columns);
  // With 4 columns the largest block is 16 pixels, and p = 0.25 gives 1 + 8 = 9. Near both ends
  // the block is 1, which reproduces the source exactly.
  const int block = 1 + static_cast<int>(std::lround(static_cast<float>(largest - 1) * grow));
  const EffectPicture& src = fromA ? job.a : job.b;
  const int W = job.out.width, H = job.out.height;
  ForRows(H, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      // Takes the colour from the middle of the block; the clamp keeps a block cut off by the edge
      // inside the picture.
      const int by = std::min(H - 1, (y / block) * block + block / 2);
      for (int x = 0; x < W; ++x) {
        const int bx = std::min(W - 1, (x / block) * block + block / 2);
        const BYTE* s = src.At(bx, by);
        BYTE* o = job.out.At(x, y);
        o[0] = s[0]; o[1] = s[1]; o[2] = s[2];
      }
    }
  }, W);
}

// 999: the counted effect nodes run on B with A beneath; the result goes over A through its mask.
int DrawEffectTransition(const TransitionRequest& request, const TransitionJob& job, const FilterNode* node) {
  const EffectPicture& out = job.out;
  // Reads the raw slot of the first block, not values.columns, because that is clamped to at least
  // 1 and 0 is valid here.
  int count = node->paramList != nullptr ? node->paramList->shortValues[2] : 0;
  int available = 0;
  for (const FilterNode* n = node->next; n != nullptr; n = n->next) ++available;
  count = std::clamp(count, 0, available);
  std::vector<BYTE> buffer, maskBuffer;
  try {
    buffer.resize(out.stride * static_cast<std::size_t>(out.height));
    // 128 is full weight, so B covers A completely wherever the effects leave the mask alone.
    maskBuffer.resize(out.stride * static_cast<std::size_t>(out.height), 128);
  } catch (const std::bad_alloc&) {
    return kEffectNoMemory;
  }
  EffectPicture result{buffer.data(), out.width, out.height, out.stride};
  EffectPicture mask{maskBuffer.data(), out.width, out.height, out.stride};
  EffectRequest effects;
  effects.input = request.b;
  effects.output = result;
  effects.mask = mask;
  effects.beneath = &request.a;
  effects.chain = node->next;
  effects.maxNodes = count;
  effects.percent = request.percent;
  effects.fps = static_cast<float>(request.fps);
  effects.layerTime = request.layerTime;
  effects.callbacks = request.callbacks;
  // The comma expression copies B and yields 0, which has to equal kEffectDone for the blend below
  // to run.
  int r = count > 0 ? RunEffectChain(effects) : (CopyPixels(result, request.b), 0);
  if (r != kEffectDone) return r;
  ForRows(out.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* m = mask.Row(y);
      const BYTE* a = request.a.Row(y);
      const BYTE* b = result.Row(y);
      BYTE* o = out.Row(y);
      // Just the first byte of each mask pixel counts, and values above 128 are cut to full
      // weight.
      for (int x = 0; x < out.width; ++x) BlendWeight(o + 3 * x, a + 3 * x, b + 3 * x, std::min<int>(m[3 * x], 128));
    }
  }, out.width);
  // The nodes after the counted ones run on the result.
  const FilterNode* rest = node->next;
  // Skips the nodes that have already run: with three nodes and a count of 2, the first two work
  // on B alone and the third on the finished mix.
  for (int i = 0; i < count && rest != nullptr; ++i) rest = rest->next;
  if (rest != nullptr) {
    // The mix is copied back so that the second run reads from one buffer and writes to another.
    CopyPixels(result, out);
    EffectRequest after;
    after.input = result;
    after.output = out;
    after.chain = rest;
    after.percent = request.percent;
    after.fps = static_cast<float>(request.fps);
    after.layerTime = request.layerTime;
    after.callbacks = request.callbacks;
    r = RunEffectChain(after);
  }
  return r;
}

}  // namespace

// Tries the blends and picture maps first, then the order maps, then the moves and the 3D shapes,
// and dissolves if none of them takes the id. It does not catch a failed allocation; RunTransition
// does that.
void DrawTransitionShape(int id, const TransitionJob& job) {
  switch (id) {
    case 72: DrawDissolve(job); return;
    case 691: DrawFadeThrough(job, 0); return;
    case 693: DrawFadeThrough(job, 255); return;
    case 1: DrawCut(job); return;
    case 971: DrawMosaic(job); return;
    case 911: case 912:
      if (!DrawPictureMap(id, job)) DrawDissolve(job);
      return;
    default: break;
  }
  OrderMap map;
  if (BuildMap(id, job, &map)) {
    DrawOrderMap(job, map);
    return;
  }
  if (DrawMove(id, job) || Draw3D(id, job)) return;
  DrawDissolve(job);
}

}  // namespace fx

// Overwrites the listed slots and leaves the others alone, among them 5 and 8, so border and
// softness keep what the caller put there. For the effect transition, slot 2 = 4 means that up to
// four following nodes run on B.
void DefaultTransitionParams(FilterParam* param) {
  if (param == nullptr) return;
  std::int16_t* s = param->shortValues;
  s[0] = 1; s[2] = 4; s[3] = 4; s[4] = 0; s[6] = 16383; s[7] = 16383; s[9] = 0; s[10] = 50; s[11] = 50; s[12] = 1;
  s[13] = 0;
  param->longValues[0] = 0x00FF00FF;
  // The extra block is optional and is filled only if the caller has attached one.
  if (param->extra != nullptr) {
    param->extra->values[8] = 0;
    param->extra->values[9] = 100;
  }
}

// Draws one frame and reports how it went. Checks run in a fixed order: sizes, abort, the two
// ends, ids that are no transition, the effect transition, unknown ids, and last the shapes. After
// a failed allocation or a stop the output still gets a whole frame: a cut or a copy of A.
int RunTransition(const TransitionRequest& request) {
  using namespace fx;
  const EffectPicture& out = request.output;
  if (!SameSize(request.a, out) || !SameSize(request.b, out)) {
    // A and the output can still agree when B does not fit, and then A is shown. Otherwise the
    // output is left untouched.
    if (SameSize(request.a, out)) CopyPixels(out, request.a);
    return kEffectNoMemory;
  }
  // Asked once, before drawing starts; a nonzero answer means stop.
  if (request.callbacks != nullptr && request.callbacks->abort != nullptr &&
      request.callbacks->abort(request.callbacks->context) != 0) {
    CopyPixels(out, request.a);
    return kEffectStopped;
  }
  // NaN and infinity count as 0, so such a call shows A.
  const float percent = std::isfinite(request.percent) ? request.percent : 0.0f;
  const FilterNode* node = request.chain;
  // A null chain means a cross dissolve, so beyond this point an id other than 72 implies that
  // node is not null.
  const int id = node != nullptr ? node->id : 72;
  TransitionJob job;
  job.a = request.a;
  job.b = request.b;
  job.out = out;
  job.node = node;
  job.p = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
  job.values = ReadValues(node, job.p, out.width, out.height);
  // The ends are exact copies, so no rounding, border or effect can show there. Ids from 1000 up
  // still report that they are no transition.
  if (percent <= 0.0f) {
    CopyPixels(out, request.a);
    return id >= 1000 ? kTransitionNotATransition : kEffectDone;
  }
  if (percent >= 100.0f) {
    CopyPixels(out, request.b);
    return id >= 1000 ? kTransitionNotATransition : kEffectDone;
  }
  if (id >= 1000) {
    DrawDissolve(job);
    return kTransitionNotATransition;
  }
  if (id == kLastTransitionId) {
    const int r = DrawEffectTransition(request, job, node);
    // DrawEffectTransition may fail before it has written the output or after, so the frame is
    // drawn again here in both cases.
    if (r == kEffectNoMemory) DrawCut(job);
    else if (r == kEffectStopped) CopyPixels(out, request.a);
    return r;
  }
  if (FindTransitionRow(id) == nullptr) {
    // The key contains the id, so each unknown id is reported separately. Drawing goes on as a
    // dissolve and counts as done.
    LogOnce("transition:" + std::to_string(id), "Unknown transition id " + std::to_string(id));
    DrawDissolve(job);
    return kEffectDone;
  }
  try {
    // Maps and work buffers are allocated inside this call, so this is where running out of memory
    // has to be caught.
    DrawTransitionShape(id, job);
  } catch (const std::bad_alloc&) {
    DrawCut(job);
    return kEffectNoMemory;
  }
  return kEffectDone;
}

namespace {

// Shared body of the two exported calls: wraps the raw DIB pointers in views and passes them on.
// When a chain is given, its first node names the transition and the id argument is ignored.
short RunWipe(short id, float percent, void* a, void* b, void* output, void* mask, const BRL_FILTERS* chain,
              float position, LONG time, short fps, const BRL_CALLBACK_PROCS* callbacks) {
  // Without a chain the id argument names the transition, drawn with the defaults.
  FilterNode bare;
  // This node lives on the stack and the request points to it, so the request must not be used
  // after this function returns.
  bare.id = id;
  if (chain == nullptr) chain = &bare;
  TransitionRequest request;
  request.a = PictureOfDib(a);
  request.b = PictureOfDib(b);
  request.output = OutputPictureOf(output, a);
  request.scratch = PictureOfDib(mask);
  request.percent = percent;
  request.chain = chain;
  request.position = position;
  request.layerTime = time;
  request.fps = fps;
  request.callbacks = callbacks;
  return static_cast<short>(RunTransition(request));
}

}  // namespace

// The variant without a mask: its two unnamed pointers are ignored and null is passed on.
short WIPEFXSHELL(WORD, short id, float percent, void* a, void* b, void* output, void*, void*, const BRL_FILTERS* chain,
                  float position, LONG time, short fps, const BRL_CALLBACK_PROCS* callbacks) {
  return RunWipe(id, percent, a, b, output, nullptr, chain, position, time, fps, callbacks);
}

// Same as WIPEFXSHELL, except that the mask is passed on as the scratch picture; the memory and
// disk parameter is ignored.
short WIPEFXSHELLX(WORD, short id, float percent, void* a, void* b, void* output, void* mask, const BRL_FILTERS* chain,
                   float position, LONG time, short fps, const BRL_MEM_DISK_PARA*, const BRL_CALLBACK_PROCS* callbacks) {
  return RunWipe(id, percent, a, b, output, mask, chain, position, time, fps, callbacks);
}
