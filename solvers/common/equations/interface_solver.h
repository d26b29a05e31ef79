#pragma once
// The equation solver of one solve pass: the block interiors are condensed with their
// factors, the interface system (vertices, edge inner nodes, matched-group virtual edges) is
// solved by preconditioned conjugate gradients in three-term form, the preconditioner being
// an exact solve with the auxiliary matrix (edge chain factors and the vertex factor), and the
// block inner nodes are completed block by block. The vectors are values of the node records;
// a call allocates only its lists of interface nodes. Block products run in parallel into
// per-block increments that are added to the shared nodes in block order, so the result does
// not depend on the number of threads.
//
// On entry `load` holds the right-hand side and the interface `product` is cleared; on exit
// `work` of every unknown node holds the solution.

#include <cstdint>

#include "solvers/common/mesh/solver_mesh.h"

namespace SolverSpace {

/// What the equation solver reports; the solve step adapts it to the solve dialog.
class EquationObserver {
public:
  virtual ~EquationObserver() = default;
  /// Polled after the start, after every iteration and before every block pass; throws to stop.
  virtual void CheckCancel() {}
  /// Start of the solve (message 3055, bar 0, phase 5).
  virtual void OnStart() {}
  /// Iteration k with its estimate of the total and the progress g in [0.02, 1]
  /// (message 3056 when g < 0.1, else 3057).
  virtual void OnIteration(int /*k*/, int /*estimate*/, double /*g*/) {}
  /// End of the solve (message 3058, bar 100, phase 7).
  virtual void OnFinished() {}
};

struct EquationLimits {
  /// Iteration limit; 0 chooses max(2000, min(2 x interface unknowns, 50000)).
  int maxIterations = 0;
  /// Stagnation: failure when the best residual ratio has not fallen by `stagnationFactor`
  /// within this many iterations (0: max(500, min(unknowns / 4, 20000)); -1: no test).
  int stagnationWindow = 0;
  double stagnationFactor = 0.5;
};

/// Solves the current system to the squared residual ratio `tolerance`. Not converging within
/// the limits raises SolverMessage kMsgNotConverged; NaN or infinity in the iteration or the
/// solution raises kMsgNonFinite. Returns the number of iterations.
int SolveLayerEquations(SolverMesh& mesh, double tolerance, EquationObserver& observer,
                        const EquationLimits& limits = {});

/// Pieces of the iteration (exposed for tests).
double BeginInterfaceIteration(SolverMesh& mesh, EquationObserver& observer);
double InterfaceIterationStep(SolverMesh& mesh, double& previousRho, double& gamma, EquationObserver& observer);
void PreconditionAndMultiply(SolverMesh& mesh, double& rho, double& sigma, EquationObserver& observer);
void CompleteSolution(SolverMesh& mesh, EquationObserver& observer);

/// Forward and backward sweeps of an edge chain factor on `work`.
void ReduceEdgeChain(SolverEdge& edge);
void ExpandEdgeChain(SolverEdge& edge);

/// Number of interface unknowns of the current system.
std::int64_t CountInterfaceUnknowns(const SolverMesh& mesh);

}  // namespace SolverSpace
