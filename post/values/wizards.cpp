/*
 * Turns a solved results document into conductor and electrode lists, and those into inductance
 * and capacitance. For inductance, BuildConductorList supplies the entries, SumGroupFlux and
 * FluxLinkage turn two groups of them into a linkage, and SelectedCurrent gives the matching
 * current; the turn count passes by reference, so flux and current use one basis. For capacitance,
 * BuildElectrodeList gives potentials and charges, and CapacitanceOf takes the resulting charge,
 * voltage and energy. Currents and potentials come from the document at its present time.
 */
#include "post/values/wizards.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>

#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "post/processing/general_labels.h"
#include "post/processing/general_post.h"
#include "post/values/integrals.h"
#include "problem/document/problem_doc.h"
#include "kit/format/rounding.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace kv::post::values {

namespace {

// Passed to GetValue for the arguments a call leaves out: all three after the time for most loads,
// just the last where x and y are given.
constexpr float kUnset = -FLT_MAX;

double UnitFactor(const ResultsDocument& doc) { return LengthUnitFactor(doc.LengthUnit()); }

/// The label data of a model label of that kind (0 block, 1 edge, 2 vertex), or null.
const LabelData* FindLabel(const ResultsDocument& doc, int label, int kind) {
  if (!doc.Problem()) return nullptr;
  // Reassigned on every call, so the lookup follows the document passed in and not the one of an
  // earlier call.
  static thread_local LabelFinder find;
  find = ProblemLabelFinder(*doc.Problem());
  return find(doc.Mesh().labels[static_cast<std::size_t>(label)].name, kind);
}

/// The surface load of an edge label (kind 1) or the point load of a vertex label (kind 2),
/// loaded into the item; false when the label has none.
bool LoadLoadItem(const LabelData& data, int labelKind, DataItemSingleRO<float>& item) {
  // Any kind other than 1 is read as a vertex label. The item is left untouched when the label has
  // no load.
  if (labelKind == 1) {
    StoredEdgeLabel stored;
    ReadStoredEdgeLabel(stored, data, ProblemKind::Electrostatics);
    if (stored.load) CopyItemKeepingCode(item, stored.surfaceLoad);
    return stored.load;
  }
  StoredVertexLabel stored;
  ReadStoredVertexLabel(stored, data, ProblemKind::Electrostatics);
  if (stored.load) CopyItemKeepingCode(item, stored.pointLoad);
  return stored.load;
}

/// Length of a model edge in metres (arcs by their arc length).
double EdgeLength(const ResultsMesh& m, std::size_t e) {
  const MeshEdge& edge = m.edges[e];
  const MeshVertex& a = m.vertices[static_cast<std::size_t>(edge.vertex[0])];
  const MeshVertex& b = m.vertices[static_cast<std::size_t>(edge.vertex[1])];
  const double chord = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  // Radius 0 marks a straight edge; this return also keeps the division below away from zero.
  if (edge.radius == 0) return chord;
  const double r = std::fabs(edge.radius);
  // A chord c of a circle of radius r spans the angle 2 asin(c / 2r). With r = 1 and c = 1.41421
  // the asin is pi/4 and the length 1.5708, a quarter circle. Rounding can push the ratio just
  // above 1, where asin would give NaN, hence the min. An arc counts as half a circle at most.
  return 2 * r * std::asin(std::min(1.0, chord / (2 * r)));
}

// Reads quantity 0 of the solved field at the vertex. A place without a value gives 0, which
// callers can't tell from a true zero potential.
double VertexPotential(const ResultsDocument& doc, int v) {
  const auto u = doc.ValueAt(0, doc.VertexX(static_cast<std::size_t>(v)), doc.VertexY(static_cast<std::size_t>(v)));
  return u ? *u : 0.0;
}

/// The charge of a vertex label: its point value, for transient electric problems the time
/// integral of its current up to the document's time (trapezoids over the layers), times the
/// depth of plane problems.
double PointCharge(const ResultsDocument& doc, const DataItemSingleRO<float>& item) {
  double v = 0;
  const double t = doc.GetTime();
  if (doc.Kind() == ProblemKind::TransientElectric) {
    std::vector<float> times = doc.GetLayerTimes();
    // The integral has to start at time 0 even when the first stored layer is later.
    if (times.empty() || times.front() != 0) times.insert(times.begin(), 0.0f);
    // An interval that ends after t is left out whole. With layers at 1, 2 and 4, t = 3 and a
    // steady current of 2, the steps 0-1 and 1-2 give 2 each, so the charge is 4.
    for (std::size_t i = 1; i < times.size() && times[i] <= t; ++i)
      v += (times[i] - times[i - 1]) * 0.5 *
           (item.GetValue(times[i - 1], kUnset, kUnset, kUnset) + item.GetValue(times[i], kUnset, kUnset, kUnset));
  } else {
    v = item.GetValue(t, kUnset, kUnset, kUnset);
  }
  // Geometry class 0 is the plane case, where the value is per unit of depth.
  if (doc.Descriptor().geometryClass == 0 && doc.Problem()) v *= doc.Problem()->GetProps().zLength;
  return v;
}

}  // namespace

// Inductance.

std::vector<ConductorEntry> BuildConductorList(const ResultsDocument& doc) {
  std::vector<ConductorEntry> out;
  const ResultsMesh& m = doc.Mesh();
  const double a = UnitFactor(doc), t = doc.GetTime();
  // Block labels in use.
  for (std::size_t l = 0; l < m.labels.size(); ++l) {
    // The bits of kinds tell where a label is used: 1 on blocks, 2 on edges, 4 on vertices. One
    // label can have several and then yields several entries.
    if (!(m.labels[l].kinds & 0x1)) continue;
    const ResultsBlockData* bd = nullptr;
    std::vector<int> blocks;
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      if (m.blocks[b].label == static_cast<int>(l) && doc.BlockMeshed(b)) {
        blocks.push_back(static_cast<int>(b));
        // The first meshed block with data speaks for the whole label; the list of blocks still
        // covers every meshed one for the integral.
        if (!bd) bd = doc.BlockData(b);
      }
    if (!bd) continue;
    ConductorEntry e;
    e.flags = ConductorFlags::kBlock, e.label = static_cast<int>(l), e.name = m.labels[l].name;
    // The first match wins: a nonlinear block that also has a source gets 10, not 6.
    e.image = (bd->flags & BlockDataFlags::kVector) ? 9 : (bd->flags & BlockDataFlags::kNonlinear) ? 10
              : (bd->flags & BlockDataFlags::kSource)                                               ? 6
                                                                                                     : 4;
    // A block label without a source stays in the list with current 0, so it can still be picked
    // for its flux.
    if (bd->flags & BlockDataFlags::kSource) {
      if (bd->material.Conducting()) {
        IntegralResult r;
        // In a conducting material the current is taken from the solved field, as the source alone
        // need not be the whole of it.
        IntegrateOverBlocks(doc, 18, blocks, r);
        e.current = static_cast<float>(r[0]);
        if (bd->flags & BlockDataFlags::kPerBlock) {
          e.flags |= ConductorFlags::kSeparateTurns;
          e.regions = static_cast<int>(RegionsOfLabel(doc, static_cast<int>(l)).size());
          // The integral covers all regions together, while the entry holds the current of one
          // turn: 30 A over 3 regions becomes 10 A with regions = 3. SelectedCurrent relies on
          // this.
          if (e.regions > 0) e.current /= static_cast<float>(e.regions);
        }
      } else if (bd->flags & BlockDataFlags::kConductor) {
        // Here the source value is already the total current, so no area enters.
        e.current = bd->source.GetValue(t, kUnset, kUnset, kUnset);
      } else {
        // The source density by the edge-midpoint rule over the label's triangles, in metres.
        double sum = 0;
        for (int b : blocks) {
          const BlockTable& tab = doc.Table(static_cast<std::size_t>(b));
          for (const auto& tri : tab.triangles) {
            double x[3], y[3];
            for (int k = 0; k < 3; ++k) {
              const std::size_t n = static_cast<std::size_t>(tab.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])]);
              // Converted before use, because both the area and the position handed to the source
              // must be in metres.
              x[k] = doc.NodeX(n) * a, y[k] = doc.NodeY(n) * a;
            }
            // The area keeps its sign: nodes listed counter-clockwise count as positive.
            const double area = ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
            double j = 0;
            for (int k = 0; k < 3; ++k) {
              const int n = (k + 1) % 3;
              // Averaging the three midpoints is exact up to quadratic densities. For x squared on
              // the triangle (0,0), (1,0), (0,1) the midpoints give 0.25 + 0.25 + 0, and 0.5 * 0.5
              // / 3 = 1/12, the true integral.
              j += bd->source.GetValue(t, (x[k] + x[n]) / 2, (y[k] + y[n]) / 2, kUnset);
            }
            sum += area * j / 3;
          }
        }
        e.current = static_cast<float>(sum);
      }
    }
    out.push_back(e);
  }
  // Edge labels with a surface current, vertex labels with a point current.
  for (int labelKind : {1, 2})
    for (std::size_t l = 0; l < m.labels.size(); ++l) {
      if (!(m.labels[l].kinds & (labelKind == 1 ? 0x2 : 0x4))) continue;
      const LabelData* data = FindLabel(doc, static_cast<int>(l), labelKind);
      if (!data) continue;
      DataItemSingleRO<float> item(labelKind == 1 ? ItemCode::kEdgeLoad : ItemCode::kVertexLoad);
      // Unlike block labels, edge and vertex labels without a current are not listed.
      if (!LoadLoadItem(*data, labelKind, item) || item.IsZero()) continue;
      ConductorEntry e;
      e.flags = labelKind == 1 ? ConductorFlags::kEdge : ConductorFlags::kVertex;
      e.label = static_cast<int>(l), e.name = m.labels[l].name, e.image = labelKind == 1 ? 7 : 8;
      double v = item.GetValue(t, kUnset, kUnset, kUnset);
      if (labelKind == 1) {
        double length = 0;
        for (std::size_t ed = 0; ed < m.edges.size(); ++ed)
          if (m.edges[ed].label == static_cast<int>(l)) length += EdgeLength(m, ed);
        // A surface current is per metre of edge, so it is multiplied by the summed length of all
        // edges with the label: 100 A/m on edges of 0.2 m and 0.3 m gives 50 A. A point current is
        // used as it is.
        v *= length;
      }
      e.current = static_cast<float>(v);
      out.push_back(e);
    }
  // Tested before the special entries are added, so that an empty list still means that no
  // conductor was found.
  if (out.empty()) return out;
  ConductorEntry contour, doubling, end;
  contour.label = ConductorEntry::kContour, contour.name = "Contour", contour.image = 11;
  doubling.label = ConductorEntry::kDoubling, doubling.name = "Doubling", doubling.image = 12;
  out.push_back(contour), out.push_back(doubling), out.push_back(end);
  return out;
}

float SumGroupFlux(const ResultsDocument& doc, const Contour& contour, const std::vector<const ConductorEntry*>& group,
                   unsigned& turns) {
  double sum = 0;
  // Edge, vertex and end entries match no branch below and add nothing to the flux.
  for (const ConductorEntry* e : group) {
    // The marker replaces whatever was summed so far, and FluxLinkage compares for exactly this
    // value.
    if (e->label == ConductorEntry::kDoubling) return FLT_MAX;
    IntegralResult r;
    if (e->label == ConductorEntry::kContour) {
      IntegrateOverContour(doc, 17, contour, r);
      sum += r[0];
    } else if (e->label >= 0 && (e->flags & ConductorFlags::kBlock)) {
      if (e->flags & ConductorFlags::kSeparateTurns) {
        const auto regions = RegionsOfLabel(doc, e->label);
        double s = 0;
        for (const auto& region : regions) {
          IntegralResult q;
          IntegrateOverBlocks(doc, 17, region, q);
          s += q[0];
        }
        // The mean flux of one turn: regions with 1, 2 and 3 Wb add 2, and FluxLinkage later
        // multiplies by the 3 turns to reach 6.
        if (!regions.empty()) sum += s / static_cast<double>(regions.size());
        // The maximum, not the sum: the two sides of a coil, each with 10 regions, make 10 turns.
        // A larger count passed in by the caller is kept.
        turns = std::max(turns, static_cast<unsigned>(regions.size()));
      } else {
        IntegrateOverLabel(doc, 17, e->label, r);
        sum += r[0];
      }
    }
  }
  return static_cast<float>(sum);
}

double FluxLinkage(float a, float b, unsigned turns) {
  double flux;
  if (a == FLT_MAX) flux = 2.0 * b;
  else if (b == FLT_MAX) flux = 2.0 * a;
  else flux = static_cast<double>(a) - b;
  return std::fabs(turns * flux);
}

double SelectedCurrent(const std::vector<const ConductorEntry*>& selected, unsigned& turns) {
  double s = 0;
  unsigned p = 0;
  for (const ConductorEntry* e : selected) {
    s += e->current;
    // The currents of these labels are already per turn, so their regions are counted instead of
    // dividing.
    if ((e->flags & ConductorFlags::kBlock) && (e->flags & ConductorFlags::kSeparateTurns)) p += static_cast<unsigned>(e->regions);
  }
  // A label of 10 regions with 5 A each returns 5 and sets turns to 10. Without separate turns, a
  // total of 50 A with turns = 10 also returns 5. Zero turns give 0 rather than a division by
  // zero.
  if (p > 1) {
    turns = p;
    return s;
  }
  return turns ? s / turns : 0.0;
}

double ModelFieldEnergy(const ResultsDocument& doc, int quantity) {
  IntegralResult r;
  IntegrateOverAllBlocks(doc, quantity, r);
  return r[0];
}

double InductanceByFlux(double psi, double current) { return current != 0 ? std::fabs(psi / current) : 0.0; }
// Agrees with the flux formula for a single linear circuit: 0.04 J at 4 A gives 0.005 H, as does a
// linkage of 0.02 Wb.
double InductanceByEnergy(double energy, double current) { return current != 0 ? 2 * energy / (current * current) : 0.0; }

// Capacitance.

std::vector<ElectrodeEntry> BuildElectrodeList(const ResultsDocument& doc) {
  std::vector<ElectrodeEntry> out;
  const ResultsMesh& m = doc.Mesh();
  // Marks vertices whose point charge an edge electrode has taken. Both loops below share it, so
  // the edge labels must be handled first.
  std::vector<bool> counted(m.vertices.size(), false);
  // Point charges of vertex labels, by model label.
  std::map<int, std::unique_ptr<DataItemSingleRO<float>>> charges;
  // Loads each label's charge item once and keeps null for a label without a load, so failures
  // aren't looked up again. The map owns the items; callers must not hold the pointer beyond this
  // function.
  auto chargeItem = [&](int label) -> const DataItemSingleRO<float>* {
    if (label < 0 || !(m.labels[static_cast<std::size_t>(label)].kinds & 0x4)) return nullptr;
    auto it = charges.find(label);
    if (it == charges.end()) {
      auto item = std::make_unique<DataItemSingleRO<float>>(ItemCode::kVertexLoad);
      const LabelData* data = FindLabel(doc, label, 2);
      if (!data || !LoadLoadItem(*data, 2, *item)) item.reset();
      it = charges.emplace(label, std::move(item)).first;
    }
    return it->second.get();
  };
  for (std::size_t l = 0; l < m.labels.size(); ++l) {
    if (!(m.labels[l].kinds & 0x2)) continue;
    const LabelData* data = FindLabel(doc, static_cast<int>(l), 1);
    if (!data) continue;
    GeneralEdgeLabel edge;
    ReadEdgeLabel(edge, *data);
    const bool potential = edge.flags & kEdgePotential, floating = edge.flags & kEdgeMatched;
    if (!potential && !floating) continue;
    ElectrodeEntry e;
    e.flags = ElectrodeFlags::kEdge, e.label = static_cast<int>(l), e.name = m.labels[l].name;
    bool constant = true, first = true;
    double u0 = 0;
    double charge = 0;
    std::vector<std::size_t> charged;  // counted only when the label becomes an electrode
    for (std::size_t ed = 0; ed < m.edges.size(); ++ed) {
      if (m.edges[ed].label != static_cast<int>(l)) continue;
      for (int k = 0; k < 2; ++k) {
        const int v = m.edges[ed].vertex[k];
        const double u = VertexPotential(doc, v);
        if (first) u0 = u, first = false;
        else if (!EqualToDigits(u, u0, 5)) constant = false;
        e.potential = static_cast<float>(u);
        const std::size_t vi = static_cast<std::size_t>(v);
        // Neighbouring edges share a vertex, so it is met twice. The first test covers charges
        // taken by an earlier electrode, the second those already added for this label.
        if (!counted[vi] && std::find(charged.begin(), charged.end(), vi) == charged.end()) {
          if (const auto* item = chargeItem(m.vertices[vi].label)) {
            charge += PointCharge(doc, *item);
            charged.push_back(vi);
          }
        }
      }
    }
    // A given potential that varies along the label's edges makes no electrode.
    if (potential && !floating && !constant) continue;
    // Done only after the test above, so the vertices of a rejected label stay free for a later
    // edge label or for the vertex loop.
    for (std::size_t vi : charged) counted[vi] = true;
    e.charge = static_cast<float>(charge);
    // The given potential decides first when a label is both given and floating.
    e.image = potential ? (e.potential != 0 ? 6 : 7) : (e.charge != 0 ? 8 : 9);
    out.push_back(e);
  }
  for (std::size_t l = 0; l < m.labels.size(); ++l) {
    if (!(m.labels[l].kinds & 0x4)) continue;
    const LabelData* data = FindLabel(doc, static_cast<int>(l), 2);
    if (!data) continue;
    GeneralVertexLabel vl;
    ReadVertexLabel(vl, *data);
    if (!(vl.flags & (kVertexPotential | kVertexPointLoad))) continue;
    ElectrodeEntry e;
    e.flags = ElectrodeFlags::kVertex, e.label = static_cast<int>(l), e.name = m.labels[l].name;
    bool onEdgeElectrode = false;
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
      if (m.vertices[v].label != static_cast<int>(l)) continue;
      // The charge already belongs to an edge electrode; listing the label too would count it
      // twice.
      if (counted[v]) {
        onEdgeElectrode = true;
        break;
      }
      e.potential = static_cast<float>(VertexPotential(doc, static_cast<int>(v)));
      if (const auto* item = chargeItem(static_cast<int>(l))) e.charge = static_cast<float>(PointCharge(doc, *item));
    }
    if (onEdgeElectrode) continue;
    e.image = (vl.flags & kVertexPotential) ? (e.potential != 0 ? 14 : 15)
              : ((vl.flags & kVertexPointLoad) && e.charge != 0) ? 13
                                                                  : 16;
    out.push_back(e);
  }
  return out;
}

ElectrodeEntry ContourChargeEntry(const ResultsDocument& doc, const Contour& contour) {
  ElectrodeEntry e;
  e.flags = ElectrodeFlags::kContour, e.name = "Contour", e.image = 11;
  IntegralResult r;
  // Integral 5 is used as the charge through the contour. The label stays at its default of -1, as
  // no model label stands behind the entry.
  EvaluateContourIntegral(doc, 5, contour, r);
  e.charge = static_cast<float>(r[0]);
  return e;
}

Capacitance CapacitanceOf(double Q, double U, double W) {
  Capacitance c;
  c.byCharge = U != 0 ? Q / U : 0.0;
  // Zero energy is sorted out first because the last branch divides by W. For Q = 2e-6 and W =
  // 1e-4, U = 100 gives 2e-4 / 1e4 = 2e-8, and the branch for U = 0 gives 4e-12 * 5000 = 2e-8 as
  // well.
  if (W == 0) c.byEnergy = 0;
  else if (U != 0) c.byEnergy = 2 * W / (U * U);
  else if (Q != 0) c.byEnergy = Q * Q * (0.5 / W);
  return c;
}

}  // namespace kv::post::values
