#include "solvers/harmonic_nl/skeleton/eddy_nl_solver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

#include "common/problem_kind.h"
#include "core/progress/exception.h"
#include "platform/base/io/file_exception.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_records.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "problem/steps/solve_steps.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/skeleton/eddy_shared.h"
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
using SolverSpaceEddy::AcBlockFlag::kPolar;
using SolverSpaceEddy::AcEdgeFlag::kMatched;
using SolverSpaceEddy::AcEdgeFlag::kMatchedSecond;
using SolverSpaceEddy::AcEdgeFlag::kPotential;
using SolverSpaceEddy::AcEdgeFlag::kTied;
using SolverSpaceEddy::AcEdgeLabelRecord;
using SolverSpaceEddy::AcVertexLabelRecord;
using SolverSpaceEddy::EddyModel;
using SolverSpaceEddy::ImportedMaterial;
using SolverSpaceNL::IterationControl;
using namespace kv::post;

namespace {

inline constexpr int kMsgFieldElementMissing = 3030;  ///< %1 label name
inline constexpr int kMsgCircuitFailed = 3131;        ///< %1 reason

inline constexpr int kMsgInterfaceIteration = 3070;      ///< %d iteration, %d estimate
inline constexpr int kMsgInterfaceIterationLate = 3071;  ///< the same, converging

thread_local SolveStatistics g_statistics;
thread_local SolveOptions g_options;

using Conductor = SolverSpaceEddy::EddyConductor;
using Triangle = SolverSpaceEddy::EddyTriangle;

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
    if (ctx_.dialog.IsStopRequested()) throw kv::lib::Exception::Cancelled();
  }
  const AcBlockLabelRecordNL* BlockLabel(std::int32_t b) const {
    const std::int32_t l = mesh_->blocks[static_cast<std::size_t>(b)].label;
    return l >= 0 ? blocks_[static_cast<std::size_t>(l)].get() : nullptr;
  }
  /// The block's reluctivity follows its B-H curve: AC magnetics, a curve, and no
  /// permeability imported from a linked problem.
  bool FollowsCurve(std::int32_t b) const {
    return Kind() == ProblemKind::AcMagnetics && BlockLabel(b)->HasCurve() && !model_.linked.ImportedFor(b);
  }
  /// A triangle's stiffness without the reluctivity (edge by edge with the 1/r weights around
  /// the axis) and the measure D that makes u^H K0 u / D the squared amplitude of B.
  void GeometricStiffness(const Triangle& t, double K0[3][3], double& D) const;
  double SquaredFluxDensity(const Triangle& t, double K0[3][3], double& D, Complex g[3]) const;
  double SquaredFluxDensity(const Triangle& t) const;
  void LoadLabels();
  void FixNodes();
  void BuildUnknowns();
  void BuildConductors();
  void BindCircuit();
  void AssembleConstantLoads();
  double Step(ComplexGraph& graph, std::vector<Complex>& residual);
  double SolvePass(ComplexGraph& graph, const std::vector<Complex>& residual);
  Complex CurrentOf(std::size_t k, const std::vector<Complex>& a, Complex drive) const {
    return SolverSpaceEddy::EddyConductorCurrent(model_, k, a, drive);
  }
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
  EddyModel model_;  ///< the model, labels, linked input, triangles, prescribed nodes, conductors
  std::unique_ptr<ResultsMesh>& mesh_ = model_.mesh;
  std::unique_ptr<ResultsLayout>& layout_ = model_.layout;
  std::vector<std::unique_ptr<AcBlockLabelRecordNL>> blocks_;
  std::vector<std::unique_ptr<AcEdgeLabelRecord>>& edges_ = model_.edges;
  std::vector<std::unique_ptr<AcVertexLabelRecord>>& vertices_ = model_.vertices;
  std::vector<double>& x_ = model_.x;
  std::vector<double>& y_ = model_.y;
  std::vector<bool>& inUse_ = model_.inUse;
  std::vector<bool>& fixed_ = model_.fixed;
  std::vector<Complex>& fixedValue_ = model_.fixedValue;
  std::vector<Complex> solution_;  ///< the accumulated solution (Newton iterate) per node
  SolverSpaceEddy::EddyTriangles& triangles_ = model_.triangles;
  std::vector<Conductor>& conductors_ = model_.conductors;
  std::vector<std::int32_t>& blockConductor_ = model_.blockConductor;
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
  // The linear solver's records with the material curve kept.
  SolverSpaceEddy::LoadEddyLabels(model_, problem_, blocks_, [&](AcBlockLabelRecordNL& r, const LabelData& d) {
    LoadEddyNLBlockLabel(r, d, Kind());
    for (const CurveTable* curve : {&r.materialCurve, &r.secondCurve})
      if (const std::optional<float> bad = UnphysicalCurveNumber(*curve))
        SolverSpace::RaiseMessageText(SolverSpace::kMsgCurveNotPhysical, r.name, *bad);
    if (Kind() == ProblemKind::AcConduction && r.HasCurve()) {
      // AC conduction has no field-dependent permittivity: a curve gives its value at zero field.
      double v = 0, slope = 0;
      EvaluateCurveAtSquaredMagnitude(r.materialCurve, v, slope, 0);
      r.material[0] = r.material[1] = static_cast<float>(v);
      r.materialCurve.clear();
    }
  });
}

void EddyNLSolve::FixNodes() {
  SolverSpaceEddy::PrescribeEddyNodes(model_);
  SolverSpaceEddy::CheckEddyFieldFixed(model_);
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
  // The voltage of a label of separate blocks is divided over them once, by their resistances.
  const std::int32_t unknowns = SolverSpaceEddy::BuildEddyConductors(model_, SolverSpaceEddy::SeriesBlocks::byConductance);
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
  const std::size_t nodes = layout_->NodeCount();
  constantLoad_.assign(nodes, Complex(0, 0));
  for (auto& u : unitLoad_) u.assign(nodes, Complex(0, 0));
  SolverSpaceEddy::AssembleEddySourceLoads(model_, constantLoad_, unitLoad_);
  SolverSpaceEddy::AssembleEddyBoundaryLoads(model_, constantLoad_);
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

/// The element matrix of a triangle for a material tensor T and the mass scale: plane
/// problems (and AC conduction around the axis) from the gradients, AC magnetics around the
/// axis edge by edge with the edges' 1/r weights, the diagonals being the sums.
void ElementMatrix(const Triangle& t, const Complex T[2][2], double massScale, bool axisymmetricMagnetic, Complex K[3][3]) {
  const double w = t.r / (4 * t.area);
  const auto stiffness = [&](int i, int j) {
    return (t.b[i] * (T[0][0] * t.b[j] + T[0][1] * t.c[j]) + t.c[i] * (T[1][0] * t.b[j] + T[1][1] * t.c[j])) * w;
  };
  if (!axisymmetricMagnetic) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        K[i][j] = stiffness(i, j);
        if (massScale != 0) K[i][j] += Complex(0, massScale * (i == j ? 2 : 1));
      }
    return;
  }
  for (int i = 0; i < 3; ++i) K[i][i] = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double ew = t.edgeWeight[i];
    const Complex k = stiffness(i, j) * ew;
    K[i][j] = K[j][i] = k + Complex(0, massScale * ew);
    K[i][i] += -k + Complex(0, massScale * ew);
    K[j][j] += -k + Complex(0, massScale * ew);
  }
}

void EddyNLSolve::GeometricStiffness(const Triangle& t, double K0[3][3], double& D) const {
  const Complex identity[2][2] = {{1, 0}, {0, 1}};
  Complex K[3][3];
  const bool radial = model_.AxisymmetricMagnetic();
  ElementMatrix(t, identity, 0, radial, K);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) K0[i][j] = K[i][j].real();
  // Plane: u^H K0 u = |grad A|^2 A r. Around the axis (u = r A, edge weights 1/r):
  // u^H K0 u = |grad u|^2 A / r, and |B| = |grad u| / r, so D = A r with r the inverse of the
  // mean edge weight.
  if (radial) {
    const double mean = (t.edgeWeight[0] + t.edgeWeight[1] + t.edgeWeight[2]) / 3;
    D = mean > 0 ? t.area / mean : t.area;
  } else {
    D = t.area * t.r;
  }
}

/// The squared amplitude of the triangle's flux density at the current solution,
/// s = u^H K0 u / D, with K0, D and g = K0 u for the tangent.
double EddyNLSolve::SquaredFluxDensity(const Triangle& t, double K0[3][3], double& D, Complex g[3]) const {
  GeometricStiffness(t, K0, D);
  double s = 0;
  for (int i = 0; i < 3; ++i) {
    g[i] = 0;
    for (int j = 0; j < 3; ++j) g[i] += K0[i][j] * solution_[static_cast<std::size_t>(t.n[j])];
    const Complex a = solution_[static_cast<std::size_t>(t.n[i])];
    s += a.real() * g[i].real() + a.imag() * g[i].imag();
  }
  return std::max(s / D, 0.0);
}

double EddyNLSolve::SquaredFluxDensity(const Triangle& t) const {
  double K0[3][3], D = 1;
  Complex g[3];
  return SquaredFluxDensity(t, K0, D, g);
}

/// One Newton step: the tangent operator into the graph and the residual per node (loads
/// minus the secant operator applied to the solution); returns the squared norm of the
/// residual over the unknowns.
double EddyNLSolve::Step(ComplexGraph& graph, std::vector<Complex>& residual) {
  const int kind = Kind();
  const bool axisymmetricMagnetic = model_.AxisymmetricMagnetic();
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
    double K0[3][3], D = 1;
    Complex g[3] = {0, 0, 0};  // K0 times the solution
    bool polar = (l.flags & kPolar) != 0;
    if (FollowsCurve(t.block)) {
      const double s = SquaredFluxDensity(t, K0, D, g);
      double nu = 0, dnu = 0;
      EvaluateCurveRatioAndDerivative(l.materialCurve, nu, dnu, s);
      T[0][0] = T[1][1] = nu;
      newton = dnu;
      polar = false;
    } else if (kind == ProblemKind::AcMagnetics) {
      // The x reluctivity weights the y derivative (B_x = dA/dy) and the other way round; in
      // polar axes likewise with x radial, as in the static solver.
      Complex p1 = l.material[1], p2 = l.material[0];
      if (const ImportedMaterial* im = model_.linked.ImportedFor(t.block)) {
        // A linked problem's permeability replaces the label's material (and its curve).
        polar = !im->perTriangle && (im->entry.polar & 1);
        p1 = im->perTriangle ? static_cast<float>(t.importedNu) : im->material[1];
        p2 = im->perTriangle ? static_cast<float>(t.importedNu) : im->material[0];
      }
      T[0][0] = p1;
      T[1][1] = p2;
    } else {
      T[0][0] = Complex(l.material[0], omega_ != 0 ? -static_cast<double>(static_cast<float>(l.conductivityPair[0] * invOmega)) : 0.0);
      T[1][1] = Complex(l.material[1], omega_ != 0 ? -static_cast<double>(static_cast<float>(l.conductivityPair[1] * invOmega)) : 0.0);
    }
    if (polar && (cx != 0 || cy != 0) && T[0][0] != T[1][1]) {
      const Complex p1 = T[0][0], p2 = T[1][1];
      const double r = std::hypot(cx, cy), co = cx / r, si = cy / r;
      T[0][0] = p1 * co * co + p2 * si * si;
      T[1][1] = p1 * si * si + p2 * co * co;
      T[0][1] = T[1][0] = (p1 - p2) * co * si;
    }
    const double massScale = kind == ProblemKind::AcMagnetics ? omega_ * t.sigma * t.area / 12 : 0.0;
    Complex K[3][3];
    ElementMatrix(t, T, massScale, axisymmetricMagnetic, K);
    // Residual: the secant operator (every term) applied to the solution.
    for (int i = 0; i < 3; ++i) {
      Complex s = 0;
      for (int j = 0; j < 3; ++j) s += K[i][j] * solution_[static_cast<std::size_t>(t.n[j])];
      residual[static_cast<std::size_t>(t.n[i])] -= s;
    }
    if (newton != 0) {
      // Tangent: d nu / d s times the derivative of s = (u_re K0 u_re + u_im K0 u_im) / D.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) K[i][j] += 2 * newton / D * (g[i].real() * g[j].real() + g[i].imag() * g[j].imag());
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

/// (exact linearisation - assembled tangent) applied to a correction, per node: for every
/// curve triangle with g = K0 u, the exact term nu' g_i 2 Re(g^H d) / D less the assembled
/// 2 nu' / D Re(g_i conj(g_j)) d_j.
std::vector<Complex> EddyNLSolve::TangentDefect(const std::vector<Complex>& delta) const {
  std::vector<Complex> out(delta.size(), Complex(0, 0));
  for (const Triangle& t : triangles_) {
    if (!FollowsCurve(t.block)) continue;
    const AcBlockLabelRecordNL& l = *BlockLabel(t.block);
    double K0[3][3], D = 1;
    Complex g[3];
    const double s = SquaredFluxDensity(t, K0, D, g);
    // 2 Re(conj(K0 u) . d) / D: the change of s.
    double ds = 0;
    for (int i = 0; i < 3; ++i) ds += 2 * (std::conj(g[i]) * delta[static_cast<std::size_t>(t.n[i])]).real();
    ds /= D;
    double nu = 0, dnu = 0;
    EvaluateCurveRatioAndDerivative(l.materialCurve, nu, dnu, s);
    if (dnu == 0) continue;
    for (int i = 0; i < 3; ++i) {
      Complex assembled = 0;
      for (int j = 0; j < 3; ++j)
        assembled += 2 / D * (g[i].real() * g[j].real() + g[i].imag() * g[j].imag()) * delta[static_cast<std::size_t>(t.n[j])];
      out[static_cast<std::size_t>(t.n[i])] += dnu * (g[i] * ds - assembled);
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
/// reluctivity (its curve value with half the slope term at the current flux density, the
/// amplitude measured as in the pass's assembly), or the complex admittivity of AC conduction.
Complex EddyNLSolve::StripMaterial(const Triangle& t, double tx, double ty) const {
  const AcBlockLabelRecordNL& l = *BlockLabel(t.block);
  if (Kind() == ProblemKind::AcMagnetics && l.HasCurve()) {
    const double s = SquaredFluxDensity(t);
    double nu = 0, dnu = 0;
    EvaluateCurveRatioAndDerivative(l.materialCurve, nu, dnu, s);
    return nu + 0.5 * dnu * s;
  }
  Complex txx, tyy;
  if (Kind() == ProblemKind::AcMagnetics) {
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
  const auto key = [](std::int64_t a, std::int64_t c) { return std::make_pair(std::min(a, c), std::max(a, c)); };
  for (const StripSegment& seg : segments_) {
    const std::size_t a = static_cast<std::size_t>(seg.a), b = static_cast<std::size_t>(seg.b);
    const double dx = x_[b] - x_[a], dy = y_[b] - y_[a], l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) continue;
    const double len = std::sqrt(l2);
    Complex diagonal = 0, coupling = 0;
    for (const std::int32_t k : seg.triangle) {
      if (k < 0) continue;
      const Triangle& t = triangles_[static_cast<std::size_t>(k)];
      // The segment's weight as the triangle's matrix has it (1/r around the axis in AC
      // magnetics, whose unknown is r A).
      double ew = 1;
      for (int i = 0; i < 3; ++i)
        if (key(t.n[i], t.n[(i + 1) % 3]) == key(seg.a, seg.b)) ew = t.edgeWeight[i];
      const Complex stiff = StripMaterial(t, dx / len, dy / len) * (2 * t.area * t.r * ew / (3 * l2));
      diagonal += stiff;
      coupling -= stiff;
      if (Kind() == ProblemKind::AcMagnetics && t.sigma != 0) {
        const double mass = omega_ * t.sigma * t.area * ew / 12;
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
      std::vector<Complex> r(n);
      for (std::size_t a = 0; a < n; ++a) r[a] = conductors_[which[a]].given - I0[a];
      change = SolverSpaceEddy::SolveConductorSystem(G, std::move(r), "SolvePass");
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
  std::vector<Complex> densities;
  g_statistics.conductorCurrents.clear();
  for (const Conductor& c : conductors_) {
    densities.push_back(SolverSpaceEddy::EddyConductorDensity(model_, c));
    g_statistics.conductorCurrents.push_back(c.current);
  }
  AcRawLayer layer;
  SolverSpaceEddy::FillEddyRawLayer(model_, solution_, densities, layer);
  if (circuit_) {
    circuit_->FinishResults();
    layer.circuit.count = static_cast<std::int32_t>(circuit_->devices.size());
    for (const CircuitDevice& d : circuit_->devices) SolverSpaceEddy::AppendEddyCircuitValues(layer, d.voltage, d.injected);
  }
  f.Seek(static_cast<std::int64_t>(kv::post::kResultsBodyOffset), kv::base::File::begin);
  WriteAcRawLayer(f, *layout_, layer);
  f.Flush();
}

void EddyNLSolve::Run() {
  g_statistics = {};
  omega_ = SolverSpaceEddy::AngularFrequency(problem_.frequency);
  model_.kind = Kind();
  model_.omega = omega_;
  SolverSpaceEddy::OpenEddyLinkedInput(ctx_, model_);
  SolverSpaceEddy::OpenEddyResultsFile(ctx_);
  // The header first, so that the file is a results file from the start; it is written again
  // with the time stamp of the end of the solve.
  SolverSpace::WriteResultHeader(ctx_.results, 0);
  ctx_.results.Flush();
  ctx_.dialog.SetStepIndex(1);
  ctx_.dialog.SetControlStatus(SolveDialog::kSolverStatusLine, static_cast<unsigned>(SolverSpaceNL::kMsgNonlinearIteration), 1);
  ctx_.dialog.SetPhase(5);
  SolverSpaceEddy::LoadEddyMesh(model_, problem_, "RunEddyNLSolver");
  LoadLabels();
  if (problem_.HasCircuit()) {
    const SolverSpaceEddy::Netlist netlist = SolverSpaceEddy::LoadEddyNetlist(problem_);
    try {
      circuit_ = std::make_unique<CircuitModel>(netlist, omega_, Depth());
    } catch (const std::invalid_argument& e) {
      RaiseMessageText(kMsgCircuitFailed, e.what());
    }
    circuit_->Build();
  }
  model_.circuit = circuit_ != nullptr;
  SolverSpaceEddy::MakeEddyLayout(model_);
  SolverSpaceEddy::ReadEddyLinkedInput(ctx_.linked, model_);
  SolverSpaceEddy::BuildEddyTriangles(model_);
  FixNodes();
  BuildUnknowns();
  BuildConductors();
  BindCircuit();
  AssembleConstantLoads();
  g_statistics.unknowns = unknowns_;
  for (const Triangle& t : triangles_)
    if (FollowsCurve(t.block)) curveBlocks_ = true;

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
