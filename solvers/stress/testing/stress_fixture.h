#pragma once
// End-to-end fixtures of the stress tests: a stress problem built on the solver fixtures'
// model, label and problem files, solved by the elasticity solver, and its raw displacement
// layer read back through the results layout.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/results_layout.h"
#include "results/stress_records.h"
#include "solvers/common/testing/solver_fixture.h"

namespace stress_testing {

using solver_testing::Point;

/// Isotropic elastic constants (Ex = Ey = Ez = E, all ratios nu, G = E / (2 (1 + nu))).
std::vector<float> Isotropic(float E, float nu);

/// The raw displacements of a stress solve.
struct StressRaw {
  kv::post::ResultsMesh mesh;
  std::unique_ptr<kv::post::ResultsLayout> layout;
  kv::post::ResultsFileHeader header;
  kv::post::StressRawLayer layer;
  std::vector<Point> points;
  std::vector<bool> inUse;

  /// Largest |u - exact| over the nodes in use (both components).
  double MaxError(const std::function<kv::post::Vec2d(Point)>& exact) const;
  /// Root mean square of |u - exact| over the nodes in use.
  double RmsError(const std::function<kv::post::Vec2d(Point)>& exact) const;
  /// Largest |u| over the nodes in use.
  double MaxDisplacement() const;
  std::size_t NodesInUse() const;
  /// The node in use nearest to a point.
  std::size_t NearestNode(Point p) const;
};

/// The block-label facts of a stress data file (material: elastic constants present).
std::vector<kv::post::BlockLabelFacts> StressFacts(const kv::post::ResultsMesh& mesh, const std::filesystem::path& dataPath);

/// Reads the raw stress results of a problem.
StressRaw ReadStressRaw(const std::filesystem::path& problemPath, const ProblemProps& props);

/// A stress problem: geometry class 0 plane (plane strain with the flag) or 1 axisymmetric.
class StressCase : public solver_testing::SolverCase {
public:
  StressCase(const std::string& name, int geometryClass = 0, bool planeStrain = false);
  /// Prepares the files and runs the stress solver; keeps the failure text and number.
  std::uint32_t RunStress();
  /// RunStress expecting success, then the raw results.
  StressRaw SolveStress();
  /// Labels: elastic constants (code 50, or 51 for polar axes).
  static void Constants(LabelData& label, const std::vector<float>& p, bool polar = false);
};

}  // namespace stress_testing
