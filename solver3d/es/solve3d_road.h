#pragma once
// The problem document's 3D road: the problem's 3D model file read, meshed, solved and its
// results written, failures recorded in the problem's error record as texts a user reads.

#include <string>

class CProblemDoc;

namespace kv::lib {
class Exception;
class Progressor;
}

namespace kv::solver {

/// Solves a three-dimensional problem with its own 3D model file on the calling thread: true
/// when a solution was made (a results file that then failed to write is reported, the solve
/// still counts). A failure is recorded in the problem's error record and shown unless the
/// problem is silent or the program quiet.
/// The problem holds the solution afterwards; a failed solve leaves it an empty one. Meshing
/// and solving report to the progress when one is given; its cancel ends the solve as a failure.
bool SolveProblem3D(CProblemDoc& problem, lib::Progressor* progress = nullptr);

/// Holds the problem's 3D results, read from its results file when it holds none yet, and
/// brings up its 3D results frame when one is registered: true when a solution is held.
bool Load3DResults(CProblemDoc& problem);

/// The text a user reads for a failure of the 3D solve.
std::string Solve3DFailureText(const lib::Exception& e);

/// Puts SolveProblem3D and Load3DResults into the problem document's solve steps.
void RegisterSolve3DStep();

}  // namespace kv::solver
