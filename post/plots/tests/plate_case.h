#pragma once
// A solved plate capacitor for the plots' and tables' tests.

#include "data/records/label_records.h"
#include "solvers/common/testing/solver_fixture.h"

namespace plots_test {

using solver_testing::Point;
using solver_testing::SolverCase;

/// A plate capacitor 0 <= x <= 2, 0 <= y <= 1: U = 1 - x / 2, E = (0.5, 0).
struct Plate {
  SolverCase c;
  explicit Plate(const char* name = "xy-plate") : c(name, 0) {
    c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.2f);
    c.model.LabelArea({1, 0.5}, "Gap");
    c.model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "High");
    c.model.LabelEdges([](Point p, Point q) { return p.x == 2 && q.x == 2; }, "Low");
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(3);
    block.StoreToLabel(c.Block("Gap"));
    for (auto [name, volts] : {std::pair{"High", 1.0f}, std::pair{"Low", 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(c.Edge(name));
    }
  }
};


}  // namespace plots_test
