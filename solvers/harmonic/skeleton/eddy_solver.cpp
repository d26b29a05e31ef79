#include "solvers/harmonic/skeleton/eddy_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/progress/exception.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file_exception.h"
#include "post/results/results_file.h"
#include "post/results/results_layout.h"
#include "post/results/results_mesh.h"
#include "post/results/results_records.h"
#include "post/results/results_triangles.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"
#include "problem/props/problem_props.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/mesh/solver_mesh.h"
#include "solvers/common/skeleton/coupling_flags.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/entry/solve_steps.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/labels/eddy_labels.h"
#include "solvers/harmonic/system/complex_system.h"

namespace SolverSpaceEddy {

using SolverSpace::RaiseMessageText;
using SolverSpace::SolveContext;
using SolverSpace::SolverMessage;
using namespace kv::post;

namespace {

inline constexpr int kMsgFieldElementMissing = 3030;   ///< %1 label name
inline constexpr int kMsgEquationBreakdown = 3130;
inline constexpr int kMsgCircuitFailed = 3131;         ///< %1 reason
inline constexpr int kMsgLinkUnavailable = 3136;     ///< %1 the linked problem
inline constexpr int kMsgNetlistUnavailable = 3134;

thread_local SolveStatistics g_statistics;

const LabelData* FindLabelData(const CProblemDoc& problem, const char* name, int labelKind) {
  for (const std::shared_ptr<ProblemLabelLibrary>& library : {problem.GetDataLabels(), problem.GetLibraryLabels()}) {
    if (!library || !library->HasLabel(name, labelKind)) continue;
    std::shared_ptr<DataLabels> labels = UnwrapDataLabels(library.get());
    if (!labels) continue;
    if (const LabelData* data = labels->FindLabel(name, labelKind)) return data;
  }
  return nullptr;
}

/// The key of a triangle of a block by its local corner numbers (in any order).
std::uint64_t TriangleKey(std::int32_t a, std::int32_t b, std::int32_t c) {
  std::int32_t t[3] = {a, b, c};
  std::sort(t, t + 3);
  return (static_cast<std::uint64_t>(t[0]) << 42) ^ (static_cast<std::uint64_t>(t[1]) << 21) ^ static_cast<std::uint64_t>(t[2]);
}

/// A conductor of the solve: the blocks it covers and how its source density is found.
struct Conductor {
  enum Drive { known, totalCurrent, circuit };
  std::int32_t label = -1;          ///< model label index
  std::vector<std::int32_t> blocks;
  Drive drive = known;
  bool unitDensity = true;          ///< density shape 1 (total current) or sigma (voltage driven)
  Complex given;                    ///< total current, or the known drive
  Complex drive0;                   ///< drive value after the solve
  double area = 0, weight = 0;      ///< integral of 1 and of sigma
  Complex current;
  std::int32_t unknown = -1;        ///< index among the unknown drives
  /// Axisymmetric AC magnetics: the density varies as 1/r (conducting or 1/r-distributed
  /// labels); its loads and integrals take the triangles' radial node weights.
  bool radial = false;
  double unit = 1;                  ///< density of a unit drive (1/(2 pi) for a circuit's loop voltage in axisymmetric problems)
  /// A block of a voltage-driven separate-block label: the blocks are in series, so their
  /// voltages add up to the given one and they carry one current.
  bool series = false;
};

struct Triangle {
  std::int32_t n[3];
  std::int32_t block;
  double area;                      ///< |A|
  double sigma;                     ///< kind 6 conductivity at the centroid
  double r;                         ///< axisymmetric weight of AC conduction (centroid radius), else 1
  /// Weight of the edge from node k to node k + 1: 1, or 1 / (mean radius of its ends) in
  /// axisymmetric AC magnetics (0 on the axis), whose unknown is r A.
  double edgeWeight[3] = {1, 1, 1};
  /// Reluctivity imported for this triangle from a linked nonlinear block, or -1.
  double importedNu = -1;
  /// Integral of the node's shape function with the edge weights: (A r / 6) times the sum of
  /// the weights of the node's two edges (A / 3 in plane problems).
  double nodeWeight[3] = {0, 0, 0};
  double EdgeWeight(int i, int j) const { return edgeWeight[(j == (i + 1) % 3) ? i : j]; }
};

class EddySolve {
public:
  EddySolve(SolveContext& ctx) : ctx_(ctx), problem_(ctx.problem) {}
  void Run();

private:
  int Kind() const { return problem_.kind; }
  bool Axisymmetric() const { return problem_.geometryClass == 1; }
  double Depth() const { return Axisymmetric() ? 1.0 : static_cast<double>(problem_.zLength); }
  /// The length a voltage drives a current along: the depth, or 2 pi (per radian) around the axis.
  double LoopLength() const { return Axisymmetric() ? 2 * std::numbers::pi : static_cast<double>(problem_.zLength); }
  bool AxisymmetricMagnetic() const { return Axisymmetric() && Kind() == 6; }
  /// The source weight of a triangle's node: radial, or the plain share.
  static double ShapeWeight(const Triangle& t, int j, bool radial) { return radial ? t.nodeWeight[j] : t.area * t.r / 3; }
  void LoadLabels();
  void CheckLinks();
  void ReadLinkedInput();
  void BuildGeometry();
  void FixNodes();
  void BuildConductors();
  void Assemble();
  void SolveFields();
  void Write();
  void CheckCancel() {
    if (ctx_.dialog.IsStopRequested()) throw 0;
  }
  const AcBlockLabelRecord* BlockLabel(std::int32_t b) const {
    const std::int32_t l = mesh_->blocks[static_cast<std::size_t>(b)].label;
    return l >= 0 ? blocks_[static_cast<std::size_t>(l)].get() : nullptr;
  }
  /// The conductivity at (x, y): at the imported temperature when the corners of the
  /// triangle all have one (their mean), else at the label's own temperature there.
  double SigmaAt(const AcBlockLabelRecord& l, double x, double y, const std::int32_t* corners) const {
    if (Kind() != 6 || !l.Conducting(6)) return 0;
    double t = l.conductivity.TemperatureAt(x, y, 0);
    if (!linkedTemperature_.empty() && corners) {
      double sum = 0;
      bool all = true;
      for (int i = 0; i < 3; ++i) {
        const float v = linkedTemperature_[static_cast<std::size_t>(corners[i])];
        all = all && v > SolverSpace::kNoLinkedTemperature;
        sum += v;
      }
      if (all) t = sum / 3;
    }
    return DataItemValueAt(l.conductivity.value, t, x, y, 0);
  }
  std::vector<Complex> SolveSystem(const std::vector<Complex>& rhs, const std::vector<Complex>& fixedValues);
  Complex CurrentOf(const Conductor& c, const std::vector<Complex>& x, Complex drive) const;

  SolveContext& ctx_;
  CProblemDoc& problem_;
  double omega_ = 0;
  std::unique_ptr<ResultsMesh> mesh_;
  std::unique_ptr<ResultsLayout> layout_;
  std::vector<std::unique_ptr<AcBlockLabelRecord>> blocks_;
  std::vector<std::unique_ptr<AcEdgeLabelRecord>> edges_;
  std::vector<std::unique_ptr<AcVertexLabelRecord>> vertices_;
  std::uint32_t coupling_ = 0;          ///< coupling flags of the links
  /// Per layout node: the temperature of a linked problem, or the unset marker; empty
  /// without a temperature link.
  std::vector<float> linkedTemperature_;
  /// The permeability a linked problem gives a block in use: its stored pair (or, for a
  /// nonlinear source block, a reluctivity per triangle and per node).
  struct ImportedMaterial {
    bool present = false;
    bool perTriangle = false;
    float material[2] = {0, 0};         ///< the reluctivity pair of the equations
    PermeabilityEntry entry;            ///< as the raw results file keeps it
    std::map<std::uint64_t, double> triangles;  ///< by the triangle's sorted local corners
  };
  std::vector<ImportedMaterial> imported_;  ///< per mesh block; empty without the import
  std::vector<double> x_, y_;
  std::vector<bool> inUse_, fixed_;
  std::vector<Complex> fixedValue_, value_;
  std::vector<std::int32_t> unknown_;   ///< node -> unknown index or -1
  /// A node of a matched side: its value is the weighted sum of (at most two) merged points,
  /// each an unknown or, when prescribed, a value.
  struct SideTerm {
    std::int32_t unknown = -1;
    double weight = 0;
    Complex value;
  };
  std::vector<std::int32_t> side_;      ///< node -> index into sideTerms_ (2 per side node) or -1
  std::vector<SideTerm> sideTerms_;
  std::vector<Complex> fixedLoad_;      ///< per unknown: prescribed merged points moved to the loads
  void BuildMatchedSides(std::int32_t& unknowns);
  std::vector<Triangle> triangles_;
  std::vector<Conductor> conductors_;
  std::vector<std::int32_t> blockConductor_;
  std::unique_ptr<EddyCircuit> circuit_;
  ComplexSystem system_;
  std::vector<Complex> load_;           ///< per node: loads of the known sources
  std::vector<std::vector<Complex>> unitLoad_;  ///< per unknown drive, per node
  SolveLimits limits_;
};

void EddySolve::LoadLabels() {
  const std::size_t n = mesh_->labels.size();
  blocks_.resize(n);
  edges_.resize(n);
  vertices_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const MeshLabel& l = mesh_->labels[i];
    if (l.kinds & 0x1) {
      const LabelData* d = FindLabelData(problem_, l.name.c_str(), 0);
      if (!d) RaiseMessageText(SolverSpace::kMsgBlockLabelMissing, l.name);
      blocks_[i] = std::make_unique<AcBlockLabelRecord>();
      LoadEddyBlockLabel(*blocks_[i], *d, Kind());
      AcBlockLabelRecord& r = *blocks_[i];
      // The data files hold relative permeabilities and permittivities.
      for (float& m : r.material) {
        if (Kind() == 6 && !(r.flags & AcBlockFlag::kCurve)) m = m != 0 ? static_cast<float>(1 / (SolverSpace::kVacuumPermeability * m)) : 0.0f;
        if (Kind() == 8) m = static_cast<float>(m * SolverSpace::kVacuumPermittivity);
      }
      if (!Axisymmetric()) r.flags &= ~AcBlockFlag::kInverseRadius;
      if ((r.flags & AcBlockFlag::kTotalCurrent) && r.Conducting(Kind()) && omega_ != 0) r.flags |= AcBlockFlag::kInduced;
      else r.flags &= ~AcBlockFlag::kInduced;
    }
    if (l.kinds & 0x2) {
      const LabelData* d = FindLabelData(problem_, l.name.c_str(), 1);
      if (!d) RaiseMessageText(SolverSpace::kMsgEdgeLabelMissing, l.name);
      edges_[i] = std::make_unique<AcEdgeLabelRecord>();
      LoadEddyEdgeLabel(*edges_[i], *d);
    }
    if (l.kinds & 0x4) {
      const LabelData* d = FindLabelData(problem_, l.name.c_str(), 2);
      if (!d) RaiseMessageText(SolverSpace::kMsgVertexLabelMissing, l.name);
      vertices_[i] = std::make_unique<AcVertexLabelRecord>();
      LoadEddyVertexLabel(*vertices_[i], *d);
    }
  }
}

void EddySolve::CheckLinks() {
  // What the AC solver takes of linked problems: the temperatures that its conductivities
  // follow and the permeability of a magnetostatic or transient magnetic problem, both in AC
  // magnetics. Tag 10 gives it nothing (its results serve stress problems).
  const ProblemProps& props = problem_.GetProps();
  const int count = std::clamp(props.linkCount, 0, static_cast<int>(props.links.size()));
  for (int i = 0; i < count; ++i) {
    const ProblemLink& link = props.links[static_cast<std::size_t>(i)];
    bool usable = false;
    switch (link.tag) {
      case 10: usable = true; break;
      case 20: usable = Kind() == 6; break;
      case 35: usable = Kind() == 6 && (link.linkedKind == 1 || link.linkedKind == 7); break;
      default: break;
    }
    if (!usable) RaiseMessageText(kMsgLinkUnavailable, link.file);
  }
  coupling_ = SolverSpace::CollectCouplingFlags(props);
}

void EddySolve::ReadLinkedInput() {
  using SolverSpace::Coupling::kBlockMaterial;
  using SolverSpace::Coupling::kTemperatures;
  if (!(coupling_ & (kBlockMaterial | kTemperatures))) return;
  kv::base::File& f = ctx_.linked;
  const auto damaged = [&] { throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, f.PathText()); };
  const auto readInt = [&] {
    std::int32_t v = 0;
    f.ReadExact(&v, 4);
    return v;
  };
  const auto readDoubles = [&](std::vector<double>& out, std::size_t n) {
    if (n * sizeof(double) > f.BytesLeft()) kv::base::FileException::ThrowEndOfFile(f.PathText());
    out.assign(n, 0.0);
    if (n) f.ReadExact(out.data(), n * sizeof(double));
  };
  f.SeekToBegin();
  ReadResultsFrame(f);
  const ResultsLayout& L = *layout_;
  const ResultsMesh& m = *mesh_;
  const std::vector<std::int32_t>& used = L.BlocksInUse();
  if (coupling_ & kBlockMaterial) {
    // Per block in use: nonlinear (per-point values later) or the stored pair and its axes.
    imported_.assign(m.blocks.size(), ImportedMaterial{});
    for (std::int32_t b : used) {
      ImportedMaterial& r = imported_[static_cast<std::size_t>(b)];
      const std::int32_t c = readInt(), d = readInt();
      if (c != 0 && c != 1) damaged();
      r.present = true;
      r.perTriangle = c == 1;
      r.entry.mode = c;
      if (c == 0) {
        f.ReadExact(r.entry.pair, 8);
        r.entry.polar = d & 1;
        // The pair is stored as the data files hold it: relative permeabilities.
        for (int k = 0; k < 2; ++k) {
          const float mu = r.entry.pair[k];
          r.material[k] = mu != 0 ? static_cast<float>(1 / (SolverSpace::kVacuumPermeability * mu)) : 0.0f;
        }
      }
    }
  }
  if (coupling_ & kTemperatures) {
    linkedTemperature_.assign(L.NodeCount(), SolverSpace::kNoLinkedTemperature);
    const auto take = [&](std::size_t n) { f.ReadExact(&linkedTemperature_[n], 4); };
    for (std::size_t v = 0; v < m.vertices.size(); ++v)
      if (L.VertexInUse(v)) take(v);
    for (std::size_t e = 0; e < m.edges.size(); ++e)
      if (L.EdgeInUse(e))
        for (int k = 0; k < m.edges[e].InnerNodes(); ++k) take(L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      if (L.BlockInUse(b))
        for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) take(L.BlockNodeBase(b) + static_cast<std::size_t>(k));
  }
  if (coupling_ & kBlockMaterial)
    for (std::int32_t bi : used) {
      const std::size_t b = static_cast<std::size_t>(bi);
      ImportedMaterial& r = imported_[b];
      if (!r.perTriangle) continue;
      // One reluctivity per triangle: per mesh link the triangle on side 1, then (inner
      // links) the one on side 0, each once; then per boundary link and per inner node.
      const MeshBlock& mb = m.blocks[b];
      std::vector<std::uint64_t> order;
      std::unordered_set<std::uint64_t> seen;
      if (mb.meshed)
        for (std::int32_t k = 0; k < mb.linkCount; ++k)
          for (std::int32_t half : {2 * k + 1, 2 * k}) {
            if (half == 2 * k && k < mb.boundaryCount) continue;
            std::array<std::int32_t, 3> c{};
            if (!TurnTriangle(m, b, half, c)) continue;
            const std::uint64_t key = TriangleKey(c[0], c[1], c[2]);
            if (seen.insert(key).second) order.push_back(key);
          }
      std::vector<double> values;
      readDoubles(values, order.size());
      for (std::size_t k = 0; k < order.size(); ++k) r.triangles[order[k]] = values[k];
      const std::int32_t boundary = readInt();
      if (boundary != mb.boundaryCount) damaged();
      readDoubles(r.entry.boundary, static_cast<std::size_t>(boundary));
      const std::int32_t inner = readInt();
      if (inner != mb.innerCount) damaged();
      readDoubles(r.entry.inner, static_cast<std::size_t>(inner));
    }
  if (f.BytesLeft() != 0) damaged();
}

void EddySolve::BuildGeometry() {
  const ResultsLayout& L = *layout_;
  const ResultsMesh& m = *mesh_;
  const std::size_t nodes = L.NodeCount();
  x_.assign(nodes, 0);
  y_.assign(nodes, 0);
  inUse_.assign(nodes, false);
  ForEachLayoutNode(L, [this](std::size_t i, double x, double y, bool inUse) {
    x_[i] = x;
    y_[i] = y;
    inUse_[i] = inUse;
  });
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    const MeshBlock& mb = m.blocks[b];
    if (!L.BlockInUse(b)) continue;
    if (!mb.meshed) RaiseMessageText(SolverSpace::kMsgBlockNotMeshed, m.labels[static_cast<std::size_t>(mb.label)].name);
    // Local nodes: boundary nodes in loop order, then inner nodes.
    std::vector<std::int32_t> local;
    for (std::int32_t r : m.Loop(b)) {
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      local.push_back(m.Origin(r));
      const int n = m.edges[e].InnerNodes();
      for (int j = 0; j < n; ++j)
        local.push_back(static_cast<std::int32_t>(L.EdgeNodeBase(e)) + ((r & 1) ? n - 1 - j : j));
    }
    if (static_cast<std::int32_t>(local.size()) != mb.boundaryCount)
      throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "boundary count");
    for (std::int32_t k = 0; k < mb.innerCount; ++k) local.push_back(static_cast<std::int32_t>(L.BlockNodeBase(b)) + k);
    // Triangles: consecutive half-links around a node whose far nodes are linked.
    const std::vector<std::int32_t>& head = m.halfHead[b];
    const std::size_t halves = 2 * static_cast<std::size_t>(mb.linkCount);
    std::unordered_set<std::uint64_t> links;
    const auto key = [](std::int64_t a, std::int64_t c) {
      return static_cast<std::uint64_t>(std::min(a, c)) << 32 | static_cast<std::uint64_t>(std::max(a, c));
    };
    for (std::size_t k = 0; k < static_cast<std::size_t>(mb.linkCount); ++k) links.insert(key(head[2 * k], head[2 * k + 1]));
    std::unordered_set<std::uint64_t> seen;
    const AcBlockLabelRecord* label = BlockLabel(static_cast<std::int32_t>(b));
    for (std::size_t h = 0; h < halves; ++h) {
      const std::int32_t o = head[h ^ 1], a = head[h];
      const std::int32_t nh = m.HalfNext(mb, static_cast<std::int32_t>(h));
      if (nh < 0 || static_cast<std::size_t>(nh) >= halves) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "half-link");
      const std::int32_t c = head[static_cast<std::size_t>(nh)];
      if (c == a || c == o || !links.count(key(a, c))) continue;
      std::int32_t t[3] = {o, a, c};
      std::sort(t, t + 3);
      const std::uint64_t tk = TriangleKey(o, a, c);
      if (!seen.insert(tk).second) continue;
      Triangle tri;
      for (int i = 0; i < 3; ++i) {
        if (t[i] < 0 || static_cast<std::size_t>(t[i]) >= local.size()) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "node");
        tri.n[i] = local[static_cast<std::size_t>(t[i])];
      }
      tri.block = static_cast<std::int32_t>(b);
      const double x1 = x_[tri.n[0]], y1 = y_[tri.n[0]], x2 = x_[tri.n[1]], y2 = y_[tri.n[1]], x3 = x_[tri.n[2]], y3 = y_[tri.n[2]];
      tri.area = 0.5 * std::fabs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1));
      if (!(tri.area > 0) || !std::isfinite(tri.area)) throw SolverMessage(SolverSpace::kMsgDegenerateTriangle, "BuildGeometry");
      const double cx = (x1 + x2 + x3) / 3, cy = (y1 + y2 + y3) / 3;
      tri.sigma = label ? SigmaAt(*label, cx, cy, tri.n) : 0;
      if (!imported_.empty() && imported_[b].perTriangle) {
        const auto it = imported_[b].triangles.find(tk);
        if (it == imported_[b].triangles.end())
          throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "imported triangle");
        tri.importedNu = it->second;
      }
      tri.r = Axisymmetric() && Kind() == 8 ? cy : 1.0;
      if (AxisymmetricMagnetic())
        for (int i = 0; i < 3; ++i) {
          const float rm = static_cast<float>((y_[tri.n[i]] + y_[tri.n[(i + 1) % 3]]) * 0.5);
          tri.edgeWeight[i] = rm > 0 ? 1 / static_cast<double>(rm) : 0.0;
        }
      for (int i = 0; i < 3; ++i) tri.nodeWeight[i] = tri.area * tri.r / 6 * (tri.edgeWeight[i] + tri.edgeWeight[(i + 2) % 3]);
      triangles_.push_back(tri);
    }
  }
}

void EddySolve::FixNodes() {
  const ResultsLayout& L = *layout_;
  const ResultsMesh& m = *mesh_;
  const std::size_t nodes = L.NodeCount();
  fixed_.assign(nodes, false);
  fixedValue_.assign(nodes, Complex(0, 0));
  std::vector<Complex> sum(m.vertices.size(), Complex(0, 0));
  std::vector<int> count(m.vertices.size(), 0);
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
    const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
    if (!r || !(r->flags & AcEdgeFlag::kPotential)) continue;
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      const std::size_t i = L.EdgeNodeBase(e) + static_cast<std::size_t>(k);
      fixed_[i] = true;
      fixedValue_[i] = EdgeFixedPhasorAt(r, x_[i], y_[i], AxisymmetricMagnetic());
    }
    for (std::int32_t v : m.edges[e].vertex) {
      fixed_[static_cast<std::size_t>(v)] = true;
      sum[static_cast<std::size_t>(v)] += EdgeFixedPhasorAt(r, x_[static_cast<std::size_t>(v)], y_[static_cast<std::size_t>(v)], AxisymmetricMagnetic());
      ++count[static_cast<std::size_t>(v)];
    }
  }
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!L.VertexInUse(v)) {
      fixed_[v] = false;
      continue;
    }
    const std::int32_t l = m.vertices[v].label;
    const AcVertexLabelRecord* r = l >= 0 ? vertices_[static_cast<std::size_t>(l)].get() : nullptr;
    if (r && (r->flags & AcVertexFlag::kPotential)) {
      fixed_[v] = true;
      fixedValue_[v] = ItemPairPhasorAt(r->potential, x_[v], y_[v]);
    } else if (count[v] > 0) {
      fixedValue_[v] = sum[v] / static_cast<double>(count[v]);
    }
  }
  // Around the axis r A vanishes on it.
  if (AxisymmetricMagnetic())
    for (std::size_t i = 0; i < nodes; ++i)
      if (inUse_[i] && y_[i] == 0) {
        fixed_[i] = true;
        fixedValue_[i] = 0;
      }
  // The field is fixed by a prescribed node, or (omega not 0) by a conducting block of AC magnetics.
  bool fieldFixed = std::find(fixed_.begin(), fixed_.end(), true) != fixed_.end();
  if (!fieldFixed && omega_ != 0 && Kind() == 6)
    for (const Triangle& t : triangles_)
      if (t.sigma != 0) fieldFixed = true;
  if (!fieldFixed) throw SolverSpace::kMsgFieldNotFixed;
  // Tied edges: the nodes of every connected group of tied edges share one value, the group's
  // prescribed value when one of its nodes is prescribed.
  std::vector<std::int32_t> group(nodes);
  for (std::size_t i = 0; i < nodes; ++i) group[i] = static_cast<std::int32_t>(i);
  const auto root = [&](std::int32_t i) {
    while (group[static_cast<std::size_t>(i)] != i) i = group[static_cast<std::size_t>(i)] = group[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])];
    return i;
  };
  const auto join = [&](std::size_t a, std::size_t b) {
    const std::int32_t ra = root(static_cast<std::int32_t>(a)), rb = root(static_cast<std::int32_t>(b));
    if (ra != rb) group[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
  };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
    const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
    if (!r || !(r->flags & AcEdgeFlag::kTied)) continue;
    const std::size_t first = static_cast<std::size_t>(m.edges[e].vertex[0]);
    join(first, static_cast<std::size_t>(m.edges[e].vertex[1]));
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) join(first, L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
  }
  std::vector<std::int32_t> fixedMember(nodes, -1);
  for (std::size_t i = 0; i < nodes; ++i)
    if (inUse_[i] && fixed_[i] && fixedMember[static_cast<std::size_t>(root(static_cast<std::int32_t>(i)))] < 0)
      fixedMember[static_cast<std::size_t>(root(static_cast<std::int32_t>(i)))] = static_cast<std::int32_t>(i);
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::int32_t f = fixedMember[static_cast<std::size_t>(root(static_cast<std::int32_t>(i)))];
    if (inUse_[i] && f >= 0 && !fixed_[i]) {
      fixed_[i] = true;
      fixedValue_[i] = fixedValue_[static_cast<std::size_t>(f)];
    }
  }
  unknown_.assign(nodes, -1);
  std::int32_t n = 0;
  BuildMatchedSides(n);  // the merged points of matched sides come first
  for (std::size_t i = 0; i < nodes; ++i) {
    if (!inUse_[i] || fixed_[i] || side_[i] >= 0) continue;
    const std::size_t r = static_cast<std::size_t>(root(static_cast<std::int32_t>(i)));
    unknown_[i] = r < i && unknown_[r] >= 0 ? unknown_[r] : n++;
  }
  fixedLoad_.assign(static_cast<std::size_t>(n), Complex(0, 0));
  system_ = ComplexSystem(n);
}

void EddySolve::BuildMatchedSides(std::int32_t& unknowns) {
  // Matched edges: per set (periodic 180, antiperiodic 181) two chains of edges, whose points
  // are paired by arc length into merged points; every side point is the interpolation of its
  // two merged points (signs changed on the second side of an antiperiodic set).
  const ResultsLayout& L = *layout_;
  const ResultsMesh& m = *mesh_;
  const std::size_t nodes = L.NodeCount();
  side_.assign(nodes, -1);
  sideTerms_.clear();
  for (int set = 0; set < 2; ++set) {
    std::vector<std::size_t> edges;
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
      if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
      const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
      if (r && (r->flags & AcEdgeFlag::kMatched) && ((r->flags & AcEdgeFlag::kMatchedSecond) != 0) == (set == 1)) edges.push_back(e);
    }
    if (edges.empty()) continue;
    std::map<std::int32_t, int> degree;
    for (std::size_t e : edges)
      for (std::int32_t v : m.edges[e].vertex) ++degree[v];
    for (const auto& [v, d] : degree)
      if (d > 2) throw SolverSpace::kMsgMatchedBranch;
    // Chains: (edge, forward) from a chain end, in set order.
    std::vector<std::vector<std::pair<std::size_t, bool>>> chains;
    std::vector<bool> taken(edges.size(), false);
    for (bool found = true; found;) {
      found = false;
      for (std::size_t k = 0; k < edges.size() && !found; ++k) {
        if (taken[k]) continue;
        for (int end = 0; end < 2 && !found; ++end) {
          std::int32_t at = m.edges[edges[k]].vertex[end];
          if (degree[at] != 1) continue;
          found = true;
          std::vector<std::pair<std::size_t, bool>> chain;
          for (std::size_t next = k; next < edges.size();) {
            taken[next] = true;
            const MeshEdge& me = m.edges[edges[next]];
            const bool forward = me.vertex[0] == at;
            chain.emplace_back(edges[next], forward);
            at = forward ? me.vertex[1] : me.vertex[0];
            std::size_t following = edges.size();
            for (std::size_t q = 0; q < edges.size(); ++q)
              if (!taken[q] && (m.edges[edges[q]].vertex[0] == at || m.edges[edges[q]].vertex[1] == at)) following = q;
            next = following;
          }
          chains.push_back(std::move(chain));
        }
      }
    }
    if (std::find(taken.begin(), taken.end(), false) != taken.end()) throw SolverSpace::kMsgMatchedLoop;
    if (chains.size() > 2) throw SolverSpace::kMsgMatchedChains;
    const auto first = [&](const std::vector<std::pair<std::size_t, bool>>& c) {
      return static_cast<std::size_t>(c.front().second ? m.edges[c.front().first].vertex[0] : m.edges[c.front().first].vertex[1]);
    };
    const auto last = [&](const std::vector<std::pair<std::size_t, bool>>& c) {
      return static_cast<std::size_t>(c.back().second ? m.edges[c.back().first].vertex[1] : m.edges[c.back().first].vertex[0]);
    };
    const auto reversed = [](std::vector<std::pair<std::size_t, bool>> c) {
      std::reverse(c.begin(), c.end());
      for (auto& [e, forward] : c) forward = !forward;
      return c;
    };
    const auto distance = [&](std::size_t a, std::size_t b) { return std::hypot(x_[a] - x_[b], y_[a] - y_[b]); };
    const auto polyline = [&](std::size_t e) {
      double len = 0;
      std::size_t prev = static_cast<std::size_t>(m.edges[e].vertex[0]);
      for (int k = 0; k <= m.edges[e].InnerNodes(); ++k) {
        const std::size_t q = k < m.edges[e].InnerNodes() ? L.EdgeNodeBase(e) + static_cast<std::size_t>(k)
                                                          : static_cast<std::size_t>(m.edges[e].vertex[1]);
        len += distance(prev, q);
        prev = q;
      }
      return len;
    };
    std::vector<std::pair<std::size_t, bool>> sideA, sideB;
    if (chains.size() == 2) {
      sideA = chains[0];
      sideB = chains[1];
      const double v = distance(first(sideA), first(sideB)), w = distance(first(sideA), last(sideB));
      const double F = distance(last(sideA), first(sideB)), G = distance(last(sideA), last(sideB));
      if (std::min(F, G) < std::min(v, w) ? F <= G : v > w) sideB = reversed(sideB);
    } else {
      const std::vector<std::pair<std::size_t, bool>>& c = chains[0];
      if (c.size() < 2) throw SolverSpace::kMsgMatchedSingle;
      double total = 0;
      for (const auto& [e, f] : c) total += polyline(e);
      double h = total / 2;
      std::size_t split = 0;
      for (; split < c.size(); ++split) {
        const double len = polyline(c[split].first);
        if (h < len) {
          if (h > len - h) ++split;
          break;
        }
        h -= len;
      }
      split = std::clamp<std::size_t>(split, 1, c.size() - 1);
      sideA.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(split));
      sideB = reversed(std::vector<std::pair<std::size_t, bool>>(c.begin() + static_cast<std::ptrdiff_t>(split), c.end()));
    }
    // Points and normalised arc lengths of both sides.
    std::vector<std::size_t> points[2];
    std::vector<double> arc[2];
    for (int s = 0; s < 2; ++s) {
      for (const auto& [e, forward] : s == 0 ? sideA : sideB) {
        const MeshEdge& me = m.edges[e];
        points[s].push_back(static_cast<std::size_t>(forward ? me.vertex[0] : me.vertex[1]));
        const int n = me.InnerNodes();
        for (int k = 0; k < n; ++k) points[s].push_back(L.EdgeNodeBase(e) + static_cast<std::size_t>(forward ? k : n - 1 - k));
      }
      points[s].push_back(last(s == 0 ? sideA : sideB));
      arc[s].assign(points[s].size(), 0);
      for (std::size_t k = 1; k < points[s].size(); ++k) arc[s][k] = arc[s][k - 1] + distance(points[s][k - 1], points[s][k]);
      const double total = arc[s].back();
      for (double& a : arc[s]) a = total > 0 ? a / total : 0;
      arc[s].back() = 1;
    }
    const bool anti = set == 1;
    if (anti && points[0].front() == points[1].front()) {
      fixed_[points[0].front()] = true;
      fixedValue_[points[0].front()] = 0;
    }
    // Pairing of the two arc-length lists, then the merged points.
    std::vector<std::pair<double, double>> pairs;
    for (std::size_t p = 0, q = 0; p < arc[0].size() && q < arc[1].size();) {
      const double a = arc[0][p], b = arc[1][q];
      if (a == b) {
        pairs.emplace_back(a, a);
        ++p, ++q;
      } else if (a > b) {
        if (q + 1 < arc[1].size() && a < arc[1][q + 1]) pairs.emplace_back(b, a);
        ++q;
      } else {
        if (p + 1 < arc[0].size() && b < arc[0][p + 1]) pairs.emplace_back(a, b);
        ++p;
      }
      if (!pairs.empty() && pairs.back().second >= 1) break;
    }
    std::vector<double> merged;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const auto [lo, hi] = pairs[k];
      if (lo == hi) {
        merged.push_back(lo);
        continue;
      }
      const double dp = lo - (k > 0 ? pairs[k - 1].first : 0.0), dn = (k + 1 < pairs.size() ? pairs[k + 1].second : 1.0) - hi;
      if (hi - lo > dp && hi - lo > dn) continue;
      merged.push_back((dp + dn) > 0 ? (lo * dn + hi * dp) / (dn + dp) : lo);
    }
    if (merged.empty() || merged.front() != 0) merged.insert(merged.begin(), 0.0);
    if (merged.back() != 1) merged.push_back(1.0);
    // Merged points: unknowns, or prescribed when a side point at them is prescribed.
    std::vector<SideTerm> point(merged.size());
    for (SideTerm& t : point) t.unknown = -2;
    const auto interval = [&](double g) {
      std::size_t k = 0;
      while (k + 2 < merged.size() && !(g <= merged[k + 1])) ++k;
      const double t = merged[k + 1] > merged[k] ? (g - merged[k]) / (merged[k + 1] - merged[k]) : 0.0;
      return std::pair<std::size_t, double>(k, std::clamp(t, 0.0, 1.0));
    };
    for (int s = 0; s < 2; ++s)
      for (std::size_t k = 0; k < points[s].size(); ++k) {
        const std::size_t node = points[s][k];
        if (!fixed_[node]) continue;
        const auto [i, t] = interval(arc[s][k]);
        const double sign = (anti && s == 1) ? -1.0 : 1.0;
        if (t == 0 && point[i].unknown == -2) point[i] = {-1, 1, fixedValue_[node] * sign};
        if (t == 1 && point[i + 1].unknown == -2) point[i + 1] = {-1, 1, fixedValue_[node] * sign};
      }
    for (SideTerm& t : point)
      if (t.unknown == -2) t.unknown = unknowns++;
    for (int s = 0; s < 2; ++s)
      for (std::size_t k = 0; k < points[s].size(); ++k) {
        const std::size_t node = points[s][k];
        if (fixed_[node] || side_[node] >= 0) continue;  // prescribed, or already on the first side
        const auto [i, t] = interval(arc[s][k]);
        const double sign = (anti && s == 1) ? -1.0 : 1.0;
        side_[node] = static_cast<std::int32_t>(sideTerms_.size());
        sideTerms_.push_back({point[i].unknown, sign * (1 - t), point[i].value});
        sideTerms_.push_back({point[i + 1].unknown, sign * t, point[i + 1].value});
      }
  }
}

void EddySolve::BuildConductors() {
  using namespace AcBlockFlag;
  const ResultsMesh& m = *mesh_;
  const bool withCircuit = circuit_ != nullptr;
  blockConductor_.assign(m.blocks.size(), -1);
  for (std::size_t l = 0; l < blocks_.size(); ++l) {
    AcBlockLabelRecord* r = blocks_[l].get();
    if (!r) continue;
    if (!withCircuit && (r->flags & kSeparate) && r->source.amplitude.IsZero()) r->flags &= ~kSeparate;
    if (withCircuit && r->Conducting(Kind())) r->flags |= kInduced | kTotalCurrent | kSource;
  }
  for (std::size_t l = 0; l < blocks_.size(); ++l) {
    const AcBlockLabelRecord* r = blocks_[l].get();
    if (!r || !(r->flags & (kTotalCurrent | kSeparate))) continue;
    const bool conducting = r->Conducting(Kind());
    const bool separate = (r->flags & kSeparate) != 0;
    Conductor proto;
    proto.label = static_cast<std::int32_t>(l);
    const Complex source = r->SourceAt(0, 0);
    if (withCircuit && conducting) {
      proto.drive = Conductor::circuit;
      proto.unitDensity = false;
    } else if (r->flags & kTotalCurrent) {
      proto.drive = (r->flags & kInduced) ? Conductor::totalCurrent : Conductor::known;
      proto.given = source;
    } else {
      proto.drive = Conductor::known;  // voltage driven: density sigma U / depth
      proto.unitDensity = false;
      proto.given = conducting ? source / LoopLength() : Complex(0, 0);
    }
    const std::size_t first = conductors_.size();
    for (std::size_t b = 0; b < m.blocks.size(); ++b) {
      if (m.blocks[b].label != static_cast<std::int32_t>(l) || m.blocks[b].container >= 0) continue;
      if (separate || conductors_.size() == first) conductors_.push_back(proto);
      conductors_.back().blocks.push_back(static_cast<std::int32_t>(b));
      blockConductor_[b] = static_cast<std::int32_t>(conductors_.size() - 1);
    }
    if (conductors_.size() == first) conductors_.push_back(proto);  // a label without blocks of its own
  }
  for (Conductor& k : conductors_) {
    const AcBlockLabelRecord& l = *blocks_[static_cast<std::size_t>(k.label)];
    k.radial = AxisymmetricMagnetic() && (l.Conducting(Kind()) || (l.flags & kInverseRadius));
    if (AxisymmetricMagnetic() && k.drive == Conductor::circuit) k.unit = 1 / (2 * std::numbers::pi);
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    std::int32_t c = m.blocks[b].container;
    for (int guard = 0; c >= 0 && blockConductor_[b] < 0 && guard < 64; ++guard) {
      if (blockConductor_[static_cast<std::size_t>(c)] >= 0 &&
          m.blocks[static_cast<std::size_t>(c)].label == m.blocks[b].label) blockConductor_[b] = blockConductor_[static_cast<std::size_t>(c)];
      c = m.blocks[static_cast<std::size_t>(c)].container;
    }
  }
  // Areas and weights; a separate-block label shares its voltage by the blocks' weights.
  for (const Triangle& t : triangles_) {
    const std::int32_t c = blockConductor_[static_cast<std::size_t>(t.block)];
    if (c < 0) continue;
    Conductor& k = conductors_[static_cast<std::size_t>(c)];
    const AcBlockLabelRecord& l = *BlockLabel(t.block);
    for (int j = 0; j < 3; ++j) {
      k.area += ShapeWeight(t, j, k.radial);
      k.weight += (l.Conducting(Kind()) ? t.sigma : 1.0) * ShapeWeight(t, j, AxisymmetricMagnetic());
    }
  }
  // The blocks of a conducting voltage-driven separate-block label are in series: each block's
  // voltage is unknown, their sum is the given voltage and their currents are equal (at
  // frequency 0 the voltage divides by the blocks' conductances).
  for (Conductor& k : conductors_) {
    const AcBlockLabelRecord& l = *blocks_[static_cast<std::size_t>(k.label)];
    k.series = k.drive == Conductor::known && !k.unitDensity && (l.flags & kSeparate) && l.Conducting(Kind());
  }
  std::int32_t unknowns = 0;
  for (Conductor& k : conductors_) {
    if (k.series) {
      if (!(k.weight > 0)) RaiseMessageText(SolverSpace::kMsgConductorWithoutWeight, blocks_[static_cast<std::size_t>(k.label)]->name);
      k.unknown = unknowns++;
    } else if (k.drive == Conductor::known && k.unitDensity) {
      if (!(k.area > 0)) RaiseMessageText(SolverSpace::kMsgConductorWithoutWeight, blocks_[static_cast<std::size_t>(k.label)]->name);
      k.drive0 = k.given / k.area;
    } else if (k.drive == Conductor::known) {
      k.drive0 = k.given;
    } else {
      if (!(k.area > 0) || !(k.weight > 0))
        RaiseMessageText(SolverSpace::kMsgConductorWithoutWeight, blocks_[static_cast<std::size_t>(k.label)]->name);
      k.unknown = unknowns++;
    }
  }
  unitLoad_.assign(static_cast<std::size_t>(unknowns), {});
  if (withCircuit) {
    std::vector<std::string> names;
    std::vector<int> counts;
    for (const Conductor& k : conductors_) {
      if (k.drive != Conductor::circuit) continue;
      const std::string name = blocks_[static_cast<std::size_t>(k.label)]->name;
      if (names.empty() || names.back() != name) {
        names.push_back(name);
        counts.push_back(0);
      }
      ++counts.back();
    }
    std::vector<std::int32_t> first;
    const std::string missing = circuit_->BindConductors(names, counts, first);
    if (!missing.empty()) RaiseMessageText(kMsgFieldElementMissing, missing);
  }
}

void EddySolve::Assemble() {
  const int kind = Kind();
  const ResultsMesh& m = *mesh_;
  const std::size_t nodes = layout_->NodeCount();
  load_.assign(nodes, Complex(0, 0));
  for (auto& u : unitLoad_) u.assign(nodes, Complex(0, 0));
  // One symmetric pair (i, j): into the system between unknowns, onto the loads of the
  // unknown side when the other node is prescribed.
  // A pair with a node of a matched side: through its merged points' weights.
  const auto addMatched = [&](std::int32_t i, std::int32_t j, Complex v) {
    SideTerm one[2][2];
    const SideTerm* terms[2];
    int counts[2];
    const std::int32_t nodesOf[2] = {i, j};
    for (int s = 0; s < 2; ++s) {
      const std::size_t node = static_cast<std::size_t>(nodesOf[s]);
      if (side_[node] >= 0) {
        terms[s] = &sideTerms_[static_cast<std::size_t>(side_[node])];
        counts[s] = 2;
      } else {
        one[s][0] = {unknown_[node], 1.0, fixedValue_[node]};
        terms[s] = one[s];
        counts[s] = 1;
      }
    }
    for (int a = 0; a < counts[0]; ++a)
      for (int b = 0; b < counts[1]; ++b) {
        const SideTerm& ta = terms[0][a];
        const SideTerm& tb = terms[1][b];
        if (ta.weight == 0 || tb.weight == 0) continue;
        const Complex c = v * (ta.weight * tb.weight);
        if (i == j && a > b) continue;  // the diagonal's ordered pairs: (a, b) and (b, a) at once
        const bool both = i != j || a != b;
        if (ta.unknown >= 0 && tb.unknown >= 0) {
          system_.Add(ta.unknown, tb.unknown, (ta.unknown == tb.unknown && both) ? 2.0 * c : c);
        } else {
          if (ta.unknown >= 0) fixedLoad_[static_cast<std::size_t>(ta.unknown)] -= c * tb.value;
          if (tb.unknown >= 0 && both) fixedLoad_[static_cast<std::size_t>(tb.unknown)] -= c * ta.value;
        }
      }
  };
  const auto addMatrix = [&](std::int32_t i, std::int32_t j, Complex v) {
    if (side_[static_cast<std::size_t>(i)] >= 0 || side_[static_cast<std::size_t>(j)] >= 0) {
      addMatched(i, j, v);
      return;
    }
    const std::int32_t ui = unknown_[static_cast<std::size_t>(i)], uj = unknown_[static_cast<std::size_t>(j)];
    if (ui >= 0 && uj >= 0) {
      // Two nodes of one tied group: both couplings fall on the group's diagonal.
      system_.Add(ui, uj, (ui == uj && i != j) ? 2.0 * v : v);
      return;
    }
    if (ui >= 0) load_[static_cast<std::size_t>(i)] -= v * fixedValue_[static_cast<std::size_t>(j)];
    if (uj >= 0 && i != j) load_[static_cast<std::size_t>(j)] -= v * fixedValue_[static_cast<std::size_t>(i)];
  };
  const float invOmega = omega_ != 0 ? static_cast<float>(1 / omega_) : 0.0f;
  std::size_t done = 0;
  for (const Triangle& t : triangles_) {
    if ((++done & 0xFFFF) == 0) CheckCancel();
    const AcBlockLabelRecord& l = *BlockLabel(t.block);
    double b[3], c[3];
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      b[i] = y_[static_cast<std::size_t>(t.n[j])] - y_[static_cast<std::size_t>(t.n[k])];
      c[i] = x_[static_cast<std::size_t>(t.n[k])] - x_[static_cast<std::size_t>(t.n[j])];
    }
    const double cx = (x_[t.n[0]] + x_[t.n[1]] + x_[t.n[2]]) / 3, cy = (y_[t.n[0]] + y_[t.n[1]] + y_[t.n[2]]) / 3;
    // Gradient tensor T: the element stiffness is (b, c)_i^T T (b, c)_j / (4 A).
    Complex p1, p2;  // principal values (Cartesian x, y or radial, tangential)
    bool polar = (l.flags & AcBlockFlag::kPolar) != 0;
    if (kind == 6) {
      // The x reluctivity weights the y derivative (B_x = dA/dy) and the other way round.
      p1 = l.material[1];
      p2 = l.material[0];
      if (!imported_.empty() && imported_[static_cast<std::size_t>(t.block)].present) {
        const ImportedMaterial& im = imported_[static_cast<std::size_t>(t.block)];
        polar = !im.perTriangle && (im.entry.polar & 1);
        p1 = im.perTriangle ? static_cast<float>(t.importedNu) : im.material[1];
        p2 = im.perTriangle ? static_cast<float>(t.importedNu) : im.material[0];
      }
      if (polar) std::swap(p1, p2);
    } else {
      p1 = Complex(l.material[0], omega_ != 0 ? -static_cast<double>(static_cast<float>(l.conductivityPair[0] * invOmega)) : 0.0);
      p2 = Complex(l.material[1], omega_ != 0 ? -static_cast<double>(static_cast<float>(l.conductivityPair[1] * invOmega)) : 0.0);
    }
    Complex T[2][2] = {{p1, 0}, {0, p2}};
    if (polar && (cx != 0 || cy != 0) && p1 != p2) {
      const double r = std::hypot(cx, cy), co = cx / r, si = cy / r;
      T[0][0] = p1 * co * co + p2 * si * si;
      T[1][1] = p1 * si * si + p2 * co * co;
      T[0][1] = T[1][0] = (p1 - p2) * co * si;
    }
    const double w = t.r / (4 * t.area);
    const double massScale = kind == 6 ? omega_ * t.sigma * t.area / 12 : 0.0;
    const auto stiffness = [&](int i, int j) {
      return (b[i] * (T[0][0] * b[j] + T[0][1] * c[j]) + c[i] * (T[1][0] * b[j] + T[1][1] * c[j])) * w;
    };
    if (!AxisymmetricMagnetic()) {
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
          Complex k = stiffness(i, j);
          if (massScale != 0) k += Complex(0, massScale * (i == j ? 2 : 1));
          addMatrix(t.n[i], t.n[j], k);
        }
    } else {
      // Edge by edge, each coupling weighted by its edge's 1/r; the diagonals are the sums.
      Complex diagonal[3] = {0, 0, 0};
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double ew = t.edgeWeight[i];
        const Complex k = stiffness(i, j) * ew + Complex(0, massScale * ew);
        addMatrix(t.n[i], t.n[j], k);
        diagonal[i] += -stiffness(i, j) * ew + Complex(0, massScale * ew);
        diagonal[j] += -stiffness(i, j) * ew + Complex(0, massScale * ew);
      }
      for (int i = 0; i < 3; ++i) addMatrix(t.n[i], t.n[i], diagonal[i]);
    }
    // Sources.
    const std::int32_t ci = blockConductor_[static_cast<std::size_t>(t.block)];
    if (ci >= 0) {
      const Conductor& k = conductors_[static_cast<std::size_t>(ci)];
      const double shape = (k.unitDensity ? 1.0 : (kind == 6 ? t.sigma : 1.0)) * k.unit;
      if (k.unknown >= 0) {
        for (int i = 0; i < 3; ++i)
          unitLoad_[static_cast<std::size_t>(k.unknown)][static_cast<std::size_t>(t.n[i])] += shape * ShapeWeight(t, i, k.radial);
      } else {
        for (int i = 0; i < 3; ++i) load_[static_cast<std::size_t>(t.n[i])] += k.drive0 * shape * ShapeWeight(t, i, k.radial);
      }
    } else if ((l.flags & AcBlockFlag::kSource) && !(circuit_ && l.Conducting(kind))) {
      const bool conducting = l.Conducting(kind) && kind == 6;
      const Complex f = conducting ? l.SourceAt(0, 0) * t.sigma / LoopLength() : l.SourceAt(cx, cy);
      const bool radial = AxisymmetricMagnetic() && (conducting || (l.flags & AcBlockFlag::kInverseRadius));
      for (int i = 0; i < 3; ++i)
        load_[static_cast<std::size_t>(t.n[i])] += f * (kind == 8 ? t.area / 3 : ShapeWeight(t, i, radial));
    }
  }
  // Surface loads along edges in use.
  const ResultsLayout& L = *layout_;
  const auto toCurrent = [&](Complex p) { return (kind == 8 && omega_ != 0) ? Complex(p.imag() / omega_, -p.real() / omega_) : p; };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
    const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
    if (!r || !(r->flags & AcEdgeFlag::kSurfaceLoad)) continue;
    std::vector<std::size_t> chain{static_cast<std::size_t>(m.edges[e].vertex[0])};
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) chain.push_back(L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
    chain.push_back(static_cast<std::size_t>(m.edges[e].vertex[1]));
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const std::size_t p = chain[k - 1], q = chain[k];
      const double len = std::hypot(x_[q] - x_[p], y_[q] - y_[p]);
      const bool radius = kind == 8 && Axisymmetric();
      const Complex Pp = toCurrent(ItemPairPhasorAt(r->surfaceLoad, x_[p], y_[p])) * (radius ? y_[p] : 1.0);
      const Complex Pq = toCurrent(ItemPairPhasorAt(r->surfaceLoad, x_[q], y_[q])) * (radius ? y_[q] : 1.0);
      load_[p] += (Pp / 3.0 + Pq / 6.0) * len;
      load_[q] += (Pp / 6.0 + Pq / 3.0) * len;
    }
  }
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    const std::int32_t l = m.vertices[v].label;
    if (!L.VertexInUse(v) || l < 0) continue;
    const AcVertexLabelRecord* r = vertices_[static_cast<std::size_t>(l)].get();
    if (!r || !(r->flags & AcVertexFlag::kPointLoad)) continue;
    const Complex P = ItemPairPhasorAt(r->pointLoad, x_[v], y_[v]);
    if (kind == 6) load_[v] += P;
    else if (omega_ != 0) load_[v] += toCurrent(P) * (Axisymmetric() ? 1 / (2 * std::numbers::pi) : 1.0);
  }
  system_.Finish();
}

std::vector<Complex> EddySolve::SolveSystem(const std::vector<Complex>& nodeLoad, const std::vector<Complex>& fixedValues) {
  const std::size_t nodes = nodeLoad.size();
  std::vector<Complex> rhs(static_cast<std::size_t>(system_.Size())), x;
  const bool prescribed = &fixedValues == &fixedValue_;
  if (prescribed) rhs = fixedLoad_;
  for (std::size_t i = 0; i < nodes; ++i) {
    if (side_[i] >= 0) {
      for (int a = 0; a < 2; ++a) {
        const SideTerm& t = sideTerms_[static_cast<std::size_t>(side_[i]) + static_cast<std::size_t>(a)];
        if (t.unknown >= 0) rhs[static_cast<std::size_t>(t.unknown)] += nodeLoad[i] * t.weight;
      }
    } else if (unknown_[i] >= 0) {
      rhs[static_cast<std::size_t>(unknown_[i])] += nodeLoad[i];
    }
  }
  const SolveReport report = system_.Solve(rhs, x, limits_, [&](int k, double ratio) {
    if ((k & 15) == 0) {
      CheckCancel();
      double g = std::log(ratio) / std::log(limits_.tolerance);
      g = std::isfinite(g) ? std::clamp(g, 0.02, 1.0) : 0.02;
      ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, g < 0.1 ? 3056u : 3057u, k, static_cast<int>(k / g));
      ctx_.dialog.SetProgress(static_cast<int>(g * 100), SolveDialog::kSimpleBar);
    }
  });
  ++g_statistics.systemSolves;
  g_statistics.iterations += report.iterations;
  switch (report.outcome) {
    case SolveOutcome::converged: break;
    case SolveOutcome::notFinite: throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveSystem");
    case SolveOutcome::breakdown: throw SolverMessage(kMsgEquationBreakdown, "SolveSystem");
    default: throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveSystem", std::to_string(report.iterations));
  }
  std::vector<Complex> out(nodes, Complex(0, 0));
  for (std::size_t i = 0; i < nodes; ++i) {
    if (!inUse_[i]) continue;
    if (side_[i] >= 0) {
      for (int a = 0; a < 2; ++a) {
        const SideTerm& t = sideTerms_[static_cast<std::size_t>(side_[i]) + static_cast<std::size_t>(a)];
        out[i] += t.weight * (t.unknown >= 0 ? x[static_cast<std::size_t>(t.unknown)] : (prescribed ? t.value : Complex(0, 0)));
      }
      continue;
    }
    out[i] = unknown_[i] >= 0 ? x[static_cast<std::size_t>(unknown_[i])] : fixedValues[i];
  }
  return out;
}

Complex EddySolve::CurrentOf(const Conductor& c, const std::vector<Complex>& x, Complex drive) const {
  // I = integral of (source density - j omega sigma A) over the conductor.
  // With the node weights of the assembly, so that the measure matches the discrete equations.
  Complex sum = 0;
  for (const Triangle& t : triangles_) {
    if (blockConductor_[static_cast<std::size_t>(t.block)] != static_cast<std::int32_t>(&c - conductors_.data())) continue;
    const double shape = (c.unitDensity ? 1.0 : (Kind() == 6 ? t.sigma : 1.0)) * c.unit;
    for (int j = 0; j < 3; ++j)
      sum += drive * shape * ShapeWeight(t, j, c.radial) -
             Complex(0, omega_ * t.sigma) * x[static_cast<std::size_t>(t.n[j])] * t.nodeWeight[j];
  }
  return sum;
}

void EddySolve::SolveFields() {
  const double tol[3] = {1e-10, 1e-17, 1e-30};
  limits_.tolerance = std::max(tol[std::clamp(problem_.precision, 0, 2)], 1e-26);
  ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, 3056u, 1, 1);
  ctx_.dialog.SetPhase(5);
  value_ = SolveSystem(load_, fixedValue_);
  const std::size_t n = unitLoad_.size();
  const std::vector<Complex> zero(fixedValue_.size(), Complex(0, 0));
  std::vector<std::vector<Complex>> basis(n);
  for (std::size_t k = 0; k < n; ++k) basis[k] = SolveSystem(unitLoad_[k], zero);
  // Port model of the unknown conductors: I = I0 + G drive.
  std::vector<std::int32_t> which(n);
  for (std::size_t i = 0; i < conductors_.size(); ++i)
    if (conductors_[i].unknown >= 0) which[static_cast<std::size_t>(conductors_[i].unknown)] = static_cast<std::int32_t>(i);
  std::vector<Complex> I0(n);
  std::vector<std::vector<Complex>> G(n, std::vector<Complex>(n));
  for (std::size_t a = 0; a < n; ++a) {
    const Conductor& c = conductors_[static_cast<std::size_t>(which[a])];
    I0[a] = CurrentOf(c, value_, c.drive0);
    for (std::size_t m = 0; m < n; ++m) G[a][m] = CurrentOf(c, basis[m], m == a ? 1.0 : 0.0);
  }
  std::vector<Complex> drive(n, Complex(0, 0));
  if (circuit_) {
    std::vector<Complex> i0c, u;
    std::vector<std::vector<Complex>> gc;
    // Circuit conductors are numbered in the order the circuit bound them (conductor order).
    for (std::size_t a = 0; a < n; ++a) {
      i0c.push_back(I0[a]);
      gc.push_back(G[a]);
    }
    try {
      u = circuit_->Solve(i0c, gc);
    } catch (const std::invalid_argument& e) {
      RaiseMessageText(kMsgCircuitFailed, e.what());
    }
    drive = u;
  } else if (n > 0) {
    // Dense solve of G d = I - I0.
    std::vector<std::vector<Complex>> A = G;
    std::vector<Complex> r(n);
    for (std::size_t a = 0; a < n; ++a) r[a] = conductors_[static_cast<std::size_t>(which[a])].given - I0[a];
    // Series blocks: the first block of a label takes the sum of the voltages, every other one
    // the equality of its current with the first block's.
    for (std::size_t a = 0; a < n; ++a) {
      const Conductor& c = conductors_[static_cast<std::size_t>(which[a])];
      if (!c.series) continue;
      std::size_t first = a;
      for (std::size_t b = 0; b < a; ++b)
        if (conductors_[static_cast<std::size_t>(which[b])].series && conductors_[static_cast<std::size_t>(which[b])].label == c.label) {
          first = b;
          break;
        }
      if (first == a) {
        for (std::size_t m = 0; m < n; ++m) {
          const Conductor& o = conductors_[static_cast<std::size_t>(which[m])];
          A[a][m] = o.series && o.label == c.label ? Complex(1, 0) : Complex(0, 0);
        }
        r[a] = c.given;
      } else {
        for (std::size_t m = 0; m < n; ++m) A[a][m] = G[a][m] - G[first][m];
        r[a] = I0[first] - I0[a];
      }
    }
    for (std::size_t c = 0; c < n; ++c) {
      std::size_t p = c;
      for (std::size_t q = c + 1; q < n; ++q)
        if (std::abs(A[q][c]) > std::abs(A[p][c])) p = q;
      if (!(std::abs(A[p][c]) > 0)) throw SolverMessage(SolverSpace::kMsgBadPivot, "SolveFields", "conductors");
      std::swap(A[p], A[c]);
      std::swap(r[p], r[c]);
      for (std::size_t q = c + 1; q < n; ++q) {
        const Complex f = A[q][c] / A[c][c];
        for (std::size_t k = c; k < n; ++k) A[q][k] -= f * A[c][k];
        r[q] -= f * r[c];
      }
    }
    for (std::size_t c = n; c-- > 0;) {
      Complex s = r[c];
      for (std::size_t k = c + 1; k < n; ++k) s -= A[c][k] * drive[k];
      drive[c] = s / A[c][c];
    }
  }
  for (std::size_t m = 0; m < n; ++m)
    for (std::size_t i = 0; i < value_.size(); ++i) value_[i] += drive[m] * basis[m][i];
  for (std::size_t a = 0; a < n; ++a) conductors_[static_cast<std::size_t>(which[a])].drive0 = drive[a];
  for (Conductor& c : conductors_) c.current = CurrentOf(c, value_, c.drive0);
  for (const Complex& v : value_)
    if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveFields");
  if (circuit_) {
    std::vector<Complex> currents;
    for (const Conductor& c : conductors_)
      if (c.drive == Conductor::circuit) currents.push_back(c.current);
    circuit_->UpdateResults(currents);
  }
  g_statistics.conductorCurrents.clear();
  g_statistics.conductorDensities.clear();
  for (const Conductor& c : conductors_) {
    g_statistics.conductorCurrents.push_back(c.current);
    const AcBlockLabelRecord& l = *blocks_[static_cast<std::size_t>(c.label)];
    const double s = (c.unitDensity || Kind() != 6) ? 1.0 : std::max(0.0f, l.conductivity.ValueAtOwnTemperature());
    g_statistics.conductorDensities.push_back(c.drive0 * c.unit * (c.unitDensity ? 1.0 : (s != 0 ? s : 1.0)));
  }
}

void EddySolve::Write() {
  kv::base::File& f = ctx_.results;
  SolverSpace::WriteResultHeader(f, 0);
  AcRawLayer layer;
  layer.Resize(*layout_, conductors_.size());
  if (circuit_) {
    layer.circuit.count = static_cast<std::int32_t>(circuit_->elements.size());
    for (const CircuitElement& e : circuit_->elements) {
      const float v[4] = {static_cast<float>(e.voltage.real()), static_cast<float>(e.voltage.imag()),
                          static_cast<float>(e.J.real()), static_cast<float>(e.J.imag())};
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(v);
      layer.circuit.values.insert(layer.circuit.values.end(), bytes, bytes + 16);
    }
  }
  ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, 3058u);
  ctx_.dialog.SetPhase(7);
  layer.blocks.flag = static_cast<std::int32_t>(coupling_ & SolverSpace::Coupling::kBlockMaterial);
  if (layer.blocks.flag)
    for (std::int32_t b : layout_->BlocksInUse()) layer.blocks.entries.push_back(imported_[static_cast<std::size_t>(b)].entry);
  for (std::size_t i = 0; i < conductors_.size(); ++i) {
    layer.conductors[2 * i] = static_cast<float>(g_statistics.conductorDensities[i].real());
    layer.conductors[2 * i + 1] = static_cast<float>(g_statistics.conductorDensities[i].imag());
  }
  for (std::size_t i = 0; i < value_.size(); ++i) {
    layer.re[i] = value_[i].real();
    layer.im[i] = value_[i].imag();
  }
  WriteAcRawLayer(f, *layout_, layer);
  f.Flush();
}

void EddySolve::Run() {
  g_statistics = {};
  omega_ = AngularFrequency(problem_.frequency);
  kv::base::FileException openError;
  if (problem_.linkCount > 0) {
    // The linked input waits under another name; the context deletes it at the end.
    const std::filesystem::path temporary = MoveToTemporaryName(problem_.GetResultsPath());
    if (!ctx_.linked.Open(temporary, kv::base::File::modeRead | kv::base::File::shareExclusive, &openError)) {
      ctx_.linked.SetFilePath(temporary);
      throw openError;
    }
    CheckLinks();
  }
  if (!ctx_.results.Open(problem_.GetResultsPath(),
                         kv::base::File::modeCreate | kv::base::File::modeReadWrite | kv::base::File::shareExclusive, &openError))
    throw openError;
  ctx_.resultsOpened = true;
  ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, static_cast<unsigned>(SolverSpace::kMsgLoading));
  ctx_.dialog.SetPhase(2);
  mesh_ = std::make_unique<ResultsMesh>(ResultsMesh::Load(problem_.GetModelPath()));
  if (Axisymmetric())
    for (const MeshVertex& v : mesh_->vertices)
      if (v.y < 0) throw SolverMessage(SolverSpace::kMsgBelowAxis, "RunEddySolver");
  LoadLabels();
  // The circuit: a problem that names one must load it, so that the file and every reader
  // agree on the circuit section.
  if (problem_.HasCircuit()) {
    const NetlistLoader loader = GetNetlistLoader();
    Netlist netlist;
    if (!loader || !loader(problem_, netlist)) RaiseMessageText(kMsgNetlistUnavailable);
    try {
      circuit_ = std::make_unique<EddyCircuit>(netlist, omega_, Depth());
    } catch (const std::invalid_argument& e) {
      RaiseMessageText(kMsgCircuitFailed, e.what());
    }
  }
  ResultsProblem p;
  p.kind = Kind();
  p.axisymmetric = Axisymmetric();
  p.circuit = circuit_ != nullptr;
  std::vector<BlockLabelFacts> facts(mesh_->labels.size());
  for (std::size_t i = 0; i < facts.size(); ++i)
    if (blocks_[i]) {
      facts[i].material = (blocks_[i]->flags & AcBlockFlag::kMaterial) != 0;
      facts[i].conducting = blocks_[i]->Conducting(Kind());
    }
  layout_ = std::make_unique<ResultsLayout>(*mesh_, p, std::move(facts));
  if (layout_->BlocksInUse().empty()) throw SolverSpace::kMsgNoUsedBlock;
  ReadLinkedInput();
  BuildGeometry();
  FixNodes();
  BuildConductors();
  ctx_.dialog.SetControlStatus(SolveDialog::kStatusLine, static_cast<unsigned>(SolverSpace::kMsgFactorising));
  ctx_.dialog.SetPhase(4);
  Assemble();
  g_statistics.unknowns = system_.Size();
  SolveFields();
  Write();
}

}  // namespace

float AngularFrequency(float frequency) {
  const float twice = frequency * 2.0f;
  return static_cast<float>(static_cast<double>(twice) * std::numbers::pi);
}

const SolveStatistics& LastSolveStatistics() { return g_statistics; }

std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog) {
  SolveContext ctx(problem, dialog);
  EddySolve solve(ctx);
  return SolverSpace::RunGuarded(ctx, [&] { solve.Run(); });
}

void RegisterHarmonicSolver() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.solveHarmonic = [](CProblemDoc& problem, SolveDialog& dialog) { return SolveProblem(problem, dialog) == 0 ? 0 : -1; };
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace SolverSpaceEddy
