#pragma once
// The 3D solve of a meshed model: the solver built and solved over the label data, its
// results taken into a solution for the results file and written to its archive.

#include "solver3d/es/data_supplier.h"
#include "solver3d/es/solution.h"

#include <memory>
#include <string>

class CProblemDoc;

namespace kv::geom3d {
class Model;
}
namespace kv::lib {
class Progressor;
}

namespace kv::solver {

/// Messages of a meshing that stopped at the faces or at the regions.
inline constexpr unsigned kMsgFacesNotMeshed = 33070, kMsgRegionsNotMeshed = 33071;

/// Meshes the model when it is not meshed yet, refuses a results file that cannot be written
/// before solving (kv::lib::Exception 2, 6 with the path and the reason), builds and solves,
/// and writes the solution. Failures of the solver and the label data propagate; the returned
/// solution says through written whether its archive was written.
std::shared_ptr<Solution> Solve3D(geom3d::Model& model, std::shared_ptr<DataSupplier3D> data, lib::Progressor* progress,
                                  int precision, int mode, const std::string& resultsPath, bool* written = nullptr);

/// The same for a problem: its labels, its precision and results path, and the solution mode
/// of the program's setting "3DSolver" (absent: kDefaultSolveMode).
std::shared_ptr<Solution> Solve3DProblem(const CProblemDoc& problem, geom3d::Model& model, lib::Progressor* progress,
                                         bool* written = nullptr);

}  // namespace kv::solver
