#pragma once
// SolverSpaceEddyNL: the nonlinear time-harmonic solver of AC magnetics (kind 6) and AC
// conduction (kind 8), chosen by the problem's nonlinear flag. Each Newton pass assembles the
// linearised complex system at the current solution in residual form (loads minus the secant
// operator applied to the solution; B-H curves of AC magnetics evaluated at the amplitude of
// the complex flux density of each triangle, with the curve's slope in the tangent), solves it
// for a correction substructured along the model's blocks (block interiors eliminated in
// minimum-degree order, edge chains condensed, the interface iterated; the whole system is
// eliminated instead when the substructured solve fails) and adds the correction to the
// accumulated solution. Periodic and antiperiodic edge pairs and equipotential edges are
// folded into the unknowns; conductors of given total current and the problem's circuit are
// met in every pass. The raw AC results file carries the accumulated solution.

#include <complex>
#include <cstdint>
#include <vector>

class CProblemDoc;
class SolveDialog;

namespace SolverSpaceEddyNL {

/// 0 when the raw results file is complete, 0xFFFFFFFF on failure (no results file is left).
std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog);

/// Puts the solver into the solve chain's table (solveHarmonicNonlinear).
void RegisterHarmonicNonlinearSolver();

/// What the last solve of this thread measured, for tests and the benchmark.
struct SolveStatistics {
  std::int32_t unknowns = 0;
  std::int32_t passes = 0;            ///< Newton passes (steps and solves)
  std::vector<double> loadNorms;      ///< per pass: squared norm of the assembled loads
  std::vector<double> corrections;    ///< per pass: squared norm of the applied correction
  std::size_t factorEntries = 0;      ///< of the last pass
  std::size_t peakFactorBytes = 0;
  std::int32_t blocks = 0;            ///< block local meshes of the last substructured pass
  std::int32_t interfaceUnknowns = 0;
  std::int32_t chains = 0;            ///< condensed edge chains
  std::int32_t globalUnknowns = 0;    ///< unknowns of the global graph of the preconditioner
  std::int64_t interfaceIterations = 0;  ///< over all solves of all passes
  std::int32_t interfaceSolves = 0;
  std::int32_t linearSolves = 0;       ///< solves of all passes (loads, Newton refinement, conductors)
  std::int32_t substructuredPasses = 0;
  std::int32_t wholeSystemPasses = 0;  ///< passes solved by eliminating the whole system
  std::vector<std::complex<double>> conductorCurrents;
};
const SolveStatistics& LastSolveStatistics();

/// How this thread's solves treat their equations (for tests and the benchmark).
struct SolveOptions {
  bool wholeSystem = false;         ///< eliminate the whole system in every pass
  int interfaceIterationLimit = 0;  ///< 0: the interface iteration's own limit
  double equationTolerance = 0;     ///< > 0: every interface solve to this squared residual ratio
};
void SetSolveOptions(const SolveOptions& options);

}  // namespace SolverSpaceEddyNL
