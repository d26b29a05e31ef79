/*
 * Runs small AC cases through either solver and turns the raw results into values that tests can
 * compare node by node. A test picks the solver and frequency, fills in materials, and calls
 * SolveAc, which runs the case and hands its folder to ReadAcResults. That step rebuilds the file
 * layout from the mesh and labels, since the raw data can be placed only with it, and yields
 * positions, in-use marks and complex values under one node index. Those are then held against
 * another solve or against the one-dimensional reference, which uses the same curve table as the
 * solver.
 */
#pragma once
// End-to-end cases of the nonlinear AC solver: the shared solver fixture (model built and
// meshed in code, labels, problem), solved by SolverSpaceEddyNL or SolverSpaceEddy, and the
// raw AC results read back through the results layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/numerics/physical_constants.h"
#include "data/curves/curve_table.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "platform/base/io/file.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_records.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/labels/eddy_labels.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"
#include "solvers/harmonic_nl/skeleton/eddy_nl_solver.h"

namespace nl_testing {

using namespace solver_testing;
using Complex = std::complex<double>;

// Points, inUse and the layer's re and im share one node index. A node that is not in use must be
// skipped, as the methods below do.
struct AcResults {
  kv::post::ResultsMesh mesh;
  std::unique_ptr<kv::post::ResultsLayout> layout;
  kv::post::ResultsFileHeader header;
  kv::post::AcRawLayer layer;
  std::vector<Point> points;
  std::vector<bool> inUse;

  Complex Value(std::size_t i) const { return {layer.re[i], layer.im[i]}; }
  // Ties keep the lowest index, and 0 is returned when no node is in use.
  std::size_t Nearest(Point p) const {
    std::size_t best = 0;
    double d = 1e300;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (inUse[i] && std::hypot(points[i].x - p.x, points[i].y - p.y) < d) {
        d = std::hypot(points[i].x - p.x, points[i].y - p.y);
        best = i;
      }
    return best;
  }
  double Peak() const {
    double m = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (inUse[i]) m = std::max(m, std::abs(Value(i)));
    return m;
  }
};

inline AcResults ReadAcResults(SolverCase& c, bool circuit = false) {
  AcResults r;
  const std::filesystem::path folder = c.folder.Path();
  r.mesh = kv::post::ResultsMesh::Load((folder / "p.mod").string());
  std::shared_ptr<DataLabels> labels =
      DataLabels::Open(ProblemProps::DataKindOf(c.props.kind), (folder / c.props.files[kDataSlot]).c_str(), nullptr);
  std::vector<kv::post::BlockLabelFacts> facts(r.mesh.labels.size());
  std::vector<kv::post::AcConductorFacts> conductors(r.mesh.labels.size());
  // These facts decide which sections and nodes the raw file is taken to hold, so they must follow
  // from the same label records that the solver reads. A block label without data keeps all its
  // facts false.
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (!(r.mesh.labels[i].kinds & 0x1)) continue;
    const LabelData* data = labels->FindLabel(r.mesh.labels[i].name.c_str(), 0);
    if (!data) continue;
    SolverSpaceEddy::AcBlockLabelRecord rec;
    SolverSpaceEddy::LoadEddyBlockLabel(rec, *data, c.props.kind);
    facts[i].material = (rec.flags & SolverSpaceEddy::AcBlockFlag::kMaterial) != 0;
    facts[i].conducting = rec.Conducting(c.props.kind);
    conductors[i].totalCurrent = (rec.flags & SolverSpaceEddy::AcBlockFlag::kTotalCurrent) != 0;
    conductors[i].separate = (rec.flags & SolverSpaceEddy::AcBlockFlag::kSeparate) != 0;
    conductors[i].sourceZero = rec.source.amplitude.IsZero();
    conductors[i].conducting = facts[i].conducting;
  }
  kv::post::ResultsProblem p;
  p.kind = c.props.kind;
  p.axisymmetric = c.props.geometryClass == 1;
  p.circuit = circuit;
  // The facts are moved into the layout here, so the conductor entries that copy from them have to
  // be filled in before this.
  r.layout = std::make_unique<kv::post::ResultsLayout>(r.mesh, p, std::move(facts));
  kv::base::File file(c.StagedPath().string(), kv::base::File::modeRead);
  r.header = kv::post::ReadResultsFrame(file);
  // The number of conductor entries is worked out from the layout and the label facts and handed
  // to the reader along with the file's length.
  kv::post::ReadAcRawLayer(file, *r.layout, r.layer, kv::post::AcConductorCount(*r.layout, conductors), file.GetLength());
  const kv::post::ResultsLayout& L = *r.layout;
  r.points.assign(L.NodeCount(), Point{});
  r.inUse.assign(L.NodeCount(), false);
  // Vertices take the first node numbers, so their index serves directly; inner nodes of edges and
  // blocks are counted from the base the layout gives for each.
  for (std::size_t v = 0; v < r.mesh.vertices.size(); ++v) {
    r.points[v] = {r.mesh.vertices[v].x, r.mesh.vertices[v].y};
    r.inUse[v] = L.VertexInUse(v);
  }
  for (std::size_t e = 0; e < r.mesh.edges.size(); ++e)
    for (int k = 0; k < r.mesh.edges[e].InnerNodes(); ++k) {
      const std::size_t i = L.EdgeNodeBase(e) + static_cast<std::size_t>(k);
      r.points[i] = {r.mesh.edges[e].inner[2u * k], r.mesh.edges[e].inner[2u * k + 1]};
      r.inUse[i] = L.EdgeInUse(e);
    }
  for (std::size_t b = 0; b < r.mesh.blocks.size(); ++b)
    for (std::int32_t k = 0; k < r.mesh.blocks[b].innerCount; ++k) {
      const std::size_t i = L.BlockNodeBase(b) + static_cast<std::size_t>(k);
      r.points[i] = {r.mesh.blocks[b].inner[2u * k], r.mesh.blocks[b].inner[2u * k + 1]};
      r.inUse[i] = L.BlockInUse(b);
    }
  return r;
}

// This replaces any solver set before, so it has to be called before the case is run.
inline void UseNonlinear(SolverCase& c, float frequency) {
  c.props.frequency = frequency;
  c.solver = [](CProblemDoc& p, SolveDialog& d) { return SolverSpaceEddyNL::SolveProblem(p, d); };
}
inline void UseLinear(SolverCase& c, float frequency) {
  c.props.frequency = frequency;
  c.solver = [](CProblemDoc& p, SolveDialog& d) { return SolverSpaceEddy::SolveProblem(p, d); };
}

inline AcResults SolveAc(SolverCase& c, bool circuit = false) {
  const std::uint32_t result = c.Run();
  // A failed solve throws, because there are no results to return; the test then fails with the
  // solver's own message.
  if (result != 0) throw std::runtime_error("solve failed: " + c.errorText + " (" + std::to_string(c.errorMessage) + ")");
  return ReadAcResults(c, circuit);
}

/// A curve item (the curve and table bits set): count, 16 reserved bytes, then the segments.
inline void CurveItem(LabelData& label, std::uint16_t code, const std::vector<CurveSegment>& segments) {
  // The payload starts as zeros, which leaves the 16 reserved bytes at zero. Segments begin at
  // byte 18, behind the 2-byte count.
  std::vector<std::uint8_t> payload(18 + segments.size() * sizeof(CurveSegment), 0);
  // The count is 16 bits wide, so a table may have at most 65535 segments; the steel curve has 60.
  const std::uint16_t n = static_cast<std::uint16_t>(segments.size());
  std::memcpy(payload.data(), &n, 2);
  std::memcpy(payload.data() + 18, segments.data(), segments.size() * sizeof(CurveSegment));
  label.AddItem(payload.data(), static_cast<std::uint16_t>(code | kTagCurve | kTagTable), payload.size());
}

/// A netlist device of a type between two netlist nodes.
inline SolverSpaceEddy::NetlistDevice Device(int type, std::int64_t a, std::int64_t b, std::string value, std::string label = {}) {
  SolverSpaceEddy::NetlistDevice d;
  d.type = type;
  d.node[0] = a;
  d.node[1] = b;
  d.value = std::move(value);
  d.label = std::move(label);
  return d;
}

/// A saturating steel: H = B / (mu0 * 1000) + 325.6 B^7, as a polyline every 0.05 T.
inline CurveTable SteelCurve() {
  constexpr double kMu0 = kv::physics::kMu0;
  // At 1 T this gives about 796 + 326 = 1121 A/m, at 2 T about 43300 A/m, where the relative
  // permeability has dropped from 1000 to about 37.
  const auto H = [](double b) { return b / (kMu0 * 1000) + 325.6 * std::pow(b, 7); };
  CurveTable t;
  for (int k = 0; k < 60; ++k) {
    const double b0 = 0.05 * k, b1 = 0.05 * (k + 1);
    // Each segment starts on the formula and has the chord's slope, so it meets the next one at
    // its end. The 60 segments reach 3 T.
    t.push_back({static_cast<float>(b0), static_cast<float>(H(b0)), static_cast<float>((H(b1) - H(b0)) / (b1 - b0)), 0, 0});
  }
  return t;
}

/// One-dimensional references of the nonlinear phasor equation on [0, L] with given end
/// values, by n linear elements and Newton passes to round-off:
/// - a slab (radial false): d/dx (nu(|A'|^2) A') = j omega sigma A;
/// - a long cylinder in an axial field with u = r A (radial true):
///   d/dr (nu(|B|^2) u' / r) = j omega sigma u / r, |B| = |u'| / r, each element weighted by
///   1 / (its mean radius) as the solver weights its edges.
inline std::vector<Complex> OneDimensionalReference(const CurveTable& curve, double L, int n, double omega, double sigma,
                                                    Complex first, Complex last, bool radial) {
  const double h = L / n;
  std::vector<Complex> A(static_cast<std::size_t>(n) + 1, Complex(0, 0));
  A.front() = first;
  A.back() = last;
  bool converged = false;
  for (int pass = 0; pass < 400 && !converged; ++pass) {
    std::vector<Complex> diag(A.size()), off(A.size()), r(A.size());
    for (int e = 0; e < n; ++e) {
      // The mean radius is (e + 0.5) h, which is above zero even in the first element, so the axis
      // causes no division by zero.
      const double w = radial ? 1 / ((e + 0.5) * h) : 1.0;
      const Complex g = (A[e + 1] - A[e]) / h;
      double nu = 0, dnu = 0;
      // The curve is evaluated at |B| squared, which is |g|^2 w^2, and the derivative is taken
      // with respect to that square.
      EvaluateCurveRatioAndDerivative(curve, nu, dnu, std::norm(g) * w * w);
      const Complex m(0, omega * sigma * h * w / 6);
      const Complex k = nu * w / h;
      // The residual is built from the full equation at the present A, so the converged answer
      // does not depend on the approximation made in the matrix below.
      r[e] -= k * (A[e] - A[e + 1]) + m * (2.0 * A[e] + A[e + 1]);
      r[e + 1] -= k * (A[e + 1] - A[e]) + m * (A[e] + 2.0 * A[e + 1]);
      // The change of nu follows |g|^2, which is not a complex-linear function of A. This term
      // treats the change as in phase with g, which keeps the system complex and tridiagonal at
      // the price of more passes, hence the generous limit of 400.
      const double t = 2 * dnu * std::norm(g) * w * w * w / h;
      diag[e] += k + 2.0 * m + t;
      diag[e + 1] += k + 2.0 * m + t;
      off[e] += -k + m - t;
    }
    // Both ends given; tridiagonal solve (Thomas) on 1..n-1.
    std::vector<Complex> c(A.size()), d(A.size()), dx(A.size(), Complex(0, 0));
    for (int i = 1; i < n; ++i) {
      // The matrix is symmetric, so off[i - 1] serves as the lower entry. Rows 1 and n - 1 drop
      // their links to the ends, whose corrections are zero.
      const Complex lower = i > 1 ? off[i - 1] : Complex(0, 0);
      const Complex denom = diag[i] - (i > 1 ? lower * c[i - 1] : Complex(0, 0));
      c[i] = off[i] / denom;
      d[i] = (r[i] - (i > 1 ? lower * d[i - 1] : Complex(0, 0))) / denom;
    }
    for (int i = n - 1; i >= 1; --i) dx[i] = d[i] - (i < n - 1 ? c[i] * dx[i + 1] : Complex(0, 0));
    double change = 0, size = 0;
    for (int i = 1; i < n; ++i) {
      A[i] += dx[i];
      change += std::norm(dx[i]);
      size += std::norm(A[i]);
    }
    // Both sums are of squares, so 1e-26 means a relative change of 1e-13. An all-zero solution
    // gives 0 <= 0 and counts as converged.
    converged = change <= 1e-26 * size;
  }
  // A non-fatal check is used because a fatal one needs a function returning void; the last
  // iterate is returned even if the check fails.
  EXPECT_TRUE(converged);
  return A;
}

/// Linear interpolation in a reference of n + 1 equally spaced points over [0, L].
inline Complex InterpolateReference(const std::vector<Complex>& ref, double L, double x) {
  const std::size_t n = ref.size() - 1;
  const double s = std::clamp(x / L, 0.0, 1.0) * static_cast<double>(n);
  // The cap at n - 1 keeps k + 1 inside the table: at x = L with n = 8000, s is 8000, k becomes
  // 7999 and t is 1, which gives the last point. Positions outside [0, L] take the end values.
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(s), n - 1);
  const double t = s - static_cast<double>(k);
  return ref[k] * (1 - t) + ref[k + 1] * t;
}

/// Root mean square and largest |value - exact| over the nodes in use.
struct NodeErrors {
  double rms = 0, worst = 0;
};
// Nodes count equally whatever area they stand for, so finely meshed regions weigh more in the
// mean. With no node in use both errors are 0.
inline NodeErrors ErrorsAgainst(const AcResults& r, const std::function<Complex(Point)>& exact) {
  NodeErrors out;
  double sum = 0;
  std::size_t used = 0;
  for (std::size_t n = 0; n < r.points.size(); ++n)
    if (r.inUse[n]) {
      const double e = std::abs(r.Value(n) - exact(r.points[n]));
      out.worst = std::max(out.worst, e);
      sum += e * e;
      ++used;
    }
  out.rms = used ? std::sqrt(sum / static_cast<double>(used)) : 0.0;
  return out;
}

}  // namespace nl_testing
