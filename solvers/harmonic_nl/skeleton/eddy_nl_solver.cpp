#include "solvers/harmonic_nl/skeleton/eddy_nl_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

#include "data/library/data_labels.h"
#include "platform/base/io/file_exception.h"
#include "post/results/results_file.h"
#include "post/results/results_layout.h"
#include "post/results/results_mesh.h"
#include "post/results/results_records.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/entry/solve_steps.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"
#include "solvers/harmonic_nl/circuit/circuit_network.h"
#include "solvers/harmonic_nl/elimination/complex_graph.h"
#include "solvers/harmonic_nl/labels/eddy_nl_labels.h"
#include "solvers/harmonic_nl/periodic/periodic_pairs.h"
#include "solvers/harmonic_nl/substructure/interface_correction.h"
#include "solvers/nonlinear/skeleton/iteration_control.h"

namespace SolverSpaceEddyNL {

using SolverSpace::RaiseMessageText;
using SolverSpace::SolveContext;
using SolverSpace::SolverMessage;
using SolverSpaceEddy::AcBlockFlag::kCurve;
using SolverSpaceEddy::AcBlockFlag::kInduced;
using SolverSpaceEddy::AcBlockFlag::kMaterial;
using SolverSpaceEddy::AcBlockFlag::kPolar;
using SolverSpaceEddy::AcBlockFlag::kSeparate;
using SolverSpaceEddy::AcBlockFlag::kSource;
using SolverSpaceEddy::AcBlockFlag::kTotalCurrent;
using SolverSpaceEddy::AcEdgeFlag::kMatched;
using SolverSpaceEddy::AcEdgeFlag::kMatchedSecond;
using SolverSpaceEddy::AcEdgeFlag::kPotential;
using SolverSpaceEddy::AcEdgeFlag::kSurfaceLoad;
using SolverSpaceEddy::AcEdgeFlag::kTied;
using SolverSpaceEddy::AcEdgeLabelRecord;
using SolverSpaceEddy::AcVertexLabelRecord;
using SolverSpaceNL::IterationControl;
using namespace kv::post;

namespace {

inline constexpr int kMsgFieldElementMissing = 3030;  ///< %1 label name
inline constexpr int kMsgCircuitFailed = 3131;        ///< %1 reason
inline constexpr int kMsgLinksUnavailable = 3132;
inline constexpr int kMsgAxisymmetricMagnetics = 3133;
inline constexpr int kMsgNetlistUnavailable = 3134;

inline constexpr int kMsgInterfaceIteration = 3070;      ///< %d iteration, %d estimate
inline constexpr int kMsgInterfaceIterationLate = 3071;  ///< the same, converging

thread_local SolveStatistics g_statistics;
thread_local SolveOptions g_options;

const LabelData* FindLabelData(const CProblemDoc& problem, const char* name, int labelKind) {
  for (const std::shared_ptr<ProblemLabelLibrary>& library : {problem.GetDataLabels(), problem.GetLibraryLabels()}) {
    if (!library || !library->HasLabel(name, labelKind)) continue;
    std::shared_ptr<DataLabels> labels = UnwrapDataLabels(library.get());
    if (!labels) continue;
    if (const LabelData* data = labels->FindLabel(name, labelKind)) return data;
  }
  return nullptr;
}

/// A conductor: the blocks it covers and how its source density is found.
struct Conductor {
  enum Drive { known, totalCurrent, circuit };
  std::int32_t label = -1;
  std::vector<std::int32_t> blocks;
  Drive drive = known;
  bool unitDensity = true;  ///< density shape 1 (total current) or sigma (voltage driven)
  Complex given;            ///< total current, or the known drive
  Complex drive0;           ///< the current drive value (accumulated)
  double area = 0, weight = 0;
  Complex current;
  std::int32_t unknown = -1;
};

struct Triangle {
  std::int32_t n[3];
  std::int32_t block;
  double area;
  double sigma;   ///< kind 6 conductivity at the centroid
  double r;       ///< axisymmetric weight, else 1
  double b[3], c[3];
};

/// The unknowns a node variable follows: value = sum of weight * unknown.
struct NodeMap {
  std::vector<std::int64_t> start;
  std::vector<std::pair<std::int32_t, double>> terms;
  std::size_t Count(std::size_t i) const { return static_cast<std::size_t>(start[i + 1] - start[i]); }
  const std::pair<std::int32_t, double>* Terms(std::size_t i) const { return terms.data() + start[i]; }
};

/// Solves x + P(x) = b for a real-linear P by restarted-free GMRES in the real inner product
/// Re(x^H y) (at most kSteps steps, to a relative residual of 1e-2: the Newton passes stay as
/// few while every step costs a solve); the start value is b.
std::vector<Complex> RefineNewtonStep(const std::vector<Complex>& b,
                                      const std::function<std::vector<Complex>(const std::vector<Complex>&)>& P) {
  constexpr int kSteps = 20;
  constexpr double kTolerance = 1e-2;
  const auto dot = [](const std::vector<Complex>& x, const std::vector<Complex>& y) {
    double s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) s += x[i].real() * y[i].real() + x[i].imag() * y[i].imag();
    return s;
  };
  const double bn = std::sqrt(dot(b, b));
  if (!(bn > 0)) return b;
  std::vector<Complex> r = P(b);
  for (Complex& v : r) v = -v;  // b - (b + P(b))
  const double beta = std::sqrt(dot(r, r));
  if (!(beta > kTolerance * bn) || !std::isfinite(beta)) return b;
  std::vector<std::vector<Complex>> V{r};
  for (Complex& v : V[0]) v /= beta;
  std::vector<std::vector<double>> H(kSteps + 1, std::vector<double>(kSteps, 0));
  std::vector<double> cs(kSteps), sn(kSteps), g(kSteps + 1, 0);
  g[0] = beta;
  int m = 0;
  for (int j = 0; j < kSteps; ++j) {
    std::vector<Complex> w = P(V[static_cast<std::size_t>(j)]);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] += V[static_cast<std::size_t>(j)][i];
    for (int i = 0; i <= j; ++i) {
      const double h = dot(V[static_cast<std::size_t>(i)], w);
      H[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = h;
      for (std::size_t k = 0; k < w.size(); ++k) w[k] -= h * V[static_cast<std::size_t>(i)][k];
    }
    const double hn = std::sqrt(dot(w, w));
    H[static_cast<std::size_t>(j) + 1][static_cast<std::size_t>(j)] = hn;
    for (int i = 0; i < j; ++i) {
      const double a = H[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], c = H[static_cast<std::size_t>(i) + 1][static_cast<std::size_t>(j)];
      H[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = cs[static_cast<std::size_t>(i)] * a + sn[static_cast<std::size_t>(i)] * c;
      H[static_cast<std::size_t>(i) + 1][static_cast<std::size_t>(j)] = -sn[static_cast<std::size_t>(i)] * a + cs[static_cast<std::size_t>(i)] * c;
    }
    const double a = H[static_cast<std::size_t>(j)][static_cast<std::size_t>(j)], c = hn;
    const double rho = std::hypot(a, c);
    if (!(rho > 0) || !std::isfinite(rho)) break;
    cs[static_cast<std::size_t>(j)] = a / rho;
    sn[static_cast<std::size_t>(j)] = c / rho;
    H[static_cast<std::size_t>(j)][static_cast<std::size_t>(j)] = rho;
    H[static_cast<std::size_t>(j) + 1][static_cast<std::size_t>(j)] = 0;
    g[static_cast<std::size_t>(j) + 1] = -sn[static_cast<std::size_t>(j)] * g[static_cast<std::size_t>(j)];
    g[static_cast<std::size_t>(j)] = cs[static_cast<std::size_t>(j)] * g[static_cast<std::size_t>(j)];
    m = j + 1;
    if (std::fabs(g[static_cast<std::size_t>(j) + 1]) <= kTolerance * bn || !(hn > 0)) break;
    for (Complex& v : w) v /= hn;
    V.push_back(std::move(w));
  }
  std::vector<double> y(static_cast<std::size_t>(m), 0);
  for (int i = m - 1; i >= 0; --i) {
    double t = g[static_cast<std::size_t>(i)];
    for (int k = i + 1; k < m; ++k) t -= H[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * y[static_cast<std::size_t>(k)];
    y[static_cast<std::size_t>(i)] = t / H[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)];
  }
  std::vector<Complex> x = b;
  for (int i = 0; i < m; ++i)
    for (std::size_t k = 0; k < x.size(); ++k) x[k] += y[static_cast<std::size_t>(i)] * V[static_cast<std::size_t>(i)][k];
  for (const Complex& v : x)
    if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) return b;
  return x;
}

class EddyNLSolve {
public:
  explicit EddyNLSolve(SolveContext& ctx) : ctx_(ctx), problem_(ctx.problem) {}
  void Run();

private:
  int Kind() const { return problem_.kind; }
  bool Axisymmetric() const { return problem_.geometryClass == 1; }
  double Depth() const { return Axisymmetric() ? 1.0 : static_cast<double>(problem_.zLength); }
  void CheckCancel() {
    if (ctx_.dialog.IsStopRequested()) throw 0;
  }
  const AcBlockLabelRecordNL* BlockLabel(std::int32_t b) const {
    const std::int32_t l = mesh_->blocks[static_cast<std::size_t>(b)].label;
    return l >= 0 ? blocks_[static_cast<std::size_t>(l)].get() : nullptr;
  }
  double SigmaAt(const AcBlockLabelRecordNL& l, double x, double y) const {
    if (Kind() != 6 || !l.Conducting(6)) return 0;
    const double t = l.conductivity.TemperatureAt(x, y, 0);
    return DataItemValueAt(l.conductivity.value, t, x, y, 0);
  }
  void LoadLabels();
  void BuildGeometry();
  void FixNodes();
  void BuildUnknowns();
  void BuildConductors();
  void BindCircuit();
  void AssembleConstantLoads();
  double Step(ComplexGraph& graph, std::vector<Complex>& residual);
  double SolvePass(ComplexGraph& graph, const std::vector<Complex>& residual);
  Complex CurrentOf(std::size_t k, const std::vector<Complex>& a, Complex drive) const;
  std::vector<Complex> Restrict(const std::vector<Complex>& nodeValues) const;
  std::vector<Complex> Extend(const std::vector<Complex>& unknownValues) const;
  void Write();
  std::vector<Complex> TangentDefect(const std::vector<Complex>& delta) const;
  void BuildSubstructure();
  void AssembleStripMatrix(ComplexGraph& strip) const;
  void AddNodeCoupling(ComplexGraph& g, std::int32_t i, std::int32_t j, Complex v) const;
  Complex StripMaterial(const Triangle& t, double tx, double ty) const;

  SolveContext& ctx_;
  CProblemDoc& problem_;
  double omega_ = 0;
  std::unique_ptr<ResultsMesh> mesh_;
  std::unique_ptr<ResultsLayout> layout_;
  std::vector<std::unique_ptr<AcBlockLabelRecordNL>> blocks_;
  std::vector<std::unique_ptr<AcEdgeLabelRecord>> edges_;
  std::vector<std::unique_ptr<AcVertexLabelRecord>> vertices_;
  std::vector<double> x_, y_;
  std::vector<bool> inUse_, fixed_;
  std::vector<Complex> fixedValue_;
  std::vector<Complex> solution_;  ///< the accumulated solution (Newton iterate) per node
  std::vector<Triangle> triangles_;
  std::vector<Conductor> conductors_;
  std::vector<std::int32_t> blockConductor_;
  std::unique_ptr<CircuitModel> circuit_;
  NodeMap map_;
  std::int32_t unknowns_ = 0;
  std::vector<Complex> constantLoad_;             ///< per node: sources that do not change
  std::vector<std::vector<Complex>> unitLoad_;    ///< per unknown drive, per node
  bool curveBlocks_ = false;                      ///< a block of AC magnetics follows a curve
  double equationTolerance_ = IterationControl::kFirstEquationTolerance;
  /// A segment of a block boundary (between consecutive positions of a model edge) with the
  /// triangles on its sides (-1: none).
  struct StripSegment {
    std::int32_t a, b;
    std::int32_t triangle[2];
  };
  std::vector<StripSegment> segments_;
  std::vector<std::int32_t> owner_;  ///< per unknown: the block interior holding it, -1 interface
  std::int32_t blockCount_ = 0;
  std::vector<EdgeChainInput> chains_;
  bool substructureReady_ = false;
};

void EddyNLSolve::LoadLabels() {
  const std::size_t n = mesh_->labels.size();
  blocks_.resize(n);
  edges_.resize(n);
  vertices_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const MeshLabel& l = mesh_->labels[i];
    if (l.kinds & 0x1) {
      const LabelData* d = FindLabelData(problem_, l.name.c_str(), 0);
      if (!d) RaiseMessageText(SolverSpace::kMsgBlockLabelMissing, l.name);
      blocks_[i] = std::make_unique<AcBlockLabelRecordNL>();
      AcBlockLabelRecordNL& r = *blocks_[i];
      LoadEddyNLBlockLabel(r, *d, Kind());
      // The data files hold relative permeabilities and permittivities.
      if (Kind() == 8 && r.HasCurve()) {
        // AC conduction has no field-dependent permittivity: a curve gives its value at zero field.
        double v = 0, slope = 0;
        EvaluateCurveAtSquaredMagnitude(r.materialCurve, v, slope, 0);
        r.material[0] = r.material[1] = static_cast<float>(v);
        r.materialCurve.clear();
      }
      for (float& m : r.material) {
        if (Kind() == 6 && !(r.flags & kCurve)) m = m != 0 ? static_cast<float>(1 / (SolverSpace::kVacuumPermeability * m)) : 0.0f;
        if (Kind() == 8) m = static_cast<float>(m * SolverSpace::kVacuumPermittivity);
      }
      if (!Axisymmetric()) r.flags &= ~SolverSpaceEddy::AcBlockFlag::kInverseRadius;
      if ((r.flags & kTotalCurrent) && r.Conducting(Kind()) && omega_ != 0) r.flags |= kInduced;
      else r.flags &= ~kInduced;
    }
    if (l.kinds & 0x2) {
      const LabelData* d = FindLabelData(problem_, l.name.c_str(), 1);
      if (!d) RaiseMessageText(SolverSpace::kMsgEdgeLabelMissing, l.name);
      edges_[i] = std::make_unique<AcEdgeLabelRecord>();
      SolverSpaceEddy::LoadEddyEdgeLabel(*edges_[i], *d);
    }
    if (l.kinds & 0x4) {
      const LabelData* d = FindLabelData(problem_, l.name.c_str(), 2);
      if (!d) RaiseMessageText(SolverSpace::kMsgVertexLabelMissing, l.name);
      vertices_[i] = std::make_unique<AcVertexLabelRecord>();
      SolverSpaceEddy::LoadEddyVertexLabel(*vertices_[i], *d);
    }
  }
}

void EddyNLSolve::BuildGeometry() {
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
      for (int j = 0; j < n; ++j) local.push_back(static_cast<std::int32_t>(L.EdgeNodeBase(e)) + ((r & 1) ? n - 1 - j : j));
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
    const AcBlockLabelRecordNL* label = BlockLabel(static_cast<std::int32_t>(b));
    for (std::size_t h = 0; h < halves; ++h) {
      const std::int32_t o = head[h ^ 1], a = head[h];
      const std::int32_t nh = m.HalfNext(mb, static_cast<std::int32_t>(h));
      if (nh < 0 || static_cast<std::size_t>(nh) >= halves) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "half-link");
      const std::int32_t c = head[static_cast<std::size_t>(nh)];
      if (c == a || c == o || !links.count(key(a, c))) continue;
      std::int32_t t[3] = {o, a, c};
      std::sort(t, t + 3);
      const std::uint64_t tk = (static_cast<std::uint64_t>(t[0]) << 42) ^ (static_cast<std::uint64_t>(t[1]) << 21) ^ static_cast<std::uint64_t>(t[2]);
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
      tri.sigma = label ? SigmaAt(*label, cx, cy) : 0;
      tri.r = Axisymmetric() ? cy : 1.0;
      // Signed gradient factors: grad phi_i = (b_i, c_i) / (2 A) with the orientation's sign.
      const double sign = ((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) > 0 ? 1.0 : -1.0;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        tri.b[i] = sign * (y_[static_cast<std::size_t>(tri.n[j])] - y_[static_cast<std::size_t>(tri.n[k])]);
        tri.c[i] = sign * (x_[static_cast<std::size_t>(tri.n[k])] - x_[static_cast<std::size_t>(tri.n[j])]);
      }
      triangles_.push_back(tri);
    }
  }
}

void EddyNLSolve::FixNodes() {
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
    if (!r || !(r->flags & kPotential)) continue;
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      const std::size_t i = L.EdgeNodeBase(e) + static_cast<std::size_t>(k);
      fixed_[i] = true;
      fixedValue_[i] = SolverSpaceEddy::EdgeFixedPhasorAt(r, x_[i], y_[i], Axisymmetric());
    }
    for (std::int32_t v : m.edges[e].vertex) {
      fixed_[static_cast<std::size_t>(v)] = true;
      sum[static_cast<std::size_t>(v)] += SolverSpaceEddy::EdgeFixedPhasorAt(r, x_[static_cast<std::size_t>(v)], y_[static_cast<std::size_t>(v)], Axisymmetric());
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
    if (r && (r->flags & SolverSpaceEddy::AcVertexFlag::kPotential)) {
      fixed_[v] = true;
      fixedValue_[v] = SolverSpaceEddy::ItemPairPhasorAt(r->potential, x_[v], y_[v]);
    } else if (count[v] > 0) {
      fixedValue_[v] = sum[v] / static_cast<double>(count[v]);
    }
  }
  bool fieldFixed = std::find(fixed_.begin(), fixed_.end(), true) != fixed_.end();
  if (!fieldFixed && omega_ != 0 && Kind() == 6)
    for (const Triangle& t : triangles_)
      if (t.sigma != 0) fieldFixed = true;
  if (!fieldFixed) throw SolverSpace::kMsgFieldNotFixed;
}

void EddyNLSolve::BuildUnknowns() {
  const ResultsLayout& L = *layout_;
  const ResultsMesh& m = *mesh_;
  const std::size_t nodes = L.NodeCount();
  // Equipotential edges: every variable of a tied edge joins one group (union-find).
  std::vector<std::int32_t> parent(nodes);
  for (std::size_t i = 0; i < nodes; ++i) parent[i] = static_cast<std::int32_t>(i);
  const auto find = [&](std::int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) i = parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    return i;
  };
  const auto unite = [&](std::int32_t a, std::int32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
  };
  std::vector<PeriodicEdgeInput> periodic;
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
    const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
    if (!r) continue;
    PeriodicEdgeInput in;
    in.start = m.edges[e].vertex[0];
    in.end = m.edges[e].vertex[1];
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) in.points.push_back(static_cast<std::int32_t>(L.EdgeNodeBase(e)) + k);
    if (r->flags & kTied) {
      for (std::int32_t p : in.points) unite(in.start, p);
      unite(in.start, in.end);
    } else if ((r->flags & kMatched) && !(r->flags & kPotential)) {
      in.odd = (r->flags & kMatchedSecond) != 0;
      periodic.push_back(std::move(in));
    }
  }
  // A group with a prescribed member is prescribed at that member's value.
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::size_t g = static_cast<std::size_t>(find(static_cast<std::int32_t>(i)));
    if (fixed_[i] && !fixed_[g]) {
      fixed_[g] = true;
      fixedValue_[g] = fixedValue_[i];
    }
  }
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::size_t g = static_cast<std::size_t>(find(static_cast<std::int32_t>(i)));
    if (fixed_[g] && !fixed_[i]) {
      fixed_[i] = true;
      fixedValue_[i] = fixedValue_[g];
    }
  }
  std::vector<PeriodicPair> pairs;
  if (!periodic.empty()) {
    pairs = BuildPeriodicPairs(periodic, [&](std::int32_t v) { return std::make_pair(x_[static_cast<std::size_t>(v)], y_[static_cast<std::size_t>(v)]); });
    for (const PeriodicPair& p : pairs)
      if (p.fixedNode >= 0 && !fixed_[static_cast<std::size_t>(p.fixedNode)]) {
        fixed_[static_cast<std::size_t>(p.fixedNode)] = true;
        fixedValue_[static_cast<std::size_t>(p.fixedNode)] = 0;
      }
  }
  // Plain unknowns: one per free group representative, in node order.
  std::vector<std::int32_t> unknown(nodes, -1);
  std::int32_t n = 0;
  std::vector<char> onSide(nodes, 0);
  for (const PeriodicPair& p : pairs)
    for (const auto& side : p.side)
      for (const SideEntry& s : side) onSide[static_cast<std::size_t>(s.var)] = 1;
  for (std::size_t i = 0; i < nodes; ++i)
    if (inUse_[i] && !fixed_[i] && !onSide[i] && find(static_cast<std::int32_t>(i)) == static_cast<std::int32_t>(i)) unknown[i] = n++;
  // Breakpoints: one unknown each, unless a prescribed side variable sits on it.
  std::vector<std::vector<std::pair<std::int32_t, double>>> sideTerms(nodes);
  std::vector<char> mapped(nodes, 0);
  for (const PeriodicPair& p : pairs) {
    const std::size_t nb = p.breakpoints.size();
    std::vector<std::int32_t> bu(nb, -2);  // -2: free (numbered below), -1: prescribed
    std::vector<Complex> bv(nb, Complex(0, 0));
    for (const auto& side : p.side)
      for (const SideEntry& s : side) {
        if (!fixed_[static_cast<std::size_t>(s.var)]) continue;
        const auto pin = [&](std::size_t k, double w) {
          if (std::fabs(w) == 1 && bu[k] != -1) {
            bu[k] = -1;
            bv[k] = fixedValue_[static_cast<std::size_t>(s.var)] / w;
          }
        };
        pin(static_cast<std::size_t>(s.lower), s.m);
        pin(static_cast<std::size_t>(s.lower) + 1, s.h);
      }
    for (std::size_t k = 0; k < nb; ++k)
      if (bu[k] == -2) bu[k] = n++;
    for (const auto& side : p.side)
      for (const SideEntry& s : side) {
        const std::size_t v = static_cast<std::size_t>(s.var);
        if (fixed_[v] || mapped[v]) continue;
        mapped[v] = 1;
        Complex start = 0;
        const std::size_t k0 = static_cast<std::size_t>(s.lower);
        for (const auto& [k, w] : {std::make_pair(k0, s.m), std::make_pair(k0 + 1, s.h)}) {
          if (w == 0) continue;
          if (bu[k] >= 0) sideTerms[v].push_back({bu[k], w});
          else start += w * bv[k];
        }
        fixedValue_[v] = start;  // the start value of the iterate on a side
      }
  }
  map_.start.assign(nodes + 1, 0);
  map_.terms.clear();
  for (std::size_t i = 0; i < nodes; ++i) {
    if (inUse_[i] && !fixed_[i]) {
      if (mapped[i]) {
        map_.terms.insert(map_.terms.end(), sideTerms[i].begin(), sideTerms[i].end());
      } else {
        const std::size_t g = static_cast<std::size_t>(find(static_cast<std::int32_t>(i)));
        if (unknown[g] >= 0) map_.terms.push_back({unknown[g], 1.0});
        else if (!sideTerms[g].empty()) map_.terms.insert(map_.terms.end(), sideTerms[g].begin(), sideTerms[g].end());
      }
    }
    map_.start[i + 1] = static_cast<std::int64_t>(map_.terms.size());
  }
  unknowns_ = n;
  solution_.assign(nodes, Complex(0, 0));
  for (std::size_t i = 0; i < nodes; ++i)
    if (inUse_[i]) solution_[i] = fixedValue_[i];
}

void EddyNLSolve::BuildConductors() {
  const ResultsMesh& m = *mesh_;
  const bool withCircuit = circuit_ != nullptr;
  blockConductor_.assign(m.blocks.size(), -1);
  for (std::size_t l = 0; l < blocks_.size(); ++l) {
    AcBlockLabelRecordNL* r = blocks_[l].get();
    if (!r) continue;
    if (!withCircuit && (r->flags & kSeparate) && r->source.amplitude.IsZero()) r->flags &= ~kSeparate;
    if (withCircuit && r->Conducting(Kind())) r->flags |= kInduced | kTotalCurrent | kSource;
  }
  for (std::size_t l = 0; l < blocks_.size(); ++l) {
    const AcBlockLabelRecordNL* r = blocks_[l].get();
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
      proto.given = conducting ? source / Depth() : Complex(0, 0);
    }
    const std::size_t first = conductors_.size();
    for (std::size_t b = 0; b < m.blocks.size(); ++b) {
      if (m.blocks[b].label != static_cast<std::int32_t>(l) || m.blocks[b].container >= 0) continue;
      if (separate || conductors_.size() == first) conductors_.push_back(proto);
      conductors_.back().blocks.push_back(static_cast<std::int32_t>(b));
      blockConductor_[b] = static_cast<std::int32_t>(conductors_.size() - 1);
    }
    if (conductors_.size() == first) conductors_.push_back(proto);
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    std::int32_t c = m.blocks[b].container;
    for (int guard = 0; c >= 0 && blockConductor_[b] < 0 && guard < 64; ++guard) {
      if (blockConductor_[static_cast<std::size_t>(c)] >= 0 && m.blocks[static_cast<std::size_t>(c)].label == m.blocks[b].label)
        blockConductor_[b] = blockConductor_[static_cast<std::size_t>(c)];
      c = m.blocks[static_cast<std::size_t>(c)].container;
    }
  }
  for (const Triangle& t : triangles_) {
    const std::int32_t c = blockConductor_[static_cast<std::size_t>(t.block)];
    if (c < 0) continue;
    Conductor& k = conductors_[static_cast<std::size_t>(c)];
    k.area += t.area * t.r;
    k.weight += (BlockLabel(t.block)->Conducting(Kind()) ? t.sigma : 1.0) * t.area * t.r;
  }
  for (Conductor& k : conductors_) {
    if (k.drive != Conductor::known || k.unitDensity || !(blocks_[static_cast<std::size_t>(k.label)]->flags & kSeparate)) continue;
    double inverseSum = 0;
    for (const Conductor& o : conductors_)
      if (o.label == k.label && o.weight > 0) inverseSum += 1 / o.weight;
    if (k.weight > 0 && inverseSum > 0) k.given *= (1 / k.weight) / inverseSum;
  }
  std::int32_t unknowns = 0;
  for (Conductor& k : conductors_) {
    const char* name = blocks_[static_cast<std::size_t>(k.label)]->name;
    if (k.drive == Conductor::known && k.unitDensity) {
      if (!(k.area > 0)) RaiseMessageText(SolverSpace::kMsgConductorWithoutWeight, name);
      k.drive0 = k.given / k.area;
    } else if (k.drive == Conductor::known) {
      k.drive0 = k.given;
    } else {
      if (!(k.area > 0) || !(k.weight > 0)) RaiseMessageText(SolverSpace::kMsgConductorWithoutWeight, name);
      k.unknown = unknowns++;
    }
  }
  unitLoad_.assign(static_cast<std::size_t>(unknowns), {});
}

void EddyNLSolve::BindCircuit() {
  if (!circuit_) return;
  CircuitModel& c = *circuit_;
  // Every block device names a conductor label; a label of separate sections splits its branch.
  std::vector<std::int32_t> portOf;  // conductor index -> port
  const std::size_t deviceBranches = c.branches.size();
  std::vector<char> used(deviceBranches, 0);
  for (std::size_t i = 0; i < conductors_.size();) {
    if (conductors_[i].drive != Conductor::circuit) {
      ++i;
      continue;
    }
    const std::int32_t label = conductors_[i].label;
    std::size_t j = i;
    while (j < conductors_.size() && conductors_[j].label == label && conductors_[j].drive == Conductor::circuit) ++j;
    const char* name = blocks_[static_cast<std::size_t>(label)]->name;
    std::int32_t branch = -1;
    for (std::size_t b = 0; b < deviceBranches; ++b)
      if (c.branches[b].type == BranchType::block && strcasecmp(c.devices[static_cast<std::size_t>(c.branches[b].device)].label.c_str(), name) == 0) {
        branch = static_cast<std::int32_t>(b);
        break;
      }
    if (branch < 0) RaiseMessageText(kMsgFieldElementMissing, name);
    used[static_cast<std::size_t>(branch)] = 1;
    const std::vector<std::int32_t> chain = c.SplitBranch(branch, static_cast<int>(j - i));
    for (std::size_t k = 0; k < chain.size(); ++k) c.branches[static_cast<std::size_t>(chain[k])].port = conductors_[i + k].unknown;
    i = j;
  }
  for (std::size_t b = 0; b < deviceBranches; ++b)
    if (c.branches[b].type == BranchType::block && !used[b]) RaiseMessageText(kMsgFieldElementMissing, c.devices[static_cast<std::size_t>(c.branches[b].device)].label);
}

void EddyNLSolve::AssembleConstantLoads() {
  const int kind = Kind();
  const ResultsMesh& m = *mesh_;
  const ResultsLayout& L = *layout_;
  const std::size_t nodes = L.NodeCount();
  constantLoad_.assign(nodes, Complex(0, 0));
  for (auto& u : unitLoad_) u.assign(nodes, Complex(0, 0));
  for (const Triangle& t : triangles_) {
    const AcBlockLabelRecordNL& l = *BlockLabel(t.block);
    const double cx = (x_[t.n[0]] + x_[t.n[1]] + x_[t.n[2]]) / 3, cy = (y_[t.n[0]] + y_[t.n[1]] + y_[t.n[2]]) / 3;
    const std::int32_t ci = blockConductor_[static_cast<std::size_t>(t.block)];
    const double share = t.area * t.r / 3;
    if (ci >= 0) {
      const Conductor& k = conductors_[static_cast<std::size_t>(ci)];
      const double shape = k.unitDensity ? 1.0 : (kind == 6 ? t.sigma : 1.0);
      if (k.unknown >= 0) {
        for (int i = 0; i < 3; ++i) unitLoad_[static_cast<std::size_t>(k.unknown)][static_cast<std::size_t>(t.n[i])] += shape * share;
      } else {
        for (int i = 0; i < 3; ++i) constantLoad_[static_cast<std::size_t>(t.n[i])] += k.drive0 * shape * share;
      }
    } else if ((l.flags & kSource) && !(circuit_ && l.Conducting(kind))) {
      const Complex f = l.Conducting(kind) && kind == 6 ? l.SourceAt(0, 0) * t.sigma / Depth() : l.SourceAt(cx, cy);
      for (int i = 0; i < 3; ++i) constantLoad_[static_cast<std::size_t>(t.n[i])] += f * (kind == 8 ? t.area / 3 : share);
    }
  }
  const auto toCurrent = [&](Complex p) { return (kind == 8 && omega_ != 0) ? Complex(p.imag() / omega_, -p.real() / omega_) : p; };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
    const AcEdgeLabelRecord* r = edges_[static_cast<std::size_t>(m.edges[e].label)].get();
    if (!r || !(r->flags & kSurfaceLoad)) continue;
    std::vector<std::size_t> chain{static_cast<std::size_t>(m.edges[e].vertex[0])};
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) chain.push_back(L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
    chain.push_back(static_cast<std::size_t>(m.edges[e].vertex[1]));
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const std::size_t p = chain[k - 1], q = chain[k];
      const double len = std::hypot(x_[q] - x_[p], y_[q] - y_[p]);
      const bool radius = kind == 8 && Axisymmetric();
      const Complex Pp = toCurrent(SolverSpaceEddy::ItemPairPhasorAt(r->surfaceLoad, x_[p], y_[p])) * (radius ? y_[p] : 1.0);
      const Complex Pq = toCurrent(SolverSpaceEddy::ItemPairPhasorAt(r->surfaceLoad, x_[q], y_[q])) * (radius ? y_[q] : 1.0);
      constantLoad_[p] += (Pp / 3.0 + Pq / 6.0) * len;
      constantLoad_[q] += (Pp / 6.0 + Pq / 3.0) * len;
    }
  }
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    const std::int32_t l = m.vertices[v].label;
    if (!L.VertexInUse(v) || l < 0) continue;
    const AcVertexLabelRecord* r = vertices_[static_cast<std::size_t>(l)].get();
    if (!r || !(r->flags & SolverSpaceEddy::AcVertexFlag::kPointLoad)) continue;
    const Complex P = SolverSpaceEddy::ItemPairPhasorAt(r->pointLoad, x_[v], y_[v]);
    if (kind == 6) constantLoad_[v] += P;
    else if (omega_ != 0) constantLoad_[v] += toCurrent(P) * (Axisymmetric() ? 1 / (2 * std::numbers::pi) : 1.0);
  }
}

std::vector<Complex> EddyNLSolve::Restrict(const std::vector<Complex>& v) const {
  std::vector<Complex> out(static_cast<std::size_t>(unknowns_), Complex(0, 0));
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto* t = map_.Terms(i);
    for (std::size_t k = 0; k < map_.Count(i); ++k) out[static_cast<std::size_t>(t[k].first)] += t[k].second * v[i];
  }
  return out;
}

std::vector<Complex> EddyNLSolve::Extend(const std::vector<Complex>& u) const {
  std::vector<Complex> out(map_.start.size() - 1, Complex(0, 0));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto* t = map_.Terms(i);
    for (std::size_t k = 0; k < map_.Count(i); ++k) out[i] += t[k].second * u[static_cast<std::size_t>(t[k].first)];
  }
  return out;
}

/// One Newton step: the tangent operator into the graph and the residual per node (loads
/// minus the secant operator applied to the solution); returns the squared norm of the
/// residual over the unknowns.
double EddyNLSolve::Step(ComplexGraph& graph, std::vector<Complex>& residual) {
  const int kind = Kind();
  residual = constantLoad_;
  for (const Conductor& k : conductors_)
    if (k.unknown >= 0) {
      const std::vector<Complex>& f = unitLoad_[static_cast<std::size_t>(k.unknown)];
      for (std::size_t i = 0; i < residual.size(); ++i) residual[i] += k.drive0 * f[i];
    }
  const float invOmega = omega_ != 0 ? static_cast<float>(1 / omega_) : 0.0f;
  const auto addNodes = [&](std::int32_t i, std::int32_t j, Complex v) {
    const std::size_t I = static_cast<std::size_t>(i), J = static_cast<std::size_t>(j);
    const auto* ti = map_.Terms(I);
    const auto* tj = map_.Terms(J);
    for (std::size_t a = 0; a < map_.Count(I); ++a)
      for (std::size_t b = 0; b < map_.Count(J); ++b) {
        const Complex w = v * (ti[a].second * tj[b].second);
        if (i == j) {
          if (ti[a].first == tj[b].first) graph.AddDiagonal(ti[a].first, w);
          else if (ti[a].first < tj[b].first) graph.AddLink(ti[a].first, tj[b].first, w);
        } else {
          graph.AddLink(ti[a].first, tj[b].first, w);
        }
      }
  };
  std::size_t done = 0;
  const std::size_t blocks = layout_->BlocksInUse().size();
  std::size_t block = 0;
  const auto showBlock = [&](std::size_t k) {
    const int percent = static_cast<int>(100 * (k + 1) / std::max<std::size_t>(blocks, 1));
    ctx_.dialog.SetControlStatus(SolveDialog::kSolverDetailLine, static_cast<unsigned>(SolverSpace::kMsgAssembling), percent, '%');
    ctx_.dialog.SetProgress(percent, SolveDialog::kStepBar);
    ctx_.dialog.SetPhase(3);
  };
  for (std::size_t k = 0; k < triangles_.size(); ++k) {
    const Triangle& t = triangles_[k];
    if ((++done & 0xFFFF) == 0) CheckCancel();
    if (k > 0 && t.block != triangles_[k - 1].block) showBlock(block++);
    const AcBlockLabelRecordNL& l = *BlockLabel(t.block);
    const double cx = (x_[t.n[0]] + x_[t.n[1]] + x_[t.n[2]]) / 3, cy = (y_[t.n[0]] + y_[t.n[1]] + y_[t.n[2]]) / 3;
    Complex T[2][2] = {{0, 0}, {0, 0}};
    double newton = 0;  // weight of the curve's slope term
    Complex gre[2] = {0, 0};
    double gradRe[2] = {0, 0}, gradIm[2] = {0, 0};
    if (kind == 6 && l.HasCurve()) {
      // Flux density amplitude of the triangle from the current solution.
      for (int i = 0; i < 3; ++i) {
        const Complex a = solution_[static_cast<std::size_t>(t.n[i])];
        gradRe[0] += a.real() * t.b[i];
        gradRe[1] += a.real() * t.c[i];
        gradIm[0] += a.imag() * t.b[i];
        gradIm[1] += a.imag() * t.c[i];
      }
      for (double* g : {gradRe, gradIm}) {
        g[0] /= 2 * t.area;
        g[1] /= 2 * t.area;
      }
      const double s = gradRe[0] * gradRe[0] + gradRe[1] * gradRe[1] + gradIm[0] * gradIm[0] + gradIm[1] * gradIm[1];
      double nu = 0, dnu = 0;
      EvaluateCurveRatioAndDerivative(l.materialCurve, nu, dnu, s);
      T[0][0] = T[1][1] = nu;
      newton = dnu;
    } else if (kind == 6) {
      // The x reluctivity weights the y derivative (B_x = dA/dy) and the other way round.
      Complex p1 = l.material[1], p2 = l.material[0];
      if (l.flags & kPolar) std::swap(p1, p2);
      T[0][0] = p1;
      T[1][1] = p2;
    } else {
      T[0][0] = Complex(l.material[0], omega_ != 0 ? -static_cast<double>(static_cast<float>(l.conductivityPair[0] * invOmega)) : 0.0);
      T[1][1] = Complex(l.material[1], omega_ != 0 ? -static_cast<double>(static_cast<float>(l.conductivityPair[1] * invOmega)) : 0.0);
    }
    (void)gre;
    if (!l.HasCurve() && (l.flags & kPolar) && (cx != 0 || cy != 0) && T[0][0] != T[1][1]) {
      const Complex p1 = T[0][0], p2 = T[1][1];
      const double r = std::hypot(cx, cy), co = cx / r, si = cy / r;
      T[0][0] = p1 * co * co + p2 * si * si;
      T[1][1] = p1 * si * si + p2 * co * co;
      T[0][1] = T[1][0] = (p1 - p2) * co * si;
    }
    const double w = t.r / (4 * t.area);
    const double massScale = kind == 6 ? omega_ * t.sigma * t.area / 12 : 0.0;
    Complex K[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        K[i][j] = (t.b[i] * (T[0][0] * t.b[j] + T[0][1] * t.c[j]) + t.c[i] * (T[1][0] * t.b[j] + T[1][1] * t.c[j])) * w;
        if (massScale != 0) K[i][j] += Complex(0, massScale * (i == j ? 2 : 1));
      }
    // Residual: the secant operator (every term) applied to the solution.
    for (int i = 0; i < 3; ++i) {
      Complex s = 0;
      for (int j = 0; j < 3; ++j) s += K[i][j] * solution_[static_cast<std::size_t>(t.n[j])];
      residual[static_cast<std::size_t>(t.n[i])] -= s;
    }
    if (newton != 0) {
      // Tangent: d nu / d s times the derivative of s = |grad A_re|^2 + |grad A_im|^2.
      double pr[3], pi[3];
      for (int i = 0; i < 3; ++i) {
        pr[i] = (t.b[i] * gradRe[0] + t.c[i] * gradRe[1]) / (2 * t.area);
        pi[i] = (t.b[i] * gradIm[0] + t.c[i] * gradIm[1]) / (2 * t.area);
      }
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) K[i][j] += 2 * newton * t.area * t.r * (pr[i] * pr[j] + pi[i] * pi[j]);
    }
    for (int i = 0; i < 3; ++i) {
      addNodes(t.n[i], t.n[i], K[i][i]);
      for (int j = i + 1; j < 3; ++j) addNodes(t.n[i], t.n[j], K[i][j]);
    }
  }
  if (!triangles_.empty()) showBlock(block);
  double norm = 0;
  for (const Complex& r : Restrict(residual)) norm += std::norm(r);
  return norm;
}

Complex EddyNLSolve::CurrentOf(std::size_t k, const std::vector<Complex>& a, Complex drive) const {
  // I = integral of (source density - j omega sigma A) over the conductor.
  const Conductor& c = conductors_[k];
  Complex sum = 0;
  for (const Triangle& t : triangles_) {
    if (blockConductor_[static_cast<std::size_t>(t.block)] != static_cast<std::int32_t>(k)) continue;
    const double shape = c.unitDensity ? 1.0 : (Kind() == 6 ? t.sigma : 1.0);
    const Complex mean = (a[static_cast<std::size_t>(t.n[0])] + a[static_cast<std::size_t>(t.n[1])] + a[static_cast<std::size_t>(t.n[2])]) / 3.0;
    sum += (drive * shape - Complex(0, omega_ * t.sigma) * mean) * t.area * t.r;
  }
  return sum;
}

/// (exact linearisation - assembled tangent) applied to a correction, per node: for every
/// curve triangle with w = grad A, the exact term nu' (w . g_i) (w^H grad d + w^T conj(grad d))
/// less the assembled 2 nu' Re((w . g_i) conj(w . g_j)) d_j.
std::vector<Complex> EddyNLSolve::TangentDefect(const std::vector<Complex>& delta) const {
  std::vector<Complex> out(delta.size(), Complex(0, 0));
  for (const Triangle& t : triangles_) {
    const AcBlockLabelRecordNL& l = *BlockLabel(t.block);
    if (Kind() != 6 || !l.HasCurve()) continue;
    Complex gx = 0, gy = 0;
    for (int i = 0; i < 3; ++i) {
      const Complex a = solution_[static_cast<std::size_t>(t.n[i])];
      gx += a * t.b[i];
      gy += a * t.c[i];
    }
    gx /= 2 * t.area;
    gy /= 2 * t.area;
    const double s = std::norm(gx) + std::norm(gy);
    double nu = 0, dnu = 0;
    EvaluateCurveRatioAndDerivative(l.materialCurve, nu, dnu, s);
    if (dnu == 0) continue;
    Complex w[3], dx = 0, dy = 0;
    for (int i = 0; i < 3; ++i) {
      w[i] = (t.b[i] * gx + t.c[i] * gy) / (2 * t.area);
      const Complex d = delta[static_cast<std::size_t>(t.n[i])];
      dx += d * t.b[i];
      dy += d * t.c[i];
    }
    dx /= 2 * t.area;
    dy /= 2 * t.area;
    // 2 Re(conj(grad A) . grad d): the change of s.
    const double ds = 2 * (std::conj(gx) * dx + std::conj(gy) * dy).real();
    for (int i = 0; i < 3; ++i) {
      Complex assembled = 0;
      for (int j = 0; j < 3; ++j)
        assembled += 2 * (w[i].real() * w[j].real() + w[i].imag() * w[j].imag()) * delta[static_cast<std::size_t>(t.n[j])];
      out[static_cast<std::size_t>(t.n[i])] += dnu * t.area * t.r * (w[i] * ds - assembled);
    }
  }
  return out;
}

/// The split of the unknowns for the substructured solve: the block interiors, the chains of
/// the model edges and the block boundary segments whose strip terms precondition the
/// interface. Geometry only, so it is made once.
void EddyNLSolve::BuildSubstructure() {
  const ResultsLayout& L = *layout_;
  const ResultsMesh& m = *mesh_;
  const std::size_t nodes = L.NodeCount();
  std::vector<std::int32_t> refs(static_cast<std::size_t>(unknowns_), 0);
  for (std::size_t i = 0; i < nodes; ++i)
    for (std::size_t k = 0; k < map_.Count(i); ++k) ++refs[static_cast<std::size_t>(map_.Terms(i)[k].first)];
  // The unknown a node is alone in (-1: prescribed, -2: shared or folded).
  const auto plain = [&](std::size_t i, bool shared) -> std::int32_t {
    const std::size_t c = map_.Count(i);
    if (c == 0) return -1;
    const auto* t = map_.Terms(i);
    if (c == 1 && t[0].second == 1.0 && (shared || refs[static_cast<std::size_t>(t[0].first)] == 1)) return t[0].first;
    return -2;
  };
  owner_.assign(static_cast<std::size_t>(unknowns_), -1);
  blockCount_ = 0;
  for (const std::int32_t b : L.BlocksInUse()) {
    bool any = false;
    for (std::int32_t k = 0; k < m.blocks[static_cast<std::size_t>(b)].innerCount; ++k) {
      const std::int32_t u = plain(L.BlockNodeBase(static_cast<std::size_t>(b)) + static_cast<std::size_t>(k), false);
      if (u < 0) continue;
      owner_[static_cast<std::size_t>(u)] = blockCount_;
      any = true;
    }
    if (any) ++blockCount_;
  }
  chains_.clear();
  segments_.clear();
  std::unordered_map<std::uint64_t, std::int32_t> segmentOf;
  const auto key = [](std::int64_t a, std::int64_t c) {
    return static_cast<std::uint64_t>(std::min(a, c)) << 32 | static_cast<std::uint64_t>(std::max(a, c));
  };
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e)) continue;
    const int n = m.edges[e].InnerNodes();
    std::vector<std::int32_t> positions{m.edges[e].vertex[0]};
    for (int k = 0; k < n; ++k) positions.push_back(static_cast<std::int32_t>(L.EdgeNodeBase(e)) + k);
    positions.push_back(m.edges[e].vertex[1]);
    for (std::size_t k = 1; k < positions.size(); ++k) {
      const std::int32_t a = positions[k - 1], c = positions[k];
      if (a == c) continue;
      if (segmentOf.emplace(key(a, c), static_cast<std::int32_t>(segments_.size())).second) segments_.push_back({a, c, {-1, -1}});
    }
    if (n == 0) continue;
    EdgeChainInput chain;
    bool ok = true;
    for (int k = 1; ok && k <= n; ++k) {
      const std::int32_t u = plain(static_cast<std::size_t>(positions[static_cast<std::size_t>(k)]), false);
      if (u < 0) ok = false;
      else chain.points.push_back(u);
    }
    const std::int32_t s = plain(static_cast<std::size_t>(positions.front()), true), t = plain(static_cast<std::size_t>(positions.back()), true);
    if (!ok || s == -2 || t == -2) continue;
    chain.start = s;
    chain.end = t;
    chains_.push_back(std::move(chain));
  }
  for (std::size_t k = 0; k < triangles_.size(); ++k) {
    const Triangle& t = triangles_[k];
    for (int i = 0; i < 3; ++i) {
      const auto it = segmentOf.find(key(t.n[i], t.n[(i + 1) % 3]));
      if (it == segmentOf.end()) continue;
      std::int32_t* side = segments_[static_cast<std::size_t>(it->second)].triangle;
      if (side[0] < 0) side[0] = static_cast<std::int32_t>(k);
      else if (side[1] < 0) side[1] = static_cast<std::int32_t>(k);
    }
  }
  substructureReady_ = true;
}

void EddyNLSolve::AddNodeCoupling(ComplexGraph& g, std::int32_t i, std::int32_t j, Complex v) const {
  const std::size_t I = static_cast<std::size_t>(i), J = static_cast<std::size_t>(j);
  const auto* ti = map_.Terms(I);
  const auto* tj = map_.Terms(J);
  for (std::size_t a = 0; a < map_.Count(I); ++a)
    for (std::size_t b = 0; b < map_.Count(J); ++b) {
      const Complex w = v * (ti[a].second * tj[b].second);
      if (i != j) g.AddLink(ti[a].first, tj[b].first, w);
      else if (ti[a].first == tj[b].first) g.AddDiagonal(ti[a].first, w);
      else if (ti[a].first < tj[b].first) g.AddLink(ti[a].first, tj[b].first, w);
    }
}

/// The material of a triangle along the unit direction (tx, ty) of a boundary segment: the
/// reluctivity (its curve value with half the slope term at the current flux density), or
/// the complex admittivity of AC conduction.
Complex EddyNLSolve::StripMaterial(const Triangle& t, double tx, double ty) const {
  const AcBlockLabelRecordNL& l = *BlockLabel(t.block);
  if (Kind() == 6 && l.HasCurve()) {
    Complex gx = 0, gy = 0;
    for (int i = 0; i < 3; ++i) {
      const Complex a = solution_[static_cast<std::size_t>(t.n[i])];
      gx += a * t.b[i];
      gy += a * t.c[i];
    }
    const double s = (std::norm(gx) + std::norm(gy)) / (4 * t.area * t.area);
    double nu = 0, dnu = 0;
    EvaluateCurveRatioAndDerivative(l.materialCurve, nu, dnu, s);
    return nu + 0.5 * dnu * s;
  }
  Complex txx, tyy;
  if (Kind() == 6) {
    txx = l.material[1];
    tyy = l.material[0];
    if (l.flags & kPolar) txx = tyy = (txx + tyy) / 2.0;
  } else {
    const double io = omega_ != 0 ? 1 / omega_ : 0.0;
    txx = Complex(l.material[0], -l.conductivityPair[0] * io);
    tyy = Complex(l.material[1], -l.conductivityPair[1] * io);
    if (l.flags & kPolar) txx = tyy = (txx + tyy) / 2.0;
  }
  return txx * (tx * tx) + tyy * (ty * ty);
}

/// The strip matrix that preconditions the interface: for every block boundary segment and
/// each triangle beside it, a one-dimensional stiffness along the segment from a strip of a
/// third of the triangle's height (and half the consistent mass of the segment's two ends).
void EddyNLSolve::AssembleStripMatrix(ComplexGraph& strip) const {
  for (const StripSegment& seg : segments_) {
    const std::size_t a = static_cast<std::size_t>(seg.a), b = static_cast<std::size_t>(seg.b);
    const double dx = x_[b] - x_[a], dy = y_[b] - y_[a], l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) continue;
    const double len = std::sqrt(l2);
    Complex diagonal = 0, coupling = 0;
    for (const std::int32_t k : seg.triangle) {
      if (k < 0) continue;
      const Triangle& t = triangles_[static_cast<std::size_t>(k)];
      const Complex stiff = StripMaterial(t, dx / len, dy / len) * (2 * t.area * t.r / (3 * l2));
      diagonal += stiff;
      coupling -= stiff;
      if (Kind() == 6 && t.sigma != 0) {
        const double mass = omega_ * t.sigma * t.area / 12;
        diagonal += Complex(0, mass / 2);
        coupling += Complex(0, mass / 2);
      }
    }
    AddNodeCoupling(strip, seg.a, seg.a, diagonal);
    AddNodeCoupling(strip, seg.b, seg.b, diagonal);
    AddNodeCoupling(strip, seg.a, seg.b, coupling);
  }
}

/// Solves the pass's system for the correction, meets the conductor conditions and adds the
/// correction to the solution; returns its squared norm. The system is solved substructured;
/// when that fails (a zero pivot in a block, a chain or the global graph of the
/// preconditioner, no convergence, a breakdown or numbers that are not finite) the whole
/// system is eliminated instead for the rest of the pass.
double EddyNLSolve::SolvePass(ComplexGraph& graph, const std::vector<Complex>& residual) {
  ctx_.dialog.SetControlStatus(SolveDialog::kSolverDetailLine, static_cast<unsigned>(SolverSpace::kMsgFactorising));
  std::unique_ptr<InterfaceCorrection> sub;
  bool whole = false;
  const auto eliminateWhole = [&]() {
    sub.reset();
    whole = true;
    graph.Factorize();
    g_statistics.factorEntries = graph.FactorEntries();
    g_statistics.peakFactorBytes = std::max(g_statistics.peakFactorBytes, graph.MemoryBytes());
  };
  const auto recoverable = [](const SolverMessage& m) {
    const int id = m.MessageId();
    return id == kMsgZeroPivot || id == SolverSpace::kMsgNotConverged || id == SolverSpace::kMsgNonFinite ||
           id == SolverSpace::kMsgCorruptMesh;
  };
  if (!g_options.wholeSystem) {
    if (!substructureReady_) BuildSubstructure();
    try {
      ComplexGraph strip(unknowns_);
      AssembleStripMatrix(strip);
      sub = std::make_unique<InterfaceCorrection>();
      sub->Prepare(graph, owner_, blockCount_, strip, chains_);
      g_statistics.blocks = static_cast<std::int32_t>(sub->BlockCount());
      g_statistics.interfaceUnknowns = sub->InterfaceCount();
      g_statistics.chains = static_cast<std::int32_t>(sub->ChainCount());
      g_statistics.globalUnknowns = sub->GlobalCount();
      g_statistics.factorEntries = sub->FactorEntries();
      g_statistics.peakFactorBytes = std::max(g_statistics.peakFactorBytes, sub->MemoryBytes());
    } catch (const SolverMessage& m) {
      if (!recoverable(m)) throw;
      sub.reset();
    }
  }
  if (!sub) eliminateWhole();
  CheckCancel();
  // The interface iteration's progress: messages 3070 and 3071 on the detail line.
  struct Observer final : SolverSpace::EquationObserver {
    explicit Observer(EddyNLSolve& s) : solve(s) {}
    void CheckCancel() override { solve.CheckCancel(); }
    void OnStart() override {
      solve.ctx_.dialog.ResetTimer();
      solve.ctx_.dialog.SetProgress(0, SolveDialog::kStepBar);
    }
    void OnIteration(int k, int estimate, double f) override {
      SolveDialog& d = solve.ctx_.dialog;
      d.SetIteration(k);
      if (k > 1) d.SetIterationEstimate(estimate);
      d.SetControlStatus(SolveDialog::kSolverDetailLine,
                         static_cast<unsigned>(f < 0.1 ? kMsgInterfaceIteration : kMsgInterfaceIterationLate), k, estimate);
      if (k > 1) {
        d.SetProgress(static_cast<int>(f * 100 + 0.5), SolveDialog::kStepBar);
        d.SetPhase(5);
      }
    }
    void OnFinished() override { solve.ctx_.dialog.SetProgress(100, SolveDialog::kStepBar); }
    EddyNLSolve& solve;
  } observer(*this);
  SolverSpace::EquationLimits limits;
  limits.maxIterations = g_options.interfaceIterationLimit;
  const double tolerance = g_options.equationTolerance > 0 ? g_options.equationTolerance : equationTolerance_;
  const auto solve = [&](const std::vector<Complex>& nodeLoad, double equationTolerance) {
    std::vector<Complex> w = Restrict(nodeLoad);
    ++g_statistics.linearSolves;
    if (sub) {
      std::vector<Complex> b = w;
      try {
        const InterfaceReport r = sub->SolveCorrection(b, equationTolerance, observer, limits);
        g_statistics.interfaceIterations += r.iterations;
        ++g_statistics.interfaceSolves;
        w = std::move(b);
      } catch (const SolverMessage& m) {
        if (!recoverable(m)) throw;
        eliminateWhole();
        graph.Substitute(w);
      }
    } else {
      graph.Substitute(w);
    }
    for (const Complex& v : w)
      if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) throw SolverMessage(SolverSpace::kMsgNonFinite, "SolvePass");
    return Extend(w);
  };
  // The refinement's solves precondition its GMRES, which needs them only to about 1e-3 (their
  // error slows the refinement down, the loads' solve above sets the step).
  constexpr double kRefineTolerance = 1e-6;
  const double refineTolerance = g_options.equationTolerance > 0 ? tolerance : std::max(tolerance, kRefineTolerance);
  std::vector<Complex> delta = solve(residual, tolerance);
  if (curveBlocks_) {
    // The amplitude of the flux density is not a complex-analytic function of A, so the
    // symmetric tangent misses a part of the exact linearisation D. The exact Newton step
    // solves d + M^-1 D d = M^-1 r, a real-linear system, by a short GMRES in the real inner
    // product with the pass's solve M as the preconditioner.
    delta = RefineNewtonStep(delta, [&](const std::vector<Complex>& v) {
      std::vector<Complex> d = TangentDefect(v);
      return solve(d, refineTolerance);
    });
  }
  const std::size_t n = unitLoad_.size();
  if (n > 0) {
    std::vector<std::vector<Complex>> basis(n);
    for (std::size_t m = 0; m < n; ++m) basis[m] = solve(unitLoad_[m], tolerance);
    std::vector<std::size_t> which(n);
    for (std::size_t i = 0; i < conductors_.size(); ++i)
      if (conductors_[i].unknown >= 0) which[static_cast<std::size_t>(conductors_[i].unknown)] = i;
    std::vector<Complex> trial(solution_.size());
    for (std::size_t i = 0; i < trial.size(); ++i) trial[i] = solution_[i] + delta[i];
    // Port model of the change of the drives: I = I0 + G (change).
    std::vector<Complex> I0(n);
    std::vector<std::vector<Complex>> G(n, std::vector<Complex>(n));
    for (std::size_t a = 0; a < n; ++a) {
      I0[a] = CurrentOf(which[a], trial, conductors_[which[a]].drive0);
      for (std::size_t m = 0; m < n; ++m) G[a][m] = CurrentOf(which[a], basis[m], m == a ? 1.0 : 0.0);
    }
    std::vector<Complex> change(n, Complex(0, 0));
    if (circuit_) {
      // The circuit takes the drives themselves: I = (I0 - G d) + G U.
      std::vector<Complex> base(n);
      for (std::size_t a = 0; a < n; ++a) {
        base[a] = I0[a];
        for (std::size_t m = 0; m < n; ++m) base[a] -= G[a][m] * conductors_[which[m]].drive0;
      }
      std::vector<Complex> u;
      try {
        u = circuit_->Solve(base, G);
      } catch (const std::invalid_argument& e) {
        RaiseMessageText(kMsgCircuitFailed, e.what());
      }
      for (std::size_t a = 0; a < n; ++a) change[a] = u[a] - conductors_[which[a]].drive0;
    } else {
      std::vector<std::vector<Complex>> A = G;
      std::vector<Complex> r(n);
      for (std::size_t a = 0; a < n; ++a) r[a] = conductors_[which[a]].given - I0[a];
      for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t q = c + 1; q < n; ++q)
          if (std::abs(A[q][c]) > std::abs(A[p][c])) p = q;
        if (!(std::abs(A[p][c]) > 0)) throw SolverMessage(SolverSpace::kMsgBadPivot, "SolvePass", "conductors");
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
        for (std::size_t k = c + 1; k < n; ++k) s -= A[c][k] * change[k];
        change[c] = s / A[c][c];
      }
    }
    for (std::size_t m = 0; m < n; ++m) {
      conductors_[which[m]].drive0 += change[m];
      for (std::size_t i = 0; i < delta.size(); ++i) delta[i] += change[m] * basis[m][i];
    }
  }
  double norm = 0;
  for (std::size_t i = 0; i < delta.size(); ++i) {
    if (!inUse_[i] || fixed_[i]) continue;
    solution_[i] += delta[i];
    norm += std::norm(delta[i]);
  }
  for (std::size_t k = 0; k < conductors_.size(); ++k) conductors_[k].current = CurrentOf(k, solution_, conductors_[k].drive0);
  if (circuit_) {
    std::vector<Complex> portCurrents(n);
    for (const Conductor& c : conductors_)
      if (c.unknown >= 0) portCurrents[static_cast<std::size_t>(c.unknown)] = c.current;
    circuit_->ComputeBranchCurrents(portCurrents);
  }
  ++(whole ? g_statistics.wholeSystemPasses : g_statistics.substructuredPasses);
  return norm;
}

void EddyNLSolve::Write() {
  kv::base::File& f = ctx_.results;
  AcRawLayer layer;
  layer.Resize(*layout_, conductors_.size());
  if (circuit_) {
    circuit_->FinishResults();
    layer.circuit.count = static_cast<std::int32_t>(circuit_->devices.size());
    for (const CircuitDevice& d : circuit_->devices) {
      const float v[4] = {static_cast<float>(d.voltage.real()), static_cast<float>(d.voltage.imag()),
                          static_cast<float>(d.injected.real()), static_cast<float>(d.injected.imag())};
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(v);
      layer.circuit.values.insert(layer.circuit.values.end(), bytes, bytes + 16);
    }
  }
  layer.blocks.flag = 0;
  g_statistics.conductorCurrents.clear();
  for (std::size_t i = 0; i < conductors_.size(); ++i) {
    const Conductor& c = conductors_[i];
    const AcBlockLabelRecordNL& l = *blocks_[static_cast<std::size_t>(c.label)];
    const double s = (c.unitDensity || Kind() != 6) ? 1.0 : std::max(0.0f, l.conductivity.ValueAtOwnTemperature());
    const Complex density = c.drive0 * (c.unitDensity ? 1.0 : (s != 0 ? s : 1.0));
    layer.conductors[2 * i] = static_cast<float>(density.real());
    layer.conductors[2 * i + 1] = static_cast<float>(density.imag());
    g_statistics.conductorCurrents.push_back(c.current);
  }
  for (std::size_t i = 0; i < solution_.size(); ++i) {
    layer.re[i] = solution_[i].real();
    layer.im[i] = solution_[i].imag();
  }
  f.Seek(static_cast<std::int64_t>(kv::post::kResultsBodyOffset), kv::base::File::begin);
  WriteAcRawLayer(f, *layout_, layer);
  f.Flush();
}

void EddyNLSolve::Run() {
  g_statistics = {};
  omega_ = SolverSpaceEddy::AngularFrequency(problem_.frequency);
  if (problem_.linkCount > 0) RaiseMessageText(kMsgLinksUnavailable);
  if (Kind() == 6 && Axisymmetric()) RaiseMessageText(kMsgAxisymmetricMagnetics);
  kv::base::FileException openError;
  if (!ctx_.results.Open(problem_.GetResultsPath(),
                         kv::base::File::modeCreate | kv::base::File::modeReadWrite | kv::base::File::shareExclusive, &openError))
    throw openError;
  ctx_.resultsOpened = true;
  SolverSpace::WriteResultHeader(ctx_.results, 0);
  ctx_.dialog.SetStepIndex(1);
  ctx_.dialog.SetControlStatus(SolveDialog::kSolverStatusLine, static_cast<unsigned>(SolverSpaceNL::kMsgNonlinearIteration), 1);
  ctx_.dialog.SetPhase(5);
  mesh_ = std::make_unique<ResultsMesh>(ResultsMesh::Load(problem_.GetModelPath()));
  if (Axisymmetric())
    for (const MeshVertex& v : mesh_->vertices)
      if (v.y < 0) throw SolverMessage(SolverSpace::kMsgBelowAxis, "RunEddyNLSolver");
  LoadLabels();
  if (problem_.HasCircuit()) {
    const SolverSpaceEddy::NetlistLoader loader = SolverSpaceEddy::GetNetlistLoader();
    SolverSpaceEddy::Netlist netlist;
    if (!loader || !loader(problem_, netlist)) RaiseMessageText(kMsgNetlistUnavailable);
    try {
      circuit_ = std::make_unique<CircuitModel>(netlist, omega_, Depth());
    } catch (const std::invalid_argument& e) {
      RaiseMessageText(kMsgCircuitFailed, e.what());
    }
    circuit_->Build();
  }
  ResultsProblem p;
  p.kind = Kind();
  p.axisymmetric = Axisymmetric();
  p.circuit = circuit_ != nullptr;
  std::vector<BlockLabelFacts> facts(mesh_->labels.size());
  for (std::size_t i = 0; i < facts.size(); ++i)
    if (blocks_[i]) {
      facts[i].material = (blocks_[i]->flags & kMaterial) != 0;
      facts[i].conducting = blocks_[i]->Conducting(Kind());
    }
  layout_ = std::make_unique<ResultsLayout>(*mesh_, p, std::move(facts));
  if (layout_->BlocksInUse().empty()) throw SolverSpace::kMsgNoUsedBlock;
  BuildGeometry();
  FixNodes();
  BuildUnknowns();
  BuildConductors();
  BindCircuit();
  AssembleConstantLoads();
  g_statistics.unknowns = unknowns_;
  for (const auto& b : blocks_)
    if (b && Kind() == 6 && b->HasCurve()) curveBlocks_ = true;

  // The Newton iteration.
  const double tau = SolverSpaceNL::NonlinearTolerance(problem_.precision);
  const auto pass = [&](const std::function<double(double)>& equationTolerance) {
    ComplexGraph graph(unknowns_);
    std::vector<Complex> residual;
    const double l = Step(graph, residual);
    equationTolerance_ = equationTolerance(l);
    const double c = SolvePass(graph, residual);
    ++g_statistics.passes;
    g_statistics.loadNorms.push_back(l);
    g_statistics.corrections.push_back(c);
    return std::make_pair(l, c);
  };
  IterationControl control(tau);
  const auto [f, g] = pass([](double) { return IterationControl::kFirstEquationTolerance; });
  if (control.Start(f, g)) {
    ctx_.dialog.SetProgress(5, SolveDialog::kSolverBar);
    for (;;) {
      ctx_.dialog.SetStepIndex(control.Pass());
      ctx_.dialog.SetControlStatus(SolveDialog::kSolverStatusLine, static_cast<unsigned>(SolverSpaceNL::kMsgNonlinearIteration), control.Pass());
      ctx_.dialog.SetPhase(5);
      CheckCancel();
      const auto [l, c] = pass([&](double residual) { return control.EquationTolerance(residual); });
      (void)l;
      const bool done = control.Finish(c);
      ctx_.dialog.SetProgress(control.ProgressPercent(), SolveDialog::kSolverBar);
      if (done) break;
    }
  }
  ctx_.dialog.SetProgress(100, SolveDialog::kSolverBar);
  ctx_.dialog.SetControlStatus(SolveDialog::kSolverStatusLine, static_cast<unsigned>(SolverSpaceNL::kMsgNonlinearDone));
  ctx_.dialog.SetPhase(7);
  for (const Complex& v : solution_)
    if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) throw SolverMessage(SolverSpace::kMsgNonFinite, "RunEddyNLSolver");
  Write();
  // The header again, with the time stamp of the end of the solve.
  SolverSpace::WriteResultHeader(ctx_.results, 0);
  ctx_.results.Flush();
}

}  // namespace

const SolveStatistics& LastSolveStatistics() { return g_statistics; }
void SetSolveOptions(const SolveOptions& options) { g_options = options; }

std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog) {
  SolveContext ctx(problem, dialog);
  ctx.dialog.ShowSolverLayout();
  EddyNLSolve solve(ctx);
  return SolverSpace::RunGuarded(ctx, [&] { solve.Run(); });
}

void RegisterHarmonicNonlinearSolver() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.solveHarmonicNonlinear = [](CProblemDoc& problem, SolveDialog& dialog) { return SolveProblem(problem, dialog) == 0 ? 0 : -1; };
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace SolverSpaceEddyNL
