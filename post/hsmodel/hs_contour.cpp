/*
 * Cuts a contour part where it crosses triangle sides and passes each piece to a callback.
 * WalkContourPart collects the crossings as positions along the part, sorts them and locates each
 * piece by its midpoint; WeightsIn then expresses both ends in that one triangle. The part must be
 * given in the same coordinates as the model's nodes.
 */
#include "post/hsmodel/hs_contour.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv::post::hs {

namespace {

/// Barycentric weights of a point in a triangle of a block (outside it they extrapolate).
Location WeightsIn(const ResultsModel& model, int block, int triangle, double x, double y) {
  Location out;
  out.block = block, out.triangle = triangle;
  const ElementTable& t = model.Table(static_cast<std::size_t>(block));
  const auto& tri = t.triangles[static_cast<std::size_t>(triangle)];
  double px[3], py[3];
  for (int j = 0; j < 3; ++j) {
    const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(j)])]);
    px[j] = model.NodeX(n), py[j] = model.NodeY(n);
  }
  const double d = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
  // A triangle without area leaves the weights as Location initialises them.
  if (d == 0) return out;
  // Each weight is a ratio of doubled areas. For corners (0, 0), (1, 0), (0, 1) and the point
  // (0.25, 0.5), d is 1 and the weights are 0.25, 0.25 and 0.5.
  out.weight[1] = ((x - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (y - py[0])) / d;
  out.weight[2] = ((px[1] - px[0]) * (y - py[0]) - (x - px[0]) * (py[1] - py[0])) / d;
  out.weight[0] = 1 - out.weight[1] - out.weight[2];
  return out;
}

}  // namespace

void WalkContourPart(const ResultsModel& model, const PartGeometry& part, const std::function<void(const ContourStep&)>& step) {
  const double length = PartLength(part);
  // A NaN length ends here too.
  if (!(length > 0)) return;
  const float* box = model.Bounds();
  const double tolerance = 1e-6 * std::max({1.0, double(box[2] - box[0]), double(box[3] - box[1])});
  std::vector<double> cuts{0, length};
  const std::size_t nb = model.Mesh().blocks.size();
  for (std::size_t b = 0; b < nb; ++b) {
    if (!model.Active(b)) continue;
    const ElementTable& t = model.Table(b);
    for (const auto& tri : t.triangles)
      for (int j = 0; j < 3; ++j) {
        const std::size_t n0 = static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(j)])]);
        const std::size_t n1 = static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>((j + 1) % 3)])]);
        const PointF p{model.NodeX(n0), model.NodeY(n0)}, q{model.NodeX(n1), model.NodeY(n1)};
        for (const PointF& c : IntersectPartWithSegment(part, p, q, tolerance)) {
          const double s = PartPosition(part, c);
          // Both ends of the part are in the list already, so only crossings strictly between them
          // are added.
          if (s > 0 && s < length) cuts.push_back(s);
        }
      }
  }
  std::sort(cuts.begin(), cuts.end());  // a side two triangles share is cut twice: one piece of no length
  const double gap = 1e-9 * length;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double s0 = cuts[i], s1 = cuts[i + 1];
    if (s1 - s0 <= gap) continue;
    // The ends lie on sides that two triangles may share; the midpoint lies between cuts and
    // settles which triangle is meant.
    const PointF mid = PartPointAt(part, (s0 + s1) / 2);
    const Location at = model.Locate(mid.x, mid.y);
    if (at.block < 0) continue;
    ContourStep out;
    out.block = at.block;
    out.position[0] = s0, out.position[1] = s1;
    for (int e = 0; e < 2; ++e) {
      out.point[e] = PartPointAt(part, out.position[e]);
      out.at[e] = WeightsIn(model, at.block, at.triangle, out.point[e].x, out.point[e].y);
      // A straight part's direction is taken from its start: at its end point it has none.
      out.normal[e] = PartNormalAt(part, part.IsArc() ? out.point[e] : part.start);
    }
    step(out);
  }
}

}  // namespace kv::post::hs
