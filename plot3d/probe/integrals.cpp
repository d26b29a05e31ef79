#include "plot3d/probe/integrals.h"

#include "plot3d/present/plane_sections.h"
#include <vtkPointData.h>
#include <vtkDataArray.h>
#include <vtkCell.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "common/resource_texts.h"
#include "plot3d/context/plot_context.h"

namespace kv::plot3d {

namespace {

using V3 = std::array<double, 3>;
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 scale(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 at(const geom3d::MicroNode* n) { return {n->x, n->y, n->z}; }
using Triangle = std::array<const geom3d::MicroNode*, 3>;

V3 gradientOf(PlotContext& context, const geom3d::HyperEntityN<3>& part, const geom3d::MicroNode* node) {
  const int local = context.localNumber(part, node);
  if (local < 0) return {0, 0, 0};
  return context.solution()->field.at(static_cast<std::size_t>(part.index)).at(static_cast<std::size_t>(local));
}

void volumePart(PlotContext& context, IntegralResults& out) {
  double v = 0, au = 0, ae = 0;
  V3 ag{}, akg{};
  for (std::uint64_t id : context.selectedRegionIds()) {
    RegionEntity& region = context.regions[id];
    if (!region.inDomain) continue;
    ++out.regionCount;
    const double m = context.coefficient(region.name);
    for (geom3d::HyperEntity* h : region.modelEntity->hyperEntities) {
      if (h->dimension != 3) continue;
      auto& part = *static_cast<geom3d::HyperEntityN<3>*>(h);
      for (auto t = part.mesh.cells_begin(); t != part.mesh.cells_end(); ++t) {
        bool finite = true;
        for (int i = 0; i < 4; ++i) finite = finite && t->vertex(i)->index >= 0 && t->vertex(i)->node;
        if (!finite) continue;
        const geom3d::MicroNode* n[4] = {t->vertex(0)->node, t->vertex(1)->node, t->vertex(2)->node, t->vertex(3)->node};
        const double hv = dot(cross(sub(at(n[1]), at(n[0])), sub(at(n[2]), at(n[0]))), sub(at(n[3]), at(n[0])));
        double us = 0, gg = 0;
        V3 s{};
        for (int i = 0; i < 4; ++i) {
          us += nodePotential(*context.solution(), *n[i]);
          const V3 g = context.solution()->field.at(static_cast<std::size_t>(part.index))
                           .at(static_cast<std::size_t>(t->vertex(i)->index));
          s = add(s, g);
          gg += dot(g, g);
        }
        v += hv;
        au += hv * us;
        ag = add(ag, scale(s, hv));
        akg = add(akg, scale(s, m * hv));
        ae += m * hv * (dot(s, s) + gg);
      }
    }
  }
  if (v > 0) {
    out.volume = v / 6;
    const double f = 1.0 / (24 * out.volume);
    out.volumeMeanU = f * au;
    out.meanGradU = scale(ag, f);
    out.meanKGradU = scale(akg, f);
  }
  out.gradSquareIntegral = ae / 120;
  out.energy = ae / 240;
}

/// The corner opposite each triangle of a region part's tetrahedra, by the triangle's nodes.
class OppositeCorners {
public:
  const geom3d::MicroNode* find(const geom3d::HyperEntityN<3>& part, std::array<const geom3d::MicroNode*, 3> t) {
    auto [it, fresh] = parts_.try_emplace(&part);
    if (fresh)
      for (auto c = part.mesh.cells_begin(); c != part.mesh.cells_end(); ++c) {
        bool finite = true;
        for (int i = 0; i < 4; ++i) finite = finite && c->vertex(i)->index >= 0 && c->vertex(i)->node;
        if (!finite) continue;
        for (int i = 0; i < 4; ++i) {
          std::array<const geom3d::MicroNode*, 3> key;
          for (int j = 0, n = 0; j < 4; ++j)
            if (j != i) key[static_cast<std::size_t>(n++)] = c->vertex(j)->node;
          std::sort(key.begin(), key.end());
          it->second.emplace(key, c->vertex(i)->node);
        }
      }
    std::sort(t.begin(), t.end());
    auto f = it->second.find(t);
    return f == it->second.end() ? nullptr : f->second;
  }

private:
  std::map<const geom3d::HyperEntity*, std::map<std::array<const geom3d::MicroNode*, 3>, const geom3d::MicroNode*>> parts_;
};

/// The flux through a surface made of faces of region parts' tetrahedra, as the mesh's linear
/// potential carries it: for each part the surface is seen from, the weak form of its
/// equation tested with the function that is the given sign at the surface's nodes and 0 at
/// every other node, i.e. the sum of c V grad(u) . grad(N_i) over the part's tetrahedra and
/// the surface nodes i in them. At a conductor this is the residual of the solved system at its
/// nodes, its charge; unlike the recovered nodal field, which is fitted from one side at a wall
/// and lags there by its change over an edge, it is as accurate as the energy. A node on the
/// rim of an open surface counts with the share of its flux that crosses the surface: the
/// nodal field's flux through the surface's triangles around it over that through all the
/// part's boundary triangles around it (a face of a wall that goes on: about a half; the rim of
/// a plate beside walls the field runs along: all of it).
class SurfaceNodes {
public:
  explicit SurfaceNodes(PlotContext& context) : context_(context) {}

  void insert(const geom3d::HyperEntityN<3>& part, double coefficient, Triangle triangle, double sign) {
    auto& entry = parts_[&part];
    entry.coefficient = coefficient;
    for (const geom3d::MicroNode* n : triangle) entry.weight[n] = sign;
    std::sort(triangle.begin(), triangle.end());
    triangles_.insert(triangle);
  }

  double flux(const solver::Solution& solution) {
    weighRim();
    double total = 0;
    for (const auto& [part, entry] : parts_)
      for (auto t = part->mesh.cells_begin(); t != part->mesh.cells_end(); ++t) {
        if (!finiteCell(t)) continue;
        double w[4];
        bool touches = false;
        for (int i = 0; i < 4; ++i) {
          auto f = entry.weight.find(t->vertex(i)->node);
          w[i] = f == entry.weight.end() ? 0.0 : f->second;
          touches = touches || w[i] != 0;
        }
        if (!touches) continue;
        V3 p[4];
        for (int i = 0; i < 4; ++i) p[i] = at(t->vertex(i)->node);
        const V3 e1 = sub(p[1], p[0]), e2 = sub(p[2], p[0]), e3 = sub(p[3], p[0]);
        const double det = dot(cross(e1, e2), e3);
        if (det == 0) continue;
        // Gradients of the barycentric coordinates (independent of the corners' order).
        V3 b[4] = {{}, scale(cross(e2, e3), 1 / det), scale(cross(e3, e1), 1 / det), scale(cross(e1, e2), 1 / det)};
        b[0] = scale(add(add(b[1], b[2]), b[3]), -1);
        V3 gradU{}, gradW{};
        for (int i = 0; i < 4; ++i) {
          gradU = add(gradU, scale(b[i], nodePotential(solution, *t->vertex(i)->node)));
          gradW = add(gradW, scale(b[i], w[i]));
        }
        total += entry.coefficient * std::abs(det) / 6 * dot(gradU, gradW);
      }
    return total;
  }

private:
  struct Part {
    double coefficient = 0;
    std::unordered_map<const geom3d::MicroNode*, double> weight;
  };

  template <typename Cell>
  static bool finiteCell(const Cell& t) {
    for (int i = 0; i < 4; ++i)
      if (t->vertex(i)->index < 0 || !t->vertex(i)->node) return false;
    return true;
  }

  /// Scales the weights of the surface's rim nodes (on an edge of one surface triangle only;
  /// the surface may span several parts of the side it is seen from).
  void weighRim() {
    std::map<std::pair<const geom3d::MicroNode*, const geom3d::MicroNode*>, int> edges;
    for (const Triangle& t : triangles_)
      for (int k = 0; k < 3; ++k) {
        const geom3d::MicroNode *a = t[static_cast<std::size_t>(k)], *b = t[static_cast<std::size_t>((k + 1) % 3)];
        ++edges[{std::min(a, b), std::max(a, b)}];
      }
    std::unordered_map<const geom3d::MicroNode*, std::array<double, 2>> rim;  // the surface's flux, the boundary's
    for (const auto& [edge, count] : edges)
      if (count == 1) rim[edge.first] = rim[edge.second] = {0, 0};
    if (rim.empty()) return;
    // The boundary triangles of the parts around the rim nodes: the faces of their tetrahedra
    // that only one tetrahedron has, each with the part whose field crosses it.
    std::map<Triangle, std::pair<int, const geom3d::HyperEntityN<3>*>> faces;
    for (const auto& [part, entry] : parts_)
      for (auto t = part->mesh.cells_begin(); t != part->mesh.cells_end(); ++t) {
        if (!finiteCell(t)) continue;
        for (int skip = 0; skip < 4; ++skip) {
          Triangle face;
          bool onRim = false;
          for (int j = 0, n = 0; j < 4; ++j)
            if (j != skip) {
              face[static_cast<std::size_t>(n++)] = t->vertex(j)->node;
              onRim = onRim || rim.count(t->vertex(j)->node);
            }
          if (!onRim) continue;
          std::sort(face.begin(), face.end());
          auto& [count, owner] = faces[face];
          ++count;
          owner = part;
        }
      }
    for (const auto& [face, use] : faces) {
      if (use.first != 1) continue;
      const V3 normal = cross(sub(at(face[1]), at(face[0])), sub(at(face[2]), at(face[0])));
      const bool inSurface = triangles_.count(face) != 0;
      for (const geom3d::MicroNode* n : face) {
        auto r = rim.find(n);
        if (r == rim.end()) continue;
        const double share = std::abs(dot(normal, gradientOf(context_, *use.second, n)));
        r->second[1] += share;
        if (inSurface) r->second[0] += share;
      }
    }
    for (auto& [part, entry] : parts_)
      for (const auto& [node, share] : rim)
        if (auto w = entry.weight.find(node); w != entry.weight.end() && share[1] > 0) w->second *= share[0] / share[1];
  }

  PlotContext& context_;
  std::map<const geom3d::HyperEntityN<3>*, Part> parts_;
  std::set<Triangle> triangles_;
};

/// The user faces of the surface, each with the region it is seen from.
std::map<int, RegionEntity*> surfaceFaces(PlotContext& context) {
  std::map<int, RegionEntity*> map;
  for (std::uint64_t id : context.selectedRegionIds()) {
    RegionEntity& r = context.regions[id];
    for (int f : context.adjacent(r, 2)) {
      if (!context.faces[static_cast<std::size_t>(f)].inDomain) continue;
      auto it = map.find(f);
      if (it == map.end()) map.emplace(f, &r);
      else if (r.inDomain) {
        if (it->second->inDomain) map.erase(it);
        else it->second = &r;
      }
    }
  }
  if (!map.empty()) return map;
  for (std::uint64_t id : context.selectedFaceIds()) {
    FaceEntity& face = context.faces[id];
    if (!face.inDomain || map.count(face.index)) continue;
    RegionEntity *inDomain = nullptr, *first = nullptr;
    for (int r : context.adjacent(face, 3)) {
      RegionEntity& region = context.regions[static_cast<std::size_t>(r)];
      if (!region.isVisible()) continue;
      if (region.inDomain) inDomain = &region;
      if (!first) first = &region;
    }
    if (RegionEntity* r = inDomain ? inDomain : first) map.emplace(face.index, r);
  }
  return map;
}

void surfacePart(PlotContext& context, IntegralResults& out) {
  const auto faces = surfaceFaces(context);
  out.faceCount = faces.size();
  const auto& map = context.model().hyperModel().map();
  double a = 0, bu = 0;
  V3 force{};
  OppositeCorners opposite;
  SurfaceNodes fluxNodes(context);
  for (const auto& [faceIndex, region] : faces) {
    FaceEntity& face = context.faces[static_cast<std::size_t>(faceIndex)];
    for (geom3d::HyperEntity* h : face.modelEntity->hyperEntities) {
      if (h->dimension != 2) continue;
      auto& piece = *static_cast<geom3d::HyperEntityN<2>*>(h);
      geom3d::HyperEntity* sides[2] = {piece.regionOnSide(map, 1), piece.regionOnSide(map, -1)};
      geom3d::HyperEntity* p = context.regionOf(sides[0]) == region ? sides[0] : sides[1];
      geom3d::HyperEntity* q = p == sides[0] ? sides[1] : sides[0];
      geom3d::HyperEntity* used = p;
      if (q && context.isDomainRegion(q)) used = q;
      RegionEntity* usedRegion = context.regionOf(used);
      if (!used || !usedRegion || !usedRegion->inDomain) continue;
      const double c = context.coefficient(usedRegion->name);
      const auto& part = *static_cast<geom3d::HyperEntityN<3>*>(used);
      // Normals point out of the region the surface is seen from.
      const double towards = used == q ? 1.0 : -1.0;
      for (auto t = piece.mesh.faces_begin(); t != piece.mesh.faces_end(); ++t) {
        bool finite = true;
        for (int i = 0; i < 3; ++i) finite = finite && t->vertex(i)->index >= 0 && t->vertex(i)->node;
        if (!finite) continue;
        const geom3d::MicroNode* n[3] = {t->vertex(0)->node, t->vertex(1)->node, t->vertex(2)->node};
        V3 normal = cross(sub(at(n[1]), at(n[0])), sub(at(n[2]), at(n[1])));
        // Oriented into the used part by the fourth corner of its tetrahedron on the triangle.
        const geom3d::MicroNode* corner = opposite.find(part, {n[0], n[1], n[2]});
        if (!corner) continue;
        if (dot(normal, sub(at(corner), at(n[0]))) < 0) normal = scale(normal, -1);
        normal = scale(normal, towards);
        V3 g[3];
        V3 s{};
        double gi = 0, us = 0;
        for (int i = 0; i < 3; ++i) {
          g[i] = gradientOf(context, part, n[i]);
          s = add(s, g[i]);
          gi += dot(g[i], g[i]);
          us += nodePotential(*context.solution(), *n[i]);
        }
        // The stored field is -grad U: the flux out of the region is seen from the used part
        // with the sign of its outward normal there, + from beyond the region, - from inside.
        fluxNodes.insert(part, c, {n[0], n[1], n[2]}, towards);
        const double len = std::sqrt(dot(normal, normal));
        const double i2 = dot(s, s) + gi;
        a += len;
        bu += len * us;
        V3 f = scale(s, dot(normal, s));
        for (int i = 0; i < 3; ++i) f = add(f, scale(g[i], dot(normal, g[i])));
        force = add(force, scale(sub(f, scale(normal, 0.5 * i2)), c));
      }
    }
  }
  out.area = a / 2;
  if (out.area > 0) out.surfaceMeanU = bu / (6 * out.area);
  out.flux = fluxNodes.flux(*context.solution());
  out.force = scale(force, 1.0 / 24);
}

}  // namespace

IntegralResults computeVolumeAndSurfaceIntegrals(PlotContext& context) {
  IntegralResults out;
  if (!context.solution()) return out;
  volumePart(context, out);
  surfacePart(context, out);
  return out;
}

IntegralQuantities::IntegralQuantities(int kind) {
  switch (kind) {
    case 0: base_ = 35220; break;
    case 2:
    case 3: base_ = 35260; break;
    case 5: base_ = 35240; break;
    default: throw std::out_of_range("no integral quantities for this kind of analysis");
  }
}

namespace {
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
}  // namespace

bool IntegralQuantities::has(int index) const {
  return !trimmed(common::LoadResString(base_ + static_cast<unsigned>(index))).empty();
}

std::string IntegralQuantities::name(int index) const {
  if (!has(index)) return {};
  const std::string text = common::LoadResString(base_ + static_cast<unsigned>(index));
  std::string caption = common::GetLine(text, 3);
  return caption.empty() ? common::GetLine(text, 1) : caption;
}

std::string IntegralQuantities::unit(int index) const {
  if (!has(index)) return {};
  const std::string text = common::LoadResString(base_ + static_cast<unsigned>(index));
  return common::ExpandCoordinateMarkers(common::GetLine(text, 2), common::CoordinateNaming{0, 0, false});
}

}  // namespace kv::plot3d

namespace kv::plot3d {

IntegralResults computePlaneIntegrals(const std::vector<VtkArea2d>& areas) {
  IntegralResults r;
  double a = 0, bu = 0, phi = 0;
  std::array<double, 3> fv{};
  for (const VtkArea2d& area : areas) {
    if (!area.cutter || area.cutter->GetNumberOfInputConnections(0) == 0) continue;
    area.cutter->Update();
    auto* cut = vtkDataSet::SafeDownCast(area.cutter->GetOutputDataObject(0));
    if (!cut || cut->GetNumberOfCells() == 0) continue;
    ++r.faceCount;
    vtkDataArray* u = cut->GetPointData()->GetArray("U");
    vtkDataArray* g = cut->GetPointData()->GetArray("GradU");
    vtkDataArray* kg = cut->GetPointData()->GetArray("KGradU");
    if (!u || !g || !kg) continue;
    for (vtkIdType c = 0; c < cut->GetNumberOfCells(); ++c) {
      vtkCell* cell = cut->GetCell(c);
      if (cell->GetNumberOfPoints() != 3) continue;
      std::array<std::array<double, 3>, 3> p{}, gi{}, ki{};
      double us = 0;
      for (int k = 0; k < 3; ++k) {
        const vtkIdType id = cell->GetPointId(k);
        cut->GetPoint(id, p[static_cast<std::size_t>(k)].data());
        g->GetTuple(id, gi[static_cast<std::size_t>(k)].data());
        kg->GetTuple(id, ki[static_cast<std::size_t>(k)].data());
        us += u->GetComponent(id, 0);
      }
      auto sub = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
        return std::array<double, 3>{x[0] - y[0], x[1] - y[1], x[2] - y[2]};
      };
      auto dot = [](const std::array<double, 3>& x, const std::array<double, 3>& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
      const auto e1 = sub(p[1], p[0]), e2 = sub(p[2], p[1]);
      const std::array<double, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const double len = std::sqrt(dot(n, n));
      a += len;
      bu += len * us;
      std::array<double, 3> sg{}, sk{};
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) {
          sg[static_cast<std::size_t>(j)] += gi[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
          sk[static_cast<std::size_t>(j)] += ki[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
        }
      phi += dot(n, sk);
      double l = dot(sg, sk);
      for (int k = 0; k < 3; ++k) l += dot(gi[static_cast<std::size_t>(k)], ki[static_cast<std::size_t>(k)]);
      for (int j = 0; j < 3; ++j) {
        double f = sg[static_cast<std::size_t>(j)] * dot(n, sk) - 0.5 * n[static_cast<std::size_t>(j)] * l;
        for (int k = 0; k < 3; ++k) f += gi[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] * dot(n, ki[static_cast<std::size_t>(k)]);
        fv[static_cast<std::size_t>(j)] += f;
      }
    }
  }
  r.area = a / 2;
  if (r.area > 0) r.surfaceMeanU = bu / (6 * r.area);
  r.flux = phi / 6;
  for (int j = 0; j < 3; ++j) r.force[static_cast<std::size_t>(j)] = fv[static_cast<std::size_t>(j)] / 24;
  return r;
}

}  // namespace kv::plot3d
