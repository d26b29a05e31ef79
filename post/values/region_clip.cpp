/*
 * Turns a contour's closed branches into indexed polygons with a common bounding box, and supplies
 * the half-plane cut that, applied once per triangle side, leaves the part of a polygon inside a
 * triangle.
 */
#include "post/values/region_clip.h"

namespace kv::post::values {

RegionClip::RegionClip(const Contour& contour) {
  for (const Branch& b : contour.Branches()) {
    if (!b.Closed() || b.parts.empty()) continue;
    Polygon p;
    p.points = b.Polyline();
    if (p.points.size() < 3) continue;
    p.box[0] = p.box[1] = 3.4e38f, p.box[2] = p.box[3] = -3.4e38f;
    for (const Vec2f& v : p.points) {
      p.box[0] = std::min(p.box[0], v.x), p.box[1] = std::min(p.box[1], v.y);
      p.box[2] = std::max(p.box[2], v.x), p.box[3] = std::max(p.box[3], v.y);
    }
    // The index divides the polygon's box into rows and columns, so the box must be complete
    // first.
    p.Build();
    box_[0] = std::min(box_[0], p.box[0]), box_[1] = std::min(box_[1], p.box[1]);
    box_[2] = std::max(box_[2], p.box[2]), box_[3] = std::max(box_[3], p.box[3]);
    polygons_.push_back(std::move(p));
  }
}

std::vector<RegionClip::Point> RegionClip::ClipHalfPlane(const std::vector<Point>& in, Point a, Point b) {
  std::vector<Point> out;
  if (in.empty()) return out;
  auto side = [&](const Point& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Point& p = in[i];
    const Point& n = in[(i + 1) % in.size()];
    const double sp = side(p), sn = side(n);
    if (sp >= 0) out.push_back(p);
    // The edge crosses the line, so the signs differ and the divisor cannot be zero: sides 1 and
    // -3 give t = 0.25.
    if ((sp >= 0) != (sn >= 0)) {
      const double t = sp / (sp - sn);
      out.push_back({p.x + t * (n.x - p.x), p.y + t * (n.y - p.y)});
    }
  }
  return out;
}

}  // namespace kv::post::values
