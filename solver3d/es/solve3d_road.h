#pragma once
// The problem document's 3D road: the problem's 3D model (its own model file, or the 3D
// extension of its 2D model) meshed, solved and its results written, failures recorded in the
// problem's error record as texts a user reads.

#include <memory>
#include <string>

class CProblemDoc;

namespace kv::geom3d {
class Model;
}

namespace kv::lib {
class Exception;
class Progressor;
}

namespace kv::solver {

/// Solves a three-dimensional problem on the calling thread, on its own 3D model file or on the
/// extension its 2D model document builds from the height levels (held by that document): true
/// when a solution was made (a results file that then failed to write is reported, the solve
/// still counts). A failure is recorded in the problem's error record and shown unless the
/// problem is silent or the program quiet.
/// The problem holds the solution afterwards; a failed solve leaves it an empty one. Meshing
/// and solving report to the progress when one is given; its cancel ends the solve as a failure.
bool SolveProblem3D(CProblemDoc& problem, lib::Progressor* progress = nullptr);

/// Holds the problem's 3D results, read from its results file when it holds none yet, and
/// brings up its 3D results frame when one is registered (the open one is activated, else a
/// new one opens): true when a solution is held.
bool Load3DResults(CProblemDoc& problem);

/// The meshed model the problem's held solution belongs to: the one the solve left, else the
/// problem's 3D model file read (or its model's extension taken) and meshed again (meshing
/// gives the same mesh), which the problem then holds. Null, with the reason, when there is no
/// solution, the model does not read, build or mesh, or the solution does not fit the mesh. Meshing reports to the
/// progress; its cancel propagates (kv::lib::Exception).
std::shared_ptr<geom3d::Model> Meshed3DModelOf(CProblemDoc& problem, lib::Progressor* progress, std::string* why);

/// The text a user reads for a failure of the 3D solve.
std::string Solve3DFailureText(const lib::Exception& e);

/// Puts SolveProblem3D and Load3DResults into the problem document's solve steps.
void RegisterSolve3DStep();

}  // namespace kv::solver
