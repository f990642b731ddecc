// Projective quad drawing.
#include "platform/maker/fx/quad_warp.h"

#include <algorithm>
#include <cmath>

namespace fx {
namespace {

// Draws pictures in two independent ways. DrawQuad builds the map from the unit square to the
// quad, inverts it, and walks the quad's bounding box asking where each pixel came from;
// ProjectFrame produces corners in the same coordinates that DrawQuad takes. DrawPageFold instead
// sorts pixels by their distance along a fold direction, and DrawPageCurl only turns a corner
// number into that direction. Both drawing loops run in row slices through ForRows, and a pixel
// reads back only its own place in dst and coverage.
constexpr float kPi = 3.14159265358979f;

// The map from the unit square to the quad: x = (a u + b v + c) / (g u + h v + 1), y likewise.
struct Homography {
  // Three rows of three: the numerators of x and y, then the shared denominator. An inverse need
  // not have 1 in m[8], so the denominator must be computed in full.
  double m[9];
};

bool SquareToQuad(const Quad& q, Homography* out) {
  const double x0 = q.corner[0].x, y0 = q.corner[0].y, x1 = q.corner[1].x, y1 = q.corner[1].y;
  const double x2 = q.corner[2].x, y2 = q.corner[2].y, x3 = q.corner[3].x, y3 = q.corner[3].y;
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double a, b, c, d, e, f, g, h;
  // Both sums vanish for a parallelogram, which needs no perspective. The rectangle (0,0),
  // (100,0), (100,50), (0,50) gives 0 - 100 + 100 - 0 = 0 for x, and then a = 100, b = 0, c = 0.
  if (std::fabs(sx) < 1e-9 && std::fabs(sy) < 1e-9) {
    a = x1 - x0; b = x3 - x0; c = x0;
    d = y1 - y0; e = y3 - y0; f = y0;
    g = h = 0.0;
  } else {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    // The cross product of the two edges meeting at corner 2. When they lie in one line it is zero
    // and g and h cannot be solved.
    const double den = dx1 * dy2 - dx2 * dy1;
    if (std::fabs(den) < 1e-12) return false;
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
    // The g and h terms cancel the denominator at the corners: at u = 1, v = 0 the result is (a +
    // c) / (g + 1) = x1.
    a = x1 - x0 + g * x1; b = x3 - x0 + h * x3; c = x0;
    d = y1 - y0 + g * y1; e = y3 - y0 + h * y3; f = y0;
  }
  *out = Homography{{a, b, c, d, e, f, g, h, 1.0}};
  return true;
}

bool Invert(const Homography& h, Homography* out) {
  const double* m = h.m;
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  // A quad squashed into a line has no inverse; DrawQuad then draws nothing.
  if (std::fabs(det) < 1e-12 || !std::isfinite(det)) return false;
  out->m[0] = c00 / det;
  out->m[1] = (m[2] * m[7] - m[1] * m[8]) / det;
  out->m[2] = (m[1] * m[5] - m[2] * m[4]) / det;
  out->m[3] = c01 / det;
  out->m[4] = (m[0] * m[8] - m[2] * m[6]) / det;
  out->m[5] = (m[2] * m[3] - m[0] * m[5]) / det;
  out->m[6] = c02 / det;
  out->m[7] = (m[1] * m[6] - m[0] * m[7]) / det;
  out->m[8] = (m[0] * m[4] - m[1] * m[3]) / det;
  return true;
}

}  // namespace

bool IsIdentityQuad(const Quad& quad, int width, int height) {
  const float ex[4] = {0.0f, static_cast<float>(width), static_cast<float>(width), 0.0f};
  const float ey[4] = {0.0f, 0.0f, static_cast<float>(height), static_cast<float>(height)};
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(quad.corner[i].x - ex[i]) > 1e-3f || std::fabs(quad.corner[i].y - ey[i]) > 1e-3f) return false;
  }
  return true;
}

void DrawQuad(const EffectPicture& dst, const EffectPicture& src, const Quad& quad, const QuadDraw& how,
              const EffectPicture* coverage, const EffectPicture* srcMask) {
  // Non-finite corners must be refused before the bounds below are converted to int.
  for (const QuadPoint& p : quad.corner) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  }
  Homography forward, inverse;
  if (!SquareToQuad(quad, &forward) || !Invert(forward, &inverse)) return;
  float minX = quad.corner[0].x, maxX = minX, minY = quad.corner[0].y, maxY = minY;
  for (const QuadPoint& p : quad.corner) {
    minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
  }
  // The bounds are limited to just outside the picture before the conversion, since a float beyond
  // int's range has no defined result. A minX of -1e12 becomes -1, then -2, and finally 0. The
  // spare pixel leaves room for partly covered edges.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::max(minX, -1.0f))) - 1);
  const int x1 = std::min(dst.width - 1, static_cast<int>(std::ceil(std::min(maxX, static_cast<float>(dst.width) + 1.0f))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::max(minY, -1.0f))) - 1);
  const int y1 = std::min(dst.height - 1, static_cast<int>(std::ceil(std::min(maxY, static_cast<float>(dst.height) + 1.0f))));
  // A quad wholly off the picture leaves an empty range here.
  if (x0 > x1 || y0 > y1) return;
  const float sw = static_cast<float>(src.width), sh = static_cast<float>(src.height);
  const double* m = inverse.m;
  // When nothing moves and the sizes agree, bytes are copied without sampling, so interpolation
  // cannot alter them.
  const bool exact = IsIdentityQuad(quad, dst.width, dst.height) && src.width == dst.width && src.height == dst.height;
  // Points beyond the map's horizon come back with the other sign of w: they are never inside.
  const double centreX = (quad.corner[0].x + quad.corner[1].x + quad.corner[2].x + quad.corner[3].x) / 4.0;
  const double centreY = (quad.corner[0].y + quad.corner[1].y + quad.corner[2].y + quad.corner[3].y) / 4.0;
  // The sign of w at the average of the corners marks the visible side of the horizon, and each
  // pixel and sub-sample is compared with it.
  const double side = (m[6] * centreX + m[7] * centreY + m[8]) < 0.0 ? -1.0 : 1.0;
  ForRows(y1 - y0 + 1, [&](int first, int end) {
    for (int row = first; row < end; ++row) {
      const int y = y0 + row;
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double w = m[6] * px + m[7] * py + m[8];
        if (w * side <= 1e-12) continue;
        const double u = (m[0] * px + m[1] * py + m[2]) / w;
        const double v = (m[3] * px + m[4] * py + m[5]) / w;
        // The ranges include 0 but not 1, so a pixel centre on the source's left or top edge is
        // drawn and one on its right or bottom edge is not.
        if ((how.nearest || exact) && !(u >= 0.0 && u < 1.0 && v >= 0.0 && v < 1.0)) continue;
        float cover;
        const float us = static_cast<float>(u) * sw, vs = static_cast<float>(v) * sh;
        if (how.nearest || exact) {
          cover = (u >= 0.0 && u < 1.0 && v >= 0.0 && v < 1.0) ? 1.0f : 0.0f;
        } else {
          // Geometric coverage: the share of four sub-samples that fall inside the quad.
          int inside = 0;
          for (double oy : {-0.25, 0.25})
            for (double ox : {-0.25, 0.25}) {
              const double qx = px + ox, qy = py + oy;
              const double qw = m[6] * qx + m[7] * qy + m[8];
              if (qw * side <= 1e-12) continue;
              const double qu = (m[0] * qx + m[1] * qy + m[2]) / qw, qv = (m[3] * qx + m[4] * qy + m[5]) / qw;
              inside += (qu >= 0.0 && qu < 1.0 && qv >= 0.0 && qv < 1.0) ? 1 : 0;
            }
          // Coverage moves in quarters: a vertical edge through the middle of a pixel leaves two
          // samples inside and gives 0.5.
          cover = static_cast<float>(inside) / 4.0f;
        }
        if (cover <= 0.0f) continue;
        // Quad coordinates count from pixel edges, while the samplers put pixel centres at whole
        // numbers. The centre of the first source pixel is us = 0.5, which becomes 0.
        float sx = us - 0.5f, sy = vs - 0.5f;
        if (how.mirrored) sx = sw - 1.0f - sx;
        BYTE sample[3];
        if (exact) {
          const BYTE* s = src.At(x, y);
          sample[0] = s[0]; sample[1] = s[1]; sample[2] = s[2];
        } else if (how.nearest) {
          SampleNearest(src, sx, sy, sample);
        } else {
          SampleBilinear(src, sx, sy, sample);
        }
        // Opacity goes only into the coverage; the colour written to dst is not faded by it.
        float alpha = cover * how.opacity;
        if (srcMask != nullptr && *srcMask) {
          BYTE mm[3];
          if (exact) mm[0] = srcMask->At(x, y)[0];
          else if (how.nearest) SampleNearest(*srcMask, sx, sy, mm);
          else SampleBilinear(*srcMask, sx, sy, mm);
          // A mask value of 128 is full coverage and larger ones count the same; 64 halves alpha.
          // The mask is read at the picture's own coordinates, so it must have the size of src.
          alpha *= static_cast<float>(std::min<int>(mm[0], 128)) / 128.0f;
        }
        BYTE* d = dst.At(x, y);
        for (int c = 0; c < 3; ++c) {
          const float lit = static_cast<float>(sample[c]) * how.brightness;
          // Only the geometric edge is mixed with what dst holds. A sample of 200 at brightness 1
          // and cover 0.25 over 100 gives 50 + 75 = 125.
          d[c] = cover >= 1.0f ? ClampByteF(lit) : ClampByteF(lit * cover + static_cast<float>(d[c]) * (1.0f - cover));
        }
        if (coverage != nullptr && *coverage) {
          BYTE* cm = coverage->At(x, y);
          // Taking the larger value keeps a faint or partial quad from lowering coverage already
          // drawn.
          SetMask(cm, std::max<int>(cm[0], static_cast<int>(std::lround(alpha * 128.0f))));
        }
      }
    }
  }, x1 - x0 + 1);
}

void DrawPageCurl(const EffectPicture& dst, const EffectPicture& src, int corner, float progress, float radius,
                  bool plainBack, COLORREF back, const EffectPicture* coverage) {
  const float W = static_cast<float>(src.width), H = static_cast<float>(src.height);
  // The lifted corner and the direction toward the opposite one, in display coordinates.
  const float cornerX = (corner == 0 || corner == 2) ? W : 0.0f;
  const float cornerY = (corner == 0 || corner == 1) ? H : 0.0f;
  // Points from the lifted corner to the opposite one, and its length is the diagonal. For 400 x
  // 300 and corner 0, the start is (400, 300), the unit direction (-0.8, -0.6) and the length 500.
  const float dx = (cornerX > 0.0f ? -W : W), dy = (cornerY > 0.0f ? -H : H);
  const float length = std::sqrt(dx * dx + dy * dy);
  DrawPageFold(dst, src, cornerX, cornerY, dx / length, dy / length, length, progress, radius, plainBack, back, coverage);
}

void DrawPageFold(const EffectPicture& dst, const EffectPicture& src, float cornerX, float cornerY, float ux, float uy,
                  float length, float progress, float radius, bool plainBack, COLORREF back,
                  const EffectPicture* coverage) {
  // Distance from the starting place to the fold line. The part in front of the line is turned
  // over it, so the flap reaches to twice this distance: with fold = 100, the page at 30 lands at
  // 170.
  const float fold = std::clamp(progress, 0.0f, 1.0f) * length;
  const float shade = std::max(1.0f, radius);
  const BYTE backPixel[3] = {BlueOf(back), GreenOf(back), RedOf(back)};
  // The loop covers src and writes the same positions in dst, so dst and coverage must be at least
  // that large.
  ForRows(src.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < src.width; ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        const float s = (px - cornerX) * ux + (py - cornerY) * uy;  // distance from the corner along the diagonal
        BYTE* d = dst.At(x, y);
        if (s >= 2.0f * fold) {  // the page lies flat here
          const BYTE* p = src.At(x, y);
          d[0] = p[0]; d[1] = p[1]; d[2] = p[2];
          if (coverage != nullptr) SetMask(coverage->At(x, y), 128);
          continue;
        }
        if (s > fold) {  // the folded flap: the back of the point mirrored across the fold line
          // Twice the distance past the line leads back to the mirrored point. At s = 170 with
          // fold = 100, off is 140 and the sample comes from s = 30.
          const float off = 2.0f * (s - fold);
          const float sx = px - off * ux - 0.5f, sy = py - off * uy - 0.5f;
          // The flap is darkest at the fold, 0.6, and reaches full light `shade` pixels away. With
          // shade = 40, a point 20 past the line gets 0.8.
          const float light = 0.6f + 0.4f * std::min(1.0f, (s - fold) / shade);
          if (plainBack) {
            for (int c = 0; c < 3; ++c) d[c] = ClampByteF(static_cast<float>(backPixel[c]) * light);
          } else {
            BYTE sample[3];
            SampleBilinear(src, sx, sy, sample);
            for (int c = 0; c < 3; ++c) d[c] = ClampByteF(static_cast<float>(sample[c]) * 0.5f * light);
          }
          if (coverage != nullptr) SetMask(coverage->At(x, y), 128);
        }
      }
    }
  }, src.width);
}

Quad ProjectFrame(int width, int height, float scaleX, float scaleY, float rotX, float rotY, float rotZ,
                  float dx, float dy, float dz, float pivotX, float pivotY, float pivotZ) {
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  const float camera = W;  // one frame width in front
  const float ax = rotX * kPi / 180.0f, ay = rotY * kPi / 180.0f, az = rotZ * kPi / 180.0f;
  const float cx[4] = {-W / 2, W / 2, W / 2, -W / 2};
  const float cy[4] = {-H / 2, -H / 2, H / 2, H / 2};
  Quad q;
  for (int i = 0; i < 4; ++i) {
    // Scaling happens about the frame's centre first; subtracting the pivot here and adding it
    // back after the turns makes it the point that stays still. The three turns do not commute, so
    // their order affects the corners.
    float x = cx[i] * scaleX - pivotX, y = cy[i] * scaleY - pivotY, z = -pivotZ;
    // about z (clockwise on the screen), then x (top away), then y (right edge away)
    float nx = x * std::cos(az) - y * std::sin(az), ny = x * std::sin(az) + y * std::cos(az);
    // Assigned only after both new values exist, since each needs the old x and y.
    x = nx; y = ny;
    ny = y * std::cos(ax) + z * std::sin(ax);
    float nz = -y * std::sin(ax) + z * std::cos(ax);
    y = ny; z = nz;
    nx = x * std::cos(ay) - z * std::sin(ay);
    nz = x * std::sin(ay) + z * std::cos(ay);
    x = nx; z = nz;
    x += pivotX + dx; y += pivotY + dy; z += pivotZ + dz;
    // Keeps the divisor positive when a corner reaches or passes the camera. With W = 1000, the
    // depth never falls below 1.
    const float depth = std::max(camera + z, 1e-3f * camera);
    // Positive z is further away. At z = 0 the factor camera / depth is 1, so an unturned, unmoved
    // frame at scale 1 projects onto itself; moved back by W it appears at half size.
    q.corner[i].x = W / 2 + x * camera / depth;
    q.corner[i].y = H / 2 + y * camera / depth;
  }
  return q;
}

}  // namespace fx
