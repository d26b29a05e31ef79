#pragma once
// The 3D electrostatic solver over a meshed 3D model: build assembles the full system (linear
// tetrahedra, prescribed potentials, floating conductors, charges, third-kind surface terms)
// and the surface and wire systems that precondition the iterative modes; solve finds the
// nodal potentials (direct, single-layer or double-layer Schur-complement iteration) and
// recovers the nodal field region by region.

#include "solver3d/es/data_supplier.h"
#include "solver3d/math/sparse.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv::geom3d {
class Model;
}
namespace kv::lib {
class Progressor;
}

namespace kv::solver {

/// Nodal field by region index and region-local vertex number.
using FieldVector = std::vector<std::vector<std::array<double, 3>>>;

/// Failure codes of category 2 that the solver raises as kv::lib::Exception.
enum SolverFailure : int {
  kNoRegion = 0,          ///< the model has no region
  kFixedConductor = 5,    ///< a vertex of a floating conductor has a prescribed potential
  kNotConverged = 7,      ///< an iteration reached its limit or stagnated
  kNotANumber = 8,        ///< the solution or a residual is not a finite number
  kSingularSystem = 9,    ///< a part of the model has no prescribed potential
};

/// The solution modes: 3 multigrid (conjugate gradients on the full system, preconditioned by
/// algebraic multigrid; the program's default), 2 direct, 1 single layer, any other value double
/// layer.
enum SolveMode : int { kDoubleLayer = 0, kSingleLayer = 1, kDirect = 2, kMultigrid = 3 };
/// The mode a program without a chosen mode solves with: the fastest that solves every
/// well-posed problem.
inline constexpr int kDefaultSolveMode = kMultigrid;

class Solver {
public:
  virtual ~Solver() = default;
  virtual void build() = 0;
  virtual void solve() = 0;
  virtual const math::Vector3& potential() const = 0;
  virtual math::Vector3& potential() = 0;
  virtual const FieldVector& field() const = 0;
  virtual FieldVector& field() = 0;
};

/// A new electrostatic solver; the model and the progress interface (may be null) outlive it.
std::shared_ptr<Solver> makeSolverES3D(geom3d::Model* model, std::shared_ptr<DataSupplier3D> data,
                                       lib::Progressor* progress, int precision, int mode);

/// The ratio of the last to the first squared residual at which the double layer stops, by
/// precision class 0, 1, 2.
inline constexpr std::array<double, 3> kDoubleLayerTolerance = {1e-10, 1e-17, 1e-32};
/// The same ratio for the multigrid mode. Its class 2 stops at 1e-24, where the conjugate
/// gradients on the full system reach the rounding floor of a million unknowns.
inline constexpr std::array<double, 3> kMultigridTolerance = {1e-10, 1e-17, 1e-24};
/// Restarts of the double layer's outer iteration without the residual halving its best before
/// it counts as stalled.
inline constexpr std::size_t kDoubleLayerStallRestarts = 25;

}  // namespace kv::solver
