/*
 * Integrates stress results along a contour or over mesh triangles, in metres, and converts the
 * totals for display at the end. Contour integrals sum the short pieces a tracer delivers for each
 * part. Region integrals feed triangles, whole or clipped, to one integrator, which must be given
 * a block before its triangles and finished once after the last. Slot 0 of a result, and slot 1
 * for vectors, carries the value, while slots 2 and 4 (contour) or 3 and 5 (region) carry the
 * measures. Factors of revolution and depth are applied to the totals, not to the pieces.
 */
#include "post/values/stress_integrals.h"

#include <cmath>
#include <numbers>

#include "post/values/region_clip.h"
#include "post/values/stress_contour_marks.h"
#include "post/values/stress_tracer.h"

namespace kv::post::values {

namespace DS = DavuZaduzStress;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Constants shared by the contour and region integrals. It keeps a reference, so the document must
// outlive it. With 1000 document units per metre, metres is 0.001.
struct StressSetup {
  const DS::ShowDoc& doc;
  int quantity;
  int geometryClass;
  double metres;  ///< metres per document length unit
  double depth;   ///< plane problems, metres
  std::uint16_t flags;
  StressSetup(const DS::ShowDoc& d, int q)
      : doc(d),
        quantity(q),
        geometryClass(d.Props().geometryClass),
        metres(1 / d.Model().Factor()),
        depth(d.Props().zLength),
        flags(IntegralFlagsOf(4, q)) {}
};

// Turns a failed evaluation into an exception. Since callers add straight into their result, a
// throw leaves partial sums there.
IntegrandValue CallIntegrand(IStressIntegrand& f, const DS::ShowDoc& doc, int block, const DS::ElementPoint& p) {
  IntegrandValue out;
  std::string error;
  if (!f.Evaluate(doc, block, p, out, error)) throw UserIntegrandError(error.empty() ? "the integrand failed" : error);
  return out;
}

// Interpolates linearly with the weights of the three corners, which should sum to 1. It sums in
// double and stores float, and fills just the fields named here.
DS::ElementPoint Mix(const DS::ElementPoint* n[3], const double w[3]) {
  auto mix = [&](float DS::ElementPoint::*f) {
    return static_cast<float>(w[0] * (n[0]->*f) + w[1] * (n[1]->*f) + w[2] * (n[2]->*f));
  };
  DS::ElementPoint p;
  p.x = mix(&DS::ElementPoint::x), p.y = mix(&DS::ElementPoint::y);
  p.u = mix(&DS::ElementPoint::u), p.v = mix(&DS::ElementPoint::v), p.T = mix(&DS::ElementPoint::T);
  p.ex = mix(&DS::ElementPoint::ex), p.ey = mix(&DS::ElementPoint::ey), p.exy = mix(&DS::ElementPoint::exy);
  return p;
}

DS::ElementPoint Midpoint(const DS::ElementPoint& a, const DS::ElementPoint& b) {
  // The second point fills the unused third place, whose weight is 0.
  const DS::ElementPoint* n[3] = {&a, &b, &b};
  const double w[3] = {0.5, 0.5, 0};
  return Mix(n, w);
}

/// The region integrands of the stress results: the measures through the sums of every
/// triangle, and a client's integrand.
class StressRegionIntegrator {
public:
  StressRegionIntegrator(const DS::ShowDoc& doc, int q, IStressIntegrand* integrand, int mode)
      : s_(doc, q), integrand_(integrand), mode_(mode) {}

  // Selects the block and loads its node values; call it before Node, AddTriangle or WholeBlock.
  // On false the previous block stays selected, so the caller must skip the block. References from
  // Node last until the next successful call.
  bool BeginBlock(std::size_t b) {
    if (!s_.doc.Model().Active(b)) return false;
    block_ = static_cast<int>(b);
    const auto& t = s_.doc.Model().Table(b);
    nodes_.resize(t.node.size());
    for (std::size_t k = 0; k < t.node.size(); ++k) nodes_[k] = s_.doc.NodePoint(b, k);
    return true;
  }
  const DS::ElementPoint& Node(std::size_t k) const { return nodes_[k]; }

  /// Adds the integral over the triangle (counter-clockwise for a positive area).
  void AddTriangle(const DS::ElementPoint& p1, const DS::ElementPoint& p2, const DS::ElementPoint& p3,
                   IntegralResult& acc) {
    const double a = s_.metres;
    const double x[3] = {p1.x * a, p2.x * a, p3.x * a}, r[3] = {p1.y * a, p2.y * a, p3.y * a};
    // Twice the signed area: corners (0,0), (1,0), (0,1) give 1, and the reverse order gives -1.
    // The factors below allow for the doubling.
    const double G = (r[1] - r[2]) * (x[0] - x[2]) - (r[0] - r[2]) * (x[1] - x[2]);
    acc[6] = G;
    acc[3] += G;
    // Mean radius times area, with y as the radius; the factor of two pi follows in Finish.
    if (s_.geometryClass == 1) acc[5] += (r[0] + r[1] + r[2]) * G / 6;
    if (s_.quantity != 302 || integrand_ == nullptr) return;
    // The built-in quantities need the measures alone; a client's integrand is sampled at the
    // three edge midpoints, a rule exact for quadratic functions.
    const IntegrandValue q12 = CallIntegrand(*integrand_, s_.doc, block_, Midpoint(p1, p2));
    const IntegrandValue q23 = CallIntegrand(*integrand_, s_.doc, block_, Midpoint(p2, p3));
    const IntegrandValue q31 = CallIntegrand(*integrand_, s_.doc, block_, Midpoint(p3, p1));
    status_ = q12.type;
    if (s_.geometryClass == 0 || mode_ != 4) {
      for (std::size_t i = 0; i < 7; ++i) acc[i] += G * (q12.v[i] + q23.v[i] + q31.v[i]) / 6;
      return;
    }
    // Here the integrand is weighted by the radius. The corner values complete a quadratic fit,
    // multiplied by a radius that varies linearly. For a constant integrand of 1 the corner terms
    // cancel and the rest is G * (r[0] + r[1] + r[2]) / 6, the same as the volume term above.
    const IntegrandValue q1 = CallIntegrand(*integrand_, s_.doc, block_, p1);
    const IntegrandValue q2 = CallIntegrand(*integrand_, s_.doc, block_, p2);
    const IntegrandValue q3 = CallIntegrand(*integrand_, s_.doc, block_, p3);
    for (std::size_t i = 0; i < 7; ++i)
      acc[i] += G / 120 *
                (4 * (q12.v[i] * (2 * r[0] + 2 * r[1] + r[2]) + q23.v[i] * (2 * r[1] + 2 * r[2] + r[0]) +
                      q31.v[i] * (2 * r[2] + 2 * r[0] + r[1])) +
                 q1.v[i] * (2 * r[0] - r[1] - r[2]) + q2.v[i] * (2 * r[1] - r[2] - r[0]) + q3.v[i] * (2 * r[2] - r[0] - r[1]));
  }

  void WholeBlock(IntegralResult& acc) {
    for (const auto& tri : s_.doc.Model().Table(static_cast<std::size_t>(block_)).triangles)
      AddTriangle(nodes_[static_cast<std::size_t>(tri[0])], nodes_[static_cast<std::size_t>(tri[1])],
                  nodes_[static_cast<std::size_t>(tri[2])], acc);
  }

  // Turns the sums into final values. Call it once, after the last block, since it multiplies the
  // totals and a second call would apply the factors again.
  void Finish(IntegralResult& r) const {
    const int q = s_.quantity;
    // Saved because the multiplication below covers the whole result: the volume measure must gain
    // two pi exactly once, and the cross-section measure not at all.
    const double m5 = r[5], m3 = r[3];
    if (s_.geometryClass == 1) {
      if (!(q == 302 && mode_ == 2)) r *= kTwoPi;
      r[5] = m5 * kTwoPi, r[3] = m3;
    } else {
      r[5] = r[3] / 2;
    }
    // The value is copied before the depth steps, because its own depth factor is decided
    // separately from that of the measures.
    if (q == 102) r[0] = r[5];
    if (q == 103) r[0] = r[3] / 2;
    if (s_.geometryClass == 0) {
      r.ScaleMeasures(s_.depth);
      if (q == 302 ? mode_ == 4 : !(s_.flags & IntegralFlags::kNoDepth)) r.ScaleValue(s_.depth);
    }
  }

  // For quantity 302 this is the type from the latest triangle, or 1 if the integrand was never
  // called.
  int Status() const { return s_.quantity == 302 ? status_ : 1; }

private:
  StressSetup s_;
  IStressIntegrand* integrand_;
  int mode_;
  int block_ = -1;
  int status_ = 1;
  std::vector<DS::ElementPoint> nodes_;
};

/// A contour of closed branches of model edges only, the first around a region (positive
/// area): the region is made of whole blocks.
bool EnclosesWholeBlocks(const Contour& contour) {
  // Just the first branch needs a positive area; later ones may run the other way round, as holes
  // do.
  if (contour.Branches().empty() || !(contour.Branches().front().area > 0)) return false;
  for (const Branch& b : contour.Branches())
    if (!b.Closed() || b.parts.empty() || (b.flags & BranchFlags::kHasDrawn)) return false;
  return true;
}

}  // namespace

int EvaluateStressContourIntegral(const DS::ShowDoc& doc, int q, const Contour& contour, IntegralResult& result,
                                  IStressIntegrand* integrand, int mode) {
  if (!doc.IsOpen()) return 1;
  const StressSetup s(doc, q);
  // Class 1 gets the factor of two pi, while the radius-weighted formulas of quantities 22 to 24
  // apply to any class other than 0.
  const bool ax = s.geometryClass != 0;
  const bool class1 = s.geometryClass == 1;
  int status = 1;
  for (const Branch& branch : contour.Branches())
    for (const LinePart& part : branch.parts) {
      StressContourTracer tracer(doc, part, 3);
      while (tracer.Begin()) {
        const int block = tracer.CurrentBlock();
        // Pieces in blocks without a mesh add nothing, not even to the length.
        if (block < 0 || !doc.Model().Active(static_cast<std::size_t>(block))) continue;
        const DS::StressContext context = doc.ContextOf(block);
        while (tracer.Advance()) {
          StressTracerPoint t1, t2;
          tracer.GetEndpoints(&t1, &t2);
          const DS::ElementPoint& p1 = t1.point;
          const DS::ElementPoint& p2 = t2.point;
          const double x1 = p1.x * s.metres, y1 = p1.y * s.metres, x2 = p2.x * s.metres, y2 = p2.y * s.metres;
          const double dx = x2 - x1, dy = y2 - y1, L = std::hypot(dx, dy);
          IntegralResult r;
          r[2] = L;
          // Length times mean radius for class 1, the swept surface before the factor of two pi.
          r[4] = s.geometryClass == 1 ? L * (y1 + y2) / 2 : L;
          // Stress times the vector (dy, -dx), the normal to the right of travel scaled by the
          // piece's length. The result is therefore already a force per depth or angle, and the
          // formulas below must not multiply by L again. Going straight up by 0.1 with S.xx = 100
          // gives t[0] = 10.
          auto traction = [&](const DS::ElementPoint& p, double t[2]) {
            const DS::Stress S = DS::CartesianStressFromStrain(context, p, {p.ex, p.ey, p.exy});
            t[0] = S.xx * dy - S.xy * dx, t[1] = S.xy * dy - S.yy * dx;
          };
          switch (q) {
            // Force: the mean of the end tractions, or with a radius the exact integral of two
            // linear factors. For y1 = y2 = y it reduces to y times the mean.
            case 22: {
              double t1v[2], t2v[2];
              traction(p1, t1v), traction(p2, t2v);
              for (int i = 0; i < 2; ++i)
                r[static_cast<std::size_t>(i)] =
                    !ax ? (t1v[i] + t2v[i]) / 2 : ((2 * y1 + y2) * t1v[i] + (2 * y2 + y1) * t2v[i]) / 6;
              break;
            }
            // Moment about the origin, x * ty - y * tx. The plane form integrates products of two
            // linear factors exactly; the radius adds a third factor, so the other form uses
            // Simpson's rule, which is still exact for cubics.
            case 23: {
              double t1v[2], t2v[2];
              traction(p1, t1v), traction(p2, t2v);
              r[0] = !ax ? ((2 * x1 + x2) * t1v[1] - (2 * y1 + y2) * t1v[0] + (2 * x2 + x1) * t2v[1] -
                            (2 * y2 + y1) * t2v[0]) / 6
                         : (y1 * (x1 * t1v[1] - y1 * t1v[0]) + y2 * (x2 * t2v[1] - y2 * t2v[0])) / 6 +
                               (y1 + y2) * ((x1 + x2) * (t1v[1] + t2v[1]) - (y1 + y2) * (t1v[0] + t2v[0])) / 12;
              break;
            }
            // Strain applied to the step (dx, dy), which already carries the length, so no factor
            // L appears.
            case 24: {
              const double a1 = p1.ex * dx + p1.exy * dy, a2 = p2.ex * dx + p2.exy * dy;
              const double b1 = p1.ey * dy + p1.exy * dx, b2 = p2.ey * dy + p2.exy * dx;
              if (!ax) {
                r[0] = (a1 + a2) / 2, r[1] = (b1 + b2) / 2;
              } else {
                r[0] = ((2 * y1 + y2) * a1 + (2 * y2 + y1) * a2) / 6;
                r[1] = ((2 * y1 + y2) * b1 + (2 * y2 + y1) * b2) / 6;
              }
              break;
            }
            case 301: {
              // Without an integrand the value stays zero, but the length measures are still
              // added.
              if (!integrand) break;
              const IntegrandValue qm = CallIntegrand(*integrand, doc, block, Midpoint(p1, p2));
              const IntegrandValue q1 = CallIntegrand(*integrand, doc, block, p1);
              const IntegrandValue q2 = CallIntegrand(*integrand, doc, block, p2);
              status = qm.type;
              // Simpson's rule over the piece; the flux through it takes the normal (dy, -dx).
              if (qm.type == 1) {
                r[0] = class1 && mode == 3 ? L * (y1 * q1.v[0] + 2 * (y1 + y2) * qm.v[0] + y2 * q2.v[0]) / 6
                                           : L * (q1.v[0] + 4 * qm.v[0] + q2.v[0]) / 6;
              } else if (mode == 3 && !class1) {
                r[0] = (dy * (q1.v[0] + 4 * qm.v[0] + q2.v[0]) - dx * (q1.v[1] + 4 * qm.v[1] + q2.v[1])) / 6;
              } else if (mode == 3) {
                r[0] = (y1 + y2) * (dy * qm.v[0] - dx * qm.v[1]) / 3 +
                       (y1 * (dy * q1.v[0] - dx * q1.v[1]) + y2 * (dy * q2.v[0] - dx * q2.v[1])) / 6;
              } else {
                r[0] = (dx * (q1.v[0] + 4 * qm.v[0] + q2.v[0]) + dy * (q1.v[1] + 4 * qm.v[1] + q2.v[1])) / 6;
              }
              break;
            }
            default: break;
          }
          result += r;
        }
      }
    }
  // Finish: the surface of revolution, the depth of plane problems, the measures.
  const double l = result[2];
  double m = result[4];
  if (class1) {
    m *= kTwoPi;
    // A client's integrand along the contour (mode 1) is not one of revolution.
    if (!(q == 301 && mode == 1)) result *= kTwoPi;
    // The radial force cancels over a full turn.
    if (q == 22) result[1] = 0;
  }
  result[2] = l, result[4] = m;
  if (q == 100) result[0] = result[2];
  if (q == 101) result[0] = result[4];
  if (s.geometryClass == 0) {
    result.ScaleMeasures(s.depth);
    // A client's integrand gains the depth as a flux through the contour, not as an integral along
    // it.
    if (q == 301 ? mode == 3 : !(s.flags & IntegralFlags::kNoDepth)) result.ScaleValue(s.depth);
  }
  return q == 301 ? status : 1;
}

// Out-of-range and unmeshed blocks are skipped. A block listed twice is integrated twice.
int IntegrateStressOverBlocks(const DS::ShowDoc& doc, int q, const std::vector<int>& blocks, IntegralResult& result,
                              IStressIntegrand* integrand, int mode) {
  if (!doc.IsOpen()) return 1;
  StressRegionIntegrator in(doc, q, integrand, mode);
  for (int b : blocks)
    if (b >= 0 && static_cast<std::size_t>(b) < doc.Model().Mesh().blocks.size() && in.BeginBlock(static_cast<std::size_t>(b)))
      in.WholeBlock(result);
  in.Finish(result);
  return in.Status();
}

int IntegrateStressOverLabel(const DS::ShowDoc& doc, int q, int label, IntegralResult& result,
                             IStressIntegrand* integrand, int mode) {
  if (!doc.IsOpen()) return 1;
  std::vector<int> blocks;
  const auto& mesh = doc.Model().Mesh();
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b)
    if (label < 0 || mesh.blocks[b].label == label) blocks.push_back(static_cast<int>(b));
  return IntegrateStressOverBlocks(doc, q, blocks, result, integrand, mode);
}

int IntegrateStressOverAllBlocks(const DS::ShowDoc& doc, int q, IntegralResult& result, IStressIntegrand* integrand,
                                 int mode) {
  return IntegrateStressOverLabel(doc, q, -1, result, integrand, mode);
}

int IntegrateStressOverContour(const DS::ShowDoc& doc, int q, const Contour& contour, IntegralResult& result,
                               IStressIntegrand* integrand, int mode) {
  if (!doc.IsOpen()) return 1;
  StressRegionIntegrator in(doc, q, integrand, mode);
  const auto& model = doc.Model();
  // Whole blocks need no clipping. The marks may include blocks without a mesh, which BeginBlock
  // rejects.
  if (EnclosesWholeBlocks(contour)) {
    // Model edges only: the blocks the closed branches enclose, each with all its triangles
    // (the mesh's chords along curved edges, not the edges' own arcs, bound them).
    const ContourMarks marks = MarkContourCrossings(doc, contour);
    for (std::size_t b = 0; b < model.Mesh().blocks.size(); ++b)
      if ((marks.block[b] & ContourMark::kInside) && in.BeginBlock(b)) in.WholeBlock(result);
    in.Finish(result);
    return in.Status();
  }
  const RegionClip clip(contour);
  if (!clip.Empty()) {
    for (std::size_t b = 0; b < model.Mesh().blocks.size(); ++b) {
      if (!model.Active(b)) continue;
      const auto& t = model.Table(b);
      // The box test comes before BeginBlock to avoid loading nodes of blocks the region cannot
      // touch. Clipping runs in document units; AddTriangle converts to metres.
      if (!clip.MeetsBox(t.bounds[0], t.bounds[1], t.bounds[2], t.bounds[3])) continue;
      if (!in.BeginBlock(b)) continue;
      for (const auto& tri : t.triangles) {
        const DS::ElementPoint* n[3] = {&in.Node(static_cast<std::size_t>(tri[0])),
                                        &in.Node(static_cast<std::size_t>(tri[1])),
                                        &in.Node(static_cast<std::size_t>(tri[2]))};
        const float x[3] = {n[0]->x, n[1]->x, n[2]->x}, y[3] = {n[0]->y, n[1]->y, n[2]->y};
        clip.VisitInsideParts(x, y, [&](const RegionClip::Weights* w, int sign) {
          // No weights means the triangle counts whole. It is summed apart, because its corner
          // order is fixed by the mesh and the sign must come from the visitor.
          if (w == nullptr) {
            IntegralResult part;
            in.AddTriangle(*n[0], *n[1], *n[2], part);
            if (sign > 0) result += part;
            else result -= part;
            return;
          }
          // Clipped pieces are rebuilt from corner weights; the order of their corners sets the
          // sign of the area, so sign is not applied again.
          const DS::ElementPoint p0 = Mix(n, w[0].data()), p1 = Mix(n, w[1].data()), p2 = Mix(n, w[2].data());
          in.AddTriangle(p0, p1, p2, result);
        });
      }
    }
  }
  in.Finish(result);
  return in.Status();
}

// Splits the code into flags and a signed 16-bit id: 0x00010066 is flag bits 1 with id 102. A
// closed document gives the initial result.
IntegralResult ComputeStressIntegralValue(const DS::ShowDoc& doc, const Contour& contour, std::uint32_t code) {
  const int id = static_cast<std::int16_t>(code & 0xFFFF);
  const std::uint16_t flags = static_cast<std::uint16_t>(code >> 16);
  IntegralResult r;
  if (!doc.IsOpen()) return r;
  if (flags & IntegralFlags::kContour) EvaluateStressContourIntegral(doc, id, contour, r);
  else IntegrateStressOverContour(doc, id, contour, r);
  const double u = doc.Model().Factor();  // document units per metre
  // Powers follow the dimension: with 1000 units per metre a length grows by 1000, an area by 1e6
  // and a volume by 1e9.
  if (id == 100) r[0] *= u;
  if (id == 24) r.ScaleValue(u);
  if (id == 101 || id == 103) r[0] *= u * u;
  if (id == 102) r[0] *= u * u * u;
  if (flags & IntegralFlags::kAverage) {
    // The average divides by the swept or plane measure in slot 4 or 5; a zero measure leaves the
    // result undivided.
    const double m = (flags & IntegralFlags::kContour) ? r[4] : r[5];
    if (m != 0) r /= m;
  }
  return r;
}

}  // namespace kv::post::values
