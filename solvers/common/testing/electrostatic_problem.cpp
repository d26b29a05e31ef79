/*
 * Writes small electrostatic problems to disk through the helpers of the solver fixture. The
 * coaxial writer draws, labels and meshes the model, saves it as p.mod, then hands over to the
 * dielectric writer for the data and problem files. The two halves meet only through label names,
 * so the strings given to the model must equal those given to the data file.
 */
#include "solvers/common/testing/electrostatic_problem.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "common/problem_kind.h"
#include "data/records/label_records.h"
#include "solvers/common/testing/solver_fixture.h"

namespace solver_testing {

void WriteDielectricProblem(const std::filesystem::path& folder, const std::string& dielectric, const std::string& high,
                            const std::string& low) {
  {
    LabelFile labels(0, folder / "p.des");
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(1);
    block.StoreToLabel(labels.Add(0, dielectric.c_str()));
    for (auto [name, volts] : {std::pair{high.c_str(), 1.0f}, std::pair{low.c_str(), 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(labels.Add(1, name));
    }
    labels.Save();
  }
  ProblemProps props;
  props.kind = KindCode(ProblemKind::Electrostatics);
  props.files[kModelSlot] = "p.mod";
  props.files[kDataSlot] = "p.des";
  WriteProblemFile(folder / "p.pbm", props);
}

// Equilateral triangles of side h give each node an area of about 0.866 h², hence h² = 1.155 area
// / nodes. Radii 1 and 2 with 1000 nodes: area 9.42, spacing about 0.104.
float CoaxialSpacing(double inner, double outer, double nodes) {
  const double area = std::numbers::pi * (outer * outer - inner * inner);
  return static_cast<float>(std::sqrt(1.155 * area / nodes));
}

void WriteCoaxialProblem(const std::filesystem::path& folder, double inner, double outer, float innerSpacing,
                         float outerSpacing) {
  const double middle = (inner + outer) / 2;
  {
    ModelBuilder model;
    model.Circle(0, 0, inner, innerSpacing);
    model.Circle(0, 0, outer, outerSpacing);
    // The point must fall between the circles: radii 1 and 2 give (1.5, 0.1), at distance 1.503
    // from the origin.
    model.LabelArea({middle, 0.1}, "Dielectric");
    model.LabelEdges([&](Point a, Point b) { return std::hypot(a.x, a.y) < middle && std::hypot(b.x, b.y) < middle; },
                     "Inner");
    model.LabelEdges([&](Point a, Point b) { return std::hypot(a.x, a.y) > middle && std::hypot(b.x, b.y) > middle; },
                     "Outer");
    model.Mesh();
    model.Save(folder / "p.mod");
  }
  WriteDielectricProblem(folder, "Dielectric", "Inner", "Outer");
}

}  // namespace solver_testing
