/*
 * Integrates field quantities of a results document along a contour, over chosen blocks or over
 * the area a contour encloses, and turns the sums into the values shown. Both kinds add up small
 * pieces, line pieces within a block or whole and clipped triangles, and mostly use closed
 * formulas for fields that vary linearly over a piece. Sums run in metres; the turn by 2 pi, the
 * depth of plane problems and averages are applied once, after the last piece. A static catalogue
 * keyed by problem kind and integral id supplies the flags that steer those closing steps.
 */
#include "post/values/integrals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/resource_texts.h"
#include "common/problem_kind.h"
#include "platform/base/res/resource_module.h"
#include "post/generaldoc/contour_tracer.h"
#include "post/generaldoc/quantities.h"
#include "post/values/region_clip.h"
#include "problem/document/problem_doc.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"

namespace kv::post::values {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The operators act on all seven slots, the value in 0 and 1 as well as the measures behind it.
// Code that scales only the value must therefore save the measures first and put them back, as the
// closing steps of both integral kinds do.
IntegralResult& IntegralResult::operator+=(const IntegralResult& o) {
  for (std::size_t i = 0; i < 7; ++i) v[i] += o.v[i];
  return *this;
}
IntegralResult& IntegralResult::operator-=(const IntegralResult& o) {
  for (std::size_t i = 0; i < 7; ++i) v[i] -= o.v[i];
  return *this;
}
IntegralResult& IntegralResult::operator*=(double f) {
  for (double& x : v) x *= f;
  return *this;
}
IntegralResult& IntegralResult::operator/=(double f) {
  for (double& x : v) x /= f;
  return *this;
}

// The catalogue.

const std::array<IntegralEntry, 4>& CommonIntegralEntries() {
  // These ids are pure geometry (length, surface, volume, plane area) and hold for every problem
  // kind, so they stand apart from the tables by kind.
  static const std::array<IntegralEntry, 4> common{{{100, 0x0A01}, {103, 0x0A12}, {101, 0x0801}, {102, 0x0812}}};
  return common;
}

// Each entry pairs an integral id with a mask of IntegralFlags bits; the order of a table is the
// order in which ListIntegralInfos returns its entries. One id can carry different flags in
// different kinds, for example 5 here and in the next table, so flags must be looked up together
// with the kind. The tables are static, so a returned pointer stays valid; a kind without
// integrals gives a null pointer.
const std::vector<IntegralEntry>* IntegralTableOfKind(int kind) {
  static const std::vector<IntegralEntry> es{{5, 0x0009},  {15, 0x000D}, {16, 0x0109}, {12, 0x0012}, {10, 0x0001},
                                             {2, 0x0201},  {0, 0x0041},  {1, 0x0052},  {6, 0x0056},  {8, 0x0056},
                                             {7, 0x0052},  {9, 0x0052},  {4, 0x0201},  {3, 0x0001}};
  static const std::vector<IntegralEntry> ms{{15, 0x000D}, {16, 0x0109}, {17, 0x0012}, {4, 0x0201}, {3, 0x0001},
                                             {13, 0x0012}, {14, 0x0092}, {12, 0x0092}, {10, 0x0001}, {0, 0x0041},
                                             {1, 0x0052},  {6, 0x0056},  {8, 0x0056},  {7, 0x0052},  {9, 0x0052},
                                             {2, 0x0201},  {5, 0x0001}};
  static const std::vector<IntegralEntry> ht{{5, 0x0001}, {2, 0x0201}, {0, 0x0041}, {1, 0x0052}, {6, 0x0056},
                                             {8, 0x0056}, {7, 0x0052}, {9, 0x0052}, {4, 0x0201}, {3, 0x0001}};
  static const std::vector<IntegralEntry> cf{{5, 0x0001}, {11, 0x0012}, {2, 0x0201}, {10, 0x0401}, {0, 0x0041}, {1, 0x0052},
                                             {6, 0x0056}, {8, 0x0056},  {7, 0x0052}, {9, 0x0052},  {3, 0x0001}, {4, 0x0201}};
  static const std::vector<IntegralEntry> tm{{18, 0x0212}, {19, 0x0212}, {20, 0x0212}, {21, 0x0012}, {15, 0x000D},
                                             {16, 0x0109}, {17, 0x0012}, {4, 0x0201},  {3, 0x0001},  {31, 0x0012},
                                             {13, 0x0012}, {14, 0x0092}, {12, 0x0092}, {10, 0x0001}, {0, 0x0041},
                                             {1, 0x0052},  {6, 0x0056},  {8, 0x0056},  {7, 0x0052},  {9, 0x0052},
                                             {2, 0x0201},  {5, 0x0001}};
  static const std::vector<IntegralEntry> te{{5, 0x0001},  {25, 0x0001}, {26, 0x0001}, {28, 0x0012}, {29, 0x0012},
                                             {15, 0x000D}, {16, 0x0109}, {12, 0x0012}, {10, 0x0001}, {2, 0x0201},
                                             {0, 0x0041},  {1, 0x0052},  {6, 0x0056},  {8, 0x0056},  {7, 0x0052},
                                             {9, 0x0052},  {3, 0x0001},  {4, 0x0201}};
  static const std::vector<IntegralEntry> sa{{22, 0x000D}, {23, 0x0009}, {24, 0x0205}};
  switch (KindFromCode(kind)) {
    case ProblemKind::Electrostatics: return &es;
    case ProblemKind::Magnetostatics: return &ms;
    case ProblemKind::SteadyHeat:
    case ProblemKind::TransientHeat: return &ht;
    case ProblemKind::Stress: return &sa;
    case ProblemKind::DcConduction: return &cf;
    case ProblemKind::TransientMagnetics: return &tm;
    case ProblemKind::TransientElectric: return &te;
    default: return nullptr;
  }
}

std::optional<IntegralEntry> FindIntegralEntry(int kind, int id) {
  // The common entries are searched first, so their ids win over an equal id in a table of the
  // kind.
  for (const IntegralEntry& e : CommonIntegralEntries())
    if (e.id == id) return e;
  if (const auto* t = IntegralTableOfKind(kind))
    for (std::size_t i = 0; i < t->size() && i < 33; ++i)
      if ((*t)[i].id == id) return (*t)[i];
  return std::nullopt;
}

// An id that is not in the catalogue gives 0, the same as an entry without flags. Such a quantity
// is treated as having no kNoDepth mark, so the closing step for plane problems multiplies it by
// the depth.
std::uint16_t IntegralFlagsOf(int kind, int id) {
  const auto e = FindIntegralEntry(kind, id);
  return e ? e->flags : 0;
}

// Every flag can only rule an integral out, so an entry with none of these bits is offered for any
// contour and geometry. Class 0 is the plane and class 1 the axisymmetric geometry throughout
// these functions.
bool IsIntegralApplicable(std::uint16_t flags, const Contour& contour, int geometryClass, bool nonlinear) {
  if ((flags & IntegralFlags::kNeedsRegion) && !contour.EnclosesRegion()) return false;
  if ((flags & IntegralFlags::kAxisymmetricOnly) && geometryClass != 1) return false;
  if ((flags & IntegralFlags::kPlaneOnly) && geometryClass != 0) return false;
  if ((flags & IntegralFlags::kNonlinearOnly) && !nonlinear) return false;
  return true;
}

IntegralInfo MakeIntegralInfo(int kind, int lengthUnit, int id) {
  IntegralInfo info;
  info.id = id;
  if (const auto entry = FindIntegralEntry(kind, id)) info.flags = entry->flags;
  // The four components of a vector are the ones IntegralTimeSeries::Get fills: x, y, magnitude
  // and angle.
  info.components = (info.flags & IntegralFlags::kVector) ? 4 : 1;
  if (const unsigned id_text = kv::post::IntegralTextId(kind, id)) {
    const std::string text = kv::base::LoadResString(id_text);
    // One resource text holds symbol, name and unit on its first three lines. The unit goes
    // through marker expansion because it can depend on the document's length unit. Without a text
    // id all three stay empty, while id, flags and component count are still set.
    info.symbol = kv::base::GetLine(text, 0);
    info.name = kv::base::GetLine(text, 1);
    info.unit = kv::common::ExpandCoordinateMarkersFor(kv::base::GetLine(text, 2), 0, false, lengthUnit);
  }
  return info;
}

std::vector<IntegralInfo> ListIntegralInfos(int kind, int lengthUnit) {
  std::vector<IntegralInfo> out;
  if (const auto* t = IntegralTableOfKind(kind))
    for (const IntegralEntry& e : *t) out.push_back(MakeIntegralInfo(kind, lengthUnit, e.id));
  return out;
}

std::string DepthNote(int geometryClass, double depthMetres) {
  if (geometryClass != 0) return {};
  char number[32];
  // Six digits: a float z length reads back as typed (0.001, not 0.00100000005).
  std::snprintf(number, sizeof number, "%.6g", depthMetres);
  std::string text = kv::common::LoadResString(44300);
  // The built-in wording stands in when the resource has no text. Only the first %1 is replaced,
  // and a text without one is returned unchanged.
  if (text.empty()) text = "for a depth of %1 m";
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, number);
  return text;
}

std::string DepthNoteOf(const ResultsDocument& doc) {
  return DepthNote(doc.Descriptor().geometryClass, doc.Problem() ? doc.Problem()->GetProps().zLength : 1.0);
}

// Integration helpers.

namespace {

// Facts that stay constant during one integration, gathered once from the document. It holds a
// reference, so the document must outlive it. A document without a problem counts as one metre
// deep, which leaves values per metre of depth.
struct Setup {
  const ResultsDocument& doc;
  int kind, geometryClass, quantity;
  double a;      ///< metres per length unit
  double depth;  ///< plane problems, metres
  bool axisymmetric;
  bool fluxFunction;  ///< the potential is stored multiplied by the radius
  std::uint16_t flags;
  Setup(const ResultsDocument& d, int q)
      : doc(d),
        kind(d.Kind()),
        geometryClass(d.Descriptor().geometryClass),
        quantity(q),
        a(LengthUnitFactor(d.LengthUnit())),
        depth(d.Problem() ? d.Problem()->GetProps().zLength : 1.0),
        axisymmetric(geometryClass == 1),
        fluxFunction(d.Family() == 1 && geometryClass == 1),
        flags(IntegralFlagsOf(kind, q)) {}
};

/// The flux vector (the material law applied to the field vector) of a point of a block.
void FluxVector(const ResultsDocument& doc, std::size_t block, const PointRecord& p, double d[2]) {
  d[0] = doc.LocalValue(block, 29, p, 1, 0);
  d[1] = doc.LocalValue(block, 30, p, 1, 0);
}

std::string LabelName(const ResultsDocument& doc, int block) {
  // A negative block number means a point outside the mesh and gives an empty name.
  if (block < 0) return {};
  const ResultsBlockData* bd = doc.BlockData(static_cast<std::size_t>(block));
  return bd ? bd->name : std::string();
}

IntegrandValue CallIntegrand(IUserIntegrand& f, const ResultsDocument& doc, int block, const PointRecord& p) {
  IntegrandPoint at;
  at.x = p.x, at.y = p.y, at.block = block, at.record = p, at.labelName = LabelName(doc, block);
  IntegrandValue out;
  std::string error;
  // A failed evaluation leaves the whole integration by exception, so no partial sum is ever
  // finished or returned. The integrand's own message is passed on if it gave one.
  if (!f.Evaluate(doc, at, out, error)) throw UserIntegrandError(error.empty() ? "the integrand failed" : error);
  return out;
}

// Averages the stored record in single precision. For quantities linear between the two points
// this is the exact value halfway, which the midpoint and Simpson rules below rely on.
PointRecord Midpoint(const PointRecord& a, const PointRecord& b) {
  PointRecord m;
  m.x = (a.x + b.x) * 0.5f, m.y = (a.y + b.y) * 0.5f;
  m.U = (a.U + b.U) * 0.5f, m.T = (a.T + b.T) * 0.5f, m.X = (a.X + b.X) * 0.5f;
  for (int i = 0; i < 2; ++i) m.V[i] = (a.V[i] + b.V[i]) * 0.5f, m.W[i] = (a.W[i] + b.W[i]) * 0.5f;
  for (int i = 0; i < 3; ++i) m.tensor[i] = (a.tensor[i] + b.tensor[i]) * 0.5f;
  return m;
}

// The charge inside a closed contour that runs along mesh edges, consistent with the solution
// itself: with w the sum of the hat functions of the contour's nodes, Q = -integral of D . grad w
// over the triangles on the contour's normal side (the flux through the contour towards them). The flux read off the field next to a
// conductor is the field of the first ring of elements (at their centres, about a third of
// their size away), which reads the charge low by that fraction; this form has the accuracy of
// the field energy. Nothing (nullopt) when a branch is open or leaves the mesh edges; the value
// is per unit depth, radius-weighted (without 2 pi) for axisymmetric problems.
std::optional<double> ChargeAlongMeshEdges(const ResultsDocument& doc, const Contour& contour, const Setup& s) {
  // Every early nullopt in this function makes the caller keep the ordinary line integral of the
  // flux, so a contour that misses the mesh edges still gets a value.
  if (contour.Branches().empty()) return std::nullopt;
  // The mesh's nodes once (global index, coordinates in the document's unit) and its edges.
  struct Node {
    std::int32_t id;
    Vec2f at;
  };
  std::vector<Node> nodes;
  std::set<std::pair<std::int32_t, std::int32_t>> edges;
  float extent = 0;
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b) {
    if (!doc.BlockMeshed(b)) continue;
    const BlockTable& t = doc.Table(b);
    for (std::size_t k = 0; k < t.node.size(); ++k) {
      const PointRecord p = doc.NodeRecord(b, k);
      // A node shared by several blocks is entered once per block, with the same global id each
      // time. The walk along a part below has to cope with these repeats.
      nodes.push_back({t.node[k], {p.x, p.y}});
      extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
    }
    for (const auto& tri : t.triangles)
      for (int i = 0; i < 3; ++i) {
        const std::int32_t a = t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(i)])];
        const std::int32_t c = t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>((i + 1) % 3)])];
        // Edges are stored by global node number, smaller first, so an edge on the border of two
        // blocks is found whichever block it was read from.
        edges.insert({std::min(a, c), std::max(a, c)});
      }
  }
  // Relative to the largest coordinate: a model reaching to 200 units accepts nodes up to 0.002
  // off the contour. The lower bound keeps the tolerance above zero when all coordinates are zero.
  const float tolerance = 1e-5f * std::max(extent, 1e-30f);
  double charge = 0;
  for (const Branch& branch : contour.Branches()) {
    // The method needs an inside and an outside. One unsuitable branch gives up the whole contour,
    // as a sum mixing two methods would not be consistent.
    if (!branch.Closed() || branch.area == 0) return std::nullopt;
    // The nodes on each part in their order along it; consecutive ones must share a mesh edge.
    std::set<std::int32_t> on;
    std::vector<Vec2f> outline;
    for (const LinePart& part : branch.parts) {
      std::vector<std::pair<double, const Node*>> along;
      for (const Node& n : nodes) {
        if (!part.ContainsProjection(n.at) && !part.IsAtEnd(n.at)) continue;
        const double off = part.IsArc() ? std::fabs(std::hypot(n.at.x - part.centre.x, n.at.y - part.centre.y) - part.radius)
                                        : std::fabs((part.end.x - part.start.x) * (n.at.y - part.start.y) -
                                                    (part.end.y - part.start.y) * (n.at.x - part.start.x)) /
                                              std::max(part.Length(), 1e-30);
        // Each node close enough to the part is filed under its distance along it, so that sorting
        // gives the order in which the contour passes the nodes.
        if (off <= tolerance) along.emplace_back(part.LengthTo(n.at), &n);
      }
      std::sort(along.begin(), along.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      // The nodes must reach both ends of the part. If the first or last one lies further in than
      // the tolerance, the contour starts or stops in the middle of a mesh edge.
      if (along.size() < 2 || along.front().first > tolerance || along.back().first < part.Length() - tolerance)
        return std::nullopt;
      for (std::size_t i = 0; i + 1 < along.size(); ++i) {
        const std::int32_t a = along[i].second->id, c = along[i + 1].second->id;
        // Equal ids are the same node entered by two blocks and need no edge between them.
        // Different neighbours without a common edge mean that the contour cuts through triangles
        // there.
        if (a != c && !edges.count({std::min(a, c), std::max(a, c)})) return std::nullopt;
      }
      for (const auto& entry : along) on.insert(entry.second->id);
      // The outline serves only to tell on which side of the branch a triangle's centre lies. A
      // straight part needs its start point alone, as the next part supplies the end; an arc is
      // replaced by 64 chords.
      const int pieces = part.IsArc() ? 64 : 1;
      for (int i = 0; i < pieces; ++i) outline.push_back(part.PointAt(part.Length() * i / pieces));
    }
    // The normal (right-hand) side lies outside a counter-clockwise branch, inside a clockwise
    // one. Both sides give the charge (through the other side with the sign turned); the side
    // with the field is taken, as next to a conductor (no triangles, or no field, inside it).
    const bool outside = branch.area > 0;
    double normalSide = 0, otherSide = 0;
    const auto inside = [&](double x, double y) {
      bool in = false;
      for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const Vec2f& p = outline[i];
        const Vec2f& q = outline[j];
        // Counts crossings of a ray to the right of the point; an odd number means inside. The
        // first test also protects the division, since it passes only when the two y values
        // differ.
        if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
      }
      return in;
    };
    for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b) {
      if (!doc.BlockMeshed(b)) continue;
      const BlockTable& t = doc.Table(b);
      for (const auto& tri : t.triangles) {
        PointRecord p[3];
        bool weighted[3], any = false;
        for (int i = 0; i < 3; ++i) {
          const std::size_t k = static_cast<std::size_t>(tri[static_cast<std::size_t>(i)]);
          p[i] = doc.NodeRecord(b, k);
          weighted[i] = on.count(t.node[k]) > 0;
          any = any || weighted[i];
        }
        // Where no corner lies on the contour, w is zero over the triangle and so is its gradient.
        // Only the rows of triangles touching the contour contribute.
        if (!any) continue;
        const double cx = (p[0].x + p[1].x + p[2].x) / 3.0, cy = (p[0].y + p[1].y + p[2].y) / 3.0;
        // Counter-clockwise, outside is true and a triangle whose centre is inside goes to
        // otherSide; clockwise, outside is false and the same triangle goes to normalSide.
        double& sum = inside(cx, cy) == outside ? otherSide : normalSide;
        double x[3], y[3];
        for (int i = 0; i < 3; ++i) x[i] = p[i].x * s.a, y[i] = p[i].y * s.a;
        const double twice = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (twice == 0) continue;
        // Gradients of the hat functions; the element's field from the nodal potentials.
        double gw[2] = {0, 0}, gu[2] = {0, 0};
        for (int i = 0; i < 3; ++i) {
          const int j = (i + 1) % 3, k = (i + 2) % 3;
          // The gradient of the hat function of corner i: the opposite side turned by a right
          // angle, over twice the area. As that area is signed, the formula holds for either
          // orientation of the triangle. When all three corners are on the contour the three
          // gradients cancel and the triangle adds nothing.
          const double hx = (y[j] - y[k]) / twice, hy = (x[k] - x[j]) / twice;
          gu[0] += p[i].U * hx, gu[1] += p[i].U * hy;
          if (weighted[i]) gw[0] += hx, gw[1] += hy;
        }
        // The remaining fields of the first corner's record are kept; only position and field
        // vector are replaced. The field is minus the gradient of the nodal potentials, constant
        // over the triangle, instead of the stored nodal vectors.
        PointRecord centre = p[0];
        centre.x = static_cast<float>(cx), centre.y = static_cast<float>(cy);
        centre.V[0] = static_cast<float>(-gu[0]), centre.V[1] = static_cast<float>(-gu[1]);
        double d[2];
        FluxVector(doc, b, centre, d);
        const double area = std::fabs(twice) / 2;
        const double radius = s.geometryClass == 1 ? cy * s.a : 1.0;
        sum += area * radius * (d[0] * gw[0] + d[1] * gw[1]);
      }
    }
    // The two sides come out with opposite signs for the same charge, hence the minus on one of
    // them only. The side with the larger amount is the one holding the field; with equal amounts
    // the normal side is used.
    charge += std::fabs(normalSide) >= std::fabs(otherSide) ? -normalSide : otherSide;
  }
  return charge;
}

}  // namespace

// Contour line integrals.

int EvaluateContourIntegral(const ResultsDocument& doc, int q, const Contour& contour, IntegralResult& result,
                            IUserIntegrand* integrand, int mode) {
  const Setup s(doc, q);
  // Two flags for nearly the same thing: ax selects formulas weighted by the radius y, class1 adds
  // the measure of the surface of revolution and the factor 2 pi at the end.
  const bool ax = s.geometryClass != 0;  // the radius-weighted forms
  const bool class1 = s.geometryClass == 1;
  for (const Branch& branch : contour.Branches())
    for (const LinePart& part : branch.parts) {
      PartGeometry g;
      g.start = {part.start.x, part.start.y}, g.end = {part.end.x, part.end.y};
      g.centre = {part.centre.x, part.centre.y}, g.radius = part.radius, g.clockwise = part.Clockwise();
      ContourTracer tracer(doc, g, 3);
      while (tracer.Begin()) {
        // The tracer hands out the part in runs through one block at a time. Runs outside the mesh
        // or in a block without a mesh are passed over and add neither value nor length.
        const int block = tracer.CurrentBlock();
        if (block < 0 || !doc.BlockMeshed(static_cast<std::size_t>(block))) continue;
        while (tracer.Advance()) {
          TracerSample t1, t2;
          tracer.GetEndpoints(&t1, &t2);
          const PointRecord& p1 = t1.record;
          const PointRecord& p2 = t2.record;
          const std::size_t b1 = static_cast<std::size_t>(block), b2 = b1;
          const double x1 = p1.x * s.a, y1 = p1.y * s.a, x2 = p2.x * s.a, y2 = p2.y * s.a;
          const double dx = x2 - x1, dy = y2 - y1, L = std::hypot(dx, dy);
          IntegralResult r;
          r[2] = L;
          // Length times mean radius, the surface of a cone ring without its 2 pi. A piece of
          // length 2 from radius 1 to radius 3 gives 4, and 8 pi once the turn is applied below.
          r[4] = class1 ? L * (y1 + y2) / 2 : L;
          const double F1[2] = {p1.V[0], p1.V[1]}, F2[2] = {p2.V[0], p2.V[1]};
          double D1[2] = {0, 0}, D2[2] = {0, 0};
          // The material law is evaluated only for quantities that use the flux vector; for the
          // others D1 and D2 stay zero and must not be read.
          if (q == 4 || q == 5 || q == 10 || q == 15 || q == 16) FluxVector(doc, b1, p1, D1), FluxVector(doc, b2, p2, D2);
          // Flux of a linearly varying vector through the piece. (dy, -dx) is the normal to the
          // right of the direction of travel, with the length of the piece already in it: along +x
          // it points to -y. The second form integrates the product of radius and vector exactly,
          // giving each end's value the weights 2 and 1 of the near and far radius.
          auto normal = [&](const double G1[2], const double G2[2]) {
            if (!ax) return ((G1[0] + G2[0]) * dy - (G1[1] + G2[1]) * dx) / 2;
            return ((y2 + 2 * y1) * (dy * G1[0] - dx * G1[1]) + (2 * y2 + y1) * (dy * G2[0] - dx * G2[1])) / 6;
          };
          switch (q) {
            case 0:
              r[0] = !ax ? L * (p1.U + p2.U) / 2 : L * ((2 * y2 + y1) * p2.U + (2 * y1 + y2) * p1.U) / 6;
              break;
            case 2: r[0] = ((F1[0] + F2[0]) * dx + (F1[1] + F2[1]) * dy) / 2; break;
            case 4: r[0] = ((D1[0] + D2[0]) * dx + (D1[1] + D2[1]) * dy) / 2; break;
            case 3: r[0] = normal(F1, F2); break;
            case 5: r[0] = normal(D1, D2); break;
            case 10: {
              // The product of two linear functions needs the cross terms d12 and d21 as well as
              // the end values. With all products 1 the plane form gives 6/6 of L; with both radii
              // 1 the other gives 12/12 of L.
              const double d11 = D1[0] * F1[0] + D1[1] * F1[1], d22 = D2[0] * F2[0] + D2[1] * F2[1];
              const double d12 = D1[0] * F2[0] + D1[1] * F2[1], d21 = D2[0] * F1[0] + D2[1] * F1[1];
              r[0] = !ax ? L * (2 * d11 + 2 * d22 + d12 + d21) / 6
                         : L * ((3 * y1 + y2) * d11 + (y1 + 3 * y2) * d22 + (y1 + y2) * (d12 + d21)) / 12;
              break;
            }
            case 15:
            case 16: {
              // Maxwell stress on the piece, symmetric in H and B, along the normal (dy, -dx) that
              // includes the length. J and K are the two independent entries of the tensor in the
              // plane.
              auto traction = [&](const double H[2], const double B[2], double t[2]) {
                const double J = (H[0] * B[0] - H[1] * B[1]) / 2, K = (B[0] * H[1] + H[0] * B[1]) / 2;
                t[0] = J * dy - K * dx, t[1] = J * dx + K * dy;
              };
              double t1v[2], t2v[2], tm[2];
              traction(D1, F1, t1v);
              traction(D2, F2, t2v);
              // SH and SB are sums, not means, so their product, and with it tm, is already four
              // times the traction at the middle. That is the weight Simpson's rule wants, hence
              // (t1v + tm + t2v) / 6 without a factor 4. The tensor is quadratic along the piece,
              // so the plane rule is exact for linear fields.
              const double SH[2] = {D1[0] + D2[0], D1[1] + D2[1]}, SB[2] = {F1[0] + F2[0], F1[1] + F2[1]};
              const double Jm = (SH[0] * SB[0] - SH[1] * SB[1]) / 2, Km = (SH[1] * SB[0] + SH[0] * SB[1]) / 2;
              tm[0] = Jm * dy - Km * dx, tm[1] = Jm * dx + Km * dy;
              if (q == 15) {
                if (!ax) {
                  r[0] = (t1v[0] + tm[0] + t2v[0]) / 6, r[1] = (t1v[1] + tm[1] + t2v[1]) / 6;
                } else {
                  r[0] = (2 * y1 * t1v[0] + (y1 + y2) * tm[0] + 2 * y2 * t2v[0]) / 12;
                  r[1] = (2 * y1 * t1v[1] + (y1 + y2) * tm[1] + 2 * y2 * t2v[1]) / 12;
                }
              } else {
                // The moment x * ty - y * tx about the coordinate origin, by the same rule. The
                // middle point has half of x1 + x2 as its arm, which turns the divisor 6 into 12.
                r[0] = ((x1 * t1v[1] - y1 * t1v[0]) + (x2 * t2v[1] - y2 * t2v[0])) / 6 +
                       ((x1 + x2) * tm[1] - (y1 + y2) * tm[0]) / 12;
              }
              break;
            }
            case 25:
            case 26: {
              const LocalValues v1 = doc.ComputePointValues(b1, p1), v2 = doc.ComputePointValues(b2, p2);
              // Values k and k + 1 are the two components of the vector whose normal flux is
              // taken.
              const std::size_t k = q == 25 ? 18 : 21;
              const double G1[2] = {v1[k], v1[k + 1]}, G2[2] = {v2[k], v2[k + 1]};
              r[0] = normal(G1, G2);
              break;
            }
            case 301: {
              if (!integrand) break;
              const PointRecord m = Midpoint(p1, p2);
              const IntegrandValue qm = CallIntegrand(*integrand, doc, block, m);
              const IntegrandValue q1 = CallIntegrand(*integrand, doc, block, p1);
              const IntegrandValue q2 = CallIntegrand(*integrand, doc, block, p2);
              // Simpson's rule over both ends and the middle. Type 1 is a scalar integrand,
              // multiplied by the length and in mode 3 of axisymmetric problems also by the
              // radius. For vectors, mode 3 takes the component normal to the contour and the
              // other modes the component along it.
              if (qm.type == 1) {
                r[0] = class1 && mode == 3 ? L * (y1 * q1.v[0] + 2 * (y1 + y2) * qm.v[0] + y2 * q2.v[0]) / 6
                                           : L * (q1.v[0] + 4 * qm.v[0] + q2.v[0]) / 6;
              } else if (mode == 3 && s.geometryClass == 0) {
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
  // The charge of an electrostatic problem inside a loop of mesh edges, from the solution.
  if (q == 5 && s.kind == 0 && !integrand)
    if (const std::optional<double> charge = ChargeAlongMeshEdges(doc, contour, s)) result[0] = *charge;
  // Finish: the surface of revolution, the depth of plane problems, the measures.
  const double l = result[2];
  // Length and surface are set aside here, because the scaling by 2 pi below multiplies all slots.
  // They are written back afterwards, the surface with its own single factor.
  double m = result[4];
  if (q == 301 && class1 && mode == 1) {
    m *= kTwoPi;
  } else if (class1) {
    m *= kTwoPi;
    // Quantities 2 and 4 are integrals along the line itself and do not grow with the turn about
    // the axis.
    if (q != 2 && q != 4) result *= kTwoPi;
    // Around a full turn the radial parts of the force cancel, leaving the axial one.
    if (q == 15) result[1] = 0;
  }
  result[2] = l, result[4] = m;
  // The geometric quantities copy their measure into the value before the depth step, so that step
  // still applies to them according to their flags.
  if (q == 100) result[0] = result[2];
  if (q == 101) result[0] = result[4];
  if (s.geometryClass == 0) {
    result.ScaleMeasures(s.depth);
    // A user integrand gets the depth only in mode 3; every other quantity gets it unless its
    // entry says kNoDepth.
    if ((q == 301 && mode == 3) || (q != 301 && !(s.flags & IntegralFlags::kNoDepth))) result.ScaleValue(s.depth);
  }
  return 1;
}

// Region integrals.

namespace {

/// What the region integrands read at a mesh node or a point inside a triangle: coordinates in
/// metres, the potential (divided by the radius for flux functions), the field vector, the flux
/// vector and up to four scalars (energy density, currents, conductivity) by quantity.
struct NodeData {
  double x = 0, y = 0, U = 0;
  double F[2] = {0, 0}, D[2] = {0, 0};
  double s[4] = {0, 0, 0, 0};
  PointRecord record;  ///< the record itself, for user integrands
};

// Interpolates inside a triangle with one weight per corner, used for the corners of clipped
// pieces. The derived vectors and scalars are mixed rather than evaluated anew, so a clipped piece
// integrates the same linear functions as the whole triangle.
NodeData Mix(const NodeData& a, const NodeData& b, const NodeData& c, double wa, double wb, double wc) {
  NodeData n;
  n.x = wa * a.x + wb * b.x + wc * c.x, n.y = wa * a.y + wb * b.y + wc * c.y, n.U = wa * a.U + wb * b.U + wc * c.U;
  for (int i = 0; i < 2; ++i) {
    n.F[i] = wa * a.F[i] + wb * b.F[i] + wc * c.F[i];
    n.D[i] = wa * a.D[i] + wb * b.D[i] + wc * c.D[i];
  }
  for (int i = 0; i < 4; ++i) n.s[i] = wa * a.s[i] + wb * b.s[i] + wc * c.s[i];
  auto mf = [&](float PointRecord::*f) {
    return static_cast<float>(wa * (a.record.*f) + wb * (b.record.*f) + wc * (c.record.*f));
  };
  n.record.x = mf(&PointRecord::x), n.record.y = mf(&PointRecord::y), n.record.U = mf(&PointRecord::U);
  n.record.T = mf(&PointRecord::T), n.record.X = mf(&PointRecord::X);
  for (int i = 0; i < 2; ++i) {
    n.record.V[i] = static_cast<float>(wa * a.record.V[i] + wb * b.record.V[i] + wc * c.record.V[i]);
    n.record.W[i] = static_cast<float>(wa * a.record.W[i] + wb * b.record.W[i] + wc * c.record.W[i]);
  }
  return n;
}

// Integrates one quantity over any set of triangles. The order of calls is BeginBlock for a block,
// then AddTriangle or WholeBlock for its triangles, and Finish once after the last block.
// BeginBlock refills the node data, so references from Node are good only until the next call.
class RegionIntegrator {
public:
  RegionIntegrator(const ResultsDocument& doc, int q, IUserIntegrand* integrand, int mode)
      : s_(doc, q), integrand_(integrand), mode_(mode) {}

  /// Prepares the node data of a block; false when the block takes no part.
  bool BeginBlock(std::size_t b) {
    const ResultsDocument& doc = s_.doc;
    if (!doc.BlockMeshed(b)) return false;
    const ResultsBlockData* bd = doc.BlockData(b);
    block_ = static_cast<int>(b);
    magnet_ = bd && (bd->flags & BlockDataFlags::kVector);
    nonlinearOrMagnet_ = bd && (bd->flags & (BlockDataFlags::kNonlinear | BlockDataFlags::kVector));
    conducting_ = bd && bd->material.Conducting();
    const int q = s_.quantity;
    // Quantity 21 divides by the conductivity and so leaves blocks that do not conduct out of the
    // sum and of the measures.
    if (q == 21 && !conducting_) return false;
    const BlockTable& t = doc.Table(b);
    nodes_.resize(t.node.size());
    const bool needFlux = q == 8 || q == 9 || q == 11 || q == 12 || q == 13 || q == 14;
    const bool needValues = q == 13 || q == 14 || q == 18 || q == 19 || q == 20 || q == 21 || q == 201 || q == 28 ||
                            q == 29 || q == 31 || (magnet_ && (q == 11 || q == 12));
    for (std::size_t k = 0; k < t.node.size(); ++k) {
      NodeData& n = nodes_[k];
      n = NodeData{};
      const PointRecord p = doc.NodeRecord(b, k);
      n.record = p;
      n.x = p.x * s_.a, n.y = p.y * s_.a;
      n.U = p.U;
      // On the axis the quotient has no value and 0 is used. Only quantities 1 and 17 read U, so
      // the division is limited to them.
      if (s_.fluxFunction && (q == 1 || q == 17)) n.U = n.y != 0 ? p.U / n.y : 0;
      n.F[0] = p.V[0], n.F[1] = p.V[1];
      if (needFlux) FluxVector(doc, b, p, n.D);
      if (needValues) {
        const LocalValues v = doc.ComputePointValues(b, p);
        switch (q) {
          case 13: n.s[0] = v[8]; break;
          case 14: n.s[0] = n.F[0] * n.D[0] + n.F[1] * n.D[1] - v[8]; break;  // co-energy density B.H - w
          case 18: n.s[0] = v[14]; break;
          case 19: n.s[0] = v[15]; break;
          case 20: n.s[0] = v[16]; break;
          case 201: n.s[0] = conducting_ ? v[14] : 0; break;
          // Stored as two factors, the value and the value over the conductivity. AddTriangle
          // multiplies them, which gives the integral of the square over the conductivity without
          // squaring at the nodes.
          case 21: n.s[0] = v[14], n.s[1] = v[24] != 0 ? v[14] / v[24] : 0; break;
          // Quantities 28 and 29 do not ask for the flux vector, so D is free to carry another
          // vector, which AddTriangle then multiplies with F.
          case 28: n.D[0] = v[18], n.D[1] = v[19]; break;
          case 29: n.D[0] = v[21], n.D[1] = v[22]; break;
          // An axisymmetric current path is a ring of length 2 pi r. The radius is divided out
          // here and the 2 pi in Finish; a plane path has the depth as its length, divided out
          // there as well.
          case 31: n.s[0] = s_.axisymmetric ? (n.y != 0 ? v[24] / n.y : 0) : v[24]; break;
          default: break;
        }
        if (magnet_ && (q == 11 || q == 12)) {
          // |D| and |F - R|, R the remanence: F - R from the flux vector D = c F - R.
          n.s[0] = std::hypot(n.D[0], n.D[1]);
          n.s[1] = std::hypot(n.F[0], n.F[1]);
        }
      }
    }
    return true;
  }

  const NodeData& Node(std::size_t k) const { return nodes_[k]; }
  int Block() const { return block_; }

  /// Adds the integral over the triangle (a, b, c) (counter-clockwise for a positive area).
  void AddTriangle(const NodeData& p1, const NodeData& p2, const NodeData& p3, IntegralResult& acc) {
    // Twice the signed area: the corners (0,0), (1,0), (0,1) give 1, and -1 in reverse order.
    // Every formula below is linear in G, so a clockwise triangle subtracts its contribution. The
    // divisors contain this factor 2, for example G / 6 for the mean of three corners times the
    // area.
    const double G = (p2.y - p3.y) * (p1.x - p3.x) - (p1.y - p3.y) * (p2.x - p3.x);
    acc[6] = G;
    acc[3] += G;
    const bool rw = s_.geometryClass != 0;
    // Area times the centroid's radius, the volume of the ring without 2 pi. Finish adds that
    // factor, or puts the plain area here for other geometries.
    if (s_.geometryClass == 1) acc[5] += (p1.y + p2.y + p3.y) * G / 6;
    const NodeData* n[3] = {&p1, &p2, &p3};
    const double r[3] = {p1.y, p2.y, p3.y};
    // Exact product rules of functions linear over the triangle.
    auto product = [&](auto&& a, auto&& b) {
      if (!rw) {
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
          const int j = (i + 1) % 3;
          sum += (a(i) + a(j)) * (b(i) + b(j));
        }
        // Check with a = b = 1: each of the three terms is 4, and 12 G / 24 is the area G / 2.
        return G / 24 * sum;
      }
      double sum = 0;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        sum += (a(i) + a(j)) * (b(i) + b(j)) * (2 * r[i] + 2 * r[j] + r[k]);
        sum += (2 * r[i] - r[j] - r[k]) * a(i) * b(i);
      }
      return G / 120 * sum;
    };
    auto vecProduct = [&](const double (NodeData::*va)[2], const double (NodeData::*vb)[2]) {
      return product([&](int i) { return (n[i]->*va)[0]; }, [&](int i) { return (n[i]->*vb)[0]; }) +
             product([&](int i) { return (n[i]->*va)[1]; }, [&](int i) { return (n[i]->*vb)[1]; });
    };
    auto linear = [&](auto&& f) {
      if (!rw) return G * (f(0) + f(1) + f(2)) / 6;
      // The weighted form of a single linear function. Here the radius is one of the two factors,
      // so this is the unweighted rule written through product, which itself brings the radius in.
      return product([&](int i) { return r[i]; }, f);
    };
    const int q = s_.quantity;
    switch (q) {
      case 1:
      case 17: acc[0] += linear([&](int i) { return n[i]->U; }); break;
      case 6:
        acc[0] += linear([&](int i) { return n[i]->F[0]; });
        acc[1] += linear([&](int i) { return n[i]->F[1]; });
        break;
      case 8:
        acc[0] += linear([&](int i) { return n[i]->D[0]; });
        acc[1] += linear([&](int i) { return n[i]->D[1]; });
        break;
      case 7: acc[0] += vecProduct(&NodeData::F, &NodeData::F); break;
      case 9: acc[0] += vecProduct(&NodeData::D, &NodeData::D); break;
      case 11:
      case 12:
      case 13:
      case 14:
        // In nonlinear blocks and magnets the energy is not half of F times D, so the nodal energy
        // density is integrated instead. These forms give twice the integral on purpose, as F
        // times D does in the linear case, since Finish halves the quantity for all blocks alike.
        // Blocks of both sorts can thus share one sum.
        if ((q == 13 || q == 14) && nonlinearOrMagnet_) {
          const double e[3] = {n[0]->s[0], n[1]->s[0], n[2]->s[0]};
          acc[0] += !rw ? G * (e[0] + e[1] + e[2]) / 3
                        : G / 12 * ((r[0] + r[2]) * (e[0] + e[2]) + (r[0] + r[1]) * (e[0] + e[1]) + (r[1] + r[2]) * (e[1] + e[2]));
        } else if ((q == 11 || q == 12) && magnet_) {
          acc[0] += product([&](int i) { return n[i]->s[0]; }, [&](int i) { return n[i]->s[1]; });
        } else {
          acc[0] += vecProduct(&NodeData::F, &NodeData::D);
        }
        break;
      case 18:
      case 19:
      case 20:
      case 201:
        acc[0] += q == 201 && !conducting_ ? G * 3 / 6 : G * (n[0]->s[0] + n[1]->s[0] + n[2]->s[0]) / 6;
        // No radius enters here: these quantities are integrated over the cross-section, and
        // Finish leaves out the 2 pi for them too.
        break;
      case 21: acc[0] += product([&](int i) { return n[i]->s[0]; }, [&](int i) { return n[i]->s[1]; }); break;
      case 28:
      case 29: acc[0] += vecProduct(&NodeData::F, &NodeData::D); break;
      case 31: acc[0] += G * (n[0]->s[0] + n[1]->s[0] + n[2]->s[0]) / 6; break;
      case 302: {
        if (!integrand_) break;
        const ResultsDocument& doc = s_.doc;
        auto at = [&](const NodeData& u, const NodeData& v) {
          return CallIntegrand(*integrand_, doc, block_, Midpoint(u.record, v.record));
        };
        // The user integrand is read at the middles of the three sides, a rule exact for quadratic
        // functions. The type of the last triangle's first value becomes the status returned by
        // the integration.
        const IntegrandValue q12 = at(p1, p2), q23 = at(p2, p3), q31 = at(p3, p1);
        status_ = q12.type;
        if (s_.geometryClass == 0 || mode_ != 4) {
          for (std::size_t i = 0; i < 7; ++i) acc[i] += G * (q12.v[i] + q23.v[i] + q31.v[i]) / 6;
        } else {
          // With the radius as an extra factor the corners are needed as well. For an integrand
          // and radii of 1 the corner terms vanish and the middles give 4 * 15 G / 120, the area
          // again.
          const IntegrandValue q1 = CallIntegrand(*integrand_, doc, block_, p1.record);
          const IntegrandValue q2 = CallIntegrand(*integrand_, doc, block_, p2.record);
          const IntegrandValue q3 = CallIntegrand(*integrand_, doc, block_, p3.record);
          for (std::size_t i = 0; i < 7; ++i)
            acc[i] += G / 120 *
                      (4 * (q12.v[i] * (2 * r[0] + 2 * r[1] + r[2]) + q23.v[i] * (2 * r[1] + 2 * r[2] + r[0]) +
                            q31.v[i] * (2 * r[2] + 2 * r[0] + r[1])) +
                       q1.v[i] * (2 * r[0] - r[1] - r[2]) + q2.v[i] * (2 * r[1] - r[2] - r[0]) +
                       q3.v[i] * (2 * r[2] - r[0] - r[1]));
        }
        break;
      }
      default: break;
    }
  }

  void WholeBlock(IntegralResult& acc) {
    const BlockTable& t = s_.doc.Table(static_cast<std::size_t>(block_));
    for (const auto& tri : t.triangles)
      AddTriangle(nodes_[static_cast<std::size_t>(tri[0])], nodes_[static_cast<std::size_t>(tri[1])],
                  nodes_[static_cast<std::size_t>(tri[2])], acc);
  }

  void Finish(IntegralResult& r) const {
    const int q = s_.quantity;
    // The measures are saved because the multiplication by 2 pi acts on all slots; the volume then
    // takes its factor exactly once and slot 3, twice the plane area, takes none.
    const double m5 = r[5], m3 = r[3];
    if (s_.geometryClass == 1) {
      if (q == 31) r.ScaleValue(1 / kTwoPi);
      else if (!(q == 18 || q == 19 || q == 20 || q == 201 || (q == 302 && mode_ == 2))) r *= kTwoPi;
      r[5] = m5 * kTwoPi, r[3] = m3;
    } else {
      r[5] = r[3] / 2;
    }
    // Slot 3 is twice the area, so 2 / r[3] divides by the area: a sum of 6 over r[3] = 4 gives 3.
    // If nothing was integrated the factor is 0 and no division takes place.
    if (q == 17) r.ScaleValue(r[3] == 0 ? 0 : 2 / r[3]);
    if (q == 12 || q == 13 || q == 14) r /= 2;
    if (q == 102) r[0] = r[5];
    if (q == 103) r[0] = r[3] / 2;
    if (s_.geometryClass == 0) {
      r.ScaleMeasures(s_.depth);
      // For quantity 31 the depth is the length of the path and divides the value. A user
      // integrand gets the depth in mode 4 only, the others unless their entry says kNoDepth.
      if (q == 31) r.ScaleValue(s_.depth != 0 ? 1 / s_.depth : 0);
      else if (q == 302 ? mode_ == 4 : !(s_.flags & IntegralFlags::kNoDepth)) r.ScaleValue(s_.depth);
    }
  }

  int Status() const { return s_.quantity == 302 ? status_ : 1; }
  const Setup& setup() const { return s_; }

private:
  Setup s_;
  IUserIntegrand* integrand_;
  int mode_;
  int block_ = -1;
  int status_ = 1;
  bool magnet_ = false, nonlinearOrMagnet_ = false, conducting_ = false;
  std::vector<NodeData> nodes_;
};

}  // namespace

int IntegrateOverBlocks(const ResultsDocument& doc, int q, const std::vector<int>& blocks, IntegralResult& result,
                        IUserIntegrand* integrand, int mode) {
  // The sums are added to the result passed in and Finish then scales all of it, so the result
  // must be zero on entry. Block numbers out of range are passed over, and a number listed twice
  // counts twice.
  RegionIntegrator in(doc, q, integrand, mode);
  for (int b : blocks)
    if (b >= 0 && static_cast<std::size_t>(b) < doc.Mesh().blocks.size() && in.BeginBlock(static_cast<std::size_t>(b)))
      in.WholeBlock(result);
  in.Finish(result);
  return in.Status();
}

int IntegrateOverLabel(const ResultsDocument& doc, int q, int label, IntegralResult& result, IUserIntegrand* integrand,
                       int mode) {
  std::vector<int> blocks;
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b)
    if (label < 0 || doc.Mesh().blocks[b].label == label) blocks.push_back(static_cast<int>(b));
  return IntegrateOverBlocks(doc, q, blocks, result, integrand, mode);
}

int IntegrateOverAllBlocks(const ResultsDocument& doc, int q, IntegralResult& result, IUserIntegrand* integrand, int mode) {
  return IntegrateOverLabel(doc, q, -1, result, integrand, mode);
}

std::vector<std::vector<int>> RegionsOfLabel(const ResultsDocument& doc, int label) {
  std::vector<std::vector<int>> out;
  std::vector<int> all;
  bool perBlock = false;
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b) {
    if (doc.Mesh().blocks[b].label != label || !doc.BlockMeshed(b)) continue;
    const ResultsBlockData* bd = doc.BlockData(b);
    // With the flag set, each meshed block of the label is a region of its own: blocks 2, 5 and 7
    // give {2}, {5}, {7}, otherwise one region {2, 5, 7}. The value read from the last of them
    // holds for the label. A label without meshed blocks gives no regions.
    perBlock = bd && (bd->flags & BlockDataFlags::kPerBlock);
    all.push_back(static_cast<int>(b));
  }
  if (all.empty()) return out;
  if (perBlock)
    for (int b : all) out.push_back({b});
  else
    out.push_back(std::move(all));
  return out;
}

int IntegrateOverContour(const ResultsDocument& doc, int q, const Contour& contour, IntegralResult& result,
                         IUserIntegrand* integrand, int mode) {
  // A contour made only of the boundary loops of picked blocks encloses those blocks, each
  // with all its triangles (the mesh's chords along curved edges, not the edges' arcs, bound
  // them).
  bool picked = !contour.Branches().empty();
  // One branch that is not a picked block's boundary is enough to send the whole contour through
  // the clipping below.
  for (const Branch& b : contour.Branches()) picked = picked && (b.flags & BranchFlags::kRegion);
  if (picked) {
    std::vector<int> blocks;
    for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b)
      if (contour.BlockPicked(static_cast<int>(b))) blocks.push_back(static_cast<int>(b));
    return IntegrateOverBlocks(doc, q, blocks, result, integrand, mode);
  }
  RegionIntegrator in(doc, q, integrand, mode);
  const RegionClip clip(contour);
  if (!clip.Empty()) {
    for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b) {
      if (!doc.BlockMeshed(b)) continue;
      const BlockTable& t = doc.Table(b);
      // The comparison of bounding boxes comes first because BeginBlock evaluates every node of
      // the block, which is wasted on blocks far from the contour.
      if (!clip.MeetsBox(t.bounds[0], t.bounds[1], t.bounds[2], t.bounds[3])) continue;
      if (!in.BeginBlock(b)) continue;
      for (const auto& tri : t.triangles) {
        const NodeData* n[3] = {&in.Node(static_cast<std::size_t>(tri[0])), &in.Node(static_cast<std::size_t>(tri[1])),
                                &in.Node(static_cast<std::size_t>(tri[2]))};
        const float x[3] = {n[0]->record.x, n[1]->record.x, n[2]->record.x};
        const float y[3] = {n[0]->record.y, n[1]->record.y, n[2]->record.y};
        clip.VisitInsideParts(x, y, [&](const RegionClip::Weights* w, int sign) {
          // No weights means that the triangle lies wholly inside. It is integrated into a
          // separate result, since AddTriangle can only add, and then added or subtracted by the
          // sign.
          if (w == nullptr) {
            // The whole triangle, counted with the winding number.
            IntegralResult part;
            in.AddTriangle(*n[0], *n[1], *n[2], part);
            if (sign > 0) result += part;
            else result -= part;
            return;
          }
          // A fan triangle of the clipped part (the field is linear in the triangle, so every
          // point of the fan is the triangle's interpolation).
          const NodeData p0 = Mix(*n[0], *n[1], *n[2], w[0][0], w[0][1], w[0][2]);
          const NodeData p1 = Mix(*n[0], *n[1], *n[2], w[1][0], w[1][1], w[1][2]);
          const NodeData p2 = Mix(*n[0], *n[1], *n[2], w[2][0], w[2][1], w[2][2]);
          // The sign is not used for clipped pieces; the order of their corners decides it through
          // G in AddTriangle.
          in.AddTriangle(p0, p1, p2, result);
        });
      }
    }
  }
  // Runs even when the clip was empty, so the caller gets a finished zero result.
  in.Finish(result);
  return in.Status();
}

// Shown values.

IntegralResult ComputeIntegralValue(const ResultsDocument& doc, const Contour& contour, std::uint32_t code) {
  // The code packs flags in the upper and the id in the lower 16 bits: 0x02010004 is id 4 with
  // flags 0x0201. Going through a signed 16-bit type brings negative ids back intact.
  const int id = static_cast<std::int16_t>(code & 0xFFFF);
  const std::uint16_t flags = static_cast<std::uint16_t>(code >> 16);
  IntegralResult r;
  if (flags & IntegralFlags::kContour) EvaluateContourIntegral(doc, id, contour, r, nullptr, 4);
  else IntegrateOverContour(doc, id, contour, r, nullptr, 4);
  const double u = 1 / LengthUnitFactor(doc.LengthUnit());
  // Lengths, areas and the volume were computed in metres and are shown in the document's unit: in
  // millimetres u is 1000, so an area is multiplied by 1000000.
  if (id == 100) r[0] *= u;
  if (id == 101 || id == 103) r[0] *= u * u;
  if (id == 102) r[0] *= u * u * u;
  if (flags & IntegralFlags::kAverage) {
    // An average divides by the surface for a contour and by the volume or area for a region, both
    // already finished. A zero measure leaves the sum as it is.
    const double m = (flags & IntegralFlags::kContour) ? r[4] : r[5];
    if (m != 0) r /= m;
  }
  if (doc.Family() == 2) {
    // Temperatures are converted after averaging, because a scale with an offset may be applied to
    // a mean but not to a sum. Id 2 is a difference along the contour and takes the conversion for
    // differences.
    if (id == 0 || id == 1) r[0] = TemperatureToDisplay(r[0]);
    if (id == 2) r[0] = TempDeltaToDisplay(r[0]);
  }
  return r;
}

IntegralTimeSeries::Record IntegralTimeSeries::Get(ResultsDocument& doc, const Contour& contour, int id, int layer) {
  if (!timesRead_) times_ = doc.GetLayerTimes(), timesRead_ = true;
  if (contour.length == 0) return {0, 0, 0, 0};
  const auto key = std::make_pair(id, layer);
  // Results are kept by integral id and time layer alone. The contour is not part of the key, so
  // the values held belong to the contour they were computed with.
  if (const auto it = values_.find(key); it != values_.end()) return it->second;
  if (layer >= 0 && static_cast<std::size_t>(layer) < times_.size()) {
    const double t = times_[static_cast<std::size_t>(layer)];
    // Loading a layer is skipped when the document already stands at that time, compared to five
    // digits. Otherwise the document is switched and left at the new layer and time; a caller that
    // needs the earlier one must restore it.
    if (!EqualToDigits(t, doc.CurrentLayerTime(), 5)) {
      doc.LoadLayer(layer);
      doc.SetTime(t);
    }
  }
  const IntegralInfo info = MakeIntegralInfo(doc.Kind(), doc.LengthUnit(), id);
  const IntegralResult r =
      ComputeIntegralValue(doc, contour, (static_cast<std::uint32_t>(info.flags) << 16) | static_cast<std::uint16_t>(id));
  Record out{r[0], 0, 0, 0};
  if (info.flags & IntegralFlags::kVector) {
    out = {r[0], r[1], 0, 0};
    // Magnitude and angle in degrees: (3, 4) gives 5 and about 53.13. A zero vector has no
    // direction and keeps 0 for both.
    if (r[0] != 0 || r[1] != 0) out[2] = std::hypot(r[0], r[1]), out[3] = std::atan2(r[1], r[0]) * 57.29577951308232;
  }
  values_[key] = out;
  return out;
}

}  // namespace kv::post::values
