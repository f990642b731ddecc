// 3-D shapes: pages, cubes, cards and doors drawn as projected quads, black behind the moving
// faces; the back of a turned page shows A mirrored at half brightness.
#include <algorithm>
#include <cmath>

#include "platform/maker/fx/quad_warp.h"
#include "platform/maker/fx/transition_internal.h"

namespace fx {
namespace {

// A half of the picture as a picture of its own (a view into the same rows).
EffectPicture Half(const EffectPicture& p, bool right) {
  const int half = p.width / 2;
  EffectPicture h = p;
  if (right) {
    h.bits = p.bits + 3 * static_cast<std::size_t>(half);
    h.width = p.width - half;
  } else {
    h.width = half;
  }
  return h;
}

}  // namespace

bool Draw3D(int id, const TransitionJob& job) {
  const int W = job.out.width, H = job.out.height;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  const float p = job.p;
  QuadDraw how;
  how.nearest = job.values.quality == 0;
  switch (id) {
    case 930: case 931:
      // A's right (930) or left (931) edge lifts and folds over toward the other side like a book
      // page, its back showing A mirrored at half brightness; B lies beneath.
      CopyPixels(job.out, job.b);
      DrawPageFold(job.out, job.a, id == 930 ? fw : 0.0f, 0.0f, id == 930 ? -1.0f : 1.0f, 0.0f, fw, p, fw / 10.0f,
                   false, 0, nullptr);
      return true;
    case 932:
      CopyPixels(job.out, job.b);
      DrawPageCurl(job.out, job.a, 0, p, fw / 10.0f, false, 0, nullptr);
      return true;
    case 935: case 936: {
      // Two faces of a turning cube meeting at an edge that sweeps across the frame: the face
      // turning away narrows toward its far edge; the face coming round fills its side, so that
      // the area of B only grows.
      FillPicture(job.out, 0);
      const bool across = id == 935;
      const float side = across ? fw : fh, other = across ? fh : fw;
      const float edge = (1.0f - p) * side;            // the shared edge
      const float farA = other * (1.0f - 0.4f * p);    // A's far edge shrinks
      const float farB = other;
      auto quad = [&](float a0, float h0, float a1, float h1) {
        Quad q;
        const float m = other / 2.0f;
        if (across) {
          q.corner[0] = {a0, m - h0 / 2.0f}; q.corner[1] = {a1, m - h1 / 2.0f};
          q.corner[2] = {a1, m + h1 / 2.0f}; q.corner[3] = {a0, m + h0 / 2.0f};
        } else {
          q.corner[0] = {m - h0 / 2.0f, a0}; q.corner[1] = {m + h0 / 2.0f, a0};
          q.corner[2] = {m + h1 / 2.0f, a1}; q.corner[3] = {m - h1 / 2.0f, a1};
        }
        return q;
      };
      if (edge > 0.0f) DrawQuad(job.out, job.a, quad(0.0f, farA, edge, other), how, nullptr, nullptr);
      if (edge < side) DrawQuad(job.out, job.b, quad(edge, other, side, farB), how, nullptr, nullptr);
      return true;
    }
    case 937: case 938: {
      FillPicture(job.out, 0);
      const float angle = p * 180.0f;
      const bool first = angle < 90.0f;
      const float turn = first ? angle : angle - 180.0f;
      const Quad q = id == 937 ? ProjectFrame(W, H, 1.0f, 1.0f, 0.0f, turn, 0.0f, 0.0f, 0.0f, 0.0f)
                               : ProjectFrame(W, H, 1.0f, 1.0f, turn, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
      DrawQuad(job.out, first ? job.a : job.b, q, how, nullptr, nullptr);
      return true;
    }
    case 939: {
      CopyPixels(job.out, job.b);
      const float angle = p * 90.0f;
      const EffectPicture left = Half(job.a, false), right = Half(job.a, true);
      if (left.width > 0) {
        // The left door turns away about the left edge of the frame.
        Quad q = ProjectFrame(W, H, 1.0f, 1.0f, 0.0f, angle, 0.0f, 0.0f, 0.0f, 0.0f, -fw / 2.0f, 0.0f, 0.0f);
        // Keep the near half of the turned frame: its corners at the middle lie halfway along the top and bottom edges.
        Quad door = q;
        door.corner[1] = {(q.corner[0].x + q.corner[1].x) / 2.0f, (q.corner[0].y + q.corner[1].y) / 2.0f};
        door.corner[2] = {(q.corner[3].x + q.corner[2].x) / 2.0f, (q.corner[3].y + q.corner[2].y) / 2.0f};
        if (angle == 0.0f) door.corner[1].x = door.corner[2].x = static_cast<float>(left.width);
        DrawQuad(job.out, left, door, how, nullptr, nullptr);
      }
      if (right.width > 0) {
        Quad q = ProjectFrame(W, H, 1.0f, 1.0f, 0.0f, -angle, 0.0f, 0.0f, 0.0f, 0.0f, fw / 2.0f, 0.0f, 0.0f);
        Quad door = q;
        door.corner[0] = {(q.corner[0].x + q.corner[1].x) / 2.0f, (q.corner[0].y + q.corner[1].y) / 2.0f};
        door.corner[3] = {(q.corner[3].x + q.corner[2].x) / 2.0f, (q.corner[3].y + q.corner[2].y) / 2.0f};
        DrawQuad(job.out, right, door, how, nullptr, nullptr);
      }
      (void)fh;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace fx
